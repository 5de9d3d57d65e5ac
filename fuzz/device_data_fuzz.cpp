// The device data file: whatever it holds, the reader either refuses it with a message or gives
// values that write out and read back to the same values.
#include "config/device_data.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const auto parsed = parseDeviceData(bytes, &error);
    if (!parsed)
        return 0;
    const QByteArray written = formatDeviceData(*parsed);
    const auto again = parseDeviceData(written, &error);
    if (!again || formatDeviceData(*again) != written)
        std::abort(); // a file the program wrote itself must read back unchanged
    return 0;
}
