/*
 * Simulates the fluid line by keeping a list of plugs ordered by the pushed volume at which each
 * entered, plus per-channel purge and surface state. Every command first calls advance to bring
 * everything to `now`, then changes pump or valve state, then calls flowChanged to append a plug
 * if the inflow mixture changed, and arrivals to charge capacity loss for regeneration newly over
 * a sensor. Channel c sees the plug that entered at pushed_ minus its position, unless a purge
 * covers it. advance cuts time into stretches in which each sensor sees one liquid, integrates
 * binding over each stretch and then moves pushed_; prune drops plugs both sensors have passed.
 */
#include "sim/fluidics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

namespace {

// The controller's rate code is the step period in 1/39200 of a minute.
constexpr double CodeTicksPerMinute = 39200.0;
// Volumes closer than this count as the same point of the line (rounding of the sums).
constexpr double SameVolume = 1e-9;
// Steps of the mass-transport integration (seconds) and their number at most per stretch.
constexpr double TransportStep = 0.2;
constexpr int MaxTransportSteps = 20000;
// Start of the initial buffer plug and initial purge end, so lookups find that plug and no purge
// is active at first.
constexpr double Never = -std::numeric_limits<double>::infinity();

} // namespace

bool FluidicsPlan::active() const {
    return std::any_of(holds.begin(), holds.end(), [](const auto& h) { return !h.empty(); });
}

Fluidics::Fluidics(FluidicsPlan plan, std::array<std::optional<Binding>, 2> bindings)
    : plan_(std::move(plan)) {
    for (std::size_t c = 0; c < surface_.size(); ++c) {
        surface_[c].binding = bindings[c];
        // A channel without binding has zero capacity, and integrate leaves its bound level
        // untouched.
        surface_[c].capacity = bindings[c] ? bindings[c]->rmax : 0.0;
    }
    for (Purge& p : purge_)
        p.until = Never;
    // The line starts full of running buffer.
    plugs_.push_back({Never, Mixture{}});
}

Fluidics::~Fluidics() = default;

// --- what the pumps push ------------------------------------------------------------------

Mixture Fluidics::pumpMixture(int pump) const {
    const auto& list = plan_.holds[static_cast<std::size_t>(pump)];
    if (list.empty())
        return Mixture{};
    // The rotary reservoir always uses the first entry of its list; line pumps stay on their last
    // entry once the vial index passes the end.
    const std::size_t vial =
        pump < LinePumps ? std::min(pumps_[static_cast<std::size_t>(pump)].vial, list.size() - 1)
                         : 0;
    const Solution& s = plan_.solutions[static_cast<std::size_t>(list[vial])];
    Mixture m;
    m.bulk = s.bulk;
    if (s.kind == SolutionKind::Analyte)
        m.concentration = s.concentration;
    if (s.kind == SolutionKind::Regeneration)
        m.regeneration = 1.0;
    return m;
}

double Fluidics::lineFlow() const {
    double q = 0;
    for (std::size_t p = 0; p < pumps_.size(); ++p) {
        const Pump& pump = pumps_[p];
        // Only pushing pumps add flow, in ul/s (steps/s times ul/step); drawing pumps contribute
        // nothing.
        if (pump.running && pump.push)
            q += pump.stepRate * plan_.volumePerStep[p];
    }
    return q;
}

Mixture Fluidics::lineInflow() const {
    Mixture sum;
    double q = 0;
    for (int p = 0; p < LinePumps; ++p) {
        const Pump& pump = pumps_[static_cast<std::size_t>(p)];
        if (!pump.running || !pump.push)
            continue;
        // Flow-weighted mix: pump 0 at 10 steps/s holding analyte C and pump 1 at 30 steps/s
        // holding buffer give shares 1:3, so the line carries C/4.
        const double share = pump.stepRate * plan_.volumePerStep[static_cast<std::size_t>(p)];
        const Mixture m = pumpMixture(p);
        sum.concentration += share * m.concentration;
        sum.bulk += share * m.bulk;
        sum.regeneration += share * m.regeneration;
        q += share;
    }
    // No pushing pump leaves the zero mixture; flowChanged never reaches here then, since it
    // returns on zero flow.
    if (q <= 0)
        return sum;
    sum.concentration /= q;
    sum.bulk /= q;
    sum.regeneration /= q;
    return sum;
}

double Fluidics::flowRate() const {
    return lineFlow() * 60.0;
}

