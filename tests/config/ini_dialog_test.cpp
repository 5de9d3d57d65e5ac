/*
 * Tests the initialisation dialog TIniDlg, where the operator enters device type, number,
 * correction, pedestal, amplification, enabled channels, temperature correction and pumps.
 * Pressing OK checks the entry, asks for a file name through the file dialog, writes a device data
 * file, writes the older-generation key when cbReg is checked, and applies the values to the
 * settings in memory. File dialogs and message boxes are answered by scoped responders that record
 * each request and text, and the program-end handler is swapped for a counter so that declining to
 * continue can be seen without ending the test process. One test hands a written file to the port
 * dialog TFPortSet to check that it arrives in the current-generation key.
 */
#include "config/ini_dialog.h"

#include "config/device_data.h"
#include "config/device_setup.h"
#include "config/port_set_dialog.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "platform/settings_view.h"
#include "state/pump_settings.h"
#include "state/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::Button;
using platform::FileDialogRequest;
using platform::FileDialogResult;
using platform::ScopedFileDialogResponder;
using platform::ScopedMessageResponder;

class IniDialogTest : public ::testing::Test {
protected:
    // ProgramPath ends in a slash because the save dialog's suggested file name is built on it;
    // positionCorrection 33 is what Edit2 starts with and what a rejected correction entry keeps.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        store_ = dir_.filePath(QStringLiteral("store.ini"));
        platform::SettingsView::useFile(store_);
        settings() = Settings{};
        pumpSettings() = PumpSettings{};
        settings().ProgramPath = dir_.path() + QLatin1Char('/');
        settings().positionCorrection = 33;
        target_ = dir_.filePath(QStringLiteral("out/Device7Dat.dat"));
        ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("out"))));
        // setProgramEndHandler returns the handler it replaces, which TearDown puts back.
        previousEnd_ = devicesetup::setProgramEndHandler([this] { ++programEnds_; });
    }
    void TearDown() override {
        devicesetup::setProgramEndHandler(previousEnd_);
        platform::SettingsView::useFile(QString());
        settings() = Settings{};
        pumpSettings() = PumpSettings{};
    }
    // A complete entry for a Korvane-7.
    static void fill(TIniDlg& d) {
        // With channel 5 unchecked, fill gives the values checked below: pedestal -25 → -0.025,
        // amplification 40 → 0.4, temperature correction -150 → -1.5, channels "11000000", one
        // pump, and pump index 2 → code 4.
        d.cbType->setCurrentIndex(1);
        d.Edit2->setText(QStringLiteral("-12"));
        d.Edit1->setText(QStringLiteral("4711"));
        d.SEPedi->setValue(-25);
        d.SEAmplif->setValue(40);
        d.cbChannel2->setChecked(true);
        d.cbChannel5->setChecked(false);
        d.SETemperCorr->setValue(-150);
        d.cbNumPump->setCurrentIndex(1);
        d.cbPump->setCurrentIndex(2);
    }
    // Accepts the save dialog with the given path, whatever the request asks.
    ScopedFileDialogResponder saveTo(const QString& path) {
        return ScopedFileDialogResponder([path](const FileDialogRequest&) {
            return FileDialogResult{true, path, 1};
        });
    }
    // An empty list means the older-generation key was not written at all.
    QStringList olderKeys() const {
        return QSettings(store_, QSettings::IniFormat).allKeys().filter(QStringLiteral("Norvik07"));
    }

    QTemporaryDir dir_;
    QString store_;
    QString target_;
    int programEnds_ = 0;
    devicesetup::ProgramEndHandler previousEnd_;
};

// Building the dialog clears the stored device number and shows the correction from the settings,
// with no device type chosen yet.
TEST_F(IniDialogTest, StartsWithTheCorrectionAndNoDeviceNumber) {
    settings().deviceNumber = QStringLiteral("0901");
    TIniDlg d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral(" Ini Dialog"));
    EXPECT_EQ(d.Edit2->text(), QStringLiteral("33"));
    EXPECT_TRUE(d.Edit1->text().isEmpty());
    EXPECT_TRUE(settings().deviceNumber.isEmpty());
    EXPECT_EQ(d.cbType->currentIndex(), -1);
    EXPECT_EQ(d.cbPump->itemText(0), QStringLiteral("Pump03 "));
    EXPECT_EQ(d.cbPump->itemText(1), QStringLiteral("Rotary "));
    EXPECT_EQ(d.cbPump->itemText(2), QStringLiteral("Pump8"));
    EXPECT_EQ(d.korv7Version(), QStringLiteral("7.0.1.54"));
    EXPECT_EQ(d.SEPedi->value(), 10);
    EXPECT_EQ(d.SEAmplif->minimum(), 20);
    EXPECT_EQ(d.SETemperCorr->maximum(), 1000);
}

