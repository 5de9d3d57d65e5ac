// The main reader on arbitrary bytes: curve and kinetics layouts share one buffer pair, as in the
// program, so a later input sees what an earlier one left.
#include "files/data_file.h"
#include "state/measure_state.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CurveBuffer curve;
    static KinBuffer kin;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    switch (dataFileKind(bytes.left(4))) {
    case DataFileKind::Curve:
        readCurveFile(bytes, curve);
        break;
    case DataFileKind::Kinetics:
        readKineticsFile(bytes, kin, [] { return true; });
        break;
    case DataFileKind::Other:
        // Reach the readers with any tag too: they must not trust the tag either.
        readCurveFile(bytes, curve);
        readKineticsFile(bytes, kin, [] { return false; });
        break;
    }
    return 0;
}
