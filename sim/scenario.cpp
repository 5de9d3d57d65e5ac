/*
 * Reads a scenario text into per-channel plans (baseline, drift, noise, thermal coefficient,
 * binding constants, timed injections) and a fluid-path plan, and evaluates a channel's simulated
 * refractive index at a time and temperature. Parser::run walks the text line by line, strips
 * comments and hands each line to statement, which tries the fluid-path statements first and then
 * the keyword table. Every setting notes the line that gave it, so a second one is refused with
 * that line in the message. Checks spanning lines come after the last line: timed injections
 * exclude pump holds, and each channel's injections are sorted and must not overlap, an order
 * boundResponse and bulkShift rely on.
 */
#include "sim/scenario.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace sim {

namespace {

// The built-in scenario. Its binding gives kobs = 2e5 × 100e-9 + 1.5e-2 = 0.035 per second, so
// over the 120 s injection the bound response climbs to about 98.5 % of Req, near 0.00197 RIU.
constexpr std::string_view DefaultText = R"(# Korvane-9 simulator: default kinetics scenario
#
# One statement per line; "#" starts a comment. <channels> is 1, 2 or 1,2.
# Times in seconds from the start of the scenario, indices in refractive-index units (RIU).
#
#   baseline  <channels> <refractive index>
#   drift     <channels> <RIU per second>
#   noise     <channels> <RIU, standard deviation>
#   thermal   <channels> <RIU per degree C, counted from 22 C>
#   binding   <channels> <ka 1/(M s)> <kd 1/s> <Rmax RIU>
#   injection <channels> <start s> <end s> <concentration M> <bulk shift RIU>
#
# Channel 1 carries the ligand. Channel 2 is the reference surface: the same buffer and the same
# bulk shift, no binding, a slightly different baseline.

baseline   1     1.3330
baseline   2     1.3332
drift      1,2   2e-8
noise      1,2   2e-6
thermal    1,2   -1.0e-4                  # water near room temperature

binding    1     2.0e5   1.5e-2   0.0035  # KD = kd / ka = 75 nM

# 100 nM of analyte for two minutes, then running buffer again:
# association from 30 s to 150 s (Req = 0.002 RIU), dissociation after it.
injection  1,2   30   150   100e-9   0.0006
)";

// Caps both the injections of one channel and the solutions listed in one holds statement.
constexpr std::size_t MaxInjectionsPerChannel = 10000;

// The order must match Keywords below: a keyword's value indexes that array and the givenOn_
// columns, and KeywordCount stands for no match.
enum Keyword { Baseline, Drift, Noise, Thermal, BindingKw, InjectionKw, KeywordCount };

struct KeywordInfo {
    std::string_view name;
    // How many numbers follow the channels.
    int values;
};

constexpr std::array<KeywordInfo, KeywordCount> Keywords{{
    {"baseline", 1},
    {"drift", 1},
    {"noise", 1},
    {"thermal", 1},
    {"binding", 3},
    {"injection", 4},
}};

// Inclusive bounds for one value; what names the value in messages.
struct NumberRule {
    std::string_view what;
    double min;
    double max;
};

