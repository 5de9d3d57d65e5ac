/*
 * Turns the data of a set-up instrument into settings in two ways: written to the settings store
 * under the current or the older key, or applied to the settings in memory. Scaled values such as
 * the temperature correction, pedestal and amplification go through scaledForStore in both paths,
 * so memory holds exactly what the store would give back. Pump count and type come from the device
 * data when present; otherwise the current key gets the pump settings in memory and the older key
 * gets 0. The end-of-program handler is a function-local static that endProgramAtOnce calls and
 * setProgramEndHandler swaps.
 */
#include "config/device_setup.h"

#include "platform/settings_view.h"
#include "state/pump_settings.h"
#include "state/settings.h"

#include <QDebug>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace devicesetup {
namespace {

// A function-local static, so it is empty until a handler is set and is built on first use.
ProgramEndHandler& endHandler() {
    static ProgramEndHandler handler;
    return handler;
}

// Flushes the view; on failure logs what was not stored with the view's error text and returns
// false, which the write functions pass on to their callers.
bool sync(platform::SettingsView& view, const char* what) {
    if (view.sync())
        return true;
    qWarning().noquote() << what << "not stored:" << view.errorText();
    return false;
}

// An absent temperature correction is written and applied as 0, which applyDeviceSettings then
// reads as "no correction entered".
double temperCorrOf(const DeviceData& d) {
    return d.temperCorr.value_or(0.0);
}

} // namespace

// Linear search over the three choices; for example code 3 gives 1 and code 2 gives -1.
int pumpTypeChoiceOf(int code) {
    for (std::size_t i = 0; i < PumpTypeChoices.size(); ++i) {
        if (PumpTypeChoices[i].code == code)
            return static_cast<int>(i);
    }
    return -1;
}

