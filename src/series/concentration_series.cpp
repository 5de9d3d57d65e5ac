/*
 * Turns a concentration-series set-up into stored data and timed pump plans. defaultSetup seeds a
 * set-up from instrument defaults, check lists the rules it breaks, and toJson and fromJson store
 * it as a JSON object whose keys are fixed by keys(). planCycle builds one cycle's pump steps in
 * four phases (prepare, injection, dissociation, regeneration) with their durations, using
 * scriptSteps to turn pump-script lines into timed steps; seriesSeconds and estimateText sum those
 * durations over all cycles. Volumes become whole pump steps, and run times follow from the rate
 * code the pump is sent, so planned times carry the pump's own rounding.
 */
#include "series/concentration_series.h"

#include "fluidics/pump_control.h"
#include "fluidics/pump_runner.h"
#include "fluidics/pump_script.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace series {

namespace {

// PumpRun carries 16 bits of steps, and 4095 of them means "until stopped".
constexpr int MaxRunSteps = 65535;
constexpr int UntilStopped = pumpcontrol::UntilStopped;
// Time the controller is given after a pump's last step before the next phase counts on it.
constexpr double SettleSeconds = 1.0;

// The C locale always gives a point as decimal separator, whatever the system locale, at six
// significant digits: 31.6 stays "31.6" and 1000000 becomes "1e+06". cycleFileName depends on that
// point.
QString number(double v) {
    return QLocale::c().toString(v, 'g', 6);
}

QString pumpName(int pump) {
    return QStringLiteral("Pump %1").arg(pump);
}

// Whole steps for a volume, rounded down; the 1e-9 lets 0.3 / 0.1 (2.9999999999999996) count as 3.
// Zero, negative or NaN inputs give 0, and the cap at MaxRunSteps + 1 keeps the int cast in range
// while still letting callers see that the volume is too large.
int stepsFor(double volume, double volumePerStep) {
    if (!(volumePerStep > 0) || !(volume > 0))
        return 0;
    const double steps = std::trunc(volume / volumePerStep + 1e-9);
    return static_cast<int>(std::min(steps, double(MaxRunSteps) + 1));
}

PumpStep stopStep(int pump, double at) {
    PumpStep s;
    s.at = at;
    s.pump = pump;
    s.routine = Routine::Stop;
    s.text = QStringLiteral("%1: stop").arg(pumpName(pump));
    return s;
}

// In the plans built here a negative amount pumps out and a positive one draws in; UntilStopped in
// place of a count keeps the pump running until a later stop step.
PumpStep flowStep(int pump, int speed, double at, const QString& what) {
    PumpStep s;
    s.at = at;
    s.pump = pump;
    s.routine = Routine::Pump;
    s.amount = -UntilStopped;
    s.speed = speed;
    s.text = QStringLiteral("%1: pump %2 at %3 ul/min until stopped")
                 .arg(pumpName(pump), what)
                 .arg(speed);
    return s;
}

// The only keys fromJson accepts, the same set toJson writes; any other key rejects the whole
// object.
const QStringList& keys() {
    static const QStringList k{"concentrations",
                               "unit",
                               "baseline",
                               "injection",
                               "dissociation",
                               "injection_mode",
                               "sample_pump",
                               "sample_volume",
                               "refill",
                               "injection_script",
                               "buffer_pump",
                               "buffer_flow",
                               "dead_volume",
                               "regeneration_script",
                               "regeneration_pump",
                               "channel",
                               "rmax",
                               "ask_for_sample",
                               "folder"};
    return k;
}

} // namespace

