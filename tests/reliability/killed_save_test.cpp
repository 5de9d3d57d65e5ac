// A program killed while it writes a data file must leave the previous file whole. The writer
// runs in a child process (this test binary again, running only the writer below) that saves a
// growing kinetics over and over until it is killed with SIGKILL at a random moment.
#include "files/data_file.h"
#include "state/measure_state.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* WriterVariable = "KORVANE_KILLED_SAVE_TARGET";

double valueAt(int i) {
    return 1000.0 + 0.25 * i;
}

// The child's work: saves of 1000, 2000, ... points, each a complete file, without end.
TEST(KilledSaveWriter, WritesUntilKilled) {
    const char* target = std::getenv(WriterVariable);
    if (!target)
        GTEST_SKIP() << "runs only as the child of KilledSave";
    KinBuffer kin;
    for (int points = 1000;; points = points % 60000 + 1000) {
        for (int i = 1; i <= points; ++i) {
            kin.set(0, i, i * 10);
            kin.set(1, i, valueAt(i));
            kin.set(2, i, -valueAt(i));
        }
        KineticsFileHeader header;
        header.points = points;
        header.KinAxisTitle = QStringLiteral("degree");
        if (WriteKineticsFile(QString::fromLocal8Bit(target), kin, header))
            std::_Exit(3);
    }
}

TEST(KilledSave, TheFileLeftBehindIsAlwaysWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("auto.sp2"));
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delayMs(20, 400);
    int killedWithAFile = 0;
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv(WriterVariable, target.toLocal8Bit().constData(), 1);
            ::execl("/proc/self/exe", "korvane_core_tests",
                    "--gtest_filter=KilledSaveWriter.WritesUntilKilled", nullptr);
            std::_Exit(2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;

        QFile file(target);
        if (!file.exists())
            continue; // killed before its first save was complete
        ++killedWithAFile;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        KinBuffer back;
        const KineticsFileRead read = readKineticsFile(file.readAll(), back);
        ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        ASSERT_GE(read.pointsRead, 1000);
        ASSERT_EQ(read.pointsRead % 1000, 0) << "a file cut in the middle";
        for (int i : {1, read.pointsRead / 2, read.pointsRead}) {
            EXPECT_NEAR(back.at(1, i), valueAt(i), 1e-6) << "point " << i;
            EXPECT_NEAR(back.at(2, i), -valueAt(i), 1e-6) << "point " << i;
        }
    }
    EXPECT_GT(killedWithAFile, 6);
}

} // namespace
