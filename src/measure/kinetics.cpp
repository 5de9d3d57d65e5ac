#include "measure/kinetics.h"

#include "link/commands.h"
#include "link/transport.h"
#include "measure/kinetic_filters.h"
#include "measure/run_events.h"
#include "measure/scan.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "state/app_state.h"
#include "state/curve_state.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/settings.h"
#include "state/sounds.h"

#include <algorithm>
#include <exception>

namespace {

std::function<void(double)> workingPointHook;
KineticDisplay* currentDisplay = nullptr;

// Points the slope is averaged over on each side of the working index.
constexpr int SlopeSpan = 5;
// The buffer's last usable kinetic index.
constexpr int LastKineticIndex = 79999;
constexpr int WarningMinutes = 5;
constexpr std::uint8_t CellTemperatureSensor = 0; // CellTemp[0]

bool channelOn(int c) {
    return settings().ChannelOn[static_cast<std::size_t>(c)];
}

int period() {
    return settings().kineticPeriod;
}

// The wait between points: short sleeps with the events dispatched in between, so that stop,
// pause and the tool windows' timers keep working.
template <typename Done> void waitProcessing(Done done, int sleepMs) {
    while (!done()) {
        platform::pumpOnce();
        if (done())
            break;
        platform::sleepMs(sleepMs);
    }
}

void extendOperatingTime(KineticDisplay& display) {
    auto& s = settings();
    s.kineticTime += kineticRun().startOperatingTime;
    kineticsDisplay().KinAxisRange[1] = s.kineticTime;
    display.extendTimeAxis(s.kineticTime);
    display.refreshStatusBar();
}

// Scan set-up when kinetics start without a curve window.
void prepareCurveForKinetics() {
    auto& m = measureState();
    m.allocateBuffers();
    auto& curve = curveDisplay();
    curve.CurveAxisRange = {0, ScanRange, 0, FullScaleIntensity};
    curve.CurveXTitle = QStringLiteral("degree");
    exchange().ErrorCode = 64;
    SelectChannels(1, 2);
    m.FirstReference = 0;
}

// True when a good reply of the channel was stored at k.
bool readKineticChannel(int c, int k) {
    const auto reply =
        readChannelData(c, c == 1 ? DataReadTimeOutChannel1 : DataReadTimeOutChannel2);
    return reply && DecodeData(reply->bytes.data(), DecodeTarget::Kinetics, k);
}

// Every point gets a measured cell temperature: the monitor's refresh at the point before when
// the monitor is on, otherwise a reading of its own. A temperature column can be saved with the
// run whether or not the monitor was ever opened.
void recordTemperature(int k, bool& readByMonitor) {
    if (!readByMonitor)
        ReadTemperature(CellTemperatureSensor);
    readByMonitor = false;
    auto& m = measureState();
    if (m.KinData)
        m.KinData->set(4, k, monitorState().CellTemp[0]);
}

} // namespace

double KineticRun::elapsedTenths() const {
    const auto elapsed = Clock::now() - startTime;
    return std::chrono::duration<double>(elapsed).count() * 10.0;
}

KineticRun& kineticRun() {
    static KineticRun run;
    return run;
}

void setWorkingPointHook(std::function<void(double p0)> hook) {
    workingPointHook = std::move(hook);
}

void setKineticDisplay(KineticDisplay* display) {
    currentDisplay = display;
}

KineticDisplay* kineticDisplay() {
    return currentDisplay;
}

SlopeResult workingSlope(int w) {
    SlopeResult result;
    const auto& m = measureState();
    if (!m.CurveData || w - SlopeSpan - 1 < 0 || w + SlopeSpan + 1 >= m.CurvePointCount) {
        result.error = kinetictext::NoWorkingPoint;
        return result;
    }
    const CurveBuffer& curve = *m.CurveData;
    double sum[3] = {0, 0, 0};
    for (int k = 1; k <= SlopeSpan; ++k) {
        const int before = w - k - 1;
        const int after = w + k + 1;
        const double dx = curve.at(0, after) - curve.at(0, before);
        if (dx == 0) {
            result.error = kinetictext::ZeroSlope;
            return result;
        }
        for (int c = 1; c <= 2; ++c)
            sum[c] += (curve.at(c, before) - curve.at(c, after)) / dx;
    }
    const double slope1 = sum[1] / SlopeSpan;
    const double slope2 = sum[2] / SlopeSpan;
    // A channel that is off keeps the plain divisor; one that is on needs a slope to divide by.
    if ((channelOn(1) && slope1 == 0) || (channelOn(2) && slope2 == 0)) {
        result.error = kinetictext::ZeroSlope;
        return result;
    }
    result.slope.divisor1 = channelOn(1) ? slope1 : 1.0;
    result.slope.divisor2 = channelOn(2) ? slope2 : 1.0;
    result.slope.p0 = curve.at(0, w);
    for (int c = 1; c <= 2; ++c)
        result.slope.resonance[c] =
            dipPosition(curve, m.CurvePointCount, c).value_or(result.slope.p0);
    result.ok = true;
    return result;
}