bool Fluidics::running(int pump) const {
    return pump >= 0 && pump < LinePumps && pumps_[static_cast<std::size_t>(pump)].running;
}

std::string Fluidics::holding(int pump) const {
    if (pump < 0 || pump > RotaryReservoir)
        return {};
    const auto& list = plan_.holds[static_cast<std::size_t>(pump)];
    if (list.empty())
        return {};
    const std::size_t vial =
        pump < LinePumps ? std::min(pumps_[static_cast<std::size_t>(pump)].vial, list.size() - 1)
                         : 0;
    return plan_.solutions[static_cast<std::size_t>(list[vial])].name;
}

// A new plug enters whenever what flows in changes; standing liquid starts none.
void Fluidics::flowChanged() {
    if (lineFlow() <= 0)
        return;
    const Mixture m = lineInflow();
    Plug& last = plugs_.back();
    if (last.mixture == m)
        return;
    // A plug that entered at the current pushed volume has no length yet, so its mixture is
    // replaced instead of appending a zero-length plug.
    if (std::abs(last.start - pushed_) <= SameVolume && plugs_.size() > 1)
        last.mixture = m;
    else
        plugs_.push_back({pushed_, m});
}

// --- commands -----------------------------------------------------------------------------

void Fluidics::pumpRate(int pump, int code, double now) {
    if (pump < 0 || pump >= LinePumps)
        return;
    advance(now);
    // Code 0 or negative counts as 1 (about 653.3 steps/s); code 600 gives about 1.089 steps/s.
    pumps_[static_cast<std::size_t>(pump)].stepRate =
        CodeTicksPerMinute / 60.0 / static_cast<double>(std::max(code, 1));
    flowChanged();
    arrivals();
}

void Fluidics::pumpRun(int pump, bool push, int steps, double now) {
    if (pump < 0 || pump >= LinePumps)
        return;
    advance(now);
    Pump& p = pumps_[static_cast<std::size_t>(pump)];
    // Pumps start unpowered, so a pumpPower(on) must come before a run moves anything.
    if (!p.powered)
        return; // the motor has no power: the command is taken, nothing moves
    if (push) {
        p.pushedSinceFill = true;
    } else if (p.pushedSinceFill) {
        // A new filling after the pump has pushed: the next solution of its list.
        const auto& list = plan_.holds[static_cast<std::size_t>(pump)];
        // Each draw that follows a push moves one entry down the list, stopping at the last.
        if (!list.empty())
            p.vial = std::min(p.vial + 1, list.size() - 1);
        p.pushedSinceFill = false;
    }
    p.running = true;
    p.push = push;
    // A count of 0 or less leaves stepsLeft empty: the pump runs until stopped.
    p.stepsLeft = steps > 0 ? std::optional<double>(steps) : std::nullopt;
    flowChanged();
    arrivals();
}

void Fluidics::pumpStop(int pump, double now) {
    if (pump < 0 || pump >= LinePumps)
        return;
    advance(now);
    Pump& p = pumps_[static_cast<std::size_t>(pump)];
    p.running = false;
    p.stepsLeft.reset();
    flowChanged();
    arrivals();
}

void Fluidics::pumpPower(int pump, bool on, double now) {
    if (pump < 0 || pump >= LinePumps)
        return;
    advance(now);
    Pump& p = pumps_[static_cast<std::size_t>(pump)];
    p.powered = on;
    if (!on) {
        p.running = false;
        p.stepsLeft.reset();
    }
    flowChanged();
    arrivals();
}

void Fluidics::rotary(int motor, bool left, int speed, double now) {
    advance(now);
    // Motors other than 0 and 1 return without touching purges or arrivals.
    if (motor == 0)
        rotarySpeed_ = std::max(speed, 0);
    else if (motor == 1)
        valveChannel_ = speed > 0 ? (left ? 2 : 1) : 0;
    else
        return;
    for (int c = 1; c <= 2; ++c) {
        Purge& p = purge_[static_cast<std::size_t>(c - 1)];
        const bool flowing = rotarySpeed_ > 0 && valveChannel_ == c;
        // The purge's liquid is fixed when its flow starts, from the rotary reservoir's solution
        // at that moment.
        if (flowing && !p.flowing)
            p.mixture = pumpMixture(RotaryReservoir);
        // When the purge stops, the line liquid returns once one more cell volume has been pushed.
        if (!flowing && p.flowing)
            p.until = pushed_ + plan_.cellVolume;
        p.flowing = flowing;
    }
    arrivals();
}

