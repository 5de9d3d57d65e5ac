#pragma once

#include "config/options.h"

#include <QColor>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class TForm1;

// The options dialog " Options": edits private copies of the settings that OK commits. The
// sounds, the window colours and the auto-save file name take effect at once. It lives as long
// as the main window and also owns the kinetics' auto-save timer.
class TPagesDlgShort : public QDialog {
    Q_OBJECT
public:
    explicit TPagesDlgShort(TForm1& form);
    ~TPagesDlgShort() override;

    // Loads the controls, then shows the dialog modally.
    void Start();
    // The loading part of Start, without showing.
    void loadControls();

    void OKBtnClick();
    void CancelBtnClick();
    void btnDefaultClick();
    void btnColDefaultClick();
    void BitBtnAutoClick();
    void Timer1Timer();
    void MonitorTimerTimer();

    // The auto-save timer of the kinetics: armed with "auto period" when "autosave" is on.
    void startAutoSave();
    void stopAutoSave();

    // The colour dialog; returns nothing when cancelled. Tests replace it.
    std::function<std::optional<QColor>(const QColor& current)> pickColor;

    options::Values values; // the private copies
    bool p_nCOM = false;

    QTimer Timer1;       // auto-save
    QTimer MonitorTimer; // live values of the Monitor page, 1 s

    QTabWidget* pages = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* btnDefault = nullptr;

    // Kinetic
    QSpinBox* seDelay = nullptr;
    QCheckBox* cbChan1s = nullptr;
    QCheckBox* cbChan2s = nullptr;
    QSpinBox* seLWidths = nullptr;
    QCheckBox* chLeg2s = nullptr;
    QCheckBox* chConsts = nullptr;
    QCheckBox* cbKinPeaks = nullptr;
    QCheckBox* cbKinAvers = nullptr;
    QLabel* lbKinAverTau = nullptr;
    QSpinBox* seKinAverTau = nullptr;
    QRadioButton* rbNone = nullptr;
    QRadioButton* rbGamma = nullptr;
    QRadioButton* rbDegree = nullptr;
    QCheckBox* cbASF2s = nullptr;
    QLabel* lbAutos = nullptr;
    QSpinBox* seAutos = nullptr;
    QPushButton* bn2_fass = nullptr;

    // Single
    QCheckBox* cbChan1si = nullptr;
    QCheckBox* cbChan2si = nullptr;
    QSpinBox* seLWidthsi = nullptr;
    QCheckBox* chLeg1si = nullptr;
    QCheckBox* ChBAver = nullptr;
    QSpinBox* seAver = nullptr;
    QSlider* TrBarCutting = nullptr;
    QLabel* sttCutting = nullptr;
    QCheckBox* ChBfor_label = nullptr;

    // Service
    QComboBox* CBWindows = nullptr;
    QGroupBox* gbColors = nullptr;
    QPushButton* PPanel = nullptr;
    QPushButton* PStartColor = nullptr;
    QPushButton* PEndColor = nullptr;
    QFrame* shapeP = nullptr;
    QFrame* shapeStart = nullptr;
    QFrame* ShapeEnd = nullptr;
    QPushButton* btnColDefault = nullptr;
    QCheckBox* cbSound = nullptr;
    QWidget* soundPanel = nullptr;
    QCheckBox* ChBStart = nullptr;
    QCheckBox* ChBEnd = nullptr;
    QCheckBox* ChBErr = nullptr;
    QCheckBox* cbRing = nullptr;
    QLineEdit* EdStart = nullptr;
    QLineEdit* EdEnd = nullptr;
    QLineEdit* EdErr = nullptr;
    QLineEdit* edRing = nullptr;
    QPushButton* ButStart = nullptr;
    QPushButton* ButEnd = nullptr;
    QPushButton* ButErr = nullptr;
    QPushButton* ButRing = nullptr;

    // Advanced
    QComboBox* d_CBPrism = nullptr;
    QComboBox* d_CBIm = nullptr;
    QComboBox* d_CBGl = nullptr;
    QGroupBox* gbSubsidiary = nullptr;
    QSpinBox* sePeriodSub = nullptr;
    QCheckBox* cbSubAver = nullptr;
    QLabel* lbSubAver = nullptr;
    QSpinBox* seSubAver = nullptr;
    QCheckBox* ChLeg4 = nullptr;
    QSpinBox* SEAmplif = nullptr;
    QSpinBox* SEPedi = nullptr;
    QCheckBox* cbFullName = nullptr;
    QCheckBox* chLeg3 = nullptr;
    QComboBox* CBoxCOM = nullptr;
    QPushButton* BitBtnAuto = nullptr;
    QCheckBox* CBRepair = nullptr;
    QCheckBox* CBLaserControl = nullptr;

    // Monitor
    QLabel* SttTemper1 = nullptr;
    QSpinBox* SeTemper1 = nullptr;
    QLabel* SttTemper2 = nullptr;
    QSpinBox* SeTemper2 = nullptr;
    QLabel* SttPower = nullptr;
    QSpinBox* SePower = nullptr;
    QSpinBox* seTempCorr = nullptr;
    QLabel* d_Label1 = nullptr;

    static constexpr int KineticPage = 0, SinglePage = 1, ServicePage = 2, AdvancedPage = 3,
                         MonitorPage = 4;

    void done(int result) override; // FormCloseQuery on every close

signals:
    // The chart windows are the windows' own: the dialog tells them, and the program's wiring
    // passes it on to whichever of them are open.
    // A window colour was picked or the colours were reset: open chart windows take them now.
    void colorsChanged();
    // OK: the subsidiary window takes the new period.
    void subsidiaryPeriodChanged();
    // OK: legends, line width and the channels' series of the open chart windows follow the
    // settings.
    void displaySettingsChanged();
    // Cancel: the curve and kinetics windows lay out their charts again.
    void cancelled();
    // The auto-save period has passed: the kinetics are saved after the point in reading.
    void autoSaveDue();

private:
    QWidget* makeKineticPage();
    QWidget* makeSinglePage();
    QWidget* makeServicePage();
    QWidget* makeAdvancedPage();
    QWidget* makeMonitorPage();
    void connectControls();

    void CheckBoxChan1Click(bool on);
    void CheckBoxChan2Click(bool on);
    void updateChannelDependents();
    void stepped(QSpinBox* spin, options::StepRule rule, int value);
    void updateSubsidiaryMinimum();
    void showAutoSave();
    void ShowSounds();
    QString PickWave(const QString& current);
    void pickSound(int event, QString& file);
    void showWindowColors();
    void pickWindowColor(int which);
    void pageChanged(int page);
    void fillPorts();
    void applyPort();
    void updateWindows();

    TForm1& form_;
    QVector<int> portNumbers_; // by CBoxCOM item - 1
};

TPagesDlgShort* optionsDialog();
void setOptionsDialog(TPagesDlgShort* dialog);
