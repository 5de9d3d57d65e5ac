#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::SingleInstance;

// Each test has names of its own, so that tests running side by side (and a running program)
// never meet.
QString testSuffix() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("test-%1-%2")
        .arg(QString::fromLatin1(info->name()))
        .arg(QCoreApplication::applicationPid());
}

// Waits for the flag while events run, for at most a few seconds.
bool waitFor(const bool& flag) {
    bool expired = false;
    QTimer::singleShot(5000, [&] { expired = true; });
    while (!flag && !expired)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return flag;
}

TEST(SingleInstance, OnlyTheFirstInstanceGetsTheLock) {
    const QString suffix = testSuffix();
    SingleInstance first(suffix);
    ASSERT_TRUE(first.tryLock());
    EXPECT_TRUE(first.isLocked());
    SingleInstance second(suffix);
    EXPECT_FALSE(second.tryLock());
    EXPECT_FALSE(second.isLocked());

    // Another suffix is another program as far as the lock goes.
    SingleInstance other(suffix + QStringLiteral("-other"));
    EXPECT_TRUE(other.tryLock());
}

TEST(SingleInstance, TheLockIsFreeAgainWhenTheFirstInstanceEnds) {
    const QString suffix = testSuffix();
    {
        SingleInstance first(suffix);
        ASSERT_TRUE(first.tryLock());
    }
    SingleInstance next(suffix);
    EXPECT_TRUE(next.tryLock());
}

TEST(SingleInstance, ALockLeftByACrashedInstanceDoesNotBlockStartUp) {
    const QString suffix = testSuffix();
    // A process that has ended leaves its lock file behind, as a crash would.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    QFile lock(SingleInstance::lockFilePath(suffix));
    ASSERT_TRUE(lock.open(QFile::WriteOnly | QFile::Truncate));
    lock.write(QByteArray::number(child) + "\nkorvane9\n\n");
    lock.close();

    SingleInstance first(suffix);
    EXPECT_TRUE(first.tryLock());
}

TEST(SingleInstance, ASecondInstanceAsksTheFirstToRaiseItsWindow) {
    const QString suffix = testSuffix();
    EXPECT_FALSE(SingleInstance::notifyRunning(suffix, 200)); // nobody is listening yet

    SingleInstance first(suffix);
    ASSERT_TRUE(first.tryLock());
    bool raised = false;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { raised = true; });
    EXPECT_TRUE(SingleInstance::notifyRunning(suffix));
    EXPECT_TRUE(waitFor(raised));
}

} // namespace
