#include "state/pump_settings.h"

#include "platform/messages.h"
#include "platform/settings_view.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PumpSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Table tests call this again for each case, so every call gets a new file.
        file_ = dir_.filePath(QStringLiteral("store%1.ini").arg(++stores_));
        platform::SettingsView::useFile(file_);
        pumpSettings() = PumpSettings{};
    }
    void TearDown() override { platform::SettingsView::useFile(QString()); }

    void store(const QString& name, const QVariant& value) {
        QSettings(file_, QSettings::IniFormat)
            .setValue(QStringLiteral("Software/Norvik/Norvik09/Pump/") + name, value);
    }
    QVariant stored(const QString& name) const {
        return QSettings(file_, QSettings::IniFormat)
            .value(QStringLiteral("Software/Norvik/Norvik09/Pump/") + name);
    }

    QTemporaryDir dir_;
    QString file_;
    int stores_ = 0;
};

TEST_F(PumpSettingsTest, TypeDecidesStepVolumeFastSpeedAndPumpCount) {
    struct Case {
        int type;
        double volPerStep;
        int fastSpeed;
        int count;
    };
    const Case cases[] = {
        {1, 5.0 / 11.0, 8000, 2}, // syringe pumps: the count as stored
        {3, 5.0 / 264.0, 500, 1},
        {4, 5.0 / 528.0, 500, 1},
        {7, 5.0 / 264.0, 500, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        store(QStringLiteral("type pump"), c.type);
        store(QStringLiteral("number pump"), 2);
        platform::ScopedMessageResponder responder;
        // Read twice, as a pump window does after the main block: nothing compounds.
        ReadPumpSettings();
        ReadPumpSettings();
        const PumpSettings& p = pumpSettings();
        EXPECT_DOUBLE_EQ(p.PumpVolPerStep, c.volPerStep) << c.type;
        EXPECT_EQ(p.PumpFastSpeed, c.fastSpeed) << c.type;
        EXPECT_EQ(p.PumpCount, c.count) << c.type;
        EXPECT_TRUE(responder.texts().isEmpty());
    }
}

TEST_F(PumpSettingsTest, WrittenValuesReadBack) {
    PumpSettings& p = pumpSettings();
    p.PumpCount = 1;
    p.PumpType = 1;
    p.windowLeft = 120;
    p.windowTop = 80;
    p.PumpSpeed = {250, 4000};
    p.PumpScriptFile = {QStringLiteral("C:\\scripts\\wash.ssc"), QString(300, QLatin1Char('s'))};
    ASSERT_TRUE(WritePumpSettings());

    p = PumpSettings{};
    ReadPumpSettings();
    EXPECT_EQ(p.PumpCount, 1);
    EXPECT_EQ(p.PumpType, 1);
    EXPECT_EQ(p.windowLeft, 120);
    EXPECT_EQ(p.windowTop, 80);
    EXPECT_EQ(p.PumpSpeed[0], 250);
    EXPECT_EQ(p.PumpSpeed[1], 4000);
    EXPECT_EQ(p.PumpScriptFile[0], QStringLiteral("C:\\scripts\\wash.ssc"));
    EXPECT_EQ(p.PumpScriptFile[1], QString(255, QLatin1Char('s')));
}

// A value that cannot be read keeps what it held and is reported; the values after it are read.
// At the next write it stays as stored, since the program never read it.
TEST_F(PumpSettingsTest, ReadErrorKeepsWhatWasThereAndSaysSo) {
    PumpSettings& p = pumpSettings();
    p.PumpSpeed = {300, 300};
    p.windowLeft = 55;
    store(QStringLiteral("type pump"), 4);
    store(QStringLiteral("left"), QStringLiteral("far left"));
    store(QStringLiteral("speed0"), 2000);
    platform::ScopedMessageResponder responder;
    ReadPumpSettings();
    EXPECT_EQ(responder.texts(), QStringList{QStringLiteral("Error of Registry reading")});
    EXPECT_EQ(p.PumpType, 4);
    EXPECT_EQ(p.windowLeft, 55) << "the bad value keeps what it held";
    EXPECT_EQ(p.PumpSpeed[0], 2000) << "read after it";
    EXPECT_DOUBLE_EQ(p.PumpVolPerStep, 5.0 / 528.0);
    EXPECT_EQ(p.PumpCount, 1);

    p.PumpSpeed[0] = 2500;
    ASSERT_TRUE(WritePumpSettings());
    EXPECT_EQ(stored(QStringLiteral("left")).toString(), QStringLiteral("far left"));
    EXPECT_EQ(stored(QStringLiteral("speed0")).toInt(), 2500);
    p.windowLeft = 60; // the window was moved: its position is written
    ASSERT_TRUE(WritePumpSettings());
    EXPECT_EQ(stored(QStringLiteral("left")).toInt(), 60);
}

} // namespace
