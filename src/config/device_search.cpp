/*
 * Looks for the instrument on the listed serial ports in turn. It opens each port, sends
 * laser-off, and keeps the first port whose reply arrives before the timeout. It stores that
 * port's number in the settings and tells the user whether a device was found.
 */
#include "config/device_search.h"

#include "config/options.h"
#include "link/commands.h"
#include "link/reply.h"
#include "link/transport.h"
#include "platform/cursor.h"
#include "platform/messages.h"
#include "state/settings.h"

namespace {

// The laser-off exchange completed on the port just opened.
bool answers() {
    exchange().ErrorCode = 100;
    LaserOff();
    const Exchange& x = exchange();
    return x.ReplyDone && !x.ReplyTimedOut;
}

} // namespace

std::optional<TComPrm> SearchDevice() {
    platform::setCursor(platform::Cursor::Forbidden);
    Transport& link = Transport::instance();
    std::optional<TComPrm> found;
    for (const TComPrm& port : ListSerialPorts()) {
        // Any port already open, including one open before the search, is closed before each
        // attempt.
        link.closePort();
        const QString device = deviceForComPort(port.Nmbr);
        // Ports with no device path, or that fail to open, are skipped.
        if (device.isEmpty() || !link.openPort(device))
            continue;
        if (answers()) {
            settings().ComPortNumber = port.Nmbr;
            found = port;
            break;
        }
        // A port that did not answer is closed; the port that answered stays open.
        link.closePort();
    }
    platform::setCursor(platform::Cursor::Default);
    if (found)
        platform::showMessage(found->Name + options::text::DeviceDetermined);
    else
        platform::showMessage(options::text::DeviceNotFound);
    return found;
}