bool isBlank(char c) {
    // Newline is absent because lines are split on it first; carriage return counts as blank, so
    // files with CRLF line ends parse.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// Runs of blanks separate words; a blank or empty line gives no words.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// ASCII letters only. Statement and solution names compare through it, so both are
// case-insensitive.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<double> parseNumber(std::string_view word) {
    // from_chars takes no leading plus, so one is dropped here.
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    double value = 0;
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    // The whole word must be a number: "1.5x" and an empty word fail, and inf or nan, which
    // from_chars accepts, are refused as not finite.
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The channels a statement is about: 1, 2 or a comma list of them.
std::optional<std::array<bool, Scenario::ChannelCount>> parseChannels(std::string_view word) {
    // Digits and commas alternate, starting and ending with a digit: "1", "2,1" and "1,1" pass,
    // while "", "1,", "12" and a digit above ChannelCount fail. A repeated channel only sets the
    // same flag again.
    std::array<bool, Scenario::ChannelCount> chosen{};
    std::size_t i = 0;
    while (true) {
        if (i >= word.size())
            return std::nullopt;
        const char c = word[i];
        if (c < '1' || c > '0' + Scenario::ChannelCount)
            return std::nullopt;
        chosen[static_cast<std::size_t>(c - '1')] = true;
        ++i;
        if (i == word.size())
            return chosen;
        if (word[i] != ',')
            return std::nullopt;
        ++i;
    }
}

// Example: a 45-character word shows as its first 40 characters followed by "...", with control
// characters as ?.
std::string quoted(std::string_view s) {
    // Keep messages readable whatever the file holds.
    std::string out = "\"";
    for (char c : s.substr(0, 40)) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    if (s.size() > 40)
        out += "...";
    return out + "\"";
}

struct ParsedInjection {
    Injection injection;
    // The injection's source line, kept for the overlap message after sorting.
    std::size_t line = 0;
};

using Plans = std::array<ChannelPlan, Scenario::ChannelCount>;

class Parser {
public:
    std::optional<Plans> run(std::string_view text, std::string* error);
    const FluidicsPlan& fluidics() const { return fluidics_; }

private:
    // Always false, so callers can return fail(...) directly; only the last message is kept.
    bool fail(std::size_t line, const std::string& message) {
        error_ = "Line " + std::to_string(line) + ": " + message;
        return false;
    }
    bool statement(std::size_t line, std::string_view content);
    bool number(std::size_t line, std::string_view word, const NumberRule& rule, double& out);
    // The statements of the fluid path; false with the error set, nothing when `name` is not
    // one of them.
    std::optional<bool> fluidicStatement(std::size_t line, const std::string& name,
                                         const std::vector<std::string_view>& words);
    std::optional<int> solutionIndex(std::string_view name) const;

    std::string error_;
    Plans plans_{};
    FluidicsPlan fluidics_;
    // Lines count from 1, so 0 in these fields means not yet given.
    std::size_t firstInjectionLine_ = 0;
    std::size_t firstHoldsLine_ = 0;
    // Indexed by channel, then 0 for regeneration and 1 for transport.
    std::array<std::array<std::size_t, 2>, 2> fluidicGivenOn_{}; // regeneration, transport
    std::array<std::size_t, LinePumps> stepsGivenOn_{};
    std::array<std::size_t, 4> holdsGivenOn_{};
    std::size_t flowpathGivenOn_ = 0;
    // The line that set each keyword on each channel.
    std::array<std::array<std::size_t, KeywordCount>, Scenario::ChannelCount> givenOn_{};
    // Collected apart from plans_ so they can be sorted and checked for overlap once the whole
    // text is read.
    std::array<std::vector<ParsedInjection>, Scenario::ChannelCount> injections_{};
};

bool Parser::number(std::size_t line, std::string_view word, const NumberRule& rule, double& out) {
    const auto value = parseNumber(word);
    if (!value)
        return fail(line, std::string(rule.what) + " is not a number: " + quoted(word));
    // Messages read like: ka must lie between 0 and 1e+10, not "-1".
    if (*value < rule.min || *value > rule.max) {
        char range[96];
        std::snprintf(range, sizeof range, " must lie between %g and %g", rule.min, rule.max);
        return fail(line, std::string(rule.what) + range + ", not " + quoted(word));
    }
    out = *value;
    return true;
}

// A linear, case-insensitive search; names are unique because a second solution of the same name
// is refused.
std::optional<int> Parser::solutionIndex(std::string_view name) const {
    for (std::size_t i = 0; i < fluidics_.solutions.size(); ++i)
        if (lower(fluidics_.solutions[i].name) == lower(name))
            return static_cast<int>(i);
    return std::nullopt;
}

std::optional<bool> Parser::fluidicStatement(std::size_t line, const std::string& name,
                                             const std::vector<std::string_view>& words) {
    // At least one word is present, since statement returns early on an empty line.
    const auto count = words.size() - 1; // values after the statement's name
    auto need = [&](std::size_t n, const std::string& form) {
        if (count == n)
            return true;
        return fail(line, name + " takes " + form);
    };
    // Pump 1, 2 or 3 of the commands, or the rotary pump (where allowed).
    auto pumpOf = [&](std::string_view word, bool rotary) -> std::optional<int> {
        const std::string w = lower(word);
        if (rotary && w == "rotary")
            return RotaryReservoir;
        if (w == "1" || w == "2" || w == "3")
            return w[0] - '1';
        // On a bad word fail sets the message and nothing is returned, so the caller only has to
        // return false.
        fail(line, std::string("the pump must be 1, 2, 3") + (rotary ? " or rotary" : "") +
                       ", not " + quoted(word));
        return std::nullopt;
    };

    // Two values are required before words[2] is read; the exact count is then checked per kind.
    if (name == "solution") {
        if (count < 2)
            return fail(line, "solution takes a name and buffer, analyte <M> <RIU> or "
                              "regeneration <RIU>");
        Solution sol;
        sol.name = std::string(words[1]);
        // Names clash regardless of case.
        if (solutionIndex(sol.name))
            return fail(line, "the solution " + quoted(sol.name) + " is named twice");
        const std::string kind = lower(words[2]);
        double v[2] = {};
        if (kind == "buffer") {
            // A buffer keeps the Solution as default-constructed apart from its name.
            if (!need(2, "a name and buffer"))
                return false;
        } else if (kind == "analyte") {
            // need and each number short-circuit, so the first problem found is the one reported.
            if (!need(4, "a name, analyte, the concentration (M) and the bulk shift (RIU)") ||
                !number(line, words[3], {"concentration", 0.0, 1.0}, v[0]) ||
                !number(line, words[4], {"bulk shift", -0.1, 0.1}, v[1]))
                return false;
            sol.kind = SolutionKind::Analyte;
            sol.concentration = v[0];
            sol.bulk = v[1];
        } else if (kind == "regeneration") {
            if (!need(3, "a name, regeneration and the bulk shift (RIU)") ||
                !number(line, words[3], {"bulk shift", -0.1, 0.1}, v[1]))
                return false;
            sol.kind = SolutionKind::Regeneration;
            sol.bulk = v[1];
        } else {
            return fail(line,
                        "a solution is buffer, analyte or regeneration, not " + quoted(words[2]));
        }
        fluidics_.solutions.push_back(std::move(sol));
        return true;
    }
    if (name == "holds") {
        if (count < 2)
            return fail(line, "holds takes a pump and the solutions it holds in turn");
        const auto pump = pumpOf(words[1], true);
        if (!pump)
            return false;
        std::size_t& given = holdsGivenOn_[static_cast<std::size_t>(*pump)];
        // One holds statement per pump.
        if (given != 0)
            return fail(line,
                        "what that pump holds was already given on line " + std::to_string(given));
        given = line;
        auto& list = fluidics_.holds[static_cast<std::size_t>(*pump)];
        // Solutions must be named on earlier lines; the same one may appear several times in the
        // list.
        for (std::size_t i = 2; i < words.size(); ++i) {
            const auto index = solutionIndex(words[i]);
            if (!index)
                return fail(line, "no solution named " + quoted(words[i]) +
                                      " (name it with a solution statement first)");
            if (list.size() >= MaxInjectionsPerChannel)
                return fail(line, "too many solutions for one pump");
            list.push_back(*index);
        }
        // Noted for the check in run that refuses holds together with timed injections.
        if (firstHoldsLine_ == 0)
            firstHoldsLine_ = line;
        return true;
    }
    if (name == "steps") {
        if (!need(2, "a pump (1, 2 or 3) and its volume per motor step (ul)"))
            return false;
        // rotary is not accepted here, and a bad pump stops the statement before the volume is
        // read.
        const auto pump = pumpOf(words[1], false);
        double v = 0;
        if (!pump || !number(line, words[2], {"volume per step", 1e-6, 100.0}, v))
            return false;
        std::size_t& given = stepsGivenOn_[static_cast<std::size_t>(*pump)];
        if (given != 0)
            return fail(line, "the steps of that pump were already given on line " +
                                  std::to_string(given));
        given = line;
        fluidics_.volumePerStep[static_cast<std::size_t>(*pump)] = v;
        return true;
    }
    if (name == "flowpath") {
        double v[2] = {};
        if (!need(2, "the dead volume to channel 1 and the gap to channel 2 (ul)") ||
            !number(line, words[1], {"dead volume", 0.0, 1e5}, v[0]) ||
            !number(line, words[2], {"channel gap", 0.0, 1e5}, v[1]))
            return false;
        // The numbers are checked before the repeat, so a bad value is reported even on a second
        // flowpath.
        if (flowpathGivenOn_ != 0)
            return fail(line,
                        "flowpath was already given on line " + std::to_string(flowpathGivenOn_));
        flowpathGivenOn_ = line;
        fluidics_.deadVolume = v[0];
        fluidics_.channelGap = v[1];
        return true;
    }
    if (name == "regeneration" || name == "transport") {
        const bool regeneration = name == "regeneration";
        if (!need(3, regeneration ? "the channels, a rate (1/s) and the capacity lost per "
                                    "regeneration (0..1)"
                                  : "the channels, km (RIU/(M s)) and the flow it holds at "
                                    "(ul/min)"))
            return false;
        const auto channels = parseChannels(words[1]);
        if (!channels)
            return fail(line, "channels must be 1, 2 or 1,2, not " + quoted(words[1]));
        double v[2] = {};
        if (regeneration ? !number(line, words[2], {"rate", 0.0, 1e3}, v[0]) ||
                               !number(line, words[3], {"capacity loss", 0.0, 1.0}, v[1])
                         : !number(line, words[2], {"km", 0.0, 1e12}, v[0]) ||
                               !number(line, words[3], {"flow", 1e-3, 1e5}, v[1]))
            return false;
        // A statement for 1,2 sets both channels; if either was set earlier, the parse fails
        // there, naming that channel.
        for (std::size_t c = 0; c < 2; ++c) {
            if (!(*channels)[c])
                continue;
            std::size_t& given = fluidicGivenOn_[c][regeneration ? 0 : 1];
            if (given != 0)
                return fail(line, name + " of channel " + std::to_string(c + 1) +
                                      " was already given on line " + std::to_string(given));
            given = line;
            if (regeneration)
                fluidics_.regeneration[c] = Regeneration{v[0], v[1]};
            else
                fluidics_.transport[c] = MassTransport{v[0], v[1]};
        }
        return true;
    }
    // Not a fluid-path statement, so statement goes on to the keyword table.
    return std::nullopt;
}

bool Parser::statement(std::size_t line, std::string_view content) {
    const auto words = splitWords(content);
    // Blank and comment-only lines are accepted.
    if (words.empty())
        return true;

    // Lowercased once, so every comparison of the name below is case-insensitive.
    const std::string name = lower(words[0]);
    // A present result means the name was a fluid-path statement, whether it succeeded or not.
    if (const auto done = fluidicStatement(line, name, words))
        return *done;
    int kw = KeywordCount;
    for (int k = 0; k < KeywordCount; ++k)
        if (Keywords[static_cast<std::size_t>(k)].name == name)
            kw = k;
    if (kw == KeywordCount)
        return fail(line, "unknown statement " + quoted(words[0]) +
                              " (expected baseline, drift, noise, thermal, binding, injection, "
                              "solution, holds, steps, flowpath, regeneration or transport)");
    const KeywordInfo& info = Keywords[static_cast<std::size_t>(kw)];

    if (words.size() < 2)
        return fail(line, name + " needs the channels (1, 2 or 1,2)");
    const auto channels = parseChannels(words[1]);
    if (!channels)
        return fail(line, "channels must be 1, 2 or 1,2, not " + quoted(words[1]));
    // The count is checked before any number, so a wrong count is reported even when the values
    // are also bad.
    const auto count = static_cast<int>(words.size()) - 2;
    if (count != info.values)
        return fail(line, name + " takes " + std::to_string(info.values) +
                              (info.values == 1 ? " value" : " values") + " after the channels, " +
                              std::to_string(count) + " given");

    double v[4] = {};
    // Value i is word i + 2, after the statement name and the channels.
    auto value = [&](int i, const NumberRule& rule) {
        return number(line, words[static_cast<std::size_t>(i) + 2], rule, v[i]);
    };
    switch (kw) {
    case Baseline:
        if (!value(0, {"refractive index", 1.0, 2.0}))
            return false;
        break;
    case Drift:
        if (!value(0, {"drift", -1e-3, 1e-3}))
            return false;
        break;
    case Noise:
        if (!value(0, {"noise", 0.0, 1e-2}))
            return false;
        break;
    case Thermal:
        if (!value(0, {"thermal coefficient", -1e-2, 1e-2}))
            return false;
        break;
    case BindingKw:
        if (!value(0, {"ka", 0.0, 1e10}) || !value(1, {"kd", 0.0, 10.0}) ||
            !value(2, {"Rmax", 0.0, 0.1}))
            return false;
        break;
    case InjectionKw:
        if (!value(0, {"start", 0.0, 1e7}) || !value(1, {"end", 0.0, 1e7}) ||
            !value(2, {"concentration", 0.0, 1.0}) || !value(3, {"bulk shift", -0.1, 0.1}))
            return false;
        // Equal start and end are refused too.
        if (v[1] <= v[0])
            return fail(line, "the injection must end after it starts");
        break;
    default:
        break;
    }

    // Values go to each chosen channel in turn; injections are only collected here and reach the
    // plans in run.
    for (int c = 0; c < Scenario::ChannelCount; ++c) {
        if (!(*channels)[static_cast<std::size_t>(c)])
            continue;
        ChannelPlan& plan = plans_[static_cast<std::size_t>(c)];
        const std::string channelName = "channel " + std::to_string(c + 1);
        if (kw == InjectionKw) {
            auto& list = injections_[static_cast<std::size_t>(c)];
            if (list.size() >= MaxInjectionsPerChannel)
                return fail(line, "too many injections on " + channelName + " (at most " +
                                      std::to_string(MaxInjectionsPerChannel) + ")");
            // Repeats are not refused here: two identical injections on a channel are caught as
            // overlapping in run.
            list.push_back({{v[0], v[1], v[2], v[3]}, line});
            if (firstInjectionLine_ == 0)
                firstInjectionLine_ = line;
            continue;
        }
        std::size_t& given = givenOn_[static_cast<std::size_t>(c)][static_cast<std::size_t>(kw)];
        if (given != 0)
            return fail(line, name + " of " + channelName + " was already given on line " +
                                  std::to_string(given));
        given = line;
        switch (kw) {
        case Baseline:
            plan.baseline = v[0];
            break;
        case Drift:
            plan.drift = v[0];
            break;
        case Noise:
            plan.noise = v[0];
            break;
        case Thermal:
            plan.thermal = v[0];
            break;
        case BindingKw:
            plan.binding = Binding{v[0], v[1], v[2]};
            break;
        default:
            break;
        }
    }
    return true;
}

std::optional<Plans> Parser::run(std::string_view text, std::string* error) {
    auto report = [&]() -> std::optional<Plans> {
        if (error)
            *error = error_;
        return std::nullopt;
    };

    std::size_t line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Text after the last newline is a line too, and a final newline adds no empty line.
        ++line;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view content = text.substr(pos, end - pos);
        pos = end + 1;
        // Everything from # on is dropped, so no word, solution names included, can contain #.
        if (const auto hash = content.find('#'); hash != std::string_view::npos)
            content = content.substr(0, hash);
        if (!statement(line, content))
            return report();
    }

    // The later of the two first lines is blamed, so the message points past both statements.
    if (firstInjectionLine_ != 0 && firstHoldsLine_ != 0) {
        fail(std::max(firstInjectionLine_, firstHoldsLine_),
             "a scenario times its injections (injection, line " +
                 std::to_string(firstInjectionLine_) +
                 ") or lets the pumps deliver them (holds, line " +
                 std::to_string(firstHoldsLine_) + "), not both");
        return report();
    }

    for (int c = 0; c < Scenario::ChannelCount; ++c) {
        auto& list = injections_[static_cast<std::size_t>(c)];
        // Stable, so equal starts keep file order. After sorting, a start below the previous end
        // is an overlap, while touching injections such as 30–150 and then 150–200 pass.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.injection.start < b.injection.start;
        });
        for (std::size_t i = 1; i < list.size(); ++i) {
            if (list[i].injection.start < list[i - 1].injection.end) {
                // The error goes to whichever of the two lines comes later in the file.
                const auto [early, late] = std::minmax(list[i - 1].line, list[i].line);
                fail(late, "the injection overlaps the one on line " + std::to_string(early) +
                               " on channel " + std::to_string(c + 1));
                return report();
            }
        }
        // Only after every check passes do the injections reach the plans, sorted by start.
        auto& injections = plans_[static_cast<std::size_t>(c)].injections;
        injections.reserve(list.size());
        for (const auto& p : list)
            injections.push_back(p.injection);
    }
    // Cleared on success, so a caller can reuse one string.
    if (error)
        error->clear();
    return plans_;
}

