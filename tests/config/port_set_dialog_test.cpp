/*
 * Tests TFPortSet, which reads Device9dat.dat from ProgramPath, lists serial ports after a "Choice
 * Port" entry next to a prism combo, and on OK writes device, pump, purge and prism values to the
 * INI store. The fixture points settings at a temporary INI file and fakes two serial ports. It
 * also swaps the program-end handler for a counter, so refusing to go on is counted instead of
 * ending the process. Tests copy a fixture data file, build the dialog (which reads the file at
 * construction and may ask a question), drive the combos and OK, then read keys back from the
 * store.
 */
#include "config/port_set_dialog.h"

#include "config/device_setup.h"
#include "platform/messages.h"
#include "platform/settings_view.h"
#include "state/pump_settings.h"
#include "state/settings.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// The one question shown whenever the data file is missing or cannot be read.
const QString kMissing =
    QStringLiteral("File Device9dat.dat not found!\nInstallation may be continue.\nContinue ?");

QString fixture(const char* name) {
    return QStringLiteral(KORVANE_TEST_DATA "/device/") + QLatin1String(name);
}

class PortSetDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        store_ = dir_.filePath(QStringLiteral("store.ini"));
        platform::SettingsView::useFile(store_);
        settings() = Settings{};
        pumpSettings() = PumpSettings{};
        // The trailing slash matters because the dialog looks for the data file in this directory,
        // where installDataFile copies it.
        settings().ProgramPath = dir_.path() + QLatin1Char('/');
        // Two ports are faked. After the placeholder the combo shows them as COM1 and COM2.
        previousSource_ = setSerialPortSource([] {
            return QList<FoundSerialPort>{{"ttyUSB0", "/dev/ttyUSB0"}, {"ttyACM0", "/dev/ttyACM0"}};
        });
        // Refusing to continue would otherwise end the program; here it only bumps programEnds_.
        previousEnd_ = devicesetup::setProgramEndHandler([this] { ++programEnds_; });
    }
    void TearDown() override {
        devicesetup::setProgramEndHandler(previousEnd_);
        setSerialPortSource(previousSource_);
        platform::SettingsView::useFile(QString());
        settings() = Settings{};
        pumpSettings() = PumpSettings{};
    }
    void installDataFile(const char* name) {
        ASSERT_TRUE(QFile::copy(fixture(name), dir_.filePath(QStringLiteral("Device9dat.dat"))));
    }
    QVariant stored(const QString& key) const {
        // Every key the dialog writes sits under this prefix in the INI file.
        return QSettings(store_, QSettings::IniFormat)
            .value(QStringLiteral("Software/Norvik/Norvik09/") + key);
    }
    static void choosePort(TFPortSet& dialog, int index) {
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // signal is emitted by hand to run the dialog's handler.
        dialog.CBoxCOM->setCurrentIndex(index);
        emit dialog.CBoxCOM->activated(index);
    }

    QTemporaryDir dir_;
    QString store_;
    int programEnds_ = 0;
    SerialPortSource previousSource_;
    devicesetup::ProgramEndHandler previousEnd_;
};

TEST_F(PortSetDialogTest, ReadsTheDataFileAndWritesTheSettingsOnOk) {
    installDataFile("complete.dat");
    settings().ComPortNumber = 2;
    ScopedMessageResponder answer(Button::No);
    TFPortSet dialog;
    EXPECT_TRUE(answer.texts().isEmpty());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("SetPort"));
    // ok is true when the data file was read.
    EXPECT_TRUE(dialog.ok);
    EXPECT_EQ(dialog.device_Name, QStringLiteral("Quandelix-521i"));
    EXPECT_EQ(dialog.dev, QStringLiteral("1234"));
    EXPECT_DOUBLE_EQ(dialog.tempCorr, -0.25);
    EXPECT_EQ(dialog.purge, QStringLiteral("purge=TRUE"));

    ASSERT_EQ(dialog.CBoxCOM->count(), 3);
    EXPECT_EQ(dialog.CBoxCOM->itemText(0), QStringLiteral("Choice Port"));
    EXPECT_EQ(dialog.CBoxCOM->itemText(1), QStringLiteral("COM1"));
    EXPECT_EQ(dialog.CBoxCOM->itemText(2), QStringLiteral("COM2"));
    // The stored port is preselected, but OK waits for the operator's choice.
    EXPECT_EQ(dialog.CBoxCOM->currentIndex(), 2);
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    // No prism is selected at first, so only the placeholder shows.
    EXPECT_EQ(dialog.d_CBPrism->currentIndex(), -1);
    EXPECT_EQ(dialog.d_CBPrism->placeholderText(), QStringLiteral("Choice of Prism"));
    EXPECT_EQ(dialog.d_CBPrism->count(), 4);
    EXPECT_EQ(dialog.d_CBPrism->itemText(1), QStringLiteral("TF1-65 (water)"));

    choosePort(dialog, 1);
    ASSERT_TRUE(dialog.btnOk->isEnabled());
    // Without a prism the dialog stays, with the port taken in memory only.
    dialog.btnOk->click();
    // OK without a prism leaves the dialog open. The port is taken in memory, but the store stays
    // empty.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(settings().ComPortNumber, 1);
    EXPECT_FALSE(stored(QStringLiteral("setdevice")).isValid());

    dialog.d_CBPrism->setCurrentIndex(3);
    dialog.btnOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The temperature correction of -0.25 is stored as -250, a factor of 1000. The pump type from
    // the file is also copied into pumpSettings.
    EXPECT_EQ(stored(QStringLiteral("setdevice")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("Device/deviceName")).toString(),
              QStringLiteral("Quandelix-521i"));
    EXPECT_EQ(stored(QStringLiteral("Device/COM port")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("Device/correction")).toInt(), -12);
    EXPECT_EQ(stored(QStringLiteral("Device/Channels")).toInt(), 5);
    EXPECT_EQ(stored(QStringLiteral("Device/device#")).toString(), QStringLiteral("1234"));
    EXPECT_EQ(stored(QStringLiteral("Device/temper corr")).toInt(), -250);
    EXPECT_EQ(stored(QStringLiteral("Subsidiary/pedestal")).toInt(), 1500);
    EXPECT_EQ(stored(QStringLiteral("Subsidiary/amplification")).toInt(), 40000);
    EXPECT_EQ(stored(QStringLiteral("Channels")).toString(), QStringLiteral("11001000"));
    EXPECT_EQ(stored(QStringLiteral("Purge/purge set")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("Pump/number pump")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("Pump/type pump")).toInt(), 4);
    EXPECT_EQ(stored(QStringLiteral("Optic/Pr_index")).toInt(), 3);
    // The program goes on with the instrument just set up.
    EXPECT_TRUE(settings().DeviceSet);
    EXPECT_EQ(settings().DeviceName, QStringLiteral("Quandelix-521i"));
    EXPECT_EQ(settings().Pr_index, 3);
    EXPECT_DOUBLE_EQ(settings().TemperCorr, -0.25);
    EXPECT_EQ(pumpSettings().PumpType, 4);
    EXPECT_EQ(programEnds_, 0);
}

