#pragma once

#include "config/amplification.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

// The amplification tool "Amplification": the instrument's amplifier level, the cutting level
// of the curve window and the downward shift of each channel's curve. A small window that stays
// on top while its pin is down.
class TAmplific : public QWidget {
    Q_OBJECT
public:
    // redrawCurves: the curve window, when it exists, redraws its curves.
    explicit TAmplific(std::function<void()> redrawCurves, QWidget* parent = nullptr);

    void FormCreate();
    // The options dialog keeps this tool's cutting bar in step with its own.
    void setCuttingPosition(int position);

    AmplificationTool& tool() { return tool_; }

    QGroupBox* GroupAmpl = nullptr;
    QSlider* TrBarAmpl = nullptr;
    QLabel* sttAmpl = nullptr;
    QGroupBox* GroupCut = nullptr;
    QSlider* TrBarCutting = nullptr;
    QLabel* sttCutting = nullptr;
    QGroupBox* GroupShift = nullptr;
    QSlider* TrBarShift1 = nullptr;
    QSlider* TrBarShift2 = nullptr;
    QLabel* sttShift1 = nullptr;
    QLabel* sttShift2 = nullptr;
    QCheckBox* ChBSynchro = nullptr;
    QCheckBox* ChBShow = nullptr;
    QPushButton* btnOK = nullptr;
    QCheckBox* chbFullCurve = nullptr;
    QToolButton* sbDrPin = nullptr;
    QToolButton* sbShift = nullptr;

private:
    void TrBarAmplChange();
    void TrBarCuttingChange();
    void TrBarShiftChange(int channel);
    void btnOKClick();
    void ChBShowClick();
    void chbFullCurveClick();
    void sbDrPinClick();
    void sbShiftClick();
    void showShifts();

    AmplificationTool tool_;
};
