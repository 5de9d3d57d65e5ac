#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

// The serial ports of the computer as the operator sees them: "COM" and a number. Where the
// system has no such names (Linux, macOS) every serial device gets a number the first time it is
// seen, and keeps it: the numbers live in the settings store under "Software\Norvik\Norvik09\Ports"
// as values "COM<n>" holding the device's system location (e.g. /dev/ttyUSB0).

struct TComPrm {
    QString Name; // "COM" followed by Nmbr
    int Nmbr = 0;
};

// A serial device as the system lists it.
struct FoundSerialPort {
    QString portName;       // "ttyUSB0", or "COM3" on Windows
    QString systemLocation; // "/dev/ttyUSB0", or "\\.\COM3"
};

// COM number -> system location.
using ComPortMap = QMap<int, QString>;

inline constexpr int kMaxComPortNumber = 255;

// The number of a port name: "COM" followed by a number 1..kMaxComPortNumber; nothing otherwise.
std::optional<int> comPortNumber(const QString& name);

struct ComPortListing {
    QVector<TComPrm> ports; // the found devices, by number
    ComPortMap devices;     // number -> system location of every listed port
    ComPortMap added;       // numbers given in this listing, to be kept in the store
};

// Gives every found device its number. A device named "COM<n>" by the system keeps n; a device
// the stored map knows keeps its stored number; any other device gets the lowest number that is
// neither stored nor taken, so a number once given is never handed to another device. Devices
// without a system location, repeated devices and devices for which no number is left are not
// listed.
ComPortListing assignComPorts(const ComPortMap& stored, const QList<FoundSerialPort>& found);

// The map kept in the store, and adding entries to it.
ComPortMap readComPortMap();
bool writeComPortEntries(const ComPortMap& entries);

// The serial ports found now, each with its number; numbers given to new devices are stored.
QVector<TComPrm> ListSerialPorts();

// The device to open for "COM" + number, as the port list gives it (or as stored, when the
// device is not plugged in now); empty when the number is unknown.
QString deviceForComPort(int number);

// Where the devices come from (QSerialPortInfo unless a test installs another source); returns
// the previous source. An empty function restores the system's list.
using SerialPortSource = std::function<QList<FoundSerialPort>()>;
SerialPortSource setSerialPortSource(SerialPortSource source);
