/*
 * Keeps the current kinetic run's events in one process-wide list and adds to it only while a
 * kinetic run is recording. An installed display is told of each appended event, and told to reset
 * when the whole list changes. One table pairs each kind with its word, which is used both to
 * write an event as a side-file line and to read it back, so writing and parsing stay in step.
 * Helpers build chart labels, the points before which a paused run's curve gets a gap, the side
 * file's lines and the recorded injection window from the list.
 */
#include "measure/run_events.h"

#include "measure/kinetics.h"
#include "state/measure_state.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Function-local static, created on first use. Before any window installs a display both callbacks
// are empty, which is why every caller checks a callback before calling it.
RunEventDisplay& display() {
    static RunEventDisplay current;
    return current;
}

// Starts every event line written by runEventLine. The parser's pattern spells out the same text,
// so a change here must be made there too.
const QString LinePrefix = QStringLiteral("***  Event  ");

struct Name {
    RunEventKind kind;
    const char* word;
};
// Lookups take the first match either way: runEventName takes the first word for a kind and
// kindNamed the first kind for a word. Each kind and each word must therefore appear once. Words
// may hold only letters and spaces, the only characters the parser's name group accepts.
const Name Names[] = {
    {RunEventKind::Pause, "Pause"},
    {RunEventKind::Continue, "Continue"},
    {RunEventKind::Inject, "Inject"},
    {RunEventKind::PumpPause, "Pump pause"},
    {RunEventKind::SetPoint, "Set point"},
    {RunEventKind::Note, "Note"},
    {RunEventKind::InjectionStart, "Injection start"},
    {RunEventKind::InjectionEnd, "Injection end"},
};

// Exact, case-sensitive match on the whole captured word. An unknown word gives nothing, so the
// line is not taken as an event and stays among the plain notes.
std::optional<RunEventKind> kindNamed(const QString& word) {
    for (const Name& n : Names)
        if (word == QLatin1String(n.word))
            return n.kind;
    return std::nullopt;
}

} // namespace

QList<RunEvent>& runEvents() {
    static QList<RunEvent> events;
    return events;
}

// Only the mode and the Stopped flag are checked. Paused is not, so events are recorded during a
// pause, and a Pause event itself is recorded.
bool runRecording() {
    const MeasureState& m = measureState();
    return m.MeasMode == ModeKinetic && !m.Stopped;
}

void recordRunEvent(RunEventKind kind, const QString& text, std::optional<double> minutes) {
    if (!runRecording())
        return;
    RunEvent e;
    // The run clock counts tenths of a second, and 600 tenths make a minute: 3150 tenths give 5.25
    // min.
    e.minutes = minutes ? *minutes : kineticRun().elapsedTenths() / 600.0;
    e.clock = QTime::currentTime();
    e.kind = kind;
    // simplified() trims the text and collapses whitespace, newlines included, to single spaces.
    // The text then fits on one side-file line, and its first word can be compared below.
    e.text = text.simplified();
    // A set point turned step by step in the monitor is one change, not dozens of marks: a new
    // value for the same heater within a few seconds takes the place of the last.
    constexpr double SameChangeMinutes = 5.0 / 60.0;
    QList<RunEvent>& events = runEvents();
    if (kind == RunEventKind::SetPoint && !events.isEmpty()) {
        RunEvent& last = events.last();
        // Merges only when the previous event is also a set point, less than 5 s (0.0833 min)
        // earlier, for the same heater, taken as the text's first word. Example: "cell 37.0 C" at
        // 2.00 min then "cell 37.5 C" at 2.05 min merge, because 0.05 < 0.0833, but "sensor2 off"
        // at 2.05 min is appended.
        if (last.kind == kind && e.minutes - last.minutes < SameChangeMinutes &&
            last.text.section(QLatin1Char(' '), 0, 0) == e.text.section(QLatin1Char(' '), 0, 0)) {
            // The merged event replaces the last one in place, so the display is told to reset
            // rather than told of an addition, and it redraws the whole list.
            last = e;
            if (display().reset)
                display().reset();
            return;
        }
    }
    events.append(e);
    if (display().added)
        display().added(e);
}

// setPointEventText(1, 37.0) gives "cell 37.0 C", setPointEventText(2, 0) gives "sensor2 off". Any
// value not above zero, negative ones included, is written as off.
QString setPointEventText(int sensor, double celsius) {
    const QString heater =
        sensor == 1 ? QStringLiteral("cell") : QStringLiteral("sensor%1").arg(sensor);
    return heater + QLatin1Char(' ') +
           (celsius > 0 ? QString::number(celsius, 'f', 1) + QStringLiteral(" C")
                        : QStringLiteral("off"));
}

void clearRunEvents() {
    runEvents().clear();
    if (display().reset)
        display().reset();
}

void setRunEvents(const QList<RunEvent>& events) {
    runEvents() = events;
    if (display().reset)
        display().reset();
}

void setRunEventDisplay(RunEventDisplay d) {
    display() = std::move(d);
}

// A kind missing from the table gives an empty name.
QString runEventName(RunEventKind kind) {
    for (const Name& n : Names)
        if (n.kind == kind)
            return QString::fromLatin1(n.word);
    return {};
}

