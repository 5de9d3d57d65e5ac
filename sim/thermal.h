#pragma once

#include <optional>

// First-order thermal model of the measuring cell: the cell relaxes exponentially towards its
// target with one time constant. The target is the heater's set point while the heater is on and
// the ambient temperature otherwise; a heater cannot cool, so a set point below ambient leaves
// the cell at ambient. The time constant is short for a real cell but makes a demonstration
// reach 37 C from 22 C in about two minutes (within 0.05 C after 6 time constants).
namespace sim {

struct ThermalParams {
    double ambientC = 22.0;
    double timeConstantS = 20.0;
    double maxC = 99.0; // the heater gives out before the water boils
};

class ThermalModel {
public:
    explicit ThermalModel(ThermalParams params = {});

    // The heater's set point, or nothing to switch the heater off (a non-finite set point also
    // switches it off).
    void setTarget(std::optional<double> celsius);
    std::optional<double> setPoint() const { return setPoint_; }

    // What the cell is heading for.
    double target() const;

    // Moves the model on by a number of seconds; the step is solved exactly, so any step size
    // gives the same temperature. Negative or non-finite steps are ignored.
    void advance(double seconds);
    double temperature() const { return temperature_; }

    const ThermalParams& params() const { return params_; }

private:
    ThermalParams params_;
    std::optional<double> setPoint_;
    double temperature_;
};

} // namespace sim
