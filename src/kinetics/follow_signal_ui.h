#pragma once

#include <QString>

class QAction;
class QMenu;
namespace platform {
class Chart;
}

// "Follow signal" of the kinetics, subsidiary and temperature windows: the value axis follows the
// data in view, with a margin of a twentieth of their span below and above, while a run records
// and after a file is opened; unchecked, the window's full range comes back.
inline const QString FollowSignalCaption = QStringLiteral("Follow signal");
inline constexpr double FollowSignalMargin = 0.05;
// The windows' places in Settings::followSignal.
enum FollowSignalWindow { FollowKinetics = 0, FollowSubsidiary = 1, FollowTemperature = 2 };

// Applies the choice to the chart's value axis. A zoom of the operator's is undone first, so that
// one click shows what the item says.
void applyFollowSignal(platform::Chart& chart, bool follow);

// Adds the check item to the menu; its state is `setting` (a value of the settings), which it
// keeps up to date.
QAction* addFollowSignalItem(QMenu& menu, platform::Chart& chart, bool& setting);
