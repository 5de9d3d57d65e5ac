#include "temperature/temp_script_runner.h"

#include "link/commands.h"
#include "link/reply.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "state/monitor_state.h"
#include "temperature/monitor_texts.h"
#include "temperature/temp_script.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr int FirstStepMs = 10;
constexpr std::uint8_t CellHeater = 1;

int durationMs(int seconds) {
    constexpr int maxSeconds = std::numeric_limits<int>::max() / 1000;
    return std::min(seconds, maxSeconds) * 1000;
}

} // namespace

TempScriptRunner::TempScriptRunner(QObject* parent) : QObject(parent) {
    Timer1.setSingleShot(true);
    // A coarse timer may fire a few percent early; a line holds at least its duration.
    Timer1.setTimerType(Qt::PreciseTimer);
    connect(&Timer1, &QTimer::timeout, this, &TempScriptRunner::step);
}

double TempScriptRunner::boundedSetPoint(double celsius) {
    if (!std::isfinite(celsius))
        return 0.0;
    return std::clamp(celsius, 0.0, MonitorState::MaxCellTemp);
}

void TempScriptRunner::start(const QStringList& lines) {
    Timer1.stop();
    Memo1 = lines;
    countScriptMax = static_cast<int>(lines.size()) - 1;
    if (countScriptMax > 1)
        setButtons(false, true);
    countScript = 1;
    ScriptRun = true;
    Timer1.start(FirstStepMs);
}

void TempScriptRunner::step() {
    Timer1.stop();
    // A Run press while a step waits for the link would send two lines at once.
    if (!ScriptRun || stepping_)
        return;
    if (countScript - 1 > countScriptMax) {
        finish();
        return;
    }
    const int n = countScript;
    const tempscript::Line line = tempscript::parseLine(Memo1.value(n - 1));
    if (line.number != n || !line.temperatureRead)
        platform::showMessage(monitortext::ScriptLineError + QString::number(n));
    // Without a temperature the line cannot be sent: the run ends, the set point stays.
    if (!line.temperatureRead) {
        finish();
        return;
    }
    tempscript::Line shown = line;
    shown.temperature = boundedSetPoint(line.temperature);
    emit statusChanged(tempscript::lineStatus(shown));
    ++countScript;

    stepping_ = true;
    const Exchange& x = exchange();
    platform::pumpUntil([this, &x] { return !ScriptRun || x.ReplyDone || x.ReplyTimedOut; });
    if (ScriptRun)
        SetTemperature(CellHeater, shown.temperature);
    stepping_ = false;
    // Stopped while the command was under way: nothing more of this line.
    if (!ScriptRun)
        return;
    emit setPointSent(shown.temperature);
    // A timer of 0 ms would fire at once; a line of 0 s holds until Stop.
    if (line.duration > 0)
        Timer1.start(durationMs(line.duration));
}

void TempScriptRunner::stop() {
    finish();
}

void TempScriptRunner::finish() {
    Timer1.stop();
    setButtons(true, false);
    emit statusChanged(monitortext::EndOfScript);
    countScript = 0;
    ScriptRun = false;
}

void TempScriptRunner::setButtons(bool run, bool stop) {
    runEnabled_ = run;
    stopEnabled_ = stop;
    emit buttonsChanged(run, stop);
}
