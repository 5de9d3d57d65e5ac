// Peak resident memory of the whole program (main window, curve, kinetics, subsidiary and
// temperature windows, offscreen) recording a full kinetics of 80 000 points with both channels,
// the subsidiary input and the temperature window on, against the unpaced simulated instrument.
// The period is 0, so each point follows the previous one at once (the loop's own 10 ms pause
// per point remains): the run takes minutes, not the 2.2 hours of the shortest real period.
// Everything else is the program as the operator runs it: "Single measurement", then "Kinetic"
// until "Data area full!". Prints the resident and peak resident size (VmRSS, VmHWM of
// /proc/self/status) every 10 000 points, and the peak and time at the end. Not a Google
// Benchmark: one run is the measurement.
//
//   kinetics_memory_ui_bench [points]
#include "app/application_ui.h"
#include "app/window_wiring_ui.h"
#include "kinetics/kinetics_windows_ui.h"
#include "kinetics/subsidiary_window.h"
#include "measure/kinetics.h"
#include "platform/chart_widget.h"
#include "platform/messages.h"
#include "shell/main_window.h"
#include "sim/instrument.h"
#include "sim/pty_server.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A field of /proc/self/status in KiB.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int target = argc > 1 ? std::atoi(argv[1]) : 80000;

    // The program's folder with what is installed beside it, and a settings file with a device.
    QTemporaryDir dir;
    const QString resources =
        QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../resources/");
    for (const char* name : {"Device9dat.dat", "norvik--9-1.jpg"})
        QFile::copy(resources + QLatin1String(name), dir.filePath(QLatin1String(name)));
    QDir::setCurrent(dir.path());
    const QString settingsFile = dir.filePath(QStringLiteral("store.ini"));
    {
        QSettings ini(settingsFile, QSettings::IniFormat);
        const QString root = QStringLiteral("Software/Norvik/Norvik09/");
        ini.setValue(root + QStringLiteral("setdevice"), 1);
        ini.setValue(root + QStringLiteral("channels"), QStringLiteral("11001000"));
        ini.setValue(root + QStringLiteral("Device/COM port"), 3);
        ini.setValue(root + QStringLiteral("Device/for_label"), 1);
    }

    sim::InstrumentConfig config;
    config.forLabel = true;
    sim::Instrument instrument(config);
    sim::ServerOptions serverOptions; // unpaced
    serverOptions.keepTrace = false;  // the program's own memory, not the simulator's frame log
    sim::PtyServer server(instrument, serverOptions);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "no simulated instrument: %s\n", error.c_str());
        return 2;
    }
    setWorkingPointHook([&server](double p0) {
        server.withInstrument([p0](sim::Instrument& i, double) { i.setHoldPosition(p0); });
    });

    // Every box is answered: "Yes" to the start question, the warnings and "Data area full!";
    // "No" to saving at the end.
    platform::ScopedMessageResponder boxes([](const platform::MessageRequest& r) {
        return r.text.startsWith(QStringLiteral("Save")) ? platform::Button::No
                                                         : platform::Button::Yes;
    });

    ApplicationOptions options;
    options.programPath = dir.path() + QLatin1Char('/');
    options.splashMs = 0;
    options.instanceSuffix = QStringLiteral("-bench-%1").arg(QCoreApplication::applicationPid());
    options.connectWindows = connectProgramWindows;
    Application program(options);
    if (!program.start({QStringLiteral("--settings"), settingsFile, QStringLiteral("--port"),
                        QString::fromStdString(server.devicePath())})) {
        std::fprintf(stderr, "the program did not start\n");
        return 2;
    }
    TForm1& form = *program.mainWindow();
    form.resize(1280, 900);

    form.aSingleMeas->trigger();
    auto& m = measureState();
    int best = 10;
    double drop = 0;
    for (int i = 10; i < m.CurvePointCount - 10; ++i) {
        const double d = m.CurveData->at(1, i - 2) - m.CurveData->at(1, i + 2);
        if (d > drop)
            drop = d, best = i;
    }
    auto& s = settings();
    s.slopePosition = static_cast<quint16>(best);
    s.ChannelOn[1] = s.ChannelOn[2] = true;
    s.BothChannels = true;
    s.kineticPeriod = 0;
    s.kineticTime = 10000; // cut to the maximum time of period 0 (133 min), never reached
    s.autoIncrement = false;
    s.subsidiaryOn = true;
    s.subsidiaryIndependent = false;
    m.BaseMode = 2;
    monitorState().ShowTemperature = true;
    form.aTemper->trigger();

    const long startKiB = statusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    int reported = 0;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const int k = m.KinPointIndex;
        if (k >= reported + 10000) {
            reported = k / 10000 * 10000;
            std::printf("%6d points  %7.1f s  resident %ld KiB  peak %ld KiB\n", k,
                        secondsSince(start), statusKiB("VmRSS"), statusKiB("VmHWM"));
            std::fflush(stdout);
        }
        if (k >= target && !m.Stopped)
            form.aStoped->trigger();
    });
    poll.start();
    form.aKinetic->trigger(); // returns when the run has ended
    poll.stop();
    const double seconds = secondsSince(start);

    int subsidiaryPoints = -1;
    if (KineticsWindows* k = kineticsWindows())
        if (TSubsidiary* sub = k->subsidiary())
            subsidiaryPoints = sub->chart()->pointCount(TSubsidiary::Series1);
    std::printf("points %d of %d, %.0f s (%.2f ms a point), resident before the run %ld KiB, "
                "at the end %ld KiB, peak %ld KiB (%.1f MB), subsidiary points %d, boxes: %s\n",
                m.KinPointIndex, target, seconds, 1000.0 * seconds / std::max(1, m.KinPointIndex),
                startKiB, statusKiB("VmRSS"), statusKiB("VmHWM"), statusKiB("VmHWM") / 1024.0,
                subsidiaryPoints, qPrintable(boxes.texts().join(QStringLiteral(" | "))));
    const bool complete = m.KinPointIndex >= std::min(target, 80000);

    form.aClose->trigger();
    program.finish();
    setWorkingPointHook({});
    server.stop();
    return complete ? 0 : 1;
}
