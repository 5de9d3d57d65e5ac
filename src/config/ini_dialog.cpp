/*
 * Implements the service dialog that gathers an instrument's data and saves it as a device data
 * file. The widgets are built and laid out once in the constructor; FormActivate runs there and
 * again on every show to reset the device number and block closing. OK copies the edits into
 * DeviceData and, as it goes, into the settings and pump settings in memory, checks that type and
 * number are present, then asks for a file name and writes the file. The closeAllowed_ flag set by
 * the buttons decides whether done() may really close the dialog.
 */
#include "config/ini_dialog.h"

#include "config/device_data.h"
#include "config/device_setup.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "state/pump_settings.h"
#include "state/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The captions are stored as the device name, so the text chosen here is what the file receives.
const QStringList kDeviceTypes{QStringLiteral("Korvane-6"),     QStringLiteral("Korvane-7"),
                               QStringLiteral("Korvane-71"),    QStringLiteral("Tesmora-6"),
                               QStringLiteral("Quandelix-400"), QStringLiteral("Quandelix-521i")};
constexpr int kEditLength = 6;

QSpinBox* spin(QWidget* parent, int min, int max, int value) {
    auto* s = new QSpinBox(parent);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

// Proposes the file in the settings' program path, or in the executable's folder when that path is
// empty.
QString programFolder() {
    QString path = settings().ProgramPath;
    if (path.isEmpty())
        path = QCoreApplication::applicationDirPath();
    return QDir(path).filePath(devicesetup::IniFileName);
}

} // namespace