// A note shows its text alone, other kinds show their name and then the text, and a note without
// text shows the word Note. Longer than 24 characters is cut to 21 plus "...", so a 30-character
// label becomes 24 characters.
QString runEventLabel(const RunEvent& event) {
    constexpr int Longest = 24;
    QString label = runEventName(event.kind);
    if (!event.text.isEmpty() && event.kind != RunEventKind::Note)
        label += QLatin1Char(' ') + event.text;
    else if (!event.text.isEmpty())
        label = event.text;
    if (label.size() > Longest)
        label = label.left(Longest - 3) + QStringLiteral("...");
    return label;
}

QList<int> pauseGapPoints(const QList<RunEvent>& events, int first, int last,
                          const std::function<double(int)>& minutes) {
    QList<int> out;
    for (qsizetype k = 0; k < events.size(); ++k) {
        if (events[k].kind != RunEventKind::Pause)
            continue;
        // A pause ends at the first later Continue, never before the pause's own time. If another
        // Pause or the end of the list comes first, it ends where it began, giving a pause of no
        // length.
        const double from = events[k].minutes;
        double to = from;
        for (qsizetype j = k + 1; j < events.size(); ++j)
            if (events[j].kind == RunEventKind::Continue) {
                to = std::max(from, events[j].minutes);
                break;
            } else if (events[j].kind == RunEventKind::Pause) {
                break;
            }
        int best = 0;
        double bestCover = -1.0;
        // Intervals ending before the pause are skipped, and the loop stops at the first one
        // starting after it. Example: pause 5.0 to 7.0 with points at 4, 6, 8: interval (4,6)
        // covers 1.0 and holds the start, interval (6,8) also covers 1.0 but loses the tie, so
        // index 1 is chosen.
        for (int i = first + 1; i <= last; ++i) {
            const double a = minutes(i - 1);
            const double b = minutes(i);
            if (b < from)
                continue;
            if (a > to)
                break;
            const double cover = std::min(b, to) - std::max(a, from);
            const bool holds = a < from && from <= b;
            if (cover > bestCover || (cover == bestCover && holds)) {
                bestCover = cover;
                best = i;
            }
        }
        // Zero means no interval reached the pause. An index already chosen for an earlier pause
        // is not repeated.
        if (best > 0 && !out.contains(best))
            out << best;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Minutes are written with four decimals. 'f' formatting always puts digits on both sides of the
// point, as the parser's pattern requires.
QString runEventLine(const RunEvent& event) {
    QString line = LinePrefix + event.clock.toString(QStringLiteral("HH:mm:ss")) +
                   QStringLiteral("  t= ") + QString::number(event.minutes, 'f', 4) +
                   QStringLiteral(" min  ") + runEventName(event.kind);
    if (!event.text.isEmpty())
        line += QStringLiteral(": ") + event.text;
    return line;
}

std::optional<RunEvent> parseRunEventLine(const QString& line) {
    // Anchored, and the name group is lazy, so "Inject: 1 Run" splits at the first ": " into the
    // name Inject and the text "1 Run". A line without ": " has an empty text, just as
    // runEventLine writes one.
    static const QRegularExpression pattern(
        QStringLiteral("^\\*\\*\\*  Event  (\\d\\d:\\d\\d:\\d\\d)  t= (-?\\d+\\.\\d+) min  "
                       "([A-Za-z ]+?)(?:: (.*))?$"));
    const auto match = pattern.match(line.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const auto kind = kindNamed(match.captured(3));
    bool ok = false;
    const double minutes = match.captured(2).toDouble(&ok);
    const QTime clock = QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss"));
    // An unknown word, a minute value that does not convert or is not finite, or an impossible
    // clock such as 25:00:00 drops the whole line.
    if (!kind || !ok || !std::isfinite(minutes) || !clock.isValid())
        return std::nullopt;
    RunEvent e;
    e.minutes = minutes;
    e.clock = clock;
    e.kind = *kind;
    e.text = match.captured(4);
    return e;
}

// Notes lines that parse as events are dropped and the current list is written after the rest.
// Saving a file again therefore does not duplicate its events, and the events keep list order.
QStringList sideFileLines(const QStringList& notes, const QList<RunEvent>& events) {
    QStringList out;
    for (const QString& line : notes)
        if (!parseRunEventLine(line))
            out << line;
    for (const RunEvent& e : events)
        out << runEventLine(e);
    return out;
}

std::optional<RecordedInjection> recordedInjection(const QList<RunEvent>& events) {
    std::optional<double> start;
    // Later InjectionStart events are ignored. An InjectionEnd at or before the start is skipped:
    // Start 3.0, End 3.0, End 4.5 gives 3.0 to 4.5.
    for (const RunEvent& e : events) {
        if (!start && e.kind == RunEventKind::InjectionStart)
            start = e.minutes;
        else if (start && e.kind == RunEventKind::InjectionEnd && e.minutes > *start)
            return RecordedInjection{*start, e.minutes};
    }
    return std::nullopt;
}
