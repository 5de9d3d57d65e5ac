#pragma once

#include "link/reply.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class Port;

// The one request/reply channel to the instrument's controller. A sender fills CommandCode,
// ReplyLength and CommandTimeOut in exchange(), calls RunMC, and reads the reply from the first
// ReplyCount bytes of ReplyBuffer. While it waits, events keep being dispatched, so stop and
// pause actions and tool-window timers run inside the wait (and may start nested exchanges).
class Transport : public QObject {
    Q_OBJECT
public:
    static Transport& instance();

    // The port in use; a SerialPort is created on first use when none was set.
    void setPort(std::unique_ptr<Port> port);
    Port& port();
    bool openPort(const QString& deviceName);
    void closePort();
    bool isPortOpen() const;
    // The open port went away (an unplugged adapter). It is reported once, through portLost and
    // one message; from then on every exchange first tries to open the same device again and,
    // while that fails, ends at once as timed out instead of waiting for the watchdog.
    bool isPortLost() const { return lost_; }

    // Sends one command frame and waits until the reply is complete or the watchdog fires after
    // 2 x timeOut ms. True when at least one reply byte arrived.
    bool RunMC(std::uint8_t byte1, std::uint8_t byte2, std::uint8_t byte3, std::uint8_t byte4,
               int timeOut);

    // Sends a frame built by the caller (who has set EchoCode and ReplyLength) and waits for its
    // reply exactly as RunMC does.
    bool exchangeFrame(const QByteArray& frame, int timeOut);

    // Sleeps on the measurement clock (platform/run_clock.h); nothing else runs meanwhile.
    static void Delay(int ms);

    // A sender is waiting for its reply (nested exchanges count once each). Tool windows must
    // not end such a wait.
    bool exchangeInProgress() const { return exchangesWaiting_ > 0; }

    void stopWatchdog();
    int watchdogInterval() const { return AlarmTimer.interval(); }

    // The open pump window's indicator: called with true while a pump command (codes 18..34) is
    // in its exchange, with false after every exchange.
    void setPumpIndicator(std::function<void(bool busy)> indicator);

    // Debug mode's command log: creates (or empties) the file and writes its header line.
    // Returns false with the error text when the file cannot be created.
    bool createCommandLog(const QString& path, QString* error = nullptr);
    void closeCommandLog();

    // At shutdown: lets every sender still waiting return. The port stays open for the last
    // commands (heaters and laser off).
    void releaseWaitingSender();

    // Stops TimerMeas (never started by the program, kept for the loops that stop it).
    void stopMeasurementTimer();

signals:
    // Bytes written to the port, for the diagnostic memo of debug mode.
    void frameSent(const QByteArray& frame);
    // The port was lost; emitted once per loss.
    void portLost(const QString& reason);

private:
    Transport();
    void ApdPortRxChar();
    void AlarmTimerTimer();
    void TimerMeasTimer();
    void connectPort();
    void onPortLost(const QString& reason);
    bool reopenLostPort();

    std::unique_ptr<Port> port_;
    QString deviceName_; // what openPort opened last
    bool lost_ = false;
    int exchangesWaiting_ = 0;
    QTimer AlarmTimer;
    QTimer TimerMeas;
    std::function<void(bool)> pumpIndicator_;
    QFile commandLog_;
};

// Shorthands for the senders.
bool RunMC(std::uint8_t byte1, std::uint8_t byte2, std::uint8_t byte3, std::uint8_t byte4,
           int timeOut);
void Delay(int ms);

// The header line of the command log "SPR_log.txt".
QByteArray commandLogHeader();
