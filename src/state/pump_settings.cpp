/*
 * Keeps the single PumpSettings and moves it to and from the pump key of the settings store.
 * ReadPumpSettings reads each value and limits or shortens some of them. It then records the
 * values that could not be read and derives step volume and fast speed from the pump type.
 * WritePumpSettings writes the same keys back and reports whether the store could be synced. Both
 * go through writeAll, so the keys written and the keys recorded for unread values come from one
 * list.
 */
#include "state/pump_settings.h"

#include "platform/messages.h"
#include "platform/settings_view.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

const QString kPumpSection = QStringLiteral("Software\\Norvik\\Norvik09\\Pump");
// Script file names longer than this are cut to their first 255 characters when read.
constexpr int kMaxScriptFileLength = 255;

// The values the last read could not take, with what the program made of each.
platform::SettingsWriter::Unread& unreadValues() {
    // Replaced by every ReadPumpSettings and handed to every writer that WritePumpSettings makes.
    static platform::SettingsWriter::Unread unread;
    return unread;
}

// Keys and scales here must match those read in ReadPumpSettings: a name or scale changed on one
// side only would read back a default.
void writeAll(platform::SettingsWriter& w, const PumpSettings& p) {
    w.writeInteger(kPumpSection, QStringLiteral("number pump"), p.PumpCount);
    w.writeInteger(kPumpSection, QStringLiteral("type pump"), p.PumpType);
    w.writeInteger(kPumpSection, QStringLiteral("left"), p.windowLeft);
    w.writeInteger(kPumpSection, QStringLiteral("top"), p.windowTop);
    for (int i = 0; i < 2; ++i) {
        w.writeInteger(kPumpSection, QStringLiteral("speed%1").arg(i), p.PumpSpeed[i]);
        w.writeString(kPumpSection, QStringLiteral("script file%1").arg(i), p.PumpScriptFile[i]);
    }
    // The dead volume is stored in tenths of a microlitre: 12.54 is stored as 125.
    w.writeInteger(kPumpSection, QStringLiteral("dead volume x10"),
                   static_cast<qint32>(std::lround(p.deadVolume * 10)));
    w.writeInteger(kPumpSection, QStringLiteral("buffer flow"), p.bufferFlow);
}

} // namespace

PumpSettings& pumpSettings() {
    static PumpSettings instance;
    return instance;
}

void derivePumpValues(PumpSettings& pump) {
    // Computed afresh from the type each time, so repeated reads never compound the factor.
    switch (pump.PumpType) {
    // A type-1 pump moves about 0.4545 microlitres per step and keeps PumpCount as read.
    case 1:
        pump.PumpVolPerStep = 5.0 / 11.0;
        pump.PumpFastSpeed = 8000;
        break;
    // A type-4 pump moves about 0.00947 microlitres per step, and the count is forced to one pump.
    case 4:
        pump.PumpVolPerStep = 5.0 / 528.0;
        pump.PumpFastSpeed = 500;
        pump.PumpCount = 1;
        break;
    // Every other type, 3 included, gives about 0.0189 microlitres per step and a single pump.
    default:
        pump.PumpVolPerStep = 5.0 / 264.0;
        pump.PumpFastSpeed = 500;
        pump.PumpCount = 1;
        break;
    }
}

void ReadPumpSettings() {
    PumpSettings& p = pumpSettings();
    platform::SettingsView view;
    platform::SettingsReader r(view);
    r.setSection(kPumpSection);
    // A value that cannot be read keeps what it held.
    p.PumpCount = static_cast<quint8>(r.readInteger(QStringLiteral("number pump"), 2, p.PumpCount));
    // Like PumpCount above, the type is cast to quint8 and keeps the low byte: a stored 257
    // becomes 1.
    p.PumpType = static_cast<quint8>(r.readInteger(QStringLiteral("type pump"), 1, p.PumpType));
    p.windowLeft = r.readInteger(QStringLiteral("left"), 1, p.windowLeft);
    p.windowTop = r.readInteger(QStringLiteral("top"), 1, p.windowTop);
    for (int i = 0; i < 2; ++i) {
        p.PumpSpeed[i] = r.readInteger(QStringLiteral("speed%1").arg(i), 1000, p.PumpSpeed[i]);
        p.PumpScriptFile[i] = r.readString(QStringLiteral("script file%1").arg(i),
                                           QStringLiteral("*.ssc"), p.PumpScriptFile[i])
                                  .left(kMaxScriptFileLength);
    }
    // The current volume, in tenths, is passed in the same way as the current values of the other
    // keys.
    const qint32 dead = r.readInteger(QStringLiteral("dead volume x10"), 0,
                                      static_cast<qint32>(std::lround(p.deadVolume * 10)));
    // A stored 125 reads as 12.5 microlitres. Negative values become 0, and values above 1000000
    // become 100000.0.
    p.deadVolume = std::clamp(dead, 0, 1000000) / 10.0;
    // The buffer flow is held to 1..10000 microlitres per minute, whatever is stored.
    p.bufferFlow =
        std::clamp(r.readInteger(QStringLiteral("buffer flow"), 20, p.bufferFlow), 1, 10000);
    // Replaces whatever list an earlier read left.
    unreadValues() = platform::SettingsWriter::unreadFrom(r.unread());
    // After a failure, the error text is logged and a message is shown, and the read still goes on
    // to derive the values.
    if (r.failed()) {
        qWarning().noquote() << "pump settings:" << view.errorText();
        platform::showMessage(QStringLiteral("Error of Registry reading"));
    }
    // This runs before the recording step, so an unread PumpCount is recorded as the value forced
    // here.
    derivePumpValues(p);
    if (!unreadValues().isEmpty()) {
        // This writer is built on the unread list alone, not on a store view.
        platform::SettingsWriter recorder(unreadValues());
        writeAll(recorder, p);
    }
}

// Writes every pump key through a fresh view, passing the unread list from the last read to the
// writer.
bool WritePumpSettings() {
    const PumpSettings& p = pumpSettings();
    platform::SettingsView view;
    platform::SettingsWriter writer(view, unreadValues());
    writeAll(writer, p);
    // On a failed sync the error text is logged and false is returned.
    if (!view.sync()) {
        qWarning().noquote() << "pump settings:" << view.errorText();
        return false;
    }
    return true;
}
