// The View window's reader on arbitrary bytes, under each of its file kinds and window states.
#include "files/view_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ViewBuffer buffer;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const char* names[] = {"f.sp2", "f.spd", "f.chg"};
    const std::optional<bool> views[] = {std::nullopt, true, false};
    const int pick = size > 0 ? data[0] % 9 : 0;
    const ViewFileRead r = ReadViewFile(bytes, names[pick % 3], views[pick / 3], buffer);
    if (r.accepted)
        viewSeries(r, buffer);
    return 0;
}
