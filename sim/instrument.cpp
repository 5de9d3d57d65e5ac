#include "sim/instrument.h"

#include "sim/fluidics.h"
#include "sim/optics.h"
#include "sim/scenario.h"
#include "sim/thermal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace sim {
namespace {

constexpr double DetectorCounts = 3700;  // full reflection of a fresh laser
constexpr double ReferenceCounts = 2000; // laser-power monitor
constexpr double OffHeaterCode = 90000;
constexpr double ReadingNoise = 2.0; // counts

std::uint16_t clamp12(double v) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 4095L));
}

// Temperature code of the controller: 1000 x (0.385 t + 100), t in degrees C.
std::uint32_t temperatureCode(double celsius) {
    return static_cast<std::uint32_t>(std::lround(1000.0 * (0.385 * celsius + 100.0)));
}

double celsiusOfCode(std::uint32_t code) {
    return (code / 1000.0 - 100.0) / 0.385;
}

} // namespace

Instrument::Instrument(const InstrumentConfig& config) : config_(config), rng_(config.seed) {
    OpticsParams params;
    params.prismType = config.prismType;
    optics_ = std::make_unique<SprOptics>(params);
    scenario_ = std::make_unique<Scenario>(Scenario::builtIn());
    if (!config.scenarioText.empty()) {
        std::string error;
        setScenario(config.scenarioText, &error);
    }
    for (auto& t : thermal_)
        t = std::make_unique<ThermalModel>();
}

Instrument::~Instrument() = default;

bool Instrument::setScenario(const std::string& text, std::string* error) {
    auto parsed = Scenario::parse(text, error);
    if (!parsed)
        return false;
    scenario_ = std::make_unique<Scenario>(std::move(*parsed));
    fluidics_.reset();
    if (scenario_->fluidics().active())
        fluidics_ = std::make_unique<Fluidics>(
            scenario_->fluidics(), std::array<std::optional<Binding>, 2>{
                                       scenario_->plan(1).binding, scenario_->plan(2).binding});
    return true;
}

std::vector<std::uint8_t> Instrument::ack(std::uint8_t echo) const {
    return {ReplyMarker, static_cast<std::uint8_t>(echo == 0 ? 1 : echo)};
}

std::vector<std::uint8_t> Instrument::handle(const Frame& f, double now) {
    advanceThermal(now);
    if (fluidics_) {
        fluidics_->advance(now);
        pumpCommand(f, now);
    }
    auto arg = [&f](std::size_t i) -> std::uint8_t { return i < f.args.size() ? f.args[i] : 0; };
    // Channel selections in a row, up to this frame; any other frame ends the row.
    const int selectionsBefore = selectionsInRow_;
    selectionsInRow_ = f.code == 3 ? selectionsInRow_ + 1 : 0;
    switch (f.code) {
    case 2:
        return scanStep(f, selectionsBefore, now);
    case 3:
        channelMask_ = arg(0);
        roundRobin_ = 0;
        return ack(static_cast<std::uint8_t>(channelMask_ & 0x0F));
    case 4:
        // Laser on, also the program's presence test: whatever ran before has ended.
        laserOn_ = true;
        sweeping_ = false;
        return ack(4);
    case 5:
        // The end of every measurement: the scanner goes to rest and the kinetics clock restarts.
        laserOn_ = false;
        sweeping_ = false;
        kineticStart_.reset();
        autoRest_.reset();
        return ack(5);
    case 7:
        return readInfo();
    case 11:
        return readAux(arg(0), now);
    case 18: {
        const int pump = std::min<int>(arg(0), 2);
        const int steps = arg(2) | (arg(3) << 8);
        pumpRun_[static_cast<std::size_t>(pump)] = (arg(1) & 0x80) ? -steps : steps;
        return ack(18);
    }
    case 21:
        pumpRun_[std::min<std::size_t>(arg(0), 2)] = 0;
        return ack(21);
    case 25:
        pumpPowered_[std::min<std::size_t>(arg(0), 2)] = arg(1) == 0;
        return ack(25);
    case 33:
        setTemperature(f, now);
        return ack(33);
    case 35:
        writeCalibration(f);
        return ack(35);
    case 36:
        return readTemperature(arg(0), now);
    case 38:
        amplification_ = arg(0);
        return ack(38);
    default:
        return ack(f.code);
    }
}

