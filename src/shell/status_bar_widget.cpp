/*
 * Paints the status bar itself: eight beveled panels at the fixed positions from status_panels.h,
 * then the activity-and-note message in the stretch to their right. The setters store per-panel
 * text, bevel state and the two message parts, and repaint only when a value changes. Invalid
 * panel indexes are ignored and read back as empty text or a lowered bevel. Tool tips show the
 * full message or statusbar::hintAt for the x under the mouse. Left clicks are passed on only as x
 * positions through clickedAt, for the owner to map to a target.
 */
#include "shell/status_bar_widget.h"

#include "shell/status_panels.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <qdrawutil.h>

#include <algorithm>

namespace {
bool validPanel(int panel) {
    return panel >= 0 && panel < statusbar::PanelCount;
}
} // namespace

PanelStatusBar::PanelStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("SBar1"));
    setSizeGripEnabled(false);
    setMouseTracking(true);
    fitFont();
}

// The panels have fixed pixel widths (the click zones depend on them), so the font is the one
// that gives way: small enough for the longest fixed text to fit its panel.
void PanelStatusBar::fitFont() {
    QFont f = font();
    // The room is panel 1's width less an 8 pixel margin. The size drops by half a point until
    // RelativeAngles fits or 6 points is reached. A font set in pixels reports a point size of -1
    // and is kept as it is.
    const int room = statusbar::PanelWidths[1] - 8;
    while (f.pointSizeF() > 6.0 &&
           QFontMetrics(f).horizontalAdvance(statusbar::RelativeAngles) > room)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    setFont(f);
}

void PanelStatusBar::setPanelText(int panel, const QString& text) {
    // Writing the same text again returns before update(), so repeated status writes cause no
    // repaint.
    if (!validPanel(panel) || texts_[static_cast<std::size_t>(panel)] == text)
        return;
    texts_[static_cast<std::size_t>(panel)] = text;
    update();
}

QString PanelStatusBar::panelText(int panel) const {
    return validPanel(panel) ? texts_[static_cast<std::size_t>(panel)] : QString();
}

void PanelStatusBar::setPanelRaised(int panel, bool raised) {
    if (!validPanel(panel) || raised_[static_cast<std::size_t>(panel)] == raised)
        return;
    raised_[static_cast<std::size_t>(panel)] = raised;
    update();
}

bool PanelStatusBar::panelRaised(int panel) const {
    return validPanel(panel) && raised_[static_cast<std::size_t>(panel)];
}

QSize PanelStatusBar::sizeHint() const {
    // The width is the sum of all panel widths; the height is the font height plus 8 pixels.
    return {statusbar::panelLeft(statusbar::PanelCount), fontMetrics().height() + 8};
}

QSize PanelStatusBar::minimumSizeHint() const {
    // A zero minimum width lets the window shrink below the panels; the paint is then clipped at
    // the right.
    return {0, sizeHint().height()};
}

bool PanelStatusBar::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        // Over the message the whole of it, which may be cut short on a narrow window.
        const bool overMessage = help->pos().x() >= statusbar::panelLeft(statusbar::PanelCount) + 8;
        const QString hint =
            overMessage && !message().isEmpty() ? message() : statusbar::hintAt(help->pos().x());
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this);
        return true;
    }
    return QStatusBar::event(e);
}

void PanelStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    for (int i = 0; i < statusbar::PanelCount; ++i) {
        // Each panel is drawn 2 pixels narrower than its slot, leaving a gap between neighbours. A
        // panel that is not raised is drawn sunken, and its text is inset and cut with an
        // ellipsis.
        const QRect panel(statusbar::panelLeft(i), 1, statusbar::PanelWidths[std::size_t(i)] - 2,
                          height() - 2);
        qDrawShadePanel(&p, panel, palette(), !raised_[std::size_t(i)], 1);
        const QRect inside = panel.adjusted(4, 0, -3, 0);
        const QString text =
            fontMetrics().elidedText(texts_[std::size_t(i)], Qt::ElideRight, inside.width());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(inside, Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    const QString text = message();
    if (!text.isEmpty()) {
        const int left = statusbar::panelLeft(statusbar::PanelCount - 1) +
                         statusbar::PanelWidths[std::size_t(statusbar::PanelCount - 1)] + 8;
        const QRect area(left, 1, std::max(0, width() - left - 4), height() - 2);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
    }
}

QString PanelStatusBar::message() const {
    // The three-space separator appears only when both parts are present; otherwise the result is
    // the one part present, or empty.
    if (activity_.isEmpty() || note_.isEmpty())
        return activity_ + note_;
    return activity_ + QStringLiteral("   ") + note_;
}

void PanelStatusBar::setActivity(const QString& text) {
    if (activity_ == text)
        return;
    activity_ = text;
    update();
}

void PanelStatusBar::setNote(const QString& text) {
    if (note_ == text)
        return;
    note_ = text;
    update();
}

void PanelStatusBar::mousePressEvent(QMouseEvent* e) {
    // The floating x is rounded before it is sent, and the base handler still runs.
    if (e->button() == Qt::LeftButton)
        emit clickedAt(qRound(e->position().x()));
    QStatusBar::mousePressEvent(e);
}
