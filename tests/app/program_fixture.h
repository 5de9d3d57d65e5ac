#pragma once

#include "app/application_ui.h"
#include "config/device_setup.h"
#include "link/reply.h"
#include "link/transport.h"
#include "platform/settings_view.h"
#include "shell/main_window.h"
#include "sim/instrument.h"
#include "sim/pty_server.h"
#include "state/app_state.h"
#include "state/auxiliary_state.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/pump_settings.h"
#include "state/settings.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <ostream>

using Bytes = std::vector<std::uint8_t>;

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

inline Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// A whole program run in a test: its own folder (program path and current directory), its own
// settings file, and a simulated instrument on a pseudo-terminal that the program opens with
// --port. Every message box must be answered by the test's responder.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        programPath_ = dir_->path() + QLatin1Char('/');
        settingsFile_ = dir_->filePath(QStringLiteral("store.ini"));
        savedCurrent_ = QDir::currentPath();
        QDir::setCurrent(dir_->path());
        // What is installed beside the program.
        for (const char* name : {"Device9dat.dat", "norvik--9-1.jpg"})
            QFile::copy(QStringLiteral(KORVANE_SOURCE_DIR "/resources/") + QLatin1String(name),
                        programPath_ + QLatin1String(name));

        settings() = Settings{};
        pumpSettings() = PumpSettings{};
        appState() = AppState{};
        measureState() = MeasureState{};
        monitorState() = MonitorState{};
        auxiliaryState().TimerWindowOn = false;
        exchange() = Exchange{};
        devicesetup::setProgramEndHandler([] { ADD_FAILURE() << "the program was ended at once"; });

        static int runs = 0;
        options_.programPath = programPath_;
        options_.splashMs = 0;
        // The process number alone is not enough: a test process killed on purpose leaves its
        // lock behind, and a later test process with the same number would take it for its own.
        options_.instanceSuffix =
            QStringLiteral("-test-%1-%2-%3")
                .arg(QCoreApplication::applicationPid())
                .arg(++runs)
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    }

    void TearDown() override {
        app_.reset();
        QDir::setCurrent(savedCurrent_);
        Transport::instance().stopWatchdog();
        Transport::instance().closePort();
        if (server_)
            server_->stop();
        devicesetup::setProgramEndHandler({});
        platform::SettingsView::useFile(QString());
    }

    void startInstrument(const sim::Faults& faults = {}) {
        instrument_ = std::make_unique<sim::Instrument>();
        server_ = std::make_unique<sim::PtyServer>(*instrument_);
        server_->setFaults(faults);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
    }

    // Values of the store under Software\Norvik\Norvik09, written before the program reads it.
    static QString key(const QString& subkey, const QString& name) {
        QString k = QStringLiteral("Software/Norvik/Norvik09/");
        if (!subkey.isEmpty())
            k += subkey + QLatin1Char('/');
        return k + name;
    }
    void store(const QString& subkey, const QString& name, const QVariant& value) {
        QSettings(settingsFile_, QSettings::IniFormat).setValue(key(subkey, name), value);
    }
    QVariant stored(const QString& subkey, const QString& name) const {
        return QSettings(settingsFile_, QSettings::IniFormat).value(key(subkey, name));
    }
    // A device set up on a COM port, with channels 1, 2 and 5.
    void storeDeviceSetUp(int port = 3) {
        store({}, QStringLiteral("setdevice"), 1);
        store({}, QStringLiteral("channels"), QStringLiteral("11001000"));
        store(QStringLiteral("Device"), QStringLiteral("COM port"), port);
    }

    // Starts the program with these parameters plus the settings file and the instrument's port;
    // true when it came up to its message loop.
    bool startProgram(QStringList parameters, bool withPort = true) {
        parameters.prepend(settingsFile_);
        parameters.prepend(QStringLiteral("--settings"));
        if (withPort && server_)
            parameters << QStringLiteral("--port") << QString::fromStdString(server_->devicePath());
        app_ = std::make_unique<Application>(options_);
        return app_->start(parameters);
    }
    TForm1& form() { return *app_->mainWindow(); }

    // Save and Exit, then what the main block does after its loop.
    void closeProgram() {
        form().aClose->trigger();
        app_->finish();
    }

    std::vector<Bytes> frames() const {
        std::vector<Bytes> out;
        if (server_)
            for (const auto& entry : server_->trace())
                out.push_back(entry.bytes);
        return out;
    }

    QString path(const QString& name) const { return dir_->filePath(name); }

    std::unique_ptr<QTemporaryDir> dir_;
    QString settingsFile_;
    QString programPath_;
    QString savedCurrent_;
    std::unique_ptr<sim::Instrument> instrument_;
    std::unique_ptr<sim::PtyServer> server_;
    ApplicationOptions options_;
    std::unique_ptr<Application> app_;
};
