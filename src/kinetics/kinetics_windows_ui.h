#pragma once

#include "measure/kinetics.h"

#include <QPointer>

#include <functional>

class TForm1;
class TSPR2;
class TSubsidiary;

// Owns the references to the kinetics and subsidiary windows, connects them to the main window's
// actions and is the kinetic measurement's display.
class KineticsWindows : public KineticDisplay {
public:
    explicit KineticsWindows(TForm1& form);
    ~KineticsWindows() override;

    TSPR2* window() const;
    TSPR2& ensure();
    TSubsidiary* subsidiary() const;
    TSubsidiary& ensureSubsidiary();

    // Connects aKinetic, aKinStart, aSubsidiary, aTemper, the tools, the marks and the timer
    // label.
    void connect();

    // The point-assignment loop of a kinetics tool (0 Coordinates .. 4 Gradient) and of a
    // subsidiary tool (0 Coordinate, 1 Distance, 2 Gradient).
    void kineticsTool(int tool);
    void subsidiaryTool(int tool);

    // Fills the kinetics window from KinData after a file read (points 1 .. KinShown); the
    // temperature window gets the file's temperatures (created and shown first when the operator
    // asked for it); a nonzero subsidiary value switches "Subsidiary" on and fills its window.
    void showStoredKinetics(bool temperature, bool showTemperatureWindow);

    // Saves the kinetics when auto-save has asked for it since the last point; set where the
    // file windows are connected. Empty: nothing is saved.
    std::function<void()> autoSaveWhenRequested;

    // KineticDisplay
    void runStarting() override;
    void runEnded() override;
    bool ensureCurveWindow() override;
    void hideCurveTools() override;
    int workingIndex() override;
    void prepareWindows() override;
    void setTimeAxis(double maxMinutes) override;
    void clearCurveLabels() override;
    void startOperatingClock() override;
    void setStatus(const QString& text) override;
    void storeAxisRange() override;
    void restoreAfterRun() override;
    void beginLoop(bool bothChannels) override;
    void showPoint(int shown) override;
    void pointLabel(int index) override;
    void extendTimeAxis(double maxMinutes) override;
    void refreshStatusBar() override;
    void monitorRefresh() override;
    void autoSaveIfDue() override;
    void subsidiaryPoint(int index, double minutes, double value) override;
    void restartDisplay() override;
    void pointsLost() override;
    void runEndReason(const QString& reason) override;

private:
    TForm1& form_;
    QPointer<TSPR2> window_;
    QPointer<TSubsidiary> subsidiary_;
};

// The program's kinetics windows; set up once the main window exists.
KineticsWindows* kineticsWindows();
void setKineticsWindows(KineticsWindows* windows);