// Negative, infinite and NaN times count as 0, the start of the scenario.
double sanitiseTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return 0.0;
    return seconds;
}

} // namespace

std::string_view Scenario::builtInText() {
    return DefaultText;
}

Scenario Scenario::builtIn() {
    // Parsed once on first use; if the built-in text failed to parse, a default Scenario would be
    // returned. Each call returns a copy.
    static const Scenario scenario = parse(DefaultText, nullptr).value_or(Scenario{});
    return scenario;
}

// Nothing is built unless every check in run passed; a null error is passed through to run.
std::optional<Scenario> Scenario::parse(std::string_view text, std::string* error) {
    Parser parser;
    const auto plans = parser.run(text, error);
    if (!plans)
        return std::nullopt;
    Scenario scenario;
    scenario.fluidics_ = parser.fluidics();
    for (int c = 0; c < ChannelCount; ++c)
        scenario.channels_[c] = (*plans)[static_cast<std::size_t>(c)];
    return scenario;
}

const ChannelPlan& Scenario::plan(int channel) const {
    // Channels outside 1..ChannelCount read as a default-constructed plan, so queries on them give
    // defaults instead of failing.
    static const ChannelPlan none;
    if (channel < 1 || channel > ChannelCount)
        return none;
    return channels_[channel - 1];
}

