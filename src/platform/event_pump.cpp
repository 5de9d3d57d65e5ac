#include "platform/event_pump.h"

#include <QCoreApplication>
#include <QEventLoop>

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

void sleepMs(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace platform
