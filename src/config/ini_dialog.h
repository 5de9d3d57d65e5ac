#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The service tool that makes a device data file for an instrument: it collects the
// instrument's data, writes the file (proposed as "Device7Dat.dat" in the program's folder) and,
// on request, the same data into the older program generation's key. It closes only through
// Save with complete data, or Cancel.
class TIniDlg : public QDialog {
    Q_OBJECT
public:
    explicit TIniDlg(QWidget* parent = nullptr);

    void FormActivate();
    void OKBtnClick();
    void CancelBtnClick();

    // The enabled channels being built, '0'/'1' for channels 1 to 8.
    QString c_channel;
    // "Korv7.exe Version": kept in memory only.
    QString korv7Version() const;

    QComboBox* cbType = nullptr;
    QLineEdit* Edit2 = nullptr; // "Correction, a.m."
    QLineEdit* Edit1 = nullptr; // "Device number"
    QLineEdit* MaskEdit1 = nullptr;
    QSpinBox* SEPedi = nullptr;
    QSpinBox* SEAmplif = nullptr;
    QCheckBox* cbChannel2 = nullptr;
    QCheckBox* cbChannel5 = nullptr;
    QSpinBox* SETemperCorr = nullptr;
    QComboBox* cbNumPump = nullptr;
    QComboBox* cbPump = nullptr;
    QCheckBox* cbReg = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool closeAllowed_ = false;
};