// --- the line and the surfaces --------------------------------------------------------------

double Fluidics::position(int channel) const {
    // Distance along the line in ul, measured as pushed volume.
    return plan_.deadVolume + (channel == 2 ? plan_.channelGap : 0.0);
}

Mixture Fluidics::lineAt(double x) const {
    // The last plug that entered at or before x.
    auto it = std::upper_bound(plugs_.begin(), plugs_.end(), x + SameVolume,
                               [](double v, const Plug& p) { return v < p.start; });
    // Because the first plug starts at Never, a point before every plug falls back to that first
    // plug.
    if (it == plugs_.begin())
        return plugs_.front().mixture;
    return std::prev(it)->mixture;
}

Mixture Fluidics::atSensor(int channel) const {
    if (channel < 1 || channel > 2)
        return Mixture{};
    const Purge& p = purge_[static_cast<std::size_t>(channel - 1)];
    // An active or lingering purge overrides whatever the line carries at this sensor.
    if (p.flowing || pushed_ < p.until)
        return p.mixture;
    // The liquid now over the sensor entered when the pushed volume was one sensor distance
    // smaller.
    return lineAt(pushed_ - position(channel));
}

double Fluidics::bound(int channel) const {
    if (channel < 1 || channel > 2)
        return 0.0;
    return surface_[static_cast<std::size_t>(channel - 1)].bound;
}

double Fluidics::capacity(int channel) const {
    if (channel < 1 || channel > 2)
        return 0.0;
    return surface_[static_cast<std::size_t>(channel - 1)].capacity;
}

// Regeneration arriving over a sensor takes its share of the capacity, once per arrival.
void Fluidics::arrivals() {
    for (int c = 1; c <= 2; ++c) {
        Surface& s = surface_[static_cast<std::size_t>(c - 1)];
        const bool regenerating = atSensor(c).regeneration > 0;
        // Only the transition into regeneration costs capacity: with loss 0.1, three arrivals
        // leave 0.729 of the original Rmax.
        if (regenerating && !s.regenerating)
            s.capacity *= 1.0 - plan_.regeneration[static_cast<std::size_t>(c - 1)].loss;
        s.regenerating = regenerating;
    }
}

void Fluidics::integrate(int channel, const Mixture& m, double dt) {
    Surface& s = surface_[static_cast<std::size_t>(channel - 1)];
    if (!s.binding || dt <= 0)
        return;
    const Binding& b = *s.binding;
    const double rmax = s.capacity;
    // Regeneration strips first-order at kd plus its own rate scaled by its share; no association
    // runs meanwhile.
    if (m.regeneration > 0) {
        const double rate =
            b.kd + plan_.regeneration[static_cast<std::size_t>(channel - 1)].rate * m.regeneration;
        s.bound *= std::exp(-rate * dt);
        return;
    }
    const auto& transport = plan_.transport[static_cast<std::size_t>(channel - 1)];
    if (transport && transport->km > 0) {
        // Two-compartment model: the analyte at the surface is what the flow brings in against
        // what binding takes away (and dissociation gives back).
        const Purge& p = purge_[static_cast<std::size_t>(channel - 1)];
        // Flow in ul/min: a purge at speed 10000 with 0.05 per unit gives 500.
        const double flow = p.flowing ? rotarySpeed_ * plan_.rotaryFlowPerSpeed : flowRate();
        // Cube-root scaling: eight times the reference flow doubles km; the 1e-12 floor keeps a
        // zero reference from dividing by zero.
        const double km = transport->km * std::cbrt(std::max(flow, 0.0) /
                                                    std::max(transport->referenceFlow, 1e-12));
        const double c = m.concentration;
        auto rate = [&](double r) {
            const double free = std::max(rmax - r, 0.0);
            const double denominator = km + b.ka * free;
            // Surface concentration from the two-compartment balance; a zero denominator counts as
            // no analyte at the surface.
            const double cs = denominator > 0 ? (km * c + b.kd * r) / denominator : 0.0;
            return b.ka * cs * free - b.kd * r;
        };
        // A 1 s stretch takes five 0.2 s steps; very long stretches are capped at 20000 steps,
        // each longer.
        const int n =
            std::clamp(static_cast<int>(std::ceil(dt / TransportStep)), 1, MaxTransportSteps);
        const double h = dt / n;
        double r = s.bound;
        // Classic fourth-order Runge-Kutta on the bound level.
        for (int i = 0; i < n; ++i) {
            const double k1 = rate(r);
            const double k2 = rate(r + 0.5 * h * k1);
            const double k3 = rate(r + 0.5 * h * k2);
            const double k4 = rate(r + h * k3);
            r += h / 6.0 * (k1 + 2 * k2 + 2 * k3 + k4);
        }
        // The integration can overshoot, so the result is held within 0..capacity.
        s.bound = std::clamp(r, 0.0, std::max(rmax, 0.0));
        return;
    }
    if (m.concentration > 0) {
        const double on = b.ka * m.concentration;
        const double kobs = on + b.kd;
        if (kobs > 0) {
            // Exact solution of the 1:1 model relaxing toward req at rate kobs: ka 1e5, C 1e-7 and
            // kd 0.01 give on 0.01, kobs 0.02, req half the capacity.
            const double req = on * rmax / kobs;
            s.bound = req + (s.bound - req) * std::exp(-kobs * dt);
        }
        return;
    }
    // Plain buffer: first-order dissociation only.
    s.bound *= std::exp(-b.kd * dt);
}

