/*
 * Gives each fluidics test a settings file of its own in a temporary folder, resets the global
 * settings, pump, fluidics and measurement state, and starts a simulated instrument link. SetUp
 * saves the user and pump settings before overwriting them, and TearDown puts them back after the
 * link and the wave player are released. While a test runs, the wave player appends each played
 * file name to sounds_, and messages_ answers the message boxes. The helpers read the frames the
 * simulated instrument received, write script files into the folder, and read values back from the
 * settings file on disk.
 */
#pragma once

#include "fluidics/pump_control.h"
#include "link/reply.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "platform/settings_view.h"
#include "platform/sound.h"
#include "state/measure_state.h"
#include "state/pump_settings.h"
#include "state/settings.h"
#include "support/simulated_link.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

// gtest prints QString values in failed assertions through this overload, as quoted text instead
// of raw bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// The fluidics windows on the simulated instrument over a pseudo-terminal, with a settings file
// of their own, every sound recorded, and every message box answered with OK.
class FluidicsTest : public ::testing::Test {
protected:
    using Bytes = std::vector<std::uint8_t>;

    void SetUp() override {
        // The settings file lives in this folder, so the test stops here if the folder could not
        // be made.
        ASSERT_TRUE(dir_.isValid());
        platform::SettingsView::useFile(dir_.filePath(QStringLiteral("store.ini")));
        // The saved copies are taken before the globals are overwritten below, so that TearDown
        // can restore them for later tests.
        savedSettings_ = settings();
        savedPump_ = pumpSettings();
        settings() = Settings{};
        pumpSettings() = PumpSettings{};
        fluidicsState() = FluidicsState{};
        // A stopped, unpaused measurement is the state in which hand actions on the pumps are
        // allowed.
        MeasureState& m = measureState();
        m.Stopped = true;
        m.Paused = false;
        m.ScanActive = false;
        // Every event sound plays, so that a test can tell which one did.
        Settings& s = settings();
        s.soundOn = true;
        s.soundEventOn = {false, true, true, true, true, true};
        s.soundErrorFile = QStringLiteral("error.wav");
        s.soundRingFile = QStringLiteral("ring.wav");
        s.soundRainFile = QStringLiteral("rain.wav");
        // The lambda captures this, so TearDown clears the player before the fixture goes away.
        platform::setWavePlayer([this](const QString& file) { sounds_ << file; });
        link_ = std::make_unique<SimulatedLink>();
        // The link is created last, after the settings it may read are in place; on failure its
        // error text is printed.
        ASSERT_TRUE(link_->ok()) << link_->error();
    }

    void TearDown() override {
        // The link is released first, before the settings and state it may still touch are
        // restored.
        link_.reset();
        platform::setWavePlayer({});
        platform::SettingsView::useFile(QString());
        settings() = savedSettings_;
        pumpSettings() = savedPump_;
        fluidicsState() = FluidicsState{};
        measureState().Stopped = false;
        measureState().Paused = false;
    }

    // Copies the bytes of each trace entry in the order the instrument received them, so tests can
    // compare whole sequences.
    std::vector<Bytes> frames() const {
        std::vector<Bytes> out;
        for (const auto& entry : link_->server().trace())
            out.push_back(entry.bytes);
        return out;
    }
    // Tests clear the trace between steps so that each expectation sees only the frames of the
    // step just taken.
    void clearFrames() { link_->server().clearTrace(); }

    // A script file in the test's folder.
    QString script(const QString& name, const QStringList& lines) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString& line : lines)
            f.write(line.toLatin1() + "\r\n");
        return path;
    }

    // Opens the INI file anew on each call, so the value is the one written to disk, looked up
    // under a fixed key prefix ending in Pump/.
    QVariant stored(const QString& name) const {
        return QSettings(dir_.filePath(QStringLiteral("store.ini")), QSettings::IniFormat)
            .value(QStringLiteral("Software/Norvik/Norvik09/Pump/") + name);
    }

    // Every file dialog chooses this file.
    static platform::FileDialogResponder choose(const QString& file) {
        return [file](const platform::FileDialogRequest&) {
            return platform::FileDialogResult{true, file, 1};
        };
    }
    // A default-constructed result, which the tests use as the cancelled choice.
    static platform::FileDialogResult cancel(const platform::FileDialogRequest&) { return {}; }

    QTemporaryDir dir_;
    std::unique_ptr<SimulatedLink> link_;
    // Answers each message box for the test's lifetime and keeps the texts, which tests compare
    // through texts().
    platform::ScopedMessageResponder messages_;
    // File names in the order they were played.
    QStringList sounds_;

private:
    Settings savedSettings_;
    PumpSettings savedPump_;
};

// Each value keeps only its low byte; for example 65472 >> 8 gives 255 and 65472 & 0xFF gives 192.
inline std::vector<std::uint8_t> frame(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}
