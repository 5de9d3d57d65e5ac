#include "measure/kinetics.h"

#include "app/app_state.h"
#include "app/settings.h"
#include "app/sounds.h"
#include "curve/curve_state.h"
#include "kinetics/kinetics_state.h"
#include "link/commands.h"
#include "link/transport.h"
#include "measure/kinetic_filters.h"
#include "measure/scan.h"
#include "measure/state.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "temperature/monitor_state.h"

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

void readKineticChannel(int c, int k) {
    if (!SelectAndReadData(c, c == 1 ? DataReadTimeOutChannel1 : DataReadTimeOutChannel2))
        return;
    const Exchange& x = exchange();
    if (x.ReplyBuffer[0] == 0x55)
        DecodeData(x.ReplyBuffer.data(), DecodeTarget::Kinetics, k);
    else if (!settings().RepairMode)
        platform::showMessage(kinetictext::ReplyError);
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
    result.ok = true;
    return result;
}

void KineticStart(KineticDisplay& display) {
    auto& m = measureState();
    auto& s = settings();
    setKineticDisplay(&display);
    s.subsidiaryIndependent = false;
    display.runStarting();
    m.Stopped = false;
    m.MeasMode = ModeKinetic;
    m.LastMode = ModeKinetic;
    Wav(SoundStart);
    exchange().ErrorCode = 36;
    m.curveDataPresent = true;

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
        for (int c = 1; c <= 2; ++c)
            if (channelOn(c))
                m.KinData->clearRow(c);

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
                m.FirstReference = 0;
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
        KineticRead(display);
        run.lastPointTime = KineticRun::Clock::now();

        for (;;) {
            const int periodMs = period() * 100;
            const auto due = run.lastPointTime + std::chrono::milliseconds(periodMs);
            waitProcessing([&] { return m.Stopped || KineticRun::Clock::now() >= due; },
                           std::clamp(period(), 1, 50));
            if (m.Stopped)
                break;
            run.lastPointTime = KineticRun::Clock::now();
            ++m.KinPointIndex;
            waitProcessing([&m] { return !m.Paused || m.Stopped; }, 10);
            if (m.Stopped)
                break;

            KineticRead(display);
            m.KinShown = m.KinPointIndex;
            run.averaging = averagingWindow(s.slopeAverLength, period());
            if (run.averaging < 2)
                s.slopeAveraging = false;
            KinBuffer& kin = *m.KinData;
            if (m.BaseMode == 2)
                for (int c = 1; c <= 2; ++c)
                    kin.set(c, m.KinShown, kin.at(c, m.KinShown) + run.p0);
            if (s.kineticPeakFilter)
                for (int c = 1; c <= 2; ++c)
                    if (channelOn(c))
                        m.KinShown = PeakFilter(kin, c, m.KinPointIndex);
            if (s.slopeAveraging)
                for (int c = 1; c <= 2; ++c)
                    if (channelOn(c))
                        m.KinShown =
                            Average(kin, c, run.averaging, m.KinPointIndex, s.kineticPeakFilter);
            kin.set(4, m.KinShown, monitorState().CellTemp[0]);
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
            if (monitorState().MonitorOn)
                display.monitorRefresh();
            display.autoSaveIfDue();
            platform::sleepMs(10);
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

void KineticRead(KineticDisplay& display) {
    auto& m = measureState();
    if (m.Stopped || !m.KinData)
        return;
    const int k = m.KinPointIndex;
    for (int c = 1; c <= 2; ++c)
        if (channelOn(c))
            readKineticChannel(c, k);
    m.KinData->set(0, k, kineticRun().elapsedTenths());
    // The subsidiary is read once per point here; the loop does not read it a second time.
    if (settings().subsidiaryOn && !settings().subsidiaryIndependent)
        AddMeas(display);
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
