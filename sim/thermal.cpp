/*
 * Repairs unusable parameters at construction, starts the cell at ambient, and moves its
 * temperature along the exact exponential solution towards target(), which clamps a set point
 * between ambient and the maximum.
 */
#include "sim/thermal.h"

#include <algorithm>
#include <cmath>

namespace sim {

ThermalModel::ThermalModel(ThermalParams params) : params_(params) {
    if (!std::isfinite(params_.ambientC))
        params_.ambientC = 22.0;
    if (!std::isfinite(params_.timeConstantS) || params_.timeConstantS <= 0)
        params_.timeConstantS = 20.0;
    // A maximum below ambient would invert the range that target() clamps to.
    if (!std::isfinite(params_.maxC) || params_.maxC < params_.ambientC)
        params_.maxC = std::max(params_.ambientC, 99.0);
    temperature_ = params_.ambientC;
}

void ThermalModel::setTarget(std::optional<double> celsius) {
    if (celsius && !std::isfinite(*celsius))
        celsius.reset();
    setPoint_ = celsius;
}

double ThermalModel::target() const {
    if (!setPoint_)
        return params_.ambientC;
    return std::clamp(*setPoint_, params_.ambientC, params_.maxC);
}

void ThermalModel::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return;
    const double goal = target();
    // Example: from 22 C towards 37 C with a 20 s time constant, one 20 s step gives 37 - 15 e^-1,
    // about 31.48 C.
    temperature_ = goal + (temperature_ - goal) * std::exp(-seconds / params_.timeConstantS);
}

} // namespace sim
