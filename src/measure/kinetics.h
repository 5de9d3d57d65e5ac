#pragma once

#include "platform/run_clock.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class CurveBuffer;

// Slope kinetics: at a fixed working point on the slope of the last curve each channel's
// intensity is read every period and turned into a shift of the resonance position by the local
// slope. The loop talks to the windows only through KineticDisplay, so that it runs in tests with
// a recorder in their place.

// What the kinetic measurement needs of the main window and the chart windows.
class KineticDisplay {
public:
    virtual ~KineticDisplay() = default;

    // Kinetic start and end steps of the main window: status, cursor, idle actions, the monitor
    // and auto-save timers, the subsidiary window's independent mode.
    virtual void runStarting() {}
    virtual void runEnded() {}

    // MeasSl step 1: the curve window is created and laid out when there is none; true when it
    // had to be created (the scan's axes and channel selection follow).
    virtual bool ensureCurveWindow() { return false; }
    // Step 2: hide the curve window's chart tool bar and legend (restored by restoreAfterRun).
    virtual void hideCurveTools() {}
    // The working index chosen on the curve window.
    virtual int workingIndex() = 0;
    // Step 6: curve, kinetics, subsidiary and temperature windows cleared and laid out for a run.
    virtual void prepareWindows() {}
    // Step 8: the time axis runs from 0 to the operating time (minutes); windows normalised.
    virtual void setTimeAxis(double maxMinutes) { (void)maxMinutes; }
    // Step 11: the curve window's two labels are cleared.
    virtual void clearCurveLabels() {}
    // Step 13: the operating-time clock starts; the status text; the value axis is remembered.
    virtual void startOperatingClock() {}
    virtual void setStatus(const QString& text) { (void)text; }
    virtual void storeAxisRange() {}
    // Step 14: axis-unit menu and curve legend back as they were.
    virtual void restoreAfterRun() {}

    // Slope2 step 1 and 2: kinetics series cleared; difference items enabled when both channels
    // are on.
    virtual void beginLoop(bool bothChannels) { (void)bothChannels; }
    // A final point is ready at index `shown` (values, time, temperature in KinData).
    virtual void showPoint(int shown) = 0;
    // "Point# " + the newest index on the curve window.
    virtual void pointLabel(int index) { (void)index; }
    // The operating time grew: the kinetics time axis follows.
    virtual void extendTimeAxis(double maxMinutes) { (void)maxMinutes; }
    virtual void refreshStatusBar() {}
    // Monitor refresh and auto-save, once per point.
    virtual void monitorRefresh() {}
    virtual void autoSaveIfDue() {}
    // A subsidiary point was stored at `index` (row 3); x is in minutes.
    virtual void subsidiaryPoint(int index, double minutes, double value) {
        (void)index, (void)minutes, (void)value;
    }
    // aKinStart: the kinetics and subsidiary windows start over.
    virtual void restartDisplay() {}
    // The run has lost points (counts in measureState()); told at every point from the first one
    // lost on.
    virtual void pointsLost() {}
    // Why the run ended ("Operating time reached", "Buffer full", "Stopped by the operator", ...),
    // told once, before runEnded(); it is also the text of the run's End event.
    virtual void runEndReason(const QString& reason) { (void)reason; }
};

// The state of one run, kept between the steps and visible to the windows and tests.
struct KineticRun {
    using Clock = platform::RunClock; // real time, or faster on a fast simulated instrument
    Clock::time_point startTime{};
    Clock::time_point lastPointTime{};
    int startOperatingTime = 0; // minutes: the increment of an extension
    int maximumTime = 0;        // minutes the buffer holds at this period
    int averaging = 1;          // slope averaging window, points
    bool warned = false;        // "Remaining operating time - 5 min" given
    int workingIndex = 0;
    double p0 = 0.0;                       // working position
    double resonance[3] = {0.0, 0.0, 0.0}; // added to the channels' angle values
    // Tenths of a second since the start time.
    double elapsedTenths() const;
};
KineticRun& kineticRun();

// The kinetic start procedure: start steps, MeasSl, end steps.
void KineticStart(KineticDisplay& display);
void MeasSl(KineticDisplay& display);
void Slope2(KineticDisplay& display);
// One data read of both channels into KinData at KinPointIndex; a channel whose reply was lost
// keeps its previous value. False when the point was not stored: stopped in its middle, or a
// channel lost before it ever answered in this run.
bool KineticRead(KineticDisplay& display);
// One subsidiary reading at KinPointIndex (also the scan's and the independent timer's).
void AddMeas(KineticDisplay& display);
void OperatingTimeEnd(KineticDisplay& display);
// aKinStart: a new time base during a run.
void Restart(KineticDisplay& display);

// The slope of each channel at working index w of the last curve: the mean of five central
// differences. Nothing when w is too close to either end of the scan or a slope is zero.
struct WorkingSlope {
    double divisor1 = 1.0;
    double divisor2 = 1.0;
    double p0 = 0.0; // the working position
    // Where each channel's dip lay in the curve (index 1 and 2): the angle values of the run are
    // this position plus the shift since the run's first point, so that they are resonance
    // angles (the working position where a curve has no dip to find).
    double resonance[3] = {0.0, 0.0, 0.0};
};
struct SlopeResult {
    bool ok = false;
    WorkingSlope slope;
    QString error;
};
SlopeResult workingSlope(int w);

// The position of the lowest point of a channel's curve between samples: the vertex of the
// parabola fitted to the lowest sample and three on each side. Nothing when the lowest sample
// lies within three samples of either end (no dip inside the scan).
std::optional<double> dipPosition(const CurveBuffer& curve, int count, int channel);

// Told the working position when a slope run starts (the simulated instrument rests there).
void setWorkingPointHook(std::function<void(double p0)> hook);

// The display in use for AddMeas calls made outside a run (scan, subsidiary timer).
void setKineticDisplay(KineticDisplay* display);
KineticDisplay* kineticDisplay();

namespace kinetictext {
inline const QString MaxTime = QStringLiteral("Max. operating time must be no more than %1 min.\r"
                                              "Operating time = %1");
inline const QString FiveMinutes = QStringLiteral("Remaining operating time - 5 min");
inline const QString DataAreaFull = QStringLiteral("Data area full!");
inline const QString EndOfTime = QStringLiteral("End of operating time. Increase in time?");
inline const QString SlopeMode = QStringLiteral("Slope mode ");
inline const QString MeasSlError = QStringLiteral("Error of \"MeasSl\" procedure.\r");
inline const QString Slope2Error = QStringLiteral("Error of \"Slope2\" procedure.\r");
inline const QString ReplyError =
    QStringLiteral("Error answer from SPR on command $02 in Read_data2");
inline const QString NoWorkingPoint =
    QStringLiteral("The working point must lie at least 6 points inside the last curve.\r"
                   "Kinetics not started.");
inline const QString ZeroSlope =
    QStringLiteral("The last curve has no slope at the working point.\rKinetics not started.");
} // namespace kinetictext