// Without sample concentrations the series keeps the half-decade ladder 1 to 100 in whatever unit
// Setup starts with.
Setup defaultSetup(const InstrumentDefaults& d) {
    Setup s;
    s.deadVolume = d.deadVolume;
    s.bufferFlow = d.bufferFlow;
    // Both channels give the difference, channel 2 alone gives Two, and anything else, including
    // neither, gives One.
    s.channel = d.channel1 && d.channel2    ? Channel::Difference
                : d.channel2 && !d.channel1 ? Channel::Two
                                            : Channel::One;
    s.folder = d.folder;
    s.concentrations = {1, 3.16, 10, 31.6, 100};
    if (!d.samplesMolar.empty()) {
        const double largest = *std::max_element(d.samplesMolar.begin(), d.samplesMolar.end());
        // The unit is picked from the largest sample: 2.5e-8 M is under 1e-6, so nM, and that
        // sample becomes 2.5e-8 / 1e-9, written as 25.
        s.unit = largest < 1e-6   ? QStringLiteral("nM")
                 : largest < 1e-3 ? QStringLiteral("uM")
                                  : QStringLiteral("M");
        const double size = unitInMolar(s.unit);
        s.concentrations.clear();
        for (double c : d.samplesMolar)
            // Written as a person would type them: 25, not 24.999999999999996.
            s.concentrations.push_back(QString::number(c / size, 'g', 6).toDouble());
    }
    return s;
}

// The name resolves only to the minute, so two series started in the same minute share a folder;
// hyphens stand where a time would use colons, which Windows file names cannot hold.
QString datedFolder(const QString& parent, const QDateTime& when) {
    return QDir(parent).filePath(QStringLiteral("series ") +
                                 when.toString(QStringLiteral("yyyy-MM-dd HH-mm")));
}

// Matching is case-sensitive, and the 0 returned for any other text is how check() spots a bad
// unit.
double unitInMolar(const QString& unit) {
    if (unit == QLatin1String("nM"))
        return 1e-9;
    if (unit == QLatin1String("uM"))
        return 1e-6;
    if (unit == QLatin1String("M"))
        return 1.0;
    return 0;
}

// These are the three texts fromJson maps back to the enum.
QString channelText(Channel channel) {
    switch (channel) {
    case Channel::Two:
        return QStringLiteral("2");
    case Channel::Difference:
        return QStringLiteral("1-2");
    default:
        return QStringLiteral("1");
    }
}

// Seconds at the rate code actually sent, not at the nominal speed, so the rounding in rateCode
// shows here: 1000 steps of 0.1 ul at 100 ul/min give code 39 and 1000 * 39 * 60 / 39200 = 59.69 s
// rather than 60.
double runSeconds(int steps, int speed, double volumePerStep) {
    const int code = rateCode(speed, volumePerStep);
    return steps * static_cast<double>(code) * 60.0 / 39200.0;
}

// Zero for a non-positive speed, which makes runSeconds give 0; otherwise rounded to the nearest
// whole code, so a faster speed gives a smaller code.
int rateCode(int speed, double volumePerStep) {
    if (speed <= 0)
        return 0;
    return static_cast<int>(std::lround(39200.0 * volumePerStep / speed));
}

// Collects every problem instead of stopping at the first; an empty list means the set-up can be
// planned. The negated comparisons also reject NaN.
QStringList check(const Setup& s) {
    QStringList problems;
    if (s.concentrations.size() < 2)
        problems << QStringLiteral("The series needs at least two concentrations.");
    if (s.concentrations.size() > 99)
        problems << QStringLiteral("The series takes at most 99 concentrations.");
    // One message for the whole list, however many values are bad.
    for (double c : s.concentrations)
        if (!(c > 0) || !std::isfinite(c)) {
            problems << QStringLiteral("Every concentration must be a number above zero.");
            break;
        }
    if (unitInMolar(s.unit) == 0)
        problems << QStringLiteral("The concentration unit must be nM, uM or M.");
    // Zero is rejected as well, and 24 * 3600 = 86400 s is the longest time allowed.
    const auto seconds = [&](double v, const QString& what) {
        if (!(v > 0) || v > 24 * 3600)
            problems << QStringLiteral("The %1 time must lie between 0 and 24 hours.").arg(what);
    };
    seconds(s.baselineSeconds, QStringLiteral("baseline"));
    seconds(s.injectionSeconds, QStringLiteral("injection"));
    seconds(s.dissociationSeconds, QStringLiteral("dissociation"));
    const auto pumpOk = [](int p) { return p == 1 || p == 2; };
    // The same-pump message comes only when both pump numbers are valid, so a set-up gets at most
    // one of the two.
    if (!pumpOk(s.samplePump) || !pumpOk(s.bufferPump))
        problems << QStringLiteral("The sample and the running buffer need pump 1 or pump 2.");
    else if (s.samplePump == s.bufferPump)
        problems << QStringLiteral("The sample and the running buffer need a pump each.");
    if (s.injection == InjectionMode::Volume && !(s.sampleVolume > 0))
        problems << QStringLiteral("The sample volume must be above zero.");
    if (s.injection == InjectionMode::Script && s.injectionScript.isEmpty())
        problems << QStringLiteral("Choose the pump script of the injection.");
    // The regeneration pump is checked only when there is a regeneration script, and it may be the
    // sample's or the buffer's pump.
    if (!s.regenerationScript.isEmpty() && !pumpOk(s.regenerationPump))
        problems << QStringLiteral("The regeneration needs pump 1 or pump 2.");
    if (s.bufferFlow < 1 || s.bufferFlow > 10000)
        problems << QStringLiteral("The buffer flow must lie between 1 and 10000 ul/min.");
    // A dead volume of 0 passes, and the negated comparison also catches NaN.
    if (!(s.deadVolume >= 0) || s.deadVolume > 10000)
        problems << QStringLiteral("The dead volume must lie between 0 and 10000 ul.");
    if (s.folder.isEmpty())
        problems << QStringLiteral("Choose the folder for the cycles' files.");
    return problems;
}

