#pragma once

// A concentration series of slope kinetics recorded from the simulated instrument on a virtual
// clock: the frames a kinetic run sends are built with the program's frame builder, answered by
// the simulator at the virtual time, decoded by the program's DecodeData into KinData and written
// with WriteKineticsFile. Nothing waits in real time.

#include "files/data_file.h"
#include "link/frame.h"
#include "measure/scan.h"
#include "sim/instrument.h"
#include "sim/protocol.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <QString>

#include <sstream>
#include <string>
#include <vector>

namespace simseries {

struct Series {
    double ka = 2.0e5;       // 1/(M s)
    double kd = 1.5e-2;      // 1/s
    double rmax = 0.002;     // RIU: small enough for the slope conversion to stay near linear
    double noise = 2e-6;     // RIU, standard deviation of the sample index
    double bulkShift = 4e-4; // RIU while the analyte flows
    double baselineSeconds = 60;
    double associationSeconds = 300;
    double dissociationSeconds = 0; // recorded after the injection ends
    double periodSeconds = 1.0;
    std::vector<double> concentrations{25e-9, 50e-9, 100e-9, 200e-9}; // 0.33 .. 2.7 KD
    std::uint64_t seed = 7;
};

inline std::string scenarioText(const Series& s, double concentration) {
    std::ostringstream text;
    text.precision(12);
    text << "baseline 1 1.3330\n"
         << "noise 1 " << s.noise << "\n"
         << "binding 1 " << s.ka << ' ' << s.kd << ' ' << s.rmax << "\n"
         << "injection 1 " << s.baselineSeconds << ' ' << s.baselineSeconds + s.associationSeconds
         << ' ' << concentration << ' ' << s.bulkShift << "\n";
    return text.str();
}

// One exchange: the program's frame, taken apart as the controller's side does, answered at `now`.
inline std::vector<std::uint8_t> exchange(sim::Instrument& instrument, std::uint8_t code,
                                          std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                          double now) {
    const QByteArray bytes = buildFrame(code, b1, b2, b3, 0);
    sim::FrameParser parser;
    const auto frames =
        parser.feed(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
    std::vector<std::uint8_t> reply;
    for (const sim::Frame& f : frames)
        reply = instrument.handle(f, now);
    return reply;
}

// The slope divisor at the working point as the kinetic start takes it from the last curve: the
// mean of five central differences around the steepest falling point of the scan (positions
// 3, 6, ... of a sweep), here read off the simulator's noise-free curve.
struct WorkingPoint {
    double position = 0;
    double divisor = 1;
};
inline WorkingPoint workingPoint(const sim::Instrument& instrument) {
    std::vector<double> curve;
    for (int p = 3; p <= sim::SweepEnd; p += sim::PositionsPerPoint)
        curve.push_back(instrument.intensity(1, p, 0.0));
    int best = 6;
    for (int w = 6; w + 6 < static_cast<int>(curve.size()); ++w)
        if (curve[w - 1] - curve[w + 1] > curve[best - 1] - curve[best + 1])
            best = w;
    double sum = 0;
    for (int k = 1; k <= 5; ++k)
        sum += (curve[best - k - 1] - curve[best + k + 1]) / (2.0 * 3 * (k + 1));
    return {3.0 * (best + 1), sum / 5};
}

// Records one slope kinetics of channel 1 into KinData at 1 .. the returned number of points
// (times in tenths of a second).
inline int recordKinetics(const Series& s, double concentration) {
    sim::InstrumentConfig config;
    config.seed = s.seed + static_cast<std::uint64_t>(concentration * 1e12);
    config.scenarioText = scenarioText(s, concentration);
    sim::Instrument instrument(config);
    const WorkingPoint wp = workingPoint(instrument);
    instrument.setHoldPosition(wp.position);

    // The run's state is the program's; what other tests may rely on is put back afterwards.
    auto& m = measureState();
    struct Restore {
        MeasureState& m;
        bool laserControl = settings().LaserControl;
        int baseMode = m.BaseMode;
        double divisor = m.ChannelDivisor[1];
        int firstReference = m.FirstReference;
        int kinPointIndex = m.KinPointIndex;
        ~Restore() {
            settings().LaserControl = laserControl;
            m.BaseMode = baseMode;
            m.ChannelDivisor[1] = divisor;
            m.FirstReference = firstReference;
            m.KinPointIndex = kinPointIndex;
        }
    } restore{m};
    m.allocateBuffers();
    for (int row = 0; row < KinRows; ++row)
        m.KinData->clearRow(row);
    m.ChannelDivisor[1] = wp.divisor;
    m.BaseMode = 0;
    m.FirstReference = 0;
    // Readings normalised by the laser-power monitor, as with the setting "laser control": the
    // simulated laser drifts by 1 % over ten minutes, which would otherwise bend the kinetics.
    settings().LaserControl = true;

    exchange(instrument, 4, 0, 0, 0, 0.0); // laser on
    const int points =
        static_cast<int>((s.baselineSeconds + s.associationSeconds + s.dissociationSeconds) /
                         s.periodSeconds) +
        1;
    for (int k = 1; k <= points; ++k) {
        const double now = (k - 1) * s.periodSeconds;
        exchange(instrument, 3, 0x01, 0, 0, now); // channel 1 only
        const auto reply = exchange(instrument, 2, 0x01, 0, 0, now);
        if (reply.size() >= 9 && reply[0] == 0x55)
            DecodeData(reply.data(), DecodeTarget::Kinetics, k);
        m.KinData->set(0, k, now * 10.0);
    }
    return points;
}

// Writes the series as "spr3" files series_<n>.sp2 in `folder`; returns their names.
inline std::vector<QString> writeSeries(const Series& s, const QString& folder) {
    std::vector<QString> files;
    for (std::size_t i = 0; i < s.concentrations.size(); ++i) {
        const int points = recordKinetics(s, s.concentrations[i]);
        KineticsFileHeader header;
        header.slope = true;
        header.points = points;
        header.KinAxisTitle = QStringLiteral("r.u.");
        header.channel2On = false;
        const QString name = folder + QStringLiteral("/series_%1.sp2").arg(i + 1);
        if (WriteKineticsFile(name, *measureState().KinData, header))
            return {};
        files.push_back(name);
    }
    return files;
}

} // namespace simseries
