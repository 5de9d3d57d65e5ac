#pragma once

#include <QString>

#include <optional>

// The injection a kinetics file's own run recorded at the sensor (the "Injection start" and
// "Injection end" event lines of its notes side file), so that an analysis of the file needs no
// injection times of its own.
struct InjectionSeconds {
    double start = 0; // seconds of the run's time axis
    double end = 0;
};

// Nothing without a side file, or when the side file records no whole injection.
std::optional<InjectionSeconds> recordedInjectionOf(const QString& dataFileName);