// --- SERIES.json ----------------------------------------------------------------------------

QByteArray toJson(const Setup& s) {
    // Every key in keys() is written, the enums as their texts and paths as held in the Setup, so
    // the output passes fromJson's key check.
    QJsonObject o;
    QJsonArray conc;
    for (double c : s.concentrations)
        conc.append(c);
    o[QStringLiteral("concentrations")] = conc;
    o[QStringLiteral("unit")] = s.unit;
    o[QStringLiteral("baseline")] = s.baselineSeconds;
    o[QStringLiteral("injection")] = s.injectionSeconds;
    o[QStringLiteral("dissociation")] = s.dissociationSeconds;
    o[QStringLiteral("injection_mode")] =
        s.injection == InjectionMode::Script ? QStringLiteral("script") : QStringLiteral("volume");
    o[QStringLiteral("sample_pump")] = s.samplePump;
    o[QStringLiteral("sample_volume")] = s.sampleVolume;
    o[QStringLiteral("refill")] = s.refill;
    o[QStringLiteral("injection_script")] = s.injectionScript;
    o[QStringLiteral("buffer_pump")] = s.bufferPump;
    o[QStringLiteral("buffer_flow")] = s.bufferFlow;
    o[QStringLiteral("dead_volume")] = s.deadVolume;
    o[QStringLiteral("regeneration_script")] = s.regenerationScript;
    o[QStringLiteral("regeneration_pump")] = s.regenerationPump;
    o[QStringLiteral("channel")] = channelText(s.channel);
    o[QStringLiteral("rmax")] = s.sharedRmax ? QStringLiteral("shared") : QStringLiteral("each");
    o[QStringLiteral("ask_for_sample")] = s.askForSample;
    o[QStringLiteral("folder")] = s.folder;
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Checks in order: parse, object, unknown keys, the concentrations array, then the typed values.
// Only concentrations must be present; every other absent key keeps the Setup's starting value,
// and range rules are left to check().
std::optional<Setup> fromJson(const QByteArray& json, const QString& baseFolder, QString* error) {
    const auto fail = [&](const QString& text) -> std::optional<Setup> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull())
        return fail(QStringLiteral("not JSON: %1 (at character %2)")
                        .arg(parseError.errorString())
                        .arg(parseError.offset));
    if (!doc.isObject())
        return fail(QStringLiteral("the set-up must be a JSON object"));
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!keys().contains(it.key()))
            return fail(QStringLiteral("unknown key \"%1\"").arg(it.key()));

    Setup s;
    QString problem;
    // Type errors are noted in problem instead of returned at once, so a later bad key overwrites
    // an earlier one and the error names the last bad key checked.
    const auto real = [&](const char* key, double& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return;
        if (!v.isDouble())
            problem = QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key));
        else
            out = v.toDouble();
    };
    // Reads through real into a double copy, then requires a whole number; the clamp to plus or
    // minus 1e9 keeps the int cast defined, so 1e12 becomes 1000000000, which check() still
    // rejects for buffer_flow.
    const auto whole = [&](const char* key, int& out) {
        double v = out;
        real(key, v);
        if (problem.isEmpty() && v != std::trunc(v))
            problem = QStringLiteral("\"%1\" must be a whole number").arg(QLatin1String(key));
        else
            out = static_cast<int>(std::clamp(v, -1e9, 1e9));
    };
    const auto flag = [&](const char* key, bool& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return;
        if (!v.isBool())
            problem = QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key));
        else
            out = v.toBool();
    };
    const auto text = [&](const char* key, QString& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return;
        if (!v.isString())
            problem = QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key));
        else
            out = v.toString();
    };
    // An empty array passes here; check() is what asks for at least two concentrations.
    const QJsonValue conc = o.value(QStringLiteral("concentrations"));
    if (!conc.isArray())
        return fail(QStringLiteral("\"concentrations\" must be a list of numbers"));
    for (const QJsonValue& c : conc.toArray()) {
        if (!c.isDouble())
            return fail(QStringLiteral("\"concentrations\" must be a list of numbers"));
        s.concentrations.push_back(c.toDouble());
    }
    text("unit", s.unit);
    real("baseline", s.baselineSeconds);
    real("injection", s.injectionSeconds);
    real("dissociation", s.dissociationSeconds);
    // Defaults for the texts mapped to enums below, used when their key is absent.
    QString mode = QStringLiteral("volume");
    text("injection_mode", mode);
    whole("sample_pump", s.samplePump);
    real("sample_volume", s.sampleVolume);
    flag("refill", s.refill);
    text("injection_script", s.injectionScript);
    whole("buffer_pump", s.bufferPump);
    whole("buffer_flow", s.bufferFlow);
    real("dead_volume", s.deadVolume);
    text("regeneration_script", s.regenerationScript);
    whole("regeneration_pump", s.regenerationPump);
    QString channel = QStringLiteral("1");
    text("channel", channel);
    QString rmax = QStringLiteral("each");
    text("rmax", rmax);
    flag("ask_for_sample", s.askForSample);
    text("folder", s.folder);
    // Type problems are reported before any text is matched, so a wrong-typed key wins over a bad
    // injection_mode, channel or rmax.
    if (!problem.isEmpty())
        return fail(problem);
    if (mode == QLatin1String("script"))
        s.injection = InjectionMode::Script;
    else if (mode != QLatin1String("volume"))
        return fail(QStringLiteral("\"injection_mode\" must be \"volume\" or \"script\""));
    if (channel == QLatin1String("2"))
        s.channel = Channel::Two;
    else if (channel == QLatin1String("1-2"))
        s.channel = Channel::Difference;
    else if (channel != QLatin1String("1"))
        return fail(QStringLiteral("\"channel\" must be \"1\", \"2\" or \"1-2\""));
    if (rmax == QLatin1String("shared"))
        s.sharedRmax = true;
    else if (rmax != QLatin1String("each"))
        return fail(QStringLiteral("\"rmax\" must be \"each\" or \"shared\""));
    // A relative script or folder path is joined to baseFolder; an empty path stays empty, and
    // without a base folder paths stay as written.
    const auto resolve = [&](QString& path) {
        if (!path.isEmpty() && QFileInfo(path).isRelative() && !baseFolder.isEmpty())
            path = QDir(baseFolder).filePath(path);
    };
    resolve(s.injectionScript);
    resolve(s.regenerationScript);
    resolve(s.folder);
    return s;
}

