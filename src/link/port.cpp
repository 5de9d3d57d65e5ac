#include "link/port.h"

#include <QSerialPort>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

SerialPort::SerialPort(QObject* parent) : Port(parent), port_(new QSerialPort(this)) {
    connect(port_, &QSerialPort::readyRead, this, &Port::readyRead);
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A vanished device keeps signalling readiness on a dead descriptor (reads then fail or
        // return nothing, writes fail); close it and report the loss instead of spinning on it.
        const bool gone = e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
                          e == QSerialPort::WriteError;
        if (gone && port_->isOpen()) {
            const QString reason = port_->errorString();
            port_->close();
            emit lost(reason);
        }
    });
}

SerialPort::~SerialPort() = default;

bool SerialPort::open(const QString& deviceName) {
    if (port_->isOpen())
        port_->close();
    port_->setPortName(deviceName);
    port_->setBaudRate(QSerialPort::Baud115200);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite))
        return false;
    port_->setDataTerminalReady(false);
    port_->setRequestToSend(false);
    requestLowLatency();
    return true;
}

// USB-serial adapters hold received bytes back for up to 16 ms unless asked not to; where the
// driver does not support it (a pseudo-terminal, an on-board UART) nothing changes.
void SerialPort::requestLowLatency() {
#ifdef Q_OS_LINUX
    const int fd = static_cast<int>(port_->handle());
    serial_struct info{};
    if (fd >= 0 && ::ioctl(fd, TIOCGSERIAL, &info) == 0) {
        info.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(fd, TIOCSSERIAL, &info);
    }
#endif
}

void SerialPort::close() {
    if (port_->isOpen())
        port_->close();
}

bool SerialPort::isOpen() const {
    return port_->isOpen();
}

QString SerialPort::name() const {
    return port_->portName();
}

bool SerialPort::write(const QByteArray& data, int timeoutMs) {
    if (!port_->isOpen())
        return false;
    if (port_->write(data) != data.size())
        return false;
    // flush() hands the bytes to the driver at once; only a full driver buffer makes us wait.
    if (port_->flush() || port_->bytesToWrite() == 0)
        return true;
    // A failed write (the device hung up) is not waited out.
    if (!port_->isOpen() || port_->error() != QSerialPort::NoError)
        return false;
    return port_->waitForBytesWritten(timeoutMs);
}

QByteArray SerialPort::read(qint64 maxSize) {
    return port_->read(maxSize);
}

qint64 SerialPort::bytesAvailable() const {
    return port_->bytesAvailable();
}

void SerialPort::clear() {
    if (port_->isOpen())
        port_->clear(QSerialPort::AllDirections);
}

void SerialPort::discardInput() {
    if (!port_->isOpen())
        return;
    port_->clear(QSerialPort::Input);
    port_->readAll();
}

QString SerialPort::errorString() const {
    return port_->errorString();
}