TEST_F(IniDialogTest, WritesTheDataFileAndTheOlderKey) {
    TIniDlg d;
    fill(d);
    d.cbReg->setChecked(true);
    auto files = saveTo(target_);
    // No refuses any question the dialog might ask; the empty text list shows that none was asked.
    ScopedMessageResponder answer(Button::No);
    d.OKBtn->click();
    EXPECT_TRUE(answer.texts().isEmpty()) << answer.texts().join('|').toStdString();
    EXPECT_EQ(d.result(), QDialog::Accepted);

    ASSERT_EQ(files.requests().size(), 1);
    EXPECT_EQ(files.requests()[0].kind, FileDialogRequest::Save);
    // The suggested name lies in ProgramPath, while the responder saves to target_ in the out
    // folder, so the two paths differ on purpose.
    EXPECT_EQ(files.requests()[0].fileName, dir_.filePath(QStringLiteral("Device7Dat.dat")));

    const auto written = readDeviceDataFile(target_);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->deviceName, QStringLiteral("Korvane-7"));
    EXPECT_EQ(written->correction, -12);
    // The count follows channel 5: it is 4 here and 5 in the next test, where only cbChannel5
    // differs.
    EXPECT_EQ(written->channelCount, 4);
    EXPECT_EQ(written->deviceNumber, QStringLiteral("4711"));
    EXPECT_DOUBLE_EQ(written->pedestal, -0.025);
    EXPECT_DOUBLE_EQ(written->amplification, 0.4);
    EXPECT_EQ(written->enabledChannels, QStringLiteral("11000000"));
    EXPECT_EQ(written->pumpCount, 1);
    EXPECT_EQ(written->pumpType, 4); // "Pump8"
    EXPECT_EQ(written->temperCorr, -1.5);

    QSettings ini(store_, QSettings::IniFormat);
    const QString key = QStringLiteral("Software/Norvik/Norvik07/");
    EXPECT_EQ(ini.value(key + "Device/deviceName").toString(), QStringLiteral("Korvane-7"));
    EXPECT_EQ(ini.value(key + "Device/correction").toInt(), -12);
    EXPECT_EQ(ini.value(key + "Device/channels").toInt(), 4);
    EXPECT_EQ(ini.value(key + "Device/device#").toString(), QStringLiteral("4711"));
    // Same scales as the device-setup store: -1.5 × 1000 = -1500, -0.025 × 100000 = -2500, 0.4 ×
    // 100000 = 40000.
    EXPECT_EQ(ini.value(key + "Device/temper corr").toInt(), -1500);
    EXPECT_EQ(ini.value(key + "Subsidiary/pedestal").toInt(), -2500);
    EXPECT_EQ(ini.value(key + "Subsidiary/amplification").toInt(), 40000);
    EXPECT_EQ(ini.value(key + "channels").toString(), QStringLiteral("11000000"));
    EXPECT_EQ(ini.value(key + "Pump/number pump").toInt(), 1);
    EXPECT_EQ(ini.value(key + "Pump/type pump").toInt(), 4);
    EXPECT_TRUE(ini.allKeys().filter(QStringLiteral("Norvik09")).isEmpty());

    // The values also went into the settings in memory.
    EXPECT_EQ(settings().positionCorrection, -12);
    EXPECT_EQ(settings().deviceNumber, QStringLiteral("4711"));
    EXPECT_DOUBLE_EQ(settings().TemperCorr, -1.5);
    EXPECT_EQ(pumpSettings().PumpType, 4);
}

TEST_F(IniDialogTest, WithoutSaveRegistryOnlyTheFileIsWritten) {
    TIniDlg d;
    fill(d);
    d.cbChannel5->setChecked(true);
    auto files = saveTo(target_);
    ScopedMessageResponder answer(Button::No);
    d.OKBtn->click();
    ASSERT_TRUE(QFile::exists(target_));
    // c_channel holds the enable string built from the checkboxes; with channel 5 checked its
    // fifth character becomes '1'.
    EXPECT_EQ(d.c_channel, QStringLiteral("11001000"));
    EXPECT_EQ(readDeviceDataFile(target_)->channelCount, 5);
    EXPECT_TRUE(olderKeys().isEmpty());
}

