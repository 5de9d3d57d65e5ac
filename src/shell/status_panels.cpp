/*
 * Holds the status bar's layout and texts: panel edges summed from PanelWidths, fixed pixel ranges
 * for hints and click targets, panel texts derived from Settings, and activity strings with
 * HH:mm:ss times.
 */
#include "shell/status_panels.h"

#include "state/settings.h"

namespace statusbar {

int panelLeft(int panel) {
    int left = 0;
    // The sum stops at PanelCount, so any index past the end gives the total width, and a negative
    // index gives 0.
    for (int i = 0; i < panel && i < PanelCount; ++i)
        left += PanelWidths[static_cast<std::size_t>(i)];
    return left;
}

int panelAt(int x) {
    if (x < 0)
        return -1;
    for (int i = 0; i < PanelCount; ++i)
        if (x < panelLeft(i + 1))
            return i;
    return -1;
}

QString hintAt(int x) {
    // These bounds are fixed pixel values, kept apart from PanelWidths.
    if (x < 135)
        return QStringLiteral("Operating mode");
    if (x < 280)
        return QStringLiteral("Mode of angles calculation");
    if (x < 330)
        return {};
    if (x < 380)
        return QStringLiteral("Kinetic peak-filter");
    if (x < 430)
        return QStringLiteral("Kinetic average");
    if (x < 482)
        return {};
    return QStringLiteral("Conserved files");
}

ClickTarget clickTargetAt(int x) {
    // The border pixels 330, 380 and 430 lie outside both ranges, so a click there hits nothing.
    if (x >= 331 && x <= 379)
        return ClickTarget::PeakFilter;
    if (x >= 381 && x <= 429)
        return ClickTarget::Averaging;
    return ClickTarget::None;
}

QString peakPanelText(const Settings& s) {
    return s.kineticPeakFilter ? QStringLiteral("Peak") : QStringLiteral("Non");
}

QString averPanelText(const Settings& s) {
    if (!s.slopeAveraging)
        return QStringLiteral("Non");
    // A length of 10 gives "Aver 10s".
    return QStringLiteral("Aver ") + QString::number(s.slopeAverLength) + QStringLiteral("s");
}

bool mathPanelRaised(const Settings& s) {
    return s.kineticPeakFilter || s.slopeAveraging;
}

namespace {
QString clock(const QTime& t) {
    return t.toString(QStringLiteral("HH:mm:ss"));
}
} // namespace

QString seriesActivity(int cycle, int cycles, const QString& phase) {
    QString text = QStringLiteral("Series: cycle %1 of %2").arg(cycle).arg(cycles);
    // The phase is lower-cased: "Injection" in cycle 2 of 5 gives "Series: cycle 2 of 5,
    // injection".
    if (!phase.isEmpty())
        text += QStringLiteral(", ") + phase.toLower();
    return text;
}

QString pausedActivity(const QTime& since) {
    return QStringLiteral("Paused since ") + clock(since);
}

QString scanEnded(const QTime& at, bool stopped) {
    return (stopped ? QStringLiteral("Scan stopped at ") : QStringLiteral("Scan done at ")) +
           clock(at);
}

QString runEnded(const QTime& at, const QString& reason) {
    QString text = QStringLiteral("Run ended at ") + clock(at);
    // The reason follows ": " only when it is not empty.
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    return text;
}

} // namespace statusbar
