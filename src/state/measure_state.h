#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Operating modes of the program (MeasMode, LastMode).
enum MeasModeCode : std::uint8_t {
    ModeIdle = 0,
    ModeScan = 1, // single measurement or minimum search
    ModeKinetic = 4,
    ModeKineticFile = 5, // kinetics loaded from a file
    ModeAdjustment = 6,
    ModeFitting = 8,
    ModeCalibration = 9, // calibration scan of the calibration tool
    ModeWizardWait = 10, // association wizard waiting for a measurement
};

// Rows x points of the measurement buffers.
constexpr int BufferPoints = 80001;
constexpr int CurveRows = 3;
constexpr int KinRows = 7;
constexpr std::uint16_t DarkOffset = 0;

// The one angle scale of everything built on scanner positions: the curves, the angle values of
// slope kinetics (a shift in positions added to a position), the View window and the calibration
// tool. A position counts one arc minute of scan angle (curveAngle converts).
constexpr double PositionsPerDegree = 60.0;
constexpr int ScanRange = 3; // degrees; the scan covers ScanRange x 60 position units

// Kinetics stored with the tag "spr2", the curves of "spr1" files and the ".spd" and ".chg" files
// of other versions hold angles in units of 1/360 degree: a unit of those files, not a scanner
// position.
constexpr double Spr2UnitsPerDegree = 360.0;

// The curve buffer: row 0 positions, rows 1 and 2 the intensities of channels 1 and 2.
// Every access is checked: an index outside the buffer reads 0 and writes nothing.
class CurveBuffer {
public:
    CurveBuffer();
    std::int32_t at(int row, int index) const;
    void set(int row, int index, std::int32_t value);
    void clear();
    static bool inside(int row, int index) {
        return row >= 0 && row < CurveRows && index >= 0 && index < BufferPoints;
    }

private:
    std::unique_ptr<std::int32_t[]> data_;
};

// The kinetics buffer: row 0 time, 1 and 2 channels, 3 subsidiary, 4 cell temperature, 5 and 6
// unused. Checked like the curve buffer.
class KinBuffer {
public:
    KinBuffer();
    double at(int row, int index) const;
    void set(int row, int index, double value);
    void clearRow(int row);
    static bool inside(int row, int index) {
        return row >= 0 && row < KinRows && index >= 0 && index < BufferPoints;
    }

private:
    std::unique_ptr<double[]> data_;
};

// What a run has read so far, for the points whose data reply was lost: each channel keeps its
// previous value there, and points lost before a channel's first good reply take that reply's
// value when it comes. Counted for the "n points of m lost" note of the run.
struct RunReadings {
    bool have[3] = {false, false, false}; // a good reply of the channel came in this run
    double last[3] = {0.0, 0.0, 0.0};     // its value before the base was subtracted
    int firstWaiting[3] = {-1, -1, -1};   // first index still waiting for a value, or -1
    bool baseTaken[3] = {false, false, false};
    int points = 0; // points of the run
    int lost = 0;   // of them, points where a channel's reply was lost
};

// Shared measurement state, one instance for the whole program.
struct MeasureState {
    // 2: slope kinetics hold angle values; 0: relative units. Cleared at every settings read.
    int BaseMode = 0;

    std::uint8_t MeasMode = ModeIdle;
    std::uint8_t LastMode = ModeIdle;

    // Run flags: loops end when they see Stopped; ScanActive is set only inside acquisition loops.
    bool Stopped = false;
    bool ScanActive = false;
    bool Paused = false;
    bool curveDataPresent = false; // enables saving, copying and printing
    bool dataValid = false;        // a scan has completed

    // Buffers, allocated on first use and freed when the main window closes.
    std::unique_ptr<CurveBuffer> CurveData;
    std::unique_ptr<KinBuffer> KinData;
    int CurvePointCount = 0;
    int KinPointIndex = 0;
    int KinShown = 0;

    // Per-channel normalisation, indexed by channel 1 and 2.
    double ChannelDivisor[3] = {1.0, 1.0, 1.0};
    double ChannelBase[3] = {0.0, 0.0, 0.0};
    int FirstReference = 0;
    RunReadings readings;

    // A new run reads from here on: no reference, no base, nothing lost yet.
    void beginRun();
    void allocateBuffers();
    void freeBuffers();
};

MeasureState& measureState();
