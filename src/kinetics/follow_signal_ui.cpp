/*
 * Builds the "Follow signal" check item and applies its choice to a chart; the item and the bound
 * setting stay in step both ways.
 */
#include "kinetics/follow_signal_ui.h"

#include "platform/chart_widget.h"

#include <QAction>
#include <QMenu>

void applyFollowSignal(platform::Chart& chart, bool follow) {
    if (chart.isZoomed())
        chart.undoZoom();
    chart.setAxisFollowsData(platform::ChartAxis::Left, follow, FollowSignalMargin);
}

QAction* addFollowSignalItem(QMenu& menu, platform::Chart& chart, bool& setting) {
    QAction* item = menu.addAction(FollowSignalCaption);
    item->setCheckable(true);
    item->setChecked(setting);
    // The lambda keeps a reference to the setting, so that value must outlive the item.
    QObject::connect(item, &QAction::triggered, &chart, [&chart, &setting](bool on) {
        setting = on;
        applyFollowSignal(chart, on);
    });
    // The menu shows the setting as it is when it opens.
    QObject::connect(&menu, &QMenu::aboutToShow, item,
                     [item, &setting] { item->setChecked(setting); });
    // Applied once at creation so the chart matches the stored setting before any click.
    applyFollowSignal(chart, setting);
    return item;
}