std::optional<double> dipPosition(const CurveBuffer& curve, int count, int channel) {
    constexpr int Side = 3;
    count = std::clamp(count, 0, BufferPoints);
    // Sample 0 is the scan's first point, whose position the scan never sets.
    int lowest = -1;
    for (int i = 1; i < count; ++i)
        if (lowest < 0 || curve.at(channel, i) < curve.at(channel, lowest))
            lowest = i;
    if (lowest - Side < 1 || lowest + Side >= count)
        return std::nullopt;
    // Least squares of y = a u^2 + b u + c, u the position less that of the lowest sample.
    const double origin = curve.at(0, lowest);
    double s[5] = {0, 0, 0, 0, 0}, t[3] = {0, 0, 0};
    for (int i = lowest - Side; i <= lowest + Side; ++i) {
        const double u = curve.at(0, i) - origin;
        const double y = curve.at(channel, i);
        double p = 1;
        for (int k = 0; k < 5; ++k, p *= u)
            s[k] += p;
        t[0] += y;
        t[1] += u * y;
        t[2] += u * u * y;
    }
    // Normal equations, solved by Cramer's rule.
    auto det3 = [](double a11, double a12, double a13, double a21, double a22, double a23,
                   double a31, double a32, double a33) {
        return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) +
               a13 * (a21 * a32 - a22 * a31);
    };
    const double d = det3(s[4], s[3], s[2], s[3], s[2], s[1], s[2], s[1], s[0]);
    if (d == 0)
        return origin;
    const double a = det3(t[2], s[3], s[2], t[1], s[2], s[1], t[0], s[1], s[0]) / d;
    const double b = det3(s[4], t[2], s[2], s[3], t[1], s[1], s[2], t[0], s[0]) / d;
    const double first = curve.at(0, lowest - Side) - origin;
    const double last = curve.at(0, lowest + Side) - origin;
    if (!(a > 0))
        return origin;
    return origin + std::clamp(-b / (2 * a), first, last);
}

void KineticStart(KineticDisplay& display) {
    auto& m = measureState();
    auto& s = settings();
    setKineticDisplay(&display);
    // A set point sent while the run records is marked at its time.
    setSetPointListener([](int sensor, double celsius) {
        recordRunEvent(RunEventKind::SetPoint, setPointEventText(sensor, celsius));
    });
    s.subsidiaryIndependent = false;
    display.runStarting();
    m.Stopped = false;
    m.MeasMode = ModeKinetic;
    m.LastMode = ModeKinetic;
    Wav(SoundStart);
    exchange().ErrorCode = 36;
    m.curveDataPresent = true;
    // From its first point the run is there to be saved; a close in its middle asks for it.
    appState().kineticsUnsaved = true;

    MeasSl(display);

    exchange().ErrorCode = 37;
    LaserOff();
    appState().kineticsUnsaved = true;
    Wav(SoundEnd);
    m.Stopped = true;
    m.MeasMode = ModeIdle;
    appState().CycleDone = true;
    display.runEnded();
}

