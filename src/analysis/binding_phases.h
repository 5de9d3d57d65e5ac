#pragma once

#include <optional>
#include <utility>
#include <vector>

// The phases of a binding cycle in a sensorgram (baseline, injection, dissociation), its noise
// and whether it shows binding at all: what the global fit needs to know before it starts.
namespace analysis {

// Standard deviation of the white noise of y from its successive differences (median absolute
// deviation, so that steps and spikes do not count); 0 for fewer than three points.
double differenceNoise(const std::vector<double>& y, std::size_t from = 0,
                       std::size_t to = static_cast<std::size_t>(-1));

// The injection start and end (seconds) of one cycle found from the data: the start is the first
// point after the response leaves its baseline, the end the first point after the association
// (one step past the last point when the curve never turns to fall).
// Found on block medians, so single spikes do not move them, and placed on the raw points by a
// two-segment fit, so that a curve without a bulk step is found by its bend. A curve that never
// falls has its end at its last point. Nothing when the curve shows no rise at all.
std::optional<std::pair<double, double>> detectInjection(const std::vector<double>& t,
                                                         const std::vector<double>& y);

// The mean of y over the points before `start`, within `seconds` of it (the baseline
// the curve is zeroed on); 0 when there is no such point.
double baselineLevel(const std::vector<double>& t, const std::vector<double>& y, double start,
                     double seconds = 30);

// True when the curve rises or falls from its baseline by clearly more than its noise somewhere
// after `start`.
bool showsResponse(const std::vector<double>& t, const std::vector<double>& y, double start,
                   double noise);

} // namespace analysis
