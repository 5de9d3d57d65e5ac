/*
 * Gives each serial device a lasting "COM" number. The number map kept in the settings store is
 * read, merged with the devices the system lists (or those of a test source), and the numbers
 * handed to new devices are written back. ListSerialPorts and deviceForComPort both run that read,
 * assign and write sequence, so either call may add entries to the store. assignComPorts holds the
 * whole numbering rule and touches no store, so it can be called with any map and list.
 */
#include "link/port_list.h"

#include "platform/settings_view.h"

#include <QDebug>
#include <QSerialPortInfo>
#include <QSet>

namespace {

const QString kPortsSection = QStringLiteral("Software\\Norvik\\Norvik09\\Ports");

QString comName(int number) {
    return QStringLiteral("COM%1").arg(number);
}

QList<FoundSerialPort> systemPorts() {
    QList<FoundSerialPort> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        found.append({info.portName(), info.systemLocation()});
    return found;
}

// Function-local static, empty until setSerialPortSource fills it; while it is empty, foundPorts
// falls back to QSerialPortInfo.
SerialPortSource& portSource() {
    static SerialPortSource source;
    return source;
}

QList<FoundSerialPort> foundPorts() {
    return portSource() ? portSource()() : systemPorts();
}

} // namespace

// For example, "com7" and "COM07" give 7. "COM" alone is too short, "COM+3" fails the digit check
// that toInt alone would let through, and "COM256" is out of range.
std::optional<int> comPortNumber(const QString& name) {
    if (name.size() < 4 || !name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return std::nullopt;
    const QString digits = name.mid(3);
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    if (!ok || number < 1 || number > kMaxComPortNumber)
        return std::nullopt;
    return number;
}

ComPortListing assignComPorts(const ComPortMap& stored, const QList<FoundSerialPort>& found) {
    ComPortListing out;
    QSet<QString> seen;
    QList<FoundSerialPort> mapped;

    // The system's own COM names come first: their numbers are not ours to give.
    for (const FoundSerialPort& port : found) {
        // Devices are matched by system location. Only the first listing of a location counts, and
        // one without a location can never be opened.
        if (port.systemLocation.isEmpty() || seen.contains(port.systemLocation))
            continue;
        seen.insert(port.systemLocation);
        // When two devices claim the same system COM number, the later one falls through to the
        // stored and new-number passes like any unnamed device.
        if (const auto number = comPortNumber(port.portName);
            number && !out.devices.contains(*number)) {
            out.devices.insert(*number, port.systemLocation);
        } else {
            mapped.append(port);
        }
    }

    QList<FoundSerialPort> unknown;
    for (const FoundSerialPort& port : mapped) {
        bool placed = false;
        // QMap iterates in ascending key order, so if a location is stored under several free
        // numbers, it takes the lowest.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (it.value() == port.systemLocation && !out.devices.contains(it.key())) {
                out.devices.insert(it.key(), port.systemLocation);
                placed = true;
                break;
            }
        }
        if (!placed)
            unknown.append(port);
    }

    // next only grows across the unknown devices, so each search resumes where the last stopped.
    // Numbers stored for absent devices are skipped. For example, with 1 and 2 stored and the
    // system's COM3 present, the first new device gets 4.
    int next = 1;
    for (const FoundSerialPort& port : unknown) {
        while (next <= kMaxComPortNumber && (stored.contains(next) || out.devices.contains(next)))
            ++next;
        if (next > kMaxComPortNumber) {
            qWarning().noquote() << "no COM number left for" << port.systemLocation;
            continue;
        }
        out.devices.insert(next, port.systemLocation);
        // Only the numbers given here go into added, so writing it back never rewrites existing
        // entries.
        out.added.insert(next, port.systemLocation);
    }

    // Walking the QMap yields ascending numbers, so ports comes out sorted by number.
    for (auto it = out.devices.cbegin(); it != out.devices.cend(); ++it) {
        const QString name = comName(it.key());
        // A name that gives no number cannot be chosen; it is left out rather than failing.
        if (const auto number = comPortNumber(name))
            out.ports.append({name, *number});
    }
    return out;
}

ComPortMap readComPortMap() {
    platform::SettingsView view;
    ComPortMap map;
    // Only numbers 1 to kMaxComPortNumber are looked up. An entry that is blank after trimming is
    // treated as absent.
    for (int n = 1; n <= kMaxComPortNumber; ++n) {
        const QString name = comName(n);
        if (!view.valueExists(kPortsSection, name))
            continue;
        const QString device = view.readString(kPortsSection, name, {}).trimmed();
        if (!device.isEmpty())
            map.insert(n, device);
    }
    return map;
}

bool writeComPortEntries(const ComPortMap& entries) {
    // Nothing to add leaves the store untouched. A failed sync is logged and returns false, which
    // the callers here do not check.
    if (entries.isEmpty())
        return true;
    platform::SettingsView view;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        view.writeString(kPortsSection, comName(it.key()), it.value());
    if (!view.sync()) {
        qWarning().noquote() << "port numbers not stored:" << view.errorText();
        return false;
    }
    return true;
}

QVector<TComPrm> ListSerialPorts() {
    const ComPortListing listing = assignComPorts(readComPortMap(), foundPorts());
    writeComPortEntries(listing.added);
    return listing.ports;
}

QString deviceForComPort(int number) {
    const ComPortMap stored = readComPortMap();
    const ComPortListing listing = assignComPorts(stored, foundPorts());
    writeComPortEntries(listing.added);
    // A stored device that is not plugged in now is still the one the number stands for.
    return listing.devices.value(number, stored.value(number));
}

SerialPortSource setSerialPortSource(SerialPortSource source) {
    // Swaps the source and hands back the old one, so a test can put it back when done.
    SerialPortSource previous = std::move(portSource());
    portSource() = std::move(source);
    return previous;
}