std::vector<std::uint8_t> Instrument::scanStep(const Frame& f, int selectionsBefore, double now) {
    const std::uint8_t flags = f.args.size() > 0 ? f.args[0] : 0;
    const int steps =
        (f.args.size() > 1 ? f.args[1] : 0) | ((f.args.size() > 2 ? f.args[2] : 0) << 8);
    const bool withData = flags & 0x01;
    if (steps == 0 && withData) {
        // A scan announces itself by its selections: its set-up selects the channels, its
        // acquisition selects them again and its first point selects its first channel, three
        // in a row before the first data read. A kinetic run selects at most twice before its
        // first read (a run without a curve selects the pair once, then its first channel), the
        // adjustment mode once per read. The sweep starts at the beginning of the range.
        if (selectionsBefore >= ScanSelections) {
            sweeping_ = true;
            sweepIndex_ = 0;
            readAtPoint_ = 0;
        }
        return dataRead(selectionsBefore > 0, now);
    }
    return move((flags & 0x80) ? -steps : steps, withData, now);
}

int Instrument::nextChannel() {
    std::vector<int> selected;
    for (int c = 1; c <= 4; ++c)
        if (channelMask_ & (1 << (c - 1)))
            selected.push_back(c);
    if (selected.empty())
        return 1;
    const int c = selected[static_cast<std::size_t>(roundRobin_) % selected.size()];
    ++roundRobin_;
    return c;
}

double Instrument::scenarioTime(double now) const {
    return kineticStart_ ? now - *kineticStart_ : 0.0;
}

double Instrument::sampleIndex(int channel, double now) const {
    if (fluidics_ && channel >= 1 && channel <= Scenario::ChannelCount) {
        // The sample follows the pumps: its clock is the simulator's own.
        const ChannelPlan& p = scenario_->plan(channel);
        const double t = std::max(now, 0.0);
        return p.baseline + p.drift * t + fluidics_->atSensor(channel).bulk +
               fluidics_->bound(channel) +
               p.thermal * (thermal_[0]->temperature() - ScenarioReferenceC);
    }
    return scenario_->sampleIndex(channel, scenarioTime(now), thermal_[0]->temperature());
}

// What the pump, valve and rotary pump commands do to the fluid path; their replies are the
// plain acknowledgements of handle().
void Instrument::pumpCommand(const Frame& f, double now) {
    auto arg = [&f](std::size_t i) -> int { return i < f.args.size() ? f.args[i] : 0; };
    switch (f.code) {
    case 18:
        fluidics_->pumpRun(arg(0), (arg(1) & 0x80) != 0, arg(2) | (arg(3) << 8), now);
        break;
    case 21:
        fluidics_->pumpStop(arg(0), now);
        break;
    case 24:
        fluidics_->pumpRate(arg(0), arg(1) | (arg(2) << 8), now);
        break;
    case 25:
        fluidics_->pumpPower(arg(0), arg(1) == 0, now);
        break;
    case 32:
        // The speed travels as six times the program's value, high byte first.
        fluidics_->rotary(arg(0) & 0x7F, (arg(0) & 0x80) != 0, ((arg(1) << 8) | arg(2)) / 6, now);
        break;
    default:
        break;
    }
}

std::optional<double> Instrument::dipPosition(int channel, double now) const {
    return optics_->dipPosition(sampleIndex(channel, now));
}

double Instrument::restPosition(double now) {
    if (holdPosition_)
        return *holdPosition_;
    // The steepest point of channel 1's falling slope, before the dip, found once per rest.
    if (!autoRest_) {
        const double n = sampleIndex(1, now);
        double best = 0, bestSlope = 0;
        for (double p = 1; p < SweepEnd; p += 0.5) {
            const double slope =
                optics_->reflectivity(p - 0.5, n) - optics_->reflectivity(p + 0.5, n);
            if (slope > bestSlope) {
                bestSlope = slope;
                best = p;
            }
        }
        autoRest_ = best;
    }
    return *autoRest_;
}

double Instrument::intensity(int channel, double position, double now) const {
    const double gain = 1.0 + 0.25 * amplification_;
    const double power = 1.0 + 0.01 * std::sin(now / 97.0); // slow laser-power drift
    switch (channel) {
    case 1:
    case 2:
        return DetectorCounts * power * gain *
               optics_->reflectivity(position, sampleIndex(channel, now));
    case 3: {
        // Reference mark: a narrow notch on a flat background.
        const double d = (position - 60.0) / 2.0;
        return 1800.0 * gain * (1.0 - 0.6 * std::exp(-d * d));
    }
    default: {
        // Laser profile seen without the prism: a broad minimum one degree past the mark.
        const double d = (position - 120.0) / 25.0;
        return 2600.0 * power * gain * (1.0 - 0.5 * std::exp(-d * d));
    }
    }
}

