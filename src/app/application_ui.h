#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SimulatedInstrument;
class TForm1;
namespace platform {
class SingleInstance;
}

struct ApplicationOptions {
    // The program's folder; empty: the folder of the program file.
    QString programPath;
    // How long the start splash stays.
    int splashMs = 3000;
    // Separates the single-instance lock and socket of tests from a running program's.
    QString instanceSuffix;
    // Called once the main window exists, before a file named at start is opened: where the
    // windows of the program connect to the main window's hooks.
    std::function<void(TForm1& form)> connectWindows;
};

// The main block: settings read, splash, start-up checks, the main windows, the file named at
// start, the message loop, and the settings written back.
class Application : public QObject {
    Q_OBJECT
public:
    explicit Application(ApplicationOptions options = {});
    ~Application() override;

    // Everything up to the message loop. parameters: the command line without the program name.
    // False when the run ends here (see exitCode()); the settings are then not written.
    bool start(const QStringList& parameters);
    // The message loop, until the main window has closed.
    void exec();
    // Writes the settings and the pump settings back; a failure is reported, not fatal.
    bool finish();
    // start, exec and finish.
    int run(const QStringList& parameters);

    int exitCode() const { return exitCode_; }
    TForm1* mainWindow() const { return form_.get(); }
    SimulatedInstrument* simulator() const { return simulator_.get(); }

private:
    bool takeOptions(QStringList& parameters);
    bool prepareSimulatedProfile();
    bool startSimulator();
    // --series: the concentration series without windows; the exit code says how it ended.
    void runSeries();
    void showSplash();
    void createWindows();

    ApplicationOptions options_;
    QString programPath_;
    bool simulate_ = false;
    QString scenario_;
    QString traceFile_;
    QString portDevice_;
    QString seriesFile_;
    QString seriesOut_;
    double simSpeed_ = 1.0;
    bool simFull_ = false;
    std::unique_ptr<SimulatedInstrument> simulator_;
    std::unique_ptr<platform::SingleInstance> instance_;
    std::unique_ptr<TForm1> form_;
    bool started_ = false;
    int exitCode_ = 0;
};