void MeasSl(KineticDisplay& display) {
    auto& m = measureState();
    auto& s = settings();
    auto& run = kineticRun();
    auto& kin = kineticsDisplay();
    try {
        if (display.ensureCurveWindow())
            prepareCurveForKinetics();
        display.hideCurveTools();

        exchange().ErrorCode = 122;
        run.maximumTime = maximumOperatingTime(period());
        run.warned = false;
        run.averaging = std::max(1, averagingWindow(s.slopeAverLength, period()));

        if (s.kineticTime > run.maximumTime) {
            platform::messageBox(kinetictext::MaxTime.arg(run.maximumTime), platform::OkButton,
                                 platform::Icon::Information);
            s.kineticTime = run.maximumTime;
            s.autoIncrement = false;
            display.refreshStatusBar();
        }
        run.startOperatingTime = s.kineticTime;

        m.allocateBuffers();
        // A run starts with both channels shown; the difference is chosen again on the window.
        s.difference12 = false;
        s.difference21 = false;
        kin.DiffMode = false;
        display.prepareWindows();
        // Nothing of an earlier run or file stays under this one: time, channels, subsidiary and
        // temperature start empty.
        for (int row = 0; row <= 4; ++row)
            m.KinData->clearRow(row);

        run.startTime = KineticRun::Clock::now();
        m.KinPointIndex = 0;
        m.KinShown = 0;
        kin.KinTimeTitle = QStringLiteral("min");
        kin.KinAxisRange[0] = 0;
        kin.KinAxisRange[1] = s.kineticTime;
        kin.FileLoaded = false;
        display.setTimeAxis(s.kineticTime);
        m.FirstReference = 0;

        if (!m.Stopped) {
            m.ChannelDivisor[1] = 1.0;
            m.ChannelDivisor[2] = 1.0;
            bool go = true;
            if (m.BaseMode != 0) {
                display.clearCurveLabels();
                const int w = display.workingIndex();
                s.slopePosition = static_cast<quint16>(std::clamp(w, 0, 65535));
                const SlopeResult slope = workingSlope(w);
                if (!slope.ok) {
                    // Refused rather than dividing by zero or reading outside the curve.
                    platform::messageBox(slope.error, platform::OkButton, platform::Icon::Warning);
                    m.Stopped = true;
                    go = false;
                } else {
                    m.ChannelDivisor[1] = slope.slope.divisor1;
                    m.ChannelDivisor[2] = slope.slope.divisor2;
                    run.workingIndex = w;
                    run.p0 = slope.slope.p0;
                    for (int c = 1; c <= 2; ++c)
                        run.resonance[c] = slope.slope.resonance[c];
                    if (workingPointHook)
                        workingPointHook(run.p0);
                }
            } else {
                m.dataValid = true;
            }
            if (go) {
                run.startTime = KineticRun::Clock::now();
                display.startOperatingClock();
                display.setStatus(kinetictext::SlopeMode);
                m.beginRun();
                display.storeAxisRange();
                if (!m.Stopped)
                    Slope2(display);
            }
        }
        if (!m.Stopped)
            waitProcessing([&m] { return !m.ScanActive; }, 10);
        display.restoreAfterRun();
    } catch (const std::exception& e) {
        platform::showMessage(kinetictext::MeasSlError + QString::fromLocal8Bit(e.what()));
    }
}

void Slope2(KineticDisplay& display) {
    auto& m = measureState();
    auto& s = settings();
    auto& run = kineticRun();
    try {
        m.ScanActive = true;
        exchange().ErrorCode = 100;
        m.KinPointIndex = 0;
        display.beginLoop(channelOn(1) && channelOn(2));
        bool temperatureRead = false;
        if (KineticRead(display))
            recordTemperature(m.KinPointIndex, temperatureRead);
        run.lastPointTime = KineticRun::Clock::now();

        for (;;) {
            const int periodMs = period() * 100;
            const auto due = run.lastPointTime + std::chrono::milliseconds(periodMs);
            platform::waitUntil(
                due, [&m] { return m.Stopped; }, std::clamp(period(), 1, 50));
            if (m.Stopped)
                break;
            run.lastPointTime = KineticRun::Clock::now();
            ++m.KinPointIndex;
            waitProcessing([&m] { return !m.Paused || m.Stopped; }, 10);
            if (m.Stopped)
                break;

            if (!KineticRead(display)) {
                // Stopped in the middle of the point, or a channel that has not answered yet
                // in this run: the point is not part of the run.
                --m.KinPointIndex;
                if (m.Stopped || Transport::instance().isPortLost())
                    break;
                continue;
            }
            recordTemperature(m.KinPointIndex, temperatureRead);
            m.KinShown = m.KinPointIndex;
            run.averaging = averagingWindow(s.slopeAverLength, period());
            if (run.averaging < 2)
                s.slopeAveraging = false;
            KinBuffer& kin = *m.KinData;
            if (m.BaseMode == 2)
                for (int c = 1; c <= 2; ++c)
                    kin.set(c, m.KinShown, kin.at(c, m.KinShown) + run.resonance[c]);
            if (s.kineticPeakFilter)
                for (int c = 1; c <= 2; ++c)
                    if (channelOn(c))
                        m.KinShown = PeakFilter(kin, c, m.KinPointIndex);
            if (s.slopeAveraging)
                for (int c = 1; c <= 2; ++c)
                    if (channelOn(c))
                        m.KinShown =
                            Average(kin, c, run.averaging, m.KinPointIndex, s.kineticPeakFilter);
            display.showPoint(m.KinShown);

            exchange().ErrorCode = 10;
            display.pointLabel(m.KinPointIndex);
            if (m.Stopped)
                break;
            if (m.KinPointIndex > LastKineticIndex) {
                platform::showMessage(kinetictext::DataAreaFull);
                break;
            }
            const double elapsedMinutes = kin.at(0, m.KinPointIndex - 1) / 600.0;
            if (s.kineticTime <= elapsedMinutes)
                OperatingTimeEnd(display);
            if (!run.warned &&
                (BufferPoints - 1 - m.KinPointIndex) * static_cast<double>(period()) / 600.0 <=
                    WarningMinutes) {
                run.warned = true;
                platform::showMessage(kinetictext::FiveMinutes);
            }
            if (monitorState().MonitorOn) {
                display.monitorRefresh();
                temperatureRead = true;
            }
            display.autoSaveIfDue();
            platform::sleepOnRunClock(10);
            if (s.kineticTime <= elapsedMinutes || run.maximumTime <= elapsedMinutes)
                break;
        }
        exchange().ErrorCode = 25;
        TestLink();
        m.ScanActive = false;
    } catch (const std::exception& e) {
        m.ScanActive = false;
        platform::showMessage(kinetictext::Slope2Error + QString::fromLocal8Bit(e.what()));
    }
}

