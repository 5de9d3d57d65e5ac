#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSerialPort;

// The serial line to the instrument: 115200 baud, 8 data bits, no parity, one stop bit, no flow
// control, DTR and RTS inactive. Behind an interface so that tests can put any byte pipe there.
class Port : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Port() override = default;

    virtual bool open(const QString& deviceName) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QString name() const = 0;
    // Writes the whole frame, waiting at most timeoutMs for it to leave; false on failure.
    virtual bool write(const QByteArray& data, int timeoutMs) = 0;
    virtual QByteArray read(qint64 maxSize) = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual void clear() = 0;
    // Drops every received byte not yet read, the driver's included: what arrives after this
    // was sent after it.
    virtual void discardInput() {
        while (bytesAvailable() > 0)
            read(bytesAvailable());
    }
    virtual QString errorString() const = 0;

signals:
    void readyRead();
    // The device went away or failed for good; the port has been closed.
    void lost(const QString& reason);
};

// The real serial port.
class SerialPort : public Port {
    Q_OBJECT
public:
    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override;

    bool open(const QString& deviceName) override;
    void close() override;
    bool isOpen() const override;
    QString name() const override;
    bool write(const QByteArray& data, int timeoutMs) override;
    QByteArray read(qint64 maxSize) override;
    qint64 bytesAvailable() const override;
    void clear() override;
    void discardInput() override;
    QString errorString() const override;

private:
    void requestLowLatency();
    QSerialPort* port_;
};