// --- steps and times ------------------------------------------------------------------------

std::optional<std::vector<PumpStep>> scriptSteps(const QStringList& lines, int pump,
                                                 const PumpHardware& hw, double* total,
                                                 QString* error) {
    // Each line is read and planned as a syringe job; the first line that cannot be read, has an
    // unknown action or asks for too many steps fails the whole script, named by its 1-based line
    // number.
    const auto fail = [&](const QString& text) -> std::optional<std::vector<PumpStep>> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    // The series drives syringe and peristaltic pumps alike: what a line moves is its volume
    // at its speed, as the syringe runner sends it.
    std::vector<PumpStep> steps;
    // at is where the current line starts within the script, summed from every line's duration,
    // Pause lines included; each step carries the start of its line.
    double at = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const JobReading r = readJob(PumpKind::Syringe, lines[i], i + 1);
        if (!r.timeReadable)
            return fail(QStringLiteral("line %1: the time cannot be read").arg(i + 1));
        const JobPlan plan = planJob(PumpKind::Syringe, r.job, hw.volumePerStep, hw.fastSpeed);
        if (!plan.known)
            return fail(QStringLiteral("line %1: unknown action").arg(i + 1));
        const double seconds = r.job.durationMs / 1000.0;
        PumpStep s;
        s.at = at;
        s.pump = pump;
        s.amount = plan.amount;
        s.speed = plan.speed;
        const QString action = pumpscript::actionName(r.job.action);
        switch (plan.routine) {
        case ::Routine::Drain:
            s.routine = Routine::Drain;
            s.text = QStringLiteral("%1: draw in %2 ul at %3 ul/min (line %4, %5)")
                         .arg(pumpName(pump))
                         .arg(r.job.action == pumpscript::FastDrain ? 0 : r.job.volume)
                         .arg(plan.speed)
                         .arg(i + 1)
                         .arg(action);
            // A fast drain has no volume of its own and gets the until-stopped wording instead.
            if (r.job.action == pumpscript::FastDrain)
                s.text = QStringLiteral("%1: draw in at %2 ul/min until stopped (line %3, %4)")
                             .arg(pumpName(pump))
                             .arg(plan.speed)
                             .arg(i + 1)
                             .arg(action);
            break;
        case ::Routine::Pump:
            s.routine = Routine::Pump;
            s.text = QStringLiteral("%1: pump out %2 ul at %3 ul/min (line %4, %5)")
                         .arg(pumpName(pump))
                         .arg(r.job.volume)
                         .arg(plan.speed)
                         .arg(i + 1)
                         .arg(action);
            break;
        case ::Routine::Reset:
            s.routine = Routine::Reset;
            // A reset always runs at the hardware's fast speed, whatever speed the plan gave.
            s.speed = hw.fastSpeed;
            s.text = QStringLiteral("%1: reset, pump out at %2 ul/min (line %3, %4)")
                         .arg(pumpName(pump))
                         .arg(hw.fastSpeed)
                         .arg(i + 1)
                         .arg(action);
            break;
        case ::Routine::Stop:
            s.routine = Routine::Stop;
            s.text =
                QStringLiteral("%1: stop (line %2, %3)").arg(pumpName(pump)).arg(i + 1).arg(action);
            break;
        default:
            // A Pause line sends nothing: the pump goes on with what the line before started.
            at += seconds;
            continue;
        }
        const int magnitude = std::abs(s.amount);
        // A line asking more than one run can move fails instead of being cut short.
        if (magnitude > MaxRunSteps)
            return fail(QStringLiteral("line %1: the volume is more than one run of the pump can "
                                       "move")
                            .arg(i + 1));
        // Only a finite run gets a duration: an amount of zero or UntilStopped, or no speed,
        // leaves seconds unset.
        if (magnitude != 0 && magnitude != UntilStopped && s.speed > 0)
            s.seconds = runSeconds(magnitude, s.speed, hw.volumePerStep);
        steps.push_back(s);
        at += seconds;
    }
    // The summed duration of all lines, which the regeneration uses to place its final stop.
    if (total)
        *total = at;
    return steps;
}

