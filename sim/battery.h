#pragma once

#include <algorithm>
#include <cmath>

// The instrument's battery: a charged pack that sags slowly while the instrument runs and stops
// falling at its cut-off voltage.
namespace sim {

struct BatteryParams {
    double startVolts = 12.4;
    double voltsPerHour = 0.1;
    double cutOffVolts = 10.5;
};

class Battery {
public:
    explicit Battery(BatteryParams params = {}) : params_(params), volts_(params.startVolts) {}

    // Negative or non-finite steps are ignored.
    void advance(double seconds) {
        if (!std::isfinite(seconds) || seconds <= 0)
            return;
        if (volts_ <= params_.cutOffVolts)
            return;
        volts_ = std::max(params_.cutOffVolts, volts_ - params_.voltsPerHour * seconds / 3600.0);
    }

    double voltage() const { return volts_; }

    // For a demonstration or a test of the battery alarm: the pack jumps to this voltage and
    // goes on sagging from there. Non-finite values are ignored.
    void setVoltage(double volts) {
        if (std::isfinite(volts))
            volts_ = volts;
    }

private:
    BatteryParams params_;
    double volts_;
};

} // namespace sim