bool KineticRead(KineticDisplay& display) {
    auto& m = measureState();
    if (m.Stopped || !m.KinData)
        return false;
    const int k = m.KinPointIndex;
    bool lost[3] = {false, false, false};
    for (int c = 1; c <= 2; ++c)
        if (channelOn(c))
            lost[c] = !readKineticChannel(c, k);
    // A stop or a lost port in the middle of the point: the point is left out, not half stored.
    if ((lost[1] || lost[2]) && (m.Stopped || Transport::instance().isPortLost()))
        return false;
    // The buffer goes with the main window; a run still on its way out stores nothing more.
    if (!m.KinData)
        return false;
    RunReadings& readings = m.readings;
    ++readings.points;
    bool kept = true;
    if (lost[1] || lost[2]) {
        ++readings.lost;
        for (int c = 1; c <= 2; ++c)
            if (lost[c])
                kept = keepPreviousValue(DecodeTarget::Kinetics, c, k) && kept;
    }
    // Once a point was lost the note follows every point, so that its counts stay current.
    if (readings.lost > 0)
        display.pointsLost();
    if (!kept)
        return false;
    m.KinData->set(0, k, kineticRun().elapsedTenths());
    // The subsidiary is read once per point here; the loop does not read it a second time.
    if (settings().subsidiaryOn && !settings().subsidiaryIndependent)
        AddMeas(display);
    return true;
}

void AddMeas(KineticDisplay& display) {
    auto& m = measureState();
    const auto& s = settings();
    if (!s.subsidiaryOn || m.Paused)
        return;
    const bool fileOrKineticMode = m.MeasMode >= 2 && m.MeasMode <= 5;
    if (fileOrKineticMode && m.Stopped)
        return;
    m.allocateBuffers();
    const int n = s.subsidiaryAveraging ? std::max<int>(1, s.subsidiaryAverNumber) : 1;
    double sum = 0;
    int good = 0;
    for (int i = 0; i < n; ++i) {
        const double raw = ReadAux(0);
        // A failed reading is counted out, not averaged in as a value.
        if (raw == 1000)
            continue;
        sum -= s.subsidiaryGain * raw + s.subsidiaryPedestal;
        ++good;
    }
    if (good == 0)
        return;
    const double value = subsidiaryValue(sum / good, s.subsidiaryErrorCorr);
    const int k = m.KinPointIndex;
    m.KinData->set(3, k, value);
    const double t = m.KinData->at(0, k);
    const bool slopeTime = m.MeasMode == ModeKinetic || m.MeasMode == ModeKineticFile;
    display.subsidiaryPoint(k, slopeTime ? t / 600.0 : t / 60.0, value);
}

void OperatingTimeEnd(KineticDisplay& display) {
    if (settings().autoIncrement) {
        extendOperatingTime(display);
        return;
    }
    Wav(SoundEnd);
    if (platform::messageBox(kinetictext::EndOfTime, platform::YesNo, platform::Icon::Question) ==
        platform::Button::Yes)
        extendOperatingTime(display);
}

void Restart(KineticDisplay& display) {
    auto& m = measureState();
    m.KinPointIndex = 0;
    m.KinShown = 0;
    kineticRun().startTime = KineticRun::Clock::now();
    display.restartDisplay();
}