CyclePlan planCycle(const Setup& s, const PumpHardware& hw, const QStringList& injectionScript,
                    const QStringList& regenerationScript) {
    CyclePlan plan;
    // The sample volume in whole steps, capped at one run: 50.05 ul at 0.1 ul per step gives 500
    // steps, so the plan moves and reports 50 ul, not 50.05.
    const int sampleSteps = std::min(stepsFor(s.sampleVolume, hw.volumePerStep), MaxRunSteps);
    // A run of exactly 4095 steps would run until stopped: one step less.
    const int volumeSteps = sampleSteps == UntilStopped ? UntilStopped - 1 : sampleSteps;
    const double volume = volumeSteps * hw.volumePerStep;

    // Before the recording: running buffer on, long enough to wash the dead volume twice over
    // (a regeneration leaves its solution in it), and the sample drawn into its pump.
    plan.prepare.push_back(flowStep(s.bufferPump, s.bufferFlow, 0, QStringLiteral("buffer")));
    // Twice the dead volume at the buffer flow, plus settling: 10 ul at 20 ul/min gives 2 * 10 /
    // 20 * 60 = 60 s, so 61 s; the max keeps a zero flow from dividing by zero.
    plan.prepareSeconds = 2.0 * s.deadVolume / std::max(s.bufferFlow, 1) * 60.0 + SettleSeconds;
    // The sample is drawn only when refill is on and there is something to draw; the preparation
    // then lasts as long as the longer of the wash and the fill.
    if (s.injection == InjectionMode::Volume && s.refill && volumeSteps > 0) {
        PumpStep fill;
        fill.pump = s.samplePump;
        fill.routine = Routine::Drain;
        fill.amount = volumeSteps;
        fill.speed = hw.fastSpeed;
        fill.seconds = runSeconds(volumeSteps, hw.fastSpeed, hw.volumePerStep);
        fill.text = QStringLiteral("%1: draw in %2 ul of sample at %3 ul/min")
                        .arg(pumpName(s.samplePump), number(volume))
                        .arg(hw.fastSpeed);
        plan.prepare.push_back(fill);
        plan.prepareSeconds = std::max(plan.prepareSeconds, fill.seconds + SettleSeconds);
    }

    // The injection: buffer off, the sample on.
    plan.injection.push_back(stopStep(s.bufferPump, 0));
    if (s.injection == InjectionMode::Volume) {
        // The push speed spreads the volume over the injection time, at least 1 ul/min: 50 ul over
        // 120 s gives 25 ul/min. Its duration comes from runSeconds, so injectionSeconds can
        // differ slightly from the time asked for.
        const int speed =
            std::max(1, static_cast<int>(std::lround(volume / (s.injectionSeconds / 60.0))));
        PumpStep push;
        push.pump = s.samplePump;
        push.routine = Routine::Pump;
        push.amount = -volumeSteps;
        push.speed = speed;
        push.seconds = runSeconds(volumeSteps, speed, hw.volumePerStep);
        push.text = QStringLiteral("%1: pump out %2 ul of sample at %3 ul/min")
                        .arg(pumpName(s.samplePump), number(volume))
                        .arg(speed);
        plan.injection.push_back(push);
        plan.injectionSeconds = push.seconds;
        // The sample reaches the sensor once the dead volume has passed at the push speed: a 60 s
        // baseline and 10 ul at 25 ul/min give 60 + 24 = 84 s.
        plan.injectionStartAtSensor = s.baselineSeconds + s.deadVolume / speed * 60.0;
    } else {
        // An unreadable script leaves the injection with only the buffer stop; steps starting at
        // or after the injection time are dropped.
        if (const auto steps = scriptSteps(injectionScript, s.samplePump, hw, nullptr, nullptr))
            for (const PumpStep& st : *steps)
                if (st.at < s.injectionSeconds)
                    plan.injection.push_back(st);
        plan.injectionSeconds = s.injectionSeconds;
        plan.injectionStartAtSensor = s.baselineSeconds + s.deadVolume / s.bufferFlow * 60.0;
    }
    const double dissociationStart = s.baselineSeconds + plan.injectionSeconds;
    // At the end of the injection, buffer carries the last sample through the dead volume at the
    // buffer flow.
    plan.injectionEndAtSensor = dissociationStart + s.deadVolume / s.bufferFlow * 60.0;
    plan.recordSeconds = dissociationStart + s.dissociationSeconds;

    // The dissociation: the sample pump stopped (it may still be running a script), buffer on.
    plan.dissociation.push_back(stopStep(s.samplePump, 0));
    plan.dissociation.push_back(flowStep(s.bufferPump, s.bufferFlow, 0, QStringLiteral("buffer")));

    // The regeneration stops the buffer, runs the script on its pump and stops that pump when the
    // script's time is up; an unreadable script still gives both stops, the last at 0.
    if (!s.regenerationScript.isEmpty()) {
        double total = 0;
        plan.regeneration.push_back(stopStep(s.bufferPump, 0));
        if (const auto steps =
                scriptSteps(regenerationScript, s.regenerationPump, hw, &total, nullptr))
            plan.regeneration.insert(plan.regeneration.end(), steps->begin(), steps->end());
        plan.regeneration.push_back(stopStep(s.regenerationPump, total));
        plan.regenerationSeconds = total + SettleSeconds;
    }
    return plan;
}

