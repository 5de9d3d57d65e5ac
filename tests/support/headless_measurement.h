#pragma once

#include "measure/scan.h"
#include "state/measure_state.h"
#include "state/settings.h"

// For the measurement loops run without windows (logic tests and benchmarks): a scan display
// that draws nothing, the settings of a plain two-channel run, and the working point a slope
// kinetics wants.

class NoScanDisplay : public ScanDisplay {
    void prepareScan() override {}
    void applyScanAxes() override {}
    void beginAcquisition(bool) override {}
    void drawPoint(int) override {}
    void redrawDip() override {}
    void endScan() override {}
};

// Channels 1 and 2, no subsidiary channel, no filtering, no messages and the laser left alone.
// The kinetics' period and length stay as they were.
inline void useTwoChannelRun(Settings& s) {
    s.RepairMode = true;
    s.LaserControl = false;
    s.ChannelOn = {};
    s.ChannelOn[1] = s.ChannelOn[2] = true;
    s.BothChannels = true;
    s.subsidiaryOn = false;
    s.kineticPeakFilter = false;
    s.slopeAveraging = false;
}

// The curve index where channel 1 of the last scan falls most over four samples, ten samples
// away from either end; 10 when it never falls.
inline int steepestFall(const MeasureState& m) {
    int best = 10;
    double bestDrop = 0;
    for (int i = 10; i < m.CurvePointCount - 10; ++i) {
        const double drop = m.CurveData->at(1, i - 2) - m.CurveData->at(1, i + 2);
        if (drop > bestDrop) {
            bestDrop = drop;
            best = i;
        }
    }
    return best;
}