TEST_F(IniDialogTest, FileReadsBackInThePortDialog) {
    {
        TIniDlg d;
        fill(d);
        // Saved into ProgramPath under the name from which the port dialog then reads the data.
        auto files = saveTo(dir_.filePath(QStringLiteral("Device9dat.dat")));
        ScopedMessageResponder answer(Button::No);
        d.OKBtn->click();
        ASSERT_EQ(d.result(), QDialog::Accepted);
    }
    // A single fake serial port, needed only while TFPortSet is constructed; the previous source
    // is restored straight after.
    const SerialPortSource previous = setSerialPortSource([] {
        return QList<FoundSerialPort>{{"ttyUSB0", "/dev/ttyUSB0"}};
    });
    ScopedMessageResponder answer(Button::No);
    TFPortSet port;
    setSerialPortSource(previous);
    EXPECT_TRUE(answer.texts().isEmpty());
    ASSERT_TRUE(port.ok);
    EXPECT_EQ(port.device_Name, QStringLiteral("Korvane-7"));
    EXPECT_EQ(port.dev, QStringLiteral("4711"));
    EXPECT_DOUBLE_EQ(port.tempCorr, -1.5);
    port.CBoxCOM->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt fires only on user action, so the test
    // emits it to run the dialog's handler.
    emit port.CBoxCOM->activated(1);
    port.d_CBPrism->setCurrentIndex(1);
    port.btnOk->click();
    QSettings ini(store_, QSettings::IniFormat);
    const QString key = QStringLiteral("Software/Norvik/Norvik09/");
    EXPECT_EQ(ini.value(key + "Device/deviceName").toString(), QStringLiteral("Korvane-7"));
    EXPECT_EQ(ini.value(key + "Device/correction").toInt(), -12);
    EXPECT_EQ(ini.value(key + "Subsidiary/pedestal").toInt(), -2500);
    // "Channels" is capitalised here because no lower-case key existed beforehand.
    EXPECT_EQ(ini.value(key + "Channels").toString(), QStringLiteral("11000000"));
    EXPECT_EQ(ini.value(key + "Pump/type pump").toInt(), 4);
}

TEST_F(IniDialogTest, IncompleteDataKeepsTheDialogOpen) {
    TIniDlg d;
    d.show();
    auto files = saveTo(target_);
    {
        ScopedMessageResponder answer(Button::Ok);
        d.OKBtn->click();
        // The first text is the general incomplete-data warning, followed by one line for each
        // missing field; once the number is entered only the type remains.
        EXPECT_EQ(answer.texts(),
                  (QStringList{QStringLiteral("Не все нужные данные введены!"),
                               QStringLiteral("Номер прибора?"), QStringLiteral("Тип прибора?")}));
    }
    EXPECT_TRUE(d.isVisible());
    {
        d.Edit1->setText(QStringLiteral("12"));
        ScopedMessageResponder answer(Button::Ok);
        d.OKBtn->click();
        EXPECT_EQ(answer.texts(), (QStringList{QStringLiteral("Не все нужные данные введены!"),
                                               QStringLiteral("Тип прибора?")}));
    }
    // Neither Escape nor the title bar's close button ends it now.
    d.reject();
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(files.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(target_));

    // Only the Cancel button closes the dialog, and it ends with Rejected.
    d.CancelBtn->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_F(IniDialogTest, NonNumericCorrectionKeepsTheOldOne) {
    TIniDlg d;
    fill(d);
    // "12a" does not parse as an integer: the error is shown, the old correction 33 is kept, and
    // the save still goes ahead with it.
    d.Edit2->setText(QStringLiteral("12a"));
    auto files = saveTo(target_);
    ScopedMessageResponder answer(Button::Ok);
    d.OKBtn->click();
    EXPECT_EQ(answer.texts(), QStringList{QStringLiteral("Error of Device correction")});
    EXPECT_EQ(settings().positionCorrection, 33);
    ASSERT_TRUE(QFile::exists(target_));
    EXPECT_EQ(readDeviceDataFile(target_)->correction, 33);
}

TEST_F(IniDialogTest, CancelledSaveWritesNothing) {
    TIniDlg d;
    fill(d);
    d.cbReg->setChecked(true);
    // The cancelled dialog ends the OK handling quietly: no message, no file and no
    // older-generation key, even with cbReg checked.
    ScopedFileDialogResponder files([](const FileDialogRequest&) {
        return FileDialogResult{false, QString(), 1};
    });
    ScopedMessageResponder answer(Button::No);
    d.OKBtn->click();
    EXPECT_EQ(files.requests().size(), 1);
    EXPECT_TRUE(answer.texts().isEmpty());
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("Device7Dat.dat"))));
    EXPECT_TRUE(olderKeys().isEmpty());
}

TEST_F(IniDialogTest, FileThatCannotBeCreatedAsksWhetherToGoOn) {
    const QString folder = dir_.filePath(QStringLiteral("out/taken.dat"));
    // A folder at the target path makes creating the file fail, which triggers the continue
    // question.
    ASSERT_TRUE(QDir().mkpath(folder)); // a folder where the file should go
    const QString warning = QStringLiteral("File Device7dat.dat not Created!\nContinue ?");
    {
        TIniDlg d;
        fill(d);
        d.cbReg->setChecked(true);
        auto files = saveTo(folder);
        ScopedMessageResponder yes(Button::Yes);
        d.OKBtn->click();
        EXPECT_EQ(yes.texts(), QStringList{warning});
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // Yes accepts the dialog but skips the registry step despite cbReg being checked.
        EXPECT_TRUE(olderKeys().isEmpty()); // Yes goes on without the registry step
        EXPECT_EQ(programEnds_, 0);
    }
    TIniDlg d;
    fill(d);
    auto files = saveTo(folder);
    ScopedMessageResponder no(Button::No);
    d.OKBtn->click();
    EXPECT_EQ(no.texts(), QStringList{warning});
    // No calls the program-end handler once, which here only bumps the counter.
    EXPECT_EQ(programEnds_, 1);
}

} // namespace