// Rounds with the current rounding mode (nearest, ties to even by default) and clamps to the
// qint32 range instead of overflowing, e.g. 0.0123 at scale 1000 gives 12. NaN fails the `>=` test
// and so gives the minimum.
qint32 scaledForStore(double value, double scale) {
    const double r = std::nearbyint(value * scale);
    if (!(r >= std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (r > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    return static_cast<qint32>(r);
}

// Every value is queued on one view and flushed once at the end, so the result reflects the whole
// set of writes.
bool writeDeviceSettings(const DeviceData& d, int comPortNumber, int prismIndex) {
    const PumpSettings& pump = pumpSettings();
    const QString device = CurrentKey + QStringLiteral("\\Device");
    const QString subsidiary = CurrentKey + QStringLiteral("\\Subsidiary");
    const QString pumpKey = CurrentKey + QStringLiteral("\\Pump");

    platform::SettingsView v;
    v.writeString(device, QStringLiteral("deviceName"), d.deviceName);
    v.writeInteger(device, QStringLiteral("COM port"), comPortNumber);
    v.writeInteger(device, QStringLiteral("correction"), d.correction);
    v.writeInteger(device, QStringLiteral("Channels"), d.channelCount);
    v.writeString(device, QStringLiteral("device#"), d.deviceNumber);
    v.writeInteger(device, QStringLiteral("temper corr"), scaledForStore(temperCorrOf(d), 1000.0));
    v.writeInteger(subsidiary, QStringLiteral("pedestal"), scaledForStore(d.pedestal, 100000.0));
    v.writeInteger(subsidiary, QStringLiteral("amplification"),
                   scaledForStore(d.amplification, 100000.0));
    // The base key's "Channels" is the "channels" value the settings read (names ignore case).
    v.writeString(CurrentKey, QStringLiteral("Channels"), d.enabledChannels);
    // Purge is only ever written as true; a device without purge leaves any value already stored
    // untouched.
    if (d.hasPurge())
        v.writeBool(CurrentKey + QStringLiteral("\\Purge"), QStringLiteral("purge set"), true);
    v.writeInteger(pumpKey, QStringLiteral("number pump"), d.pumpCount.value_or(pump.PumpCount));
    v.writeInteger(pumpKey, QStringLiteral("type pump"), d.pumpType.value_or(pump.PumpType));
    v.writeInteger(CurrentKey + QStringLiteral("\\Optic"), QStringLiteral("Pr_index"), prismIndex);
    v.writeBool(CurrentKey, QStringLiteral("setdevice"), true);
    return sync(v, "device settings");
}

// Mirrors writeDeviceSettings value for value so the running program matches the store; ApplyPrism
// runs after Pr_index is set so the prism constants follow the new index.
void applyDeviceSettings(const DeviceData& d, int comPortNumber, int prismIndex) {
    Settings& s = settings();
    s.DeviceName = d.deviceName;
    s.ComPortNumber = comPortNumber;
    s.positionCorrection = d.correction;
    s.deviceChannelCount = static_cast<quint8>(d.channelCount);
    s.deviceNumber = d.deviceNumber;
    // As the store gives it back: a stored 0 means no correction entered.
    const qint32 corr = scaledForStore(temperCorrOf(d), 1000.0);
    // Example: a correction of 0.0004 scales to 0 and becomes kInitialTemperCorr, while 1.5 scales
    // to 1500 and comes back as 1.5.
    s.TemperCorr = corr != 0 ? corr / 1000.0 : kInitialTemperCorr;
    s.subsidiaryPedestal = scaledForStore(d.pedestal, 100000.0) / 100000.0;
    s.subsidiaryGain = scaledForStore(d.amplification, 100000.0) / 100000.0;
    s.DeviceChannels = d.enabledChannels;
    // As in the store, purge is only switched on here, never off.
    if (d.hasPurge())
        s.purgeAvailable = true;
    s.Pr_index = prismIndex;
    s.DeviceSet = true;
    ApplyPrism();

    PumpSettings& pump = pumpSettings();
    if (d.pumpCount)
        pump.PumpCount = static_cast<quint8>(*d.pumpCount);
    if (d.pumpType)
        pump.PumpType = static_cast<quint8>(*d.pumpType);
    // The derived pump values are recomputed after count and type change, so any code that reads
    // them sees the new pump.
    derivePumpValues(pump);
}

// Unlike the current key, this one has no COM port, prism, purge or "setdevice" values, and a
// missing pump count or type is written as 0.
bool writeOlderGenerationKey(const DeviceData& d) {
    const QString device = OlderKey + QStringLiteral("\\Device");
    const QString subsidiary = OlderKey + QStringLiteral("\\Subsidiary");
    const QString pumpKey = OlderKey + QStringLiteral("\\Pump");

    platform::SettingsView v;
    v.writeString(device, QStringLiteral("deviceName"), d.deviceName);
    v.writeInteger(device, QStringLiteral("correction"), d.correction);
    v.writeInteger(device, QStringLiteral("channels"), d.channelCount);
    v.writeString(device, QStringLiteral("device#"), d.deviceNumber);
    v.writeInteger(device, QStringLiteral("temper corr"), scaledForStore(temperCorrOf(d), 1000.0));
    v.writeInteger(subsidiary, QStringLiteral("pedestal"), scaledForStore(d.pedestal, 100000.0));
    v.writeInteger(subsidiary, QStringLiteral("amplification"),
                   scaledForStore(d.amplification, 100000.0));
    v.writeString(OlderKey, QStringLiteral("channels"), d.enabledChannels);
    v.writeInteger(pumpKey, QStringLiteral("number pump"), d.pumpCount.value_or(0));
    v.writeInteger(pumpKey, QStringLiteral("type pump"), d.pumpType.value_or(0));
    return sync(v, "older generation key");
}

// An installed handler replaces the exit completely; without one the process exits with status 0.
void endProgramAtOnce() {
    if (endHandler()) {
        endHandler()();
        return;
    }
    std::exit(0);
}

// Returns the handler that was installed before, so a caller can put it back afterwards; an empty
// handler restores the default exit.
ProgramEndHandler setProgramEndHandler(ProgramEndHandler handler) {
    ProgramEndHandler previous = std::move(endHandler());
    endHandler() = std::move(handler);
    return previous;
}

} // namespace devicesetup
