#include "link/transport.h"

#include "link/frame.h"
#include "link/port.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "platform/run_clock.h"
#include "state/settings.h"

#include <QCoreApplication>

#include <array>

namespace {

bool isPumpCommand(std::uint8_t code) {
    return code >= 18 && code <= 34;
}

QString timeoutMessage(int interval, int errorCode) {
    return QStringLiteral("Out of range of TimeOut= %1\nError code %2\nAlarmTimer on Form1")
        .arg(interval)
        .arg(errorCode);
}

QString portLostMessage(const QString& device, const QString& reason) {
    return QStringLiteral("The connection to the instrument was lost (%1): %2\n"
                          "The measurement is stopped; the data recorded so far are kept.")
        .arg(device, reason);
}

} // namespace

Transport& Transport::instance() {
    static Transport* transport = nullptr;
    if (!transport) {
        transport = new Transport;
        if (auto* app = QCoreApplication::instance()) {
            transport->setParent(app);
            QObject::connect(app, &QObject::destroyed, [] { transport = nullptr; });
        }
    }
    return *transport;
}

Transport::Transport() {
    AlarmTimer.setSingleShot(false);
    // A coarse timer may fire a few percent early; the watchdog must not cut a reply short.
    AlarmTimer.setTimerType(Qt::PreciseTimer);
    connect(&AlarmTimer, &QTimer::timeout, this, &Transport::AlarmTimerTimer);
    connect(&TimerMeas, &QTimer::timeout, this, &Transport::TimerMeasTimer);
}

void Transport::setPort(std::unique_ptr<Port> port) {
    port_ = std::move(port);
    connectPort();
}

Port& Transport::port() {
    if (!port_)
        setPort(std::make_unique<SerialPort>());
    return *port_;
}

void Transport::connectPort() {
    lost_ = false;
    if (!port_)
        return;
    connect(port_.get(), &Port::readyRead, this, &Transport::ApdPortRxChar);
    connect(port_.get(), &Port::lost, this, &Transport::onPortLost);
}

bool Transport::openPort(const QString& deviceName) {
    deviceName_ = deviceName;
    const bool opened = port().open(deviceName);
    if (opened)
        lost_ = false;
    return opened;
}

void Transport::onPortLost(const QString& reason) {
    if (lost_)
        return;
    lost_ = true;
    // The exchange in progress cannot be answered any more: end it now.
    Exchange& x = exchange();
    x.TimerExpired = true;
    x.ReplyTimedOut = true;
    AlarmTimer.stop();
    emit portLost(reason);
    if (!settings().RepairMode)
        platform::showMessage(portLostMessage(deviceName_, reason));
}

bool Transport::reopenLostPort() {
    if (!lost_ || deviceName_.isEmpty() || !port_)
        return false;
    if (!port_->open(deviceName_))
        return false;
    lost_ = false;
    return true;
}

void Transport::closePort() {
    lost_ = false; // closed on purpose: nothing to reopen
    if (port_)
        port_->close();
}

bool Transport::isPortOpen() const {
    return port_ && port_->isOpen();
}

bool Transport::RunMC(std::uint8_t byte1, std::uint8_t byte2, std::uint8_t byte3,
                      std::uint8_t byte4, int timeOut) {
    Exchange& x = exchange();
    const std::uint8_t code = x.CommandCode;
    if (!commandArgumentCount(code))
        platform::showMessage(unknownCommandMessage(code));
    x.EchoCode = echoCodeFor(code, byte1);
    return exchangeFrame(buildFrame(code, byte1, byte2, byte3, byte4), timeOut);
}

bool Transport::exchangeFrame(const QByteArray& frame, int timeOut) {
    Exchange& x = exchange();
    const bool pump = isPumpCommand(x.CommandCode);
    if (pump && pumpIndicator_)
        pumpIndicator_(true);

    x.ReplyDone = false;
    x.ReplyTimedOut = false;
    if (lost_ && !reopenLostPort()) {
        // Reported once when it was lost; nothing can answer until it is back.
        x.ReplyCount = 0;
        x.TimerExpired = true;
        x.ReplyTimedOut = true;
        if (pumpIndicator_)
            pumpIndicator_(false);
        return false;
    }
    AlarmTimer.start(2 * timeOut);
    x.ReplyCount = 0;
    // Bytes still on their way from an earlier exchange (a late or overlong reply) belong to
    // that one: none of them may be taken for this reply.
    if (port_ && port_->isOpen())
        port_->discardInput();

    // A port that cannot take the frame (closed, vanished) leaves the exchange to the watchdog,
    // which ends it as a time-out.
    if (port_ && port_->write(frame, timeOut))
        emit frameSent(frame);

    ++exchangesWaiting_;
    platform::pumpUntil([&x] { return x.ReplyDone || x.ReplyTimedOut; });
    --exchangesWaiting_;
    const bool gotBytes = x.ReplyCount != 0;

    stopWatchdog();
    if (pumpIndicator_)
        pumpIndicator_(false);
    return gotBytes;
}

void Transport::ApdPortRxChar() {
    if (!port_)
        return;
    Exchange& x = exchange();
    // Everything available is taken in this event, in chunks of the handler's local buffer size.
    do {
        const QByteArray chunk = port_->read(ReceiveChunkSize);
        if (chunk.isEmpty())
            break;
        const auto outcome =
            assembleReply(x, reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                          static_cast<std::size_t>(chunk.size()));
        if (outcome.clearPortBuffers) {
            port_->clear();
            break;
        }
    } while (port_->bytesAvailable() > 0);
}

void Transport::AlarmTimerTimer() {
    Exchange& x = exchange();
    x.TimerExpired = true;
    x.ReplyTimedOut = true;
    const int interval = AlarmTimer.interval();
    AlarmTimer.stop();
    if (!settings().RepairMode)
        platform::showMessage(timeoutMessage(interval, x.ErrorCode));
}

void Transport::TimerMeasTimer() {
    TimerMeas.stop();
    exchange().TimerExpired = true;
}

void Transport::stopWatchdog() {
    AlarmTimer.stop();
}

void Transport::stopMeasurementTimer() {
    TimerMeas.stop();
}

void Transport::Delay(int ms) {
    // On the measurement clock: the instrument's own time, which a simulated instrument may run
    // faster than real time (a real one always runs at speed 1).
    platform::sleepOnRunClock(ms);
}

void Transport::setPumpIndicator(std::function<void(bool)> indicator) {
    pumpIndicator_ = std::move(indicator);
}

QByteArray commandLogHeader() {
    return QByteArray("   N   ") + "Error#    " + "CommandMC" + "  Est. timeOut   " +
           "  Real Time   " + "    TimeOut " + "\r\n";
}

bool Transport::createCommandLog(const QString& path, QString* error) {
    commandLog_.close();
    commandLog_.setFileName(path);
    if (!commandLog_.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        commandLog_.write(commandLogHeader()) < 0 || !commandLog_.flush()) {
        if (error)
            *error = commandLog_.errorString();
        commandLog_.close();
        return false;
    }
    return true;
}

void Transport::closeCommandLog() {
    commandLog_.close();
}

void Transport::releaseWaitingSender() {
    Exchange& x = exchange();
    x.ReplyDone = true;
    x.ReplyTimedOut = true;
    platform::pumpOnce();
}

bool RunMC(std::uint8_t byte1, std::uint8_t byte2, std::uint8_t byte3, std::uint8_t byte4,
           int timeOut) {
    return Transport::instance().RunMC(byte1, byte2, byte3, byte4, timeOut);
}

void Delay(int ms) {
    Transport::Delay(ms);
}