TEST_F(PortSetDialogTest, OkFollowsThePortChoice) {
    installDataFile("eight_lines.dat");
    ScopedMessageResponder answer(Button::No);
    TFPortSet dialog;
    EXPECT_EQ(dialog.CBoxCOM->currentIndex(), 0); // no port stored
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    choosePort(dialog, 2);
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    choosePort(dialog, 0);
    EXPECT_FALSE(dialog.btnOk->isEnabled());
}

TEST_F(PortSetDialogTest, EightLineFileKeepsThePumpsAsTheyAre) {
    installDataFile("eight_lines.dat");
    pumpSettings().PumpCount = 2;
    pumpSettings().PumpType = 1;
    QSettings(store_, QSettings::IniFormat)
        .setValue(QStringLiteral("Software/Norvik/Norvik09/Purge/purge set"), 0);
    ScopedMessageResponder answer(Button::No);
    TFPortSet dialog;
    ASSERT_TRUE(dialog.ok);
    // This file yields a temperature correction of 0.
    EXPECT_DOUBLE_EQ(dialog.tempCorr, 0.0);
    choosePort(dialog, 1);
    dialog.d_CBPrism->setCurrentIndex(0);
    dialog.btnOk->click();
    // The pump count, pump type and purge flag stored before the dialog are written back
    // unchanged.
    EXPECT_EQ(stored(QStringLiteral("Pump/number pump")).toInt(), 2);
    EXPECT_EQ(stored(QStringLiteral("Pump/type pump")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("Purge/purge set")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("Device/temper corr")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("Device/device#")).toString(), QStringLiteral("42"));
}

TEST_F(PortSetDialogTest, UnreadableDataFileAsksWhetherToGoOn) {
    // An empty name skips the copy, so the file is missing. The bad_correction file gets the same
    // question as a missing one.
    for (const char* file : {"", "bad_correction.dat"}) {
        if (*file)
            installDataFile(file);
        // Reset per file, so the check after the No answer counts only that dialog.
        programEnds_ = 0;
        {
            ScopedMessageResponder no(Button::No);
            TFPortSet dialog;
            EXPECT_EQ(no.texts(), QStringList{kMissing}) << file;
            // Answering No ends the program exactly once.
            EXPECT_EQ(programEnds_, 1) << file;
        }
        ScopedMessageResponder yes(Button::Yes);
        TFPortSet dialog;
        EXPECT_EQ(yes.texts(), QStringList{kMissing}) << file;
        // Answering Yes goes on without file data, so ok is false.
        EXPECT_FALSE(dialog.ok);
        ASSERT_EQ(dialog.CBoxCOM->count(), 3);
        choosePort(dialog, 2);
        dialog.d_CBPrism->setCurrentIndex(1);
        dialog.btnOk->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Only the chosen port, and only in memory.
        EXPECT_EQ(settings().ComPortNumber, 2);
        EXPECT_FALSE(settings().DeviceSet);
        EXPECT_FALSE(stored(QStringLiteral("setdevice")).isValid()) << file;
        EXPECT_FALSE(stored(QStringLiteral("Device/COM port")).isValid()) << file;
        // The Yes dialog adds no program end, so the count stays at 1 from the No dialog.
        EXPECT_EQ(programEnds_, 1) << file;
    }
}

} // namespace
