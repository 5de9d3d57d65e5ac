/*
 * Builds the port-set dialog, reads the instrument's data file from the program folder, lists the
 * serial ports and, on OK, stores the chosen port, the pump settings and the device settings. The
 * constructor lays out the controls and calls FormCreate, which fills the data-file members and
 * the port list. Only after that are the signals connected. btnOkClick maps the combo index back
 * into ports_, and it writes device settings only when data_ came from a complete read.
 */
#include "config/port_set_dialog.h"

#include "config/device_setup.h"
#include "platform/messages.h"
#include "state/pump_settings.h"
#include "state/settings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kChoicePort = QStringLiteral("Choice Port");
const QString kChoicePrism = QStringLiteral("Choice of Prism");

// ProgramPath from the settings wins, and the executable's folder is used only when it is empty. A
// separator is appended only when neither '/' nor the native separator ends the path, so the data
// file name can be joined to it directly.
QString programFolder() {
    QString path = settings().ProgramPath;
    if (path.isEmpty())
        path = QCoreApplication::applicationDirPath();
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QDir::separator()))
        path += QLatin1Char('/');
    return path;
}

} // namespace

TFPortSet::TFPortSet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("SetPort"));

    CBoxCOM = new QComboBox(this);
    d_CBPrism = new QComboBox(this);
    d_CBPrism->setPlaceholderText(kChoicePrism);
    for (const char* prism : devicesetup::PrismChoices)
        d_CBPrism->addItem(QString::fromLatin1(prism));
    // No prism starts selected, so the placeholder shows and btnOkClick refuses to accept until
    // the operator picks one.
    d_CBPrism->setCurrentIndex(-1);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    // Stays disabled until the operator activates a real port entry in CBoxCOM.
    btnOk->setEnabled(false);
    btnOk->setDefault(true);

    // The fluid path of the set-up, which a concentration series starts from.
    deadVolume = new QDoubleSpinBox(this);
    deadVolume->setRange(0, 10000);
    deadVolume->setDecimals(1);
    deadVolume->setSuffix(QStringLiteral(" ul"));
    deadVolume->setToolTip(QStringLiteral("Volume from the pumps to the sensor"));
    deadVolume->setValue(pumpSettings().deadVolume);
    bufferFlow = new QSpinBox(this);
    bufferFlow->setRange(1, 10000);
    bufferFlow->setSuffix(QStringLiteral(" ul/min"));
    bufferFlow->setToolTip(QStringLiteral("Flow of the running buffer"));
    bufferFlow->setValue(pumpSettings().bufferFlow);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Port"), CBoxCOM);
    form->addRow(QStringLiteral("Prism"), d_CBPrism);
    form->addRow(QStringLiteral("Dead volume"), deadVolume);
    form->addRow(QStringLiteral("Buffer flow"), bufferFlow);
    // Tab goes down the form, then to OK.
    setTabOrder(CBoxCOM, d_CBPrism);
    setTabOrder(d_CBPrism, deadVolume);
    setTabOrder(deadVolume, bufferFlow);
    setTabOrder(bufferFlow, btnOk);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(280);

    FormCreate();

    // Connected after the stored port was preselected: only the operator's choice enables OK.
    connect(CBoxCOM, &QComboBox::activated, this, [this] { CBoxCOMChange(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
}

void TFPortSet::FormCreate() {
    // 1. The data file beside the program.
    Path = programFolder();
    QString error;
    // A successful read copies the data and its fields into the members and sets ok. The
    // temperature correction falls back to 0 and the purge line to empty when the file lacks them.
    if (const auto data = readDeviceDataFile(Path + devicesetup::DataFileName, &error)) {
        data_ = *data;
        device_Name = data_.deviceName;
        dev = data_.deviceNumber;
        tempCorr = data_.temperCorr.value_or(0.0);
        purge = data_.purge.value_or(QString());
        ok = true;
    } else {
        // 2.
        qWarning().noquote() << devicesetup::DataFileName << error;
        // Only Yes continues without the file, with ok left false. Any other answer ends the
        // program and skips the port list.
        if (platform::messageBox(devicesetup::DataFileMissing, platform::YesNo,
                                 platform::Icon::Warning) != platform::Button::Yes) {
            devicesetup::endProgramAtOnce();
            return;
        }
    }
    // 4. The ports, with the stored one preselected.
    ports_ = ListSerialPorts();
    CBoxCOM->addItem(kChoicePort);
    int selected = 0;
    for (qsizetype i = 0; i < ports_.size(); ++i) {
        CBoxCOM->addItem(ports_[i].Name);
        // Item 0 is the placeholder, so port i sits at item i + 1. For example, a stored port 3
        // with ports COM1 and COM3 preselects item 2. With no match, the placeholder stays
        // selected.
        if (ports_[i].Name == QStringLiteral("COM%1").arg(settings().ComPortNumber))
            selected = static_cast<int>(i) + 1;
    }
    CBoxCOM->setCurrentIndex(selected);
}

void TFPortSet::CBoxCOMChange() {
    btnOk->setEnabled(CBoxCOM->currentIndex() > 0);
}

void TFPortSet::btnOkClick() {
    const int index = CBoxCOM->currentIndex();
    // Index 0 is the placeholder, and the upper check keeps index - 1 inside ports_.
    if (index <= 0 || index > ports_.size())
        return;
    // 1.
    const int port = ports_[index - 1].Nmbr;
    // The port is stored before the prism check, so returning for a missing prism still keeps it.
    settings().ComPortNumber = port;
    // 2.
    const int prism = d_CBPrism->currentIndex();
    if (prism < 0) {
        d_CBPrism->setFocus();
        return;
    }
    pumpSettings().deadVolume = deadVolume->value();
    pumpSettings().bufferFlow = bufferFlow->value();
    // 3.
    if (ok) {
        devicesetup::writeDeviceSettings(data_, port, prism);
        devicesetup::applyDeviceSettings(data_, port, prism);
    }
    // 4.
    accept();
}