TIniDlg::TIniDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral(" Ini Dialog"));

    cbType = new QComboBox(this);
    cbType->addItems(kDeviceTypes);
    // No type is preselected, so the device name stays empty until the operator picks one, and OK
    // refuses it.
    cbType->setCurrentIndex(-1);
    Edit2 = new QLineEdit(this);
    Edit2->setMaxLength(kEditLength);
    Edit1 = new QLineEdit(this);
    Edit1->setMaxLength(kEditLength);
    MaskEdit1 = new QLineEdit(this);
    // Four digits with the dots kept; the third one may be left out.
    MaskEdit1->setInputMask(QStringLiteral("9.9.0.00;_"));
    MaskEdit1->setText(QStringLiteral("7.0.1.54"));
    SEPedi = spin(this, -500, 500, 10);
    SEAmplif = spin(this, 20, 80, 20);
    cbChannel2 = new QCheckBox(QStringLiteral("Channel #2 Enabled"), this);
    cbChannel2->setChecked(true);
    cbChannel5 = new QCheckBox(QStringLiteral("Channel #5 Enabled"), this);
    cbChannel5->setChecked(true);
    SETemperCorr = spin(this, -1000, 1000, 0);
    cbNumPump = new QComboBox(this);
    cbNumPump->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    cbPump = new QComboBox(this);
    for (const auto& choice : devicesetup::PumpTypeChoices)
        cbPump->addItem(QString::fromLatin1(choice.caption));
    // The pumps the program works with now, so that an untouched choice changes nothing.
    cbNumPump->setCurrentIndex(std::clamp<int>(pumpSettings().PumpCount, 0, 2));
    // A pump type that no choice shows falls back to the first choice.
    cbPump->setCurrentIndex(std::max(0, devicesetup::pumpTypeChoiceOf(pumpSettings().PumpType)));
    cbReg = new QCheckBox(QStringLiteral("Save Registry"), this);
    OKBtn = new QPushButton(QStringLiteral("Save"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Device Type"), cbType);
    form->addRow(QStringLiteral("Correction, a.m."), Edit2);
    form->addRow(QStringLiteral("Device number"), Edit1);
    form->addRow(QStringLiteral("Korv7.exe Version"), MaskEdit1);
    form->addRow(QStringLiteral("Subsid. Shift, mV "), SEPedi);
    form->addRow(QStringLiteral("Subsid Amplific, r.u."), SEAmplif);
    form->addRow(QString(), cbChannel2);
    form->addRow(QString(), cbChannel5);
    form->addRow(QStringLiteral("Temper.Correction *100"), SETemperCorr);
    form->addRow(QStringLiteral("Number Of Pump"), cbNumPump);
    form->addRow(QStringLiteral("Pump Type"), cbPump);
    form->addRow(QString(), cbReg);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

    FormActivate();
}

QString TIniDlg::korv7Version() const {
    return MaskEdit1->text();
}

// Resets the form on each show and not only at construction, so a reused dialog starts with an
// empty device number again.
void TIniDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

// Clears the device number in the settings as well as in the edit, so a number from an earlier run
// never carries over.
void TIniDlg::FormActivate() {
    settings().deviceNumber.clear();
    Edit1->clear();
    Edit1->setFocus();
    closeAllowed_ = false;
    Edit2->setText(QString::number(settings().positionCorrection));
}

// Refuses every close, Escape included, until Cancel or a completed OK sets closeAllowed_.
void TIniDlg::done(int result) {
    // Escape and the title bar's close button end here too.
    if (!closeAllowed_)
        return;
    QDialog::done(result);
}

void TIniDlg::CancelBtnClick() {
    closeAllowed_ = true;
    reject();
}

// The pump settings, temperature correction, position correction and device number are written to
// memory before validation, so they are kept even when OK is refused for missing data.
void TIniDlg::OKBtnClick() {
    Settings& s = settings();
    PumpSettings& pump = pumpSettings();

    // 1. The values, into the settings in memory as well.
    DeviceData d;
    d.deviceName = cbType->currentIndex() >= 0 ? cbType->currentText() : QString();
    pump.PumpCount = static_cast<quint8>(cbNumPump->currentIndex());
    const int pumpChoice = std::max(0, cbPump->currentIndex());
    // The pump choice index picks its code from PumpTypeChoices, e.g. the second item stores type
    // 3.
    pump.PumpType = devicesetup::PumpTypeChoices[static_cast<std::size_t>(pumpChoice)].code;
    d.pumpCount = pump.PumpCount;
    d.pumpType = pump.PumpType;
    derivePumpValues(pump);
    // The spin edit counts hundredths, e.g. 150 gives 1.5.
    s.TemperCorr = SETemperCorr->value() / 100.0;
    d.temperCorr = s.TemperCorr;
    bool numeric = false;
    const int correction = Edit2->text().trimmed().toInt(&numeric);
    // A correction that is not a number keeps the previous settings value, which then goes into
    // the file after the message.
    if (numeric)
        s.positionCorrection = correction;
    else
        platform::showMessage(devicesetup::CorrectionError);
    d.correction = s.positionCorrection;
    s.deviceNumber = Edit1->text();
    d.deviceNumber = s.deviceNumber;
    // Channel 1 is always on; index 1 is channel 2 and index 4 is channel 5, so both boxes checked
    // give "11001000".
    c_channel = QStringLiteral("10000000");
    if (cbChannel2->isChecked())
        c_channel[1] = QLatin1Char('1');
    if (cbChannel5->isChecked())
        c_channel[4] = QLatin1Char('1');
    d.enabledChannels = c_channel;
    // The channel count follows only channel 5: 5 when it is enabled, otherwise 4.
    d.channelCount = cbChannel5->isChecked() ? 5 : 4;
    // Example: the default pedestal of 10 gives 0.01 and the default amplification of 20 gives
    // 0.2.
    d.pedestal = SEPedi->value() / 1000.0;
    d.amplification = SEAmplif->value() / 100.0;

    // 2.
    const bool numberMissing = d.deviceNumber.isEmpty();
    const bool typeMissing = d.deviceName.isEmpty();
    // Both messages may appear; focus ends on the type box when both values are missing.
    if (numberMissing || typeMissing) {
        closeAllowed_ = false;
        platform::showMessage(devicesetup::DataIncomplete);
        if (numberMissing) {
            platform::showMessage(devicesetup::DeviceNumberMissing);
            Edit1->setFocus();
        }
        if (typeMissing) {
            platform::showMessage(devicesetup::DeviceTypeMissing);
            cbType->setFocus();
        }
        return;
    }

    // 3.
    closeAllowed_ = true;
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Save;
    request.fileName = programFolder();
    request.filter = QStringLiteral("Device data (*.dat)|*.dat|All files|*.*");
    request.defaultExtension = QStringLiteral("dat");
    const platform::FileDialogResult chosen = platform::runFileDialog(request, this);
    if (!chosen.accepted) {
        reject();
        return;
    }

    // 4.
    QString error;
    if (!writeDeviceDataFile(chosen.fileName, d, &error)) {
        qWarning().noquote() << chosen.fileName << error;
        // After a failed write, Yes closes the dialog as accepted without a file and without
        // writing the key; any other answer ends the program.
        if (platform::messageBox(devicesetup::IniFileNotCreated, platform::YesNo,
                                 platform::Icon::Warning) != platform::Button::Yes) {
            devicesetup::endProgramAtOnce();
            return;
        }
        accept();
        return;
    }
    // 5.
    if (cbReg->isChecked())
        devicesetup::writeOlderGenerationKey(d);
    // 6.
    accept();
}
