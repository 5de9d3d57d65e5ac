/*
 * Builds two framed labels, hidden at first, in a fixed-size horizontal layout on the chart. The
 * group is moved back to the chart's bottom-left corner after each resize or layout request.
 */
#include "kinetics/readout_panels_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

ReadoutPanels::ReadoutPanels(QWidget* chart) : QWidget(chart) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout gives the panels the size their text needs, whenever the text changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    for (QLabel** p : {&PanX, &PanY}) {
        auto* label = new QLabel(this);
        label->setMinimumSize(80, 17);
        label->setFrameShape(QFrame::Panel);
        label->setAutoFillBackground(true);
        label->setMargin(1);
        label->hide();
        layout->addWidget(label);
        *p = label;
    }
}

void ReadoutPanels::anchor() {
    if (QWidget* chart = parentWidget())
        move(2, chart->height() - height() - 2);
    raise();
}

bool ReadoutPanels::event(QEvent* e) {
    // The base handler runs first so that the new size is in place before anchor computes the
    // position from it.
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest)
        anchor();
    return handled;
}
