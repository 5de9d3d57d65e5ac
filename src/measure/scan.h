#pragma once

#include <cstdint>
#include <optional>

// What a data reply holds: the channel (nibble 0 read as 4), the 12-bit reading and the 12-bit
// reference, both less the dark offset.
struct DataReading {
    int channel = 0;
    int value = 0;
    int reference = 0;
    bool hasValue = false; // bytes 3 and 4 not both 0
};
DataReading decodeReading(const std::uint8_t* reply);

enum class DecodeTarget { Curve, Kinetics };

// Decodes one 9-byte data reply into row `channel` of the chosen buffer at index n, with the
// reference normalisation and the base subtraction of the current run. Readings of channels
// other than 1 and 2, indexes outside the buffer, and readings normalised by a zero reference
// are not stored. Returns the channel stored into, if any.
std::optional<int> DecodeData(const std::uint8_t* reply, DecodeTarget target, int n);

// What the scan needs of the curve window. The curve window implements it; tests put a
// recorder there.
class ScanDisplay {
public:
    virtual ~ScanDisplay() = default;
    // Before the scan: the window exists and is laid out for a fresh curve.
    virtual void prepareScan() = 0;
    // The axis ranges and titles are set for the scan: clear the labels and lay out again.
    virtual void applyScanAxes() = 0;
    // The acquisition loop starts: axes for a single scan or a minimum search, a fresh curve.
    virtual void beginAcquisition(bool search) = 0;
    // The newest sample is stored; n is the number of samples.
    virtual void drawPoint(int n) = 0;
    // After the scan: only the dip region stays.
    virtual void redrawDip() = 0;
    virtual void endScan() = 0;
};

// Also run by the scan loop for every point: one subsidiary reading (set by the kinetics code).
void setSubsidiaryMeasurement(void (*addMeas)());

// One data read of both channels at the current point (Read_data2).
struct ScanCursor {
    std::uint8_t lastStatus = 0;
    int lastPos = 0;
};
void Read_data2(bool search, ScanCursor& cursor);
// After the reads of a point: moves on to the next point when the reply marked a new position
// (always without position marks), its position 3 counts after the last one.
void advanceScanPoint(ScanCursor& cursor);

// A single scan (search false) or a minimum search running until stopped (search true).
void Scan(bool search, ScanDisplay& display);

namespace scantext {
inline constexpr const char* ReplyError = "Error answer from SPR on command $02 in Read_data2";
inline constexpr const char* DataAreaFull = "Data area full!";
} // namespace scantext
