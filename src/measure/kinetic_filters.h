#pragma once

#include <QString>

class KinBuffer;

// The arithmetic of the slope kinetics: limits of a run and the in-place filters of the newest
// points. The row is the channel's row of the kinetics buffer; b is the newest point's index.

// The longest run the buffer holds at a period (tenths of a second), in minutes.
int maximumOperatingTime(int period);

// Points in the slope averaging window for a length in seconds at a period.
int averagingWindow(int slopeValue, int period);

// Replaces a lone spike at b - 1 by the mean of its neighbours when the neighbours agree.
// Returns the index of the newest final point (KinShown).
int PeakFilter(KinBuffer& kin, int row, int b);

// Centred running mean of n points written into the row; returns KinShown.
int Average(KinBuffer& kin, int row, int n, int b, bool peakFilterOn);

// A subsidiary sample: the mean of the readings, clipped to +-5 V when error correction is on.
double subsidiaryValue(double mean, bool errorCorrection);

// Whole seconds as "1h 02m 03s".
QString elapsedText(int seconds);
