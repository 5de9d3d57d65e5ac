#pragma once

#include "link/reply.h"
#include "state/measure_state.h"

#include <QString>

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
// reference normalisation, the divisor and the base subtraction of the current run. Readings of
// channels other than 1 and 2, indexes outside the buffer, and readings normalised by a zero
// reference are not stored. Returns the channel stored into, if any. The run's base of a channel
// is its first value stored at an index from 1 on; points of the channel still waiting for a
// first value (their replies were lost) take this one.
std::optional<int> DecodeData(const std::uint8_t* reply, DecodeTarget target, int n);

// A point whose reply for channel c was lost keeps the channel's previous value of the run.
// Before the channel's first good reply a curve point (and kinetic point 0) waits for that one;
// a later kinetic point cannot be kept: false, and the run leaves the point out (its filters and
// working position have already worked on the points after it).
bool keepPreviousValue(DecodeTarget target, int c, int n);

// One channel's data at the current point: the channel is selected and read, and the reply
// counts only when it is complete with the data read's echo (or the position mark) and this
// channel. When it does not, the point is read once more (without a new selection, so that the
// instrument stays at the point). Nothing when neither reply counts, when the port was lost, or
// when a stop came during the first read.
std::optional<DataReply> readChannelData(int channel, int timeOut);

// "n points of m lost", the note of a run that lost points; empty when none was lost.
QString lostPointsNote(const RunReadings& readings);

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
    // The run has lost points (counts in measureState()); told at every point from the first one
    // lost on.
    virtual void pointsLost() {}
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
// False when the point was not stored: a stop came before its reads were complete, or the port
// was lost.
bool Read_data2(bool search, ScanCursor& cursor);
// After the reads of a point: moves on to the next point when `status`, the terminator of the
// point's replies, marked a new position (always without position marks); its position is 3
// counts after the last one. True when it moved on.
bool advanceScanPoint(ScanCursor& cursor, std::uint8_t status);
// The terminator a point whose replies were all lost is taken to have: a new position.
std::uint8_t lostPointStatus(const ScanCursor& cursor);

// A single scan (search false) or a minimum search running until stopped (search true).
void Scan(bool search, ScanDisplay& display);

namespace scantext {
inline constexpr const char* ReplyError = "Error answer from SPR on command $02 in Read_data2";
inline constexpr const char* DataAreaFull = "Data area full!";
inline constexpr const char* PointsLost = "%1 points of %2 lost";
} // namespace scantext
