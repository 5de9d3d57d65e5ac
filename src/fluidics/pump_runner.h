#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The arithmetic of the pump script runners: which step comes next, what a line lasts and what
// it sends. The windows only arm their step timers and send what is planned here.

enum class PumpKind { Syringe, Peristaltic };

// The texts the runners and the pump windows show.
namespace pumptext {
inline const QString PressReset = QStringLiteral("Press the \"Reset\" !!!");
inline const QString Refused = QStringLiteral("Repeat command in pause of main work.");
inline const QString EndOfScript = QStringLiteral("End of Script. Choose action");
inline const QString StopOfScript = QStringLiteral("Stop of Script");
inline const QString ScriptFileError = QStringLiteral("Error of Script file");
inline const QString LineError = QStringLiteral("Script error in line # ");
inline const QString Reset = QStringLiteral("Reset");
inline const QString Pump = QStringLiteral("Pump");
inline const QString Drain = QStringLiteral("Drain");
inline const QString FastDrain = QStringLiteral("Fast Drain");
inline const QString Stop = QStringLiteral("Stop");
inline const QString Pause = QStringLiteral("Pause");
inline const QString Dose = QStringLiteral("10 ul only");
inline const QString FastPump = QStringLiteral("Fast Pump (10 ul only)");
inline const QString ScriptFilter = QStringLiteral("Script file (*.ssc)|*.ssc|All files|*.*");
inline const QString ScriptExtension = QStringLiteral("ssc");
// "Script error.", a line break, "Command <code> for pump # <pump number> not found".
QString unknownAction(int code, int pumpNumber);
// A line asks for more than one run of the pump moves.
QString volumeTooLarge(int largestVolume);
QString lineVolumeTooLarge(int line, int largestVolume);
} // namespace pumptext

// The five values a runner keeps of its current line.
struct PumpJob {
    int number = 0;
    int action = -1;
    int durationMs = 0;
    int speed = 0;  // ul/min
    int volume = 0; // ul
};

// How long a line lasts: its minutes in whole milliseconds, 10 ms for 0. On syringe pumps the
// fast lines last 35 000 ms, on the peristaltic pump the Pump and Fast_Pump lines 3500 ms.
int jobDurationMs(PumpKind kind, int action, double minutes);

// A line read into a job, with what the runner reports about it.
struct JobReading {
    PumpJob job;
    bool numberMatches = true; // the line's number equals its position
    bool timeReadable = true;  // a line whose time cannot be read is not run
    QString status;            // "Script - " action " - " time "min"
};
JobReading readJob(PumpKind kind, const QString& line, int position);

// What a step timer event does for the runner's counter (0 before the start, then the next
// line's position) and the number of lines loaded.
enum class RunnerStep { Start, End, Execute };
RunnerStep runnerStep(int countScript, int lineCount);

// A script long enough to enable "Stop script" while it runs: on syringe pumps more than two
// lines, on the peristaltic pump more than one.
bool scriptStoppable(PumpKind kind, int lineCount);

// The hand buttons of a pump that a line presses.
enum class PumpButton { None, Reset, Pump, Drain, FastDrain, FastPump, Stop, Pause };
// The pump routine a line runs.
enum class Routine { None, Drain, Pump, Reset, Stop };

struct JobPlan {
    bool known = false; // false: an action without code; the run halts
    PumpButton press = PumpButton::None;
    bool releasePause = false;
    std::optional<int> speedEdit; // the value the speed edit shows
    Routine routine = Routine::None;
    int amount = 0; // motor steps, signed as PumpRun takes them
    int speed = 0;
    std::optional<int> statusCode;
    bool ring = false; // the ring sound of a Stop line
    bool rain = false; // a Pause line: the rain loop follows
};
JobPlan planJob(PumpKind kind, const PumpJob& job, double volPerStep, int fastSpeed);

// What a script line means to a running kinetics: Pump and Fast_Pump lines inject, Pause lines
// hold the pump; the text names the pump (from 1), the line and its amounts. Nothing for the
// other lines.
struct ScriptLineEvent {
    bool inject = false; // else a pause
    QString text;
};
std::optional<ScriptLineEvent> scriptLineEvent(PumpKind kind, int pumpNumber, const PumpJob& job);
// Marks the line on the kinetics when it means something there and a run records.
void markScriptLine(PumpKind kind, int pumpNumber, const PumpJob& job);

// The peristaltic pump's doses in motor steps: a pump dose and a fast pump dose.
constexpr int PeristalticDose = 400;
constexpr int PeristalticFastDose = 500;

// One run of a pump moves at most this many motor steps (PumpRun's count has 16 bits).
constexpr int LongestRunSteps = 65535;
// The largest volume one run moves, in whole microlitres.
int largestRunVolume(double volPerStep);
// A line that asks for more steps than one run moves; sent, it would stop short without a word.
bool beyondOneRun(PumpKind kind, const PumpJob& job, double volPerStep, int fastSpeed);
// The position (from 1) of the first line of a script that asks for more than one run moves, or
// 0 when every line fits.
int firstLineBeyondOneRun(PumpKind kind, const QStringList& lines, double volPerStep,
                          int fastSpeed);
