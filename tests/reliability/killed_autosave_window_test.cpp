// The whole program recording kinetics with auto-save on, killed with SIGKILL in the middle of
// the run: the auto-save file left behind reads back with every point up to the last auto-save.
// The program runs in a child process (this test binary again, running only the recorder below)
// that auto-saves every few tens of milliseconds and, after each save it sees completed, appends
// to a log the number of points in the file and the values it holds in memory for the last one.
#include "app/kinetics_program_fixture.h"

#include "config/options_dialog.h"
#include "files/data_file.h"
#include "files/file_windows_ui.h"
#include "platform/single_instance.h"
#include "state/measure_state.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* AutoFileVariable = "KORVANE_KILLED_AUTOSAVE_FILE";
constexpr const char* LogVariable = "KORVANE_KILLED_AUTOSAVE_LOG";
constexpr int SaveEveryMs = 40;

// One line to the log in one write: the parent may kill the child at any moment and must never
// see half a line as a whole one.
void appendLine(int fd, const QByteArray& line) {
    const QByteArray whole = line + '\n';
    if (::write(fd, whole.constData(), static_cast<size_t>(whole.size())) != whole.size())
        std::_Exit(4);
}

class KilledAutoSaveRecorder : public KineticsProgramTest {};

// The child's work: kinetics with auto-save on until it is killed.
TEST_F(KilledAutoSaveRecorder, RecordsAndAutoSavesUntilKilled) {
    const char* autoFile = std::getenv(AutoFileVariable);
    const char* logFile = std::getenv(LogVariable);
    if (!autoFile || !logFile)
        GTEST_SKIP() << "runs only as the child of KilledAutoSave";
    const int log = ::open(logFile, O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(log, 0);
    appendLine(log, "folder " + dir_->path().toLocal8Bit());
    appendLine(log, "instance " + options_.instanceSuffix.toLocal8Bit());
    store(QStringLiteral("General"), QStringLiteral("autosave"), 1);
    store(QStringLiteral("General"), QStringLiteral("auto period"), 1);
    store(QStringLiteral("General"), QStringLiteral("auto file2"),
          QString::fromLocal8Bit(autoFile));
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    settings().kineticPeriod = 0; // each point at once: many points between the saves
    TPagesDlgShort* options = optionsDialog();
    ASSERT_NE(options, nullptr);

    auto& m = measureState();
    // Every save replaces the file by a new one (a new inode): that is how a completed save shows,
    // whether or not this poll ran while the save was pending.
    ino_t lastSaved = 0;
    QTimer poll;
    poll.setInterval(5);
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Each auto-save tick arms the timer again for its period in minutes: keep it short.
        if (options->Timer1.isActive() && options->Timer1.interval() != SaveEveryMs)
            options->Timer1.start(SaveEveryMs);
        struct stat saved {};
        if (::stat(autoFile, &saved) == 0 && saved.st_ino != lastSaved) {
            lastSaved = saved.st_ino;
            QFile file(QString::fromLocal8Bit(autoFile));
            if (file.open(QIODevice::ReadOnly)) {
                KinBuffer back;
                const KineticsFileRead read = readKineticsFile(file.readAll(), back);
                if (read.error.isEmpty() && read.pointsRead > 0) {
                    const int n = read.pointsRead;
                    appendLine(log, QByteArray::number(n) + ' ' +
                                        QByteArray::number(m.KinData->at(0, n), 'g', 17) + ' ' +
                                        QByteArray::number(m.KinData->at(1, n), 'g', 17));
                }
            }
        }
        // Not killed after two minutes: end the run, so that the parent sees a child that ended.
        if (std::chrono::steady_clock::now() - started > std::chrono::minutes(2) && !m.Stopped) {
            poll.stop();
            form().aStoped->trigger();
        }
    });
    poll.start();
    platform::ScopedMessageResponder yes(platform::Button::Yes);
    form().aKinetic->trigger();
    ::close(log);
}

struct SavedPoint {
    int count = 0;
    double time = 0;
    double value = 0;
};

struct RecorderLog {
    QString folder;
    QString instance;
    std::vector<SavedPoint> saves;
};

// Whole lines only; the last one may have been cut by the kill.
RecorderLog readLog(const QString& fileName) {
    RecorderLog out;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray text = file.readAll();
    const QList<QByteArray> lines = text.left(text.lastIndexOf('\n') + 1).split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("folder ")) {
            out.folder = QString::fromLocal8Bit(line.mid(7));
            continue;
        }
        if (line.startsWith("instance ")) {
            out.instance = QString::fromLocal8Bit(line.mid(9));
            continue;
        }
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3)
            out.saves.push_back({fields[0].toInt(), fields[1].toDouble(), fields[2].toDouble()});
    }
    return out;
}

TEST(KilledAutoSave, TheFileLeftBehindHoldsEveryPointUpToTheLastAutoSave) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pointsBeforeKill(20, 150);
    std::uniform_int_distribution<int> delayMs(0, SaveEveryMs);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString autoFile = dir.filePath(QStringLiteral("auto.sp2"));
        const QString logFile = dir.filePath(QStringLiteral("saves.log"));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(AutoFileVariable), autoFile);
        environment.insert(QString::fromLatin1(LogVariable), logFile);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral("/proc/self/exe"),
                    {QStringLiteral("--gtest_filter=KilledAutoSaveRecorder.*")});
        ASSERT_TRUE(child.waitForStarted());

        const int wanted = pointsBeforeKill(random);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
        const auto savedPoints = [&] {
            const RecorderLog log = readLog(logFile);
            return log.saves.empty() ? 0 : log.saves.back().count;
        };
        while (savedPoints() < wanted && child.state() == QProcess::Running &&
               std::chrono::steady_clock::now() < deadline)
            QThread::msleep(5);
        QThread::msleep(static_cast<unsigned long>(delayMs(random)));
        const bool running = child.state() == QProcess::Running;
        child.kill(); // SIGKILL
        child.waitForFinished();
        const RecorderLog log = readLog(logFile);
        if (!log.folder.isEmpty())
            QDir(log.folder).removeRecursively();
        // The killed program could not remove its instance lock and socket.
        if (!log.instance.isEmpty()) {
            QFile::remove(platform::SingleInstance::lockFilePath(log.instance));
            QLocalServer::removeServer(platform::SingleInstance::serverName(log.instance));
        }
        ASSERT_TRUE(running) << "the recorder ended by itself: "
                             << child.readAllStandardOutput().toStdString();
        ASSERT_FALSE(log.saves.empty());
        ASSERT_GE(log.saves.back().count, wanted);

        QFile file(autoFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        KinBuffer back;
        const KineticsFileRead read = readKineticsFile(file.readAll(), back);
        ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        // A save may have completed after the last line was written, never one with fewer points.
        ASSERT_GE(read.pointsRead, log.saves.back().count);
        int previous = 0;
        for (const SavedPoint& saved : log.saves) {
            EXPECT_GE(saved.count, previous) << "the saves never lose points";
            previous = saved.count;
            // Times are written as whole numbers, values with three decimals.
            EXPECT_NEAR(back.at(0, saved.count), saved.time, 0.5 + 1e-9) << "point " << saved.count;
            EXPECT_NEAR(back.at(1, saved.count), saved.value, 0.0005 + 1e-9)
                << "point " << saved.count;
        }
    }
}

} // namespace