void Fluidics::advance(double now) {
    if (!std::isfinite(now))
        return;
    // Each stretch ends where something changes: a run ends, a plug front reaches a sensor, the
    // line's liquid comes back after a purge. In between every sensor sees one liquid.
    for (int guard = 0; now > now_ && guard < 1000000; ++guard) {
        double dt = now - now_;
        const double q = lineFlow();
        // A counted run ends after stepsLeft / stepRate seconds, so the stretch stops there.
        for (const Pump& p : pumps_)
            if (p.running && p.stepsLeft && p.stepRate > 0)
                dt = std::min(dt, std::max(*p.stepsLeft, 0.0) / p.stepRate);
        if (q > 0) {
            for (int c = 1; c <= 2; ++c) {
                const double x = pushed_ - position(c);
                // The next plug front beyond this sensor reaches it after (start - x) / q seconds.
                auto next = std::upper_bound(plugs_.begin(), plugs_.end(), x + SameVolume,
                                             [](double v, const Plug& p) { return v < p.start; });
                if (next != plugs_.end())
                    dt = std::min(dt, (next->start - x) / q);
                const Purge& purge = purge_[static_cast<std::size_t>(c - 1)];
                // A lingering purge ends after its remaining volume is pushed.
                if (!purge.flowing && pushed_ < purge.until)
                    dt = std::min(dt, (purge.until - pushed_) / q);
            }
        }
        dt = std::max(dt, 0.0);
        // Binding is integrated with the liquid seen at the start of the stretch, which stays the
        // same throughout by construction.
        for (int c = 1; c <= 2; ++c)
            integrate(c, atSensor(c), dt);
        pushed_ += q * dt;
        for (Pump& p : pumps_)
            if (p.running && p.stepsLeft)
                *p.stepsLeft -= p.stepRate * dt;
        now_ += dt;
        bool ended = false;
        for (Pump& p : pumps_)
            if (p.running && p.stepsLeft && *p.stepsLeft <= 1e-6) {
                p.running = false;
                p.stepsLeft.reset();
                ended = true;
            }
        // A run ending changes the inflow, so a new plug may enter here.
        if (ended)
            flowChanged();
        arrivals();
        // A zero-length stretch without any other change would repeat forever; the tiny push moves
        // past the front.
        if (dt == 0 && !ended && q > 0) {
            // Rounding left a front exactly on a sensor: step over it.
            pushed_ += SameVolume;
        }
    }
    // Time never goes backwards: an earlier `now` leaves the state as it was.
    now_ = std::max(now_, now);
    prune();
}

// Plugs that every sensor has left behind are forgotten.
void Fluidics::prune() {
    // Pushed volume now over the farther sensor; plugs entering before it are out of reach.
    const double rearmost = pushed_ - std::max(position(1), position(2));
    std::size_t drop = 0;
    // A plug is dropped only when its successor already starts behind the farther sensor, so the
    // plug that sensor still sees is kept.
    while (drop + 1 < plugs_.size() && plugs_[drop + 1].start <= rearmost - SameVolume)
        ++drop;
    if (drop > 0)
        plugs_.erase(plugs_.begin(), plugs_.begin() + static_cast<std::ptrdiff_t>(drop));
}

} // namespace sim