// Regeneration runs only between cycles: 5 cycles of 61 s preparation and 600 s recording with 120
// s of regeneration give 5 * 661 + 4 * 120 = 3785 s. An empty series gives 0.
double seriesSeconds(const Setup& s, const CyclePlan& plan) {
    const double cycles = static_cast<double>(s.concentrations.size());
    return cycles * (plan.prepareSeconds + plan.recordSeconds) +
           std::max(0.0, cycles - 1) * plan.regenerationSeconds;
}

// readFile's result is not checked, so an unreadable script gives an estimate from whatever lines
// it left, possibly none.
QString estimateText(const Setup& s, const PumpHardware& hw) {
    QStringList injection, regeneration;
    if (s.injection == InjectionMode::Script && !s.injectionScript.isEmpty())
        pumpscript::readFile(s.injectionScript, &injection);
    if (!s.regenerationScript.isEmpty())
        pumpscript::readFile(s.regenerationScript, &regeneration);
    const CyclePlan plan = planCycle(s, hw, injection, regeneration);
    const std::size_t cycles = s.concentrations.size();
    // An estimate to the nearest second: a pump's step rate makes 600 s come out as 600.03.
    const auto about = [](double seconds) { return durationText(std::round(seconds)); };
    QString text = QStringLiteral("%1 cycles, about %2 in all: %3 recorded after %4 of "
                                  "preparation each")
                       .arg(cycles)
                       .arg(about(seriesSeconds(s, plan)), about(plan.recordSeconds),
                            about(plan.prepareSeconds));
    if (cycles > 1 && plan.regenerationSeconds > 0)
        text += QStringLiteral(", %1 of regeneration between them")
                    .arg(about(plan.regenerationSeconds));
    // The rate shown comes from the sample volume as entered, not from the whole-step volume
    // planCycle pumps.
    if (s.injection == InjectionMode::Volume && s.injectionSeconds > 0)
        text += QStringLiteral("; the sample at %1 ul/min")
                    .arg(std::lround(s.sampleVolume / (s.injectionSeconds / 60.0)));
    return text;
}

