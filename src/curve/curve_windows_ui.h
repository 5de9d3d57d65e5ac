#pragma once

#include "measure/scan.h"

#include <QPointer>
#include <QString>

#include <functional>

class TForm1;
class TSPR1;

namespace curvetext {
// "Clear SPR1" (Ctrl+C) on a scanned curve that has not been saved.
inline const QString ClearUnsaved =
    QStringLiteral("The newest curve has not been saved.\nClear SPR1 ?");
} // namespace curvetext

// Owns the process-wide reference to the curve window and prepares it for scans: the scan talks
// to the window through ScanDisplay.
class CurveWindows : public ScanDisplay {
public:
    explicit CurveWindows(TForm1& form);

    // The curve window, or nullptr when there is none (never created, or deleted).
    TSPR1* window() const;
    // A new curve window in the main window's client area, shown.
    TSPR1* create();
    // The window, created when there is none.
    TSPR1& ensure();

    // Connects the single measurement, minimum search, "Clear SPR1" and the stop procedure.
    void connect();

    // Called after a zoom, an undo of the zoom or a scroll of the curve window's chart.
    std::function<void()> viewChanged;

    void prepareScan() override;
    void applyScanAxes() override;
    void beginAcquisition(bool search) override;
    void drawPoint(int n) override;
    void pointsLost() override;
    void redrawDip() override;
    void endScan() override;

private:
    TForm1& form_;
    QPointer<TSPR1> window_;
};

// The program's curve windows; set up once the main window exists.
CurveWindows* curveWindows();
void setCurveWindows(CurveWindows* windows);
