/*
 * Waits while dispatching Qt events. pumpUntil blocks in the event loop between checks of its
 * condition, and returns early once no application object exists. waitProcessing combines a
 * deadline with a single-shot timer so that a blocking wait still ends on time.
 */
#include "platform/event_pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

void pumpUntil(const std::function<bool()>& done) {
    while (!done()) {
        if (!QCoreApplication::instance())
            return;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void pumpOnce() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void waitProcessing(int ms) {
    if (ms <= 0)
        return;
    if (!QCoreApplication::instance()) {
        sleepMs(ms);
        return;
    }
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    // Wakes the wait when nothing else happens before the time is up.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(ms);
    while (!deadline.hasExpired()) {
        // When the wake timer has fired but the deadline has not passed, it is restarted for what
        // remains, at least 1 ms, so that the next blocking wait still wakes.
        if (!wake.isActive())
            wake.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void sleepMs(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace platform
