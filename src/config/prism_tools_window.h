#pragma once

#include <QScrollBar>
#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;

// The scroll bar of the tool: a key pressed on it moves the scanner (after the bar itself has
// taken the key).
class PositionScrollBar : public QScrollBar {
    Q_OBJECT
public:
    using QScrollBar::QScrollBar;

signals:
    void keyDown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The service tool "SPR position" of the adjustment mode: moving the scanner by hand, the PID
// values of the controller and the temperature correction. The calibration scan, "To end" and
// "SetPrism" are actions of the main window's adjustment tool bar.
class TPrismTools : public QWidget {
    Q_OBJECT
public:
    explicit TPrismTools(QWidget* mainWindow);

    void FormCreate();
    void SBar1Change();
    void SBar1KeyDown();
    void sbReadClick();
    void sbWriteClick();
    void sbReadTempCorrClick();
    void sbWriteTempCorrClick();

    PositionScrollBar* SBar1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QSpinBox* sePro = nullptr;
    QSpinBox* seDif = nullptr;
    QSpinBox* seInt = nullptr;
    QPushButton* sbRead = nullptr;
    QPushButton* sbWrite = nullptr;
    QSpinBox* seTempCorr = nullptr;
    QPushButton* sbReadTempCorr = nullptr;
    QPushButton* sbWriteTempCorr = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* mainWindow_;
};
