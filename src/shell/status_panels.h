#pragma once

#include <QString>
#include <QTime>

#include <array>

struct Settings;

// The main window's status bar: eight panels side by side from the left edge, the hint shown
// for each stretch of it, and the two stretches a click toggles. Pure, so that the window only
// draws what this says.
namespace statusbar {

inline constexpr std::array<int, 8> PanelWidths{135, 95, 50, 50, 50, 50, 50, 52};
inline constexpr int PanelCount = static_cast<int>(PanelWidths.size());

// Left edge of a panel in pixels.
int panelLeft(int panel);
// The panel under x, -1 beyond the last one.
int panelAt(int x);

// Hint for the mouse at x: "Operating mode", "Mode of angles calculation", "Kinetic
// peak-filter", "Kinetic average", "Conserved files", or empty.
QString hintAt(int x);

enum class ClickTarget { None, PeakFilter, Averaging };
// A click at 331..379 toggles the kinetic peak filter, at 381..429 slope averaging.
ClickTarget clickTargetAt(int x);

// Texts and bevel of the panels that follow the settings.
inline const QString RelativeAngles = QStringLiteral("Relative angles");
QString peakPanelText(const Settings& s); // panel 4
QString averPanelText(const Settings& s); // panel 5
bool mathPanelRaised(const Settings& s);  // panel 4 raised while a filter is on

inline const QString Ready = QStringLiteral("Ready");      // right after start
inline const QString IdleReady = QStringLiteral(" Ready"); // after every measurement
inline const QString Pause = QStringLiteral("Pause");

// What runs, in the state panel.
inline const QString Scanning = QStringLiteral("Scanning");
inline const QString MinimumSearch = QStringLiteral("Minimum search");
inline const QString Recording = QStringLiteral("Recording");
inline const QString Series = QStringLiteral("Series");

// Right of the panels: what runs at length, and how the last measurement ended.
// "Series: cycle 2 of 5, injection"
QString seriesActivity(int cycle, int cycles, const QString& phase);
// "Paused since 12:03:44"
QString pausedActivity(const QTime& since);
// "Scan done at 12:03:44", "Scan stopped at 12:03:44"
QString scanEnded(const QTime& at, bool stopped);
// "Run ended at 12:03:44: Operating time reached"; without a reason "Run ended at 12:03:44".
QString runEnded(const QTime& at, const QString& reason);

} // namespace statusbar