std::uint16_t Instrument::reading(int channel, double position, double now) {
    std::normal_distribution<double> noise(0.0, ReadingNoise);
    double extra = 0;
    if (channel <= 2 && kineticStart_) {
        // Refractive-index noise of the sample, seen through the slope of the curve.
        const double sigma = scenario_->noiseSigma(channel);
        if (sigma > 0) {
            const double n = sampleIndex(channel, now);
            const double dn = std::normal_distribution<double>(0.0, sigma)(rng_);
            extra = DetectorCounts *
                    (optics_->reflectivity(position, n + dn) - optics_->reflectivity(position, n));
        }
    }
    return clamp12(intensity(channel, position, now) + extra + noise(rng_));
}

std::uint16_t Instrument::reference(double now) {
    std::normal_distribution<double> noise(0.0, 1.0);
    return clamp12(ReferenceCounts * (1.0 + 0.01 * std::sin(now / 97.0)) + noise(rng_));
}

std::vector<std::uint8_t> Instrument::dataRead(bool afterSelection, double now) {
    const int channel = nextChannel();
    const unsigned bit = 1u << (channel - 1);
    double position;
    if (sweeping_) {
        // A channel selected and read again at a point means the program went on to the next
        // point; a read repeated without a new selection asks for the same point again (its
        // reply was lost on the way).
        if ((readAtPoint_ & bit) && afterSelection) {
            readAtPoint_ = 0;
            ++sweepIndex_;
            if (PositionsPerPoint * (sweepIndex_ + 1) > SweepEnd)
                sweepIndex_ = 0; // a minimum search sweeps again and again
        }
        readAtPoint_ |= bit;
        position = PositionsPerPoint * (sweepIndex_ + 1);
    } else {
        if (!kineticStart_)
            kineticStart_ = now;
        position = restPosition(now);
    }

    const std::uint16_t v = reading(channel, position, now);
    const std::uint16_t r = reference(now);
    const auto pos = static_cast<std::uint16_t>(std::lround(position));
    const std::uint8_t nibble = channel == 4 ? 0 : static_cast<std::uint8_t>(channel);
    std::array<std::uint8_t, 12> reply{
        FrameStart,
        static_cast<std::uint8_t>(pos >> 8),
        static_cast<std::uint8_t>(pos & 0xFF),
        static_cast<std::uint8_t>((nibble << 4) | (v >> 8)),
        static_cast<std::uint8_t>(v & 0xFF),
        static_cast<std::uint8_t>((r >> 8) & 0x0F),
        static_cast<std::uint8_t>(r & 0xFF),
    };
    // With position marking, odd points of a sweep end with the end marker and even points with
    // the echo; readings at rest end with the echo.
    std::size_t length = 9;
    if (config_.forLabel && sweeping_ && (sweepIndex_ % 2 == 1)) {
        std::fill(reply.begin() + 7, reply.end(), std::uint8_t{0xFF});
        length = 12;
    } else {
        reply[7] = ReplyMarker;
        reply[8] = 2;
    }
    return {reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(length)};
}

std::vector<std::uint8_t> Instrument::move(int steps, bool withData, double now) {
    std::vector<std::uint8_t> reply;
    const int direction = steps < 0 ? -1 : 1;
    for (int i = 0; i < std::abs(steps); ++i) {
        // A scanner step moves on by one scan point.
        stepPosition_ = std::clamp(stepPosition_ + direction * PositionsPerPoint, 0.0, 4095.0);
        if (withData) {
            const int channel = nextChannel();
            const std::uint16_t v = reading(channel, stepPosition_, now);
            const std::uint16_t r = reference(now);
            const auto pos = static_cast<std::uint16_t>(stepPosition_);
            const std::uint8_t nibble = channel == 4 ? 0 : static_cast<std::uint8_t>(channel);
            reply.insert(reply.end(), {FrameStart, static_cast<std::uint8_t>(pos >> 8),
                                       static_cast<std::uint8_t>(pos & 0xFF),
                                       static_cast<std::uint8_t>((nibble << 4) | (v >> 8)),
                                       static_cast<std::uint8_t>(v & 0xFF),
                                       static_cast<std::uint8_t>((r >> 8) & 0x0F),
                                       static_cast<std::uint8_t>(r & 0xFF)});
        }
    }
    if (withData) {
        reply.insert(reply.end(), 5, 0xFF);
        return reply;
    }
    return ack(2);
}