// For example 31.6 and "nM" give "31.6 nM".
QString concentrationText(double value, const QString& unit) {
    return number(value) + QLatin1Char(' ') + unit;
}

// The index is 0-based and printed 1-based with two digits; an index outside the list uses
// concentration 0. Points become p and the plus of an exponent is dropped: index 0 at 3.16 nM
// gives "01_3p16nM.sp2", and 1e+06 gives "1e06".
QString cycleFileName(const Setup& s, int index) {
    const double c = index >= 0 && index < static_cast<int>(s.concentrations.size())
                         ? s.concentrations[static_cast<std::size_t>(index)]
                         : 0.0;
    QString conc = number(c);
    conc.replace(QLatin1Char('.'), QLatin1Char('p'));
    conc.replace(QLatin1Char('+'), QString());
    const QString name =
        QStringLiteral("%1_%2%3.sp2").arg(index + 1, 2, 10, QLatin1Char('0')).arg(conc, s.unit);
    return QDir(s.folder).filePath(name);
}

// Rounds up to whole seconds, counts negatives as 0, and drops the seconds once there are hours:
// 3725 s gives "1 h 02 min", 125 s "2 min 05 s", 59.2 s "1 min 00 s".
QString durationText(double seconds) {
    const long long total = std::max(0LL, static_cast<long long>(std::ceil(seconds)));
    const long long h = total / 3600, m = (total % 3600) / 60, sec = total % 60;
    if (h > 0)
        return QStringLiteral("%1 h %2 min").arg(h).arg(m, 2, 10, QLatin1Char('0'));
    if (m > 0)
        return QStringLiteral("%1 min %2 s").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 s").arg(sec);
}

} // namespace series