// One-to-one binding solved piece by piece: between injections r decays as exp(-kd·Δt); during one
// it moves toward req = ka·C·Rmax/(ka·C + kd) at rate kobs. Injections must be sorted and apart,
// as run ensures.
double Scenario::boundResponse(int channel, double seconds) const {
    const ChannelPlan& p = plan(channel);
    if (!p.binding)
        return 0.0;
    const Binding& b = *p.binding;
    const double t = sanitiseTime(seconds);

    // Carry the bound response through the injections that began before t.
    double r = 0.0;
    double since = 0.0; // the bound response r holds at this time
    for (const Injection& inj : p.injections) {
        // At t equal to a start the injection has not begun yet.
        if (t <= inj.start)
            break;
        // Dissociation in buffer since the previous injection ended.
        r *= std::exp(-b.kd * (inj.start - since));
        const double until = std::min(t, inj.end);
        const double on = b.ka * inj.concentration;
        const double kobs = on + b.kd;
        // With ka·C and kd both zero, r stays unchanged through the injection.
        if (kobs > 0) {
            const double req = on * b.rmax / kobs;
            r = req + (r - req) * std::exp(-kobs * (until - inj.start));
        }
        since = until;
        // t falls inside this injection, so r is already the value at t.
        if (t <= inj.end)
            return r;
    }
    // After the last injection that began, r decays from its end. Default scenario at t = 210 s:
    // 0.00197 × exp(-0.015 × 60) ≈ 0.0008 RIU.
    return r * std::exp(-b.kd * (t - since));
}