std::vector<std::uint8_t> Instrument::readInfo() const {
    // 33 bytes: the echo first (so a shorter expected length completes too), the version text,
    // and the three stored calibration values least significant byte first at bytes 16..27.
    std::vector<std::uint8_t> reply(33, 0);
    reply[0] = ReplyMarker;
    reply[1] = 7;
    std::memcpy(reply.data() + 2, VersionText, std::strlen(VersionText));
    for (std::size_t k = 0; k < 3; ++k) {
        const auto v = static_cast<std::uint32_t>(pid_[k]);
        for (std::size_t b = 0; b < 4; ++b)
            reply[16 + 4 * k + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
    return reply;
}

std::vector<std::uint8_t> Instrument::readAux(std::uint8_t input, double now) {
    double volts = 0;
    if (input == 0)
        volts = 0.4 * std::sin(now / 60.0) + 0.05 * std::sin(now / 7.0); // a slow signal
    std::uint16_t raw;
    if (input == 1)
        raw = static_cast<std::uint16_t>(std::lround(battery_.voltage() / (1.2 * 2.5) * 819.0));
    else
        raw = static_cast<std::uint16_t>(std::clamp(std::lround(2048 + 819 * volts), 0L, 4095L));
    return {ReplyMarker, 11, input, static_cast<std::uint8_t>(raw >> 8),
            static_cast<std::uint8_t>(raw & 0xFF)};
}

std::vector<std::uint8_t> Instrument::readTemperature(std::uint8_t sensor, double now) {
    (void)now;
    const std::size_t i = sensor == 0 ? 0 : 1;
    const std::uint32_t code = temperatureCode(thermal_[i]->temperature());
    return {ReplyMarker, 36, static_cast<std::uint8_t>(code >> 16),
            static_cast<std::uint8_t>((code >> 8) & 0xFF), static_cast<std::uint8_t>(code & 0xFF)};
}

void Instrument::setTemperature(const Frame& f, double now) {
    (void)now;
    if (f.args.size() < 4)
        return;
    const std::uint32_t code = (static_cast<std::uint32_t>(f.args[1]) << 16) |
                               (static_cast<std::uint32_t>(f.args[2]) << 8) | f.args[3];
    // Heater 1 warms the cell that temperature sensor 0 reads, heater 0 the other one.
    const std::size_t zone = f.args[0] == 1 ? 0 : 1;
    heaterCode_[zone] = code;
    if (code == static_cast<std::uint32_t>(OffHeaterCode))
        thermal_[zone]->setTarget(std::nullopt);
    else
        thermal_[zone]->setTarget(celsiusOfCode(code));
}

void Instrument::writeCalibration(const Frame& f) {
    for (std::size_t k = 0; k < 3 && 4 * k + 3 < f.args.size(); ++k) {
        std::uint32_t v = 0;
        for (std::size_t b = 0; b < 4; ++b)
            v = (v << 8) | f.args[4 * k + b];
        pid_[k] = static_cast<std::int32_t>(v);
    }
}

void Instrument::advanceThermal(double now) {
    const double dt = now - lastThermalTime_;
    if (dt > 0) {
        for (auto& t : thermal_)
            t->advance(dt);
        battery_.advance(dt);
        lastThermalTime_ = now;
    }
}

Instrument::Snapshot Instrument::snapshot(double now) {
    advanceThermal(now);
    Snapshot s;
    s.channelMask = channelMask_;
    s.laserOn = laserOn_;
    s.sweeping = sweeping_;
    s.position = sweeping_ ? PositionsPerPoint * (sweepIndex_ + 1) : restPosition(now);
    s.amplification = amplification_;
    s.pid = pid_;
    s.heaterCode = heaterCode_;
    for (std::size_t i = 0; i < 2; ++i)
        s.temperature[i] = thermal_[i]->temperature();
    s.batteryVolts = battery_.voltage();
    s.pumpRun = pumpRun_;
    s.pumpPowered = pumpPowered_;
    return s;
}

} // namespace sim