double Scenario::bulkShift(int channel, double seconds) const {
    const double t = sanitiseTime(seconds);
    for (const Injection& inj : plan(channel).injections) {
        // Each injection covers [start, end): at t = 150 in the default scenario the bulk shift is
        // already 0.
        if (t < inj.start)
            break;
        if (t < inj.end)
            return inj.bulkShift;
    }
    return 0.0;
}

double Scenario::sampleIndex(int channel, double seconds, double temperatureC) const {
    const ChannelPlan& p = plan(channel);
    const double t = sanitiseTime(seconds);
    // A non-finite temperature drops the thermal term instead of spreading NaN.
    const double dT = std::isfinite(temperatureC) ? temperatureC - ScenarioReferenceC : 0.0;
    // Example: default channel 2, which has no binding, at t = 60 s and the reference temperature
    // gives 1.3332 + 2e-8 × 60 + 0.0006 ≈ 1.3338012.
    return p.baseline + p.drift * t + bulkShift(channel, t) + boundResponse(channel, t) +
           p.thermal * dT;
}

double Scenario::lastInjectionEnd() const {
    // Injections are sorted by start and do not overlap, so the last one also ends last; 0 when no
    // channel has any, 150 for the default scenario.
    double last = 0.0;
    for (const ChannelPlan& p : channels_)
        if (!p.injections.empty())
            last = std::max(last, p.injections.back().end);
    return last;
}

} // namespace sim
