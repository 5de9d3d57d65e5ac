/*
 * Implements the non-window side of the options dialog. load copies the settings and monitor state
 * into a Values record that the dialog edits; OK then calls commitSettings, then commitIndices for
 * the typed refractive indices, and closingCheck decides whether the dialog may close. The
 * step-rule, cutting and index-list helpers keep the spin edits and the five-entry index lists
 * consistent. The commits write to the shared settings and monitor state, and commitIndices
 * recomputes the prism constants with ApplyPrism.
 */
#include "config/options.h"

#include "link/reply.h"
#include "state/monitor_state.h"
#include "state/settings.h"

#include <QLocale>

#include <cmath>

namespace options {

// Example: 5 gives step 1 in red; 30 gives step 10 in black; 11 gives 20 under Delay, or 10 in red
// under AutoPeriod, so its next step of 10 reaches 20.
SpinState applyStepRule(StepRule rule, int value) {
    if (value == 11) {
        // One step up from 10 leaves the fine steps.
        if (rule == StepRule::Delay)
            return {20, 10, false};
        return {10, 10, true};
    }
    if (value <= 10)
        return {value, 1, true};
    return {value, 10, false};
}

int subsidiaryPeriodMinimum(bool averaging, int averPoints) {
    return averaging ? averPoints : 10;
}

// Returns the index of an exact match, e.g. 50 gives 2; any other cutting leaves the position
// unchanged.
int cuttingPosition(int cutting, int current) {
    for (std::size_t i = 0; i < CuttingSteps.size(); ++i)
        if (CuttingSteps[i] == cutting)
            return static_cast<int>(i);
    return current;
}

QString formatIndex(double value) {
    return QString::number(value, 'f', 4);
}

QStringList indexItems(const IndexList& list) {
    QStringList items;
    for (double v : list.values)
        items << formatIndex(v);
    return items;
}

// The local locale is tried first and the C locale second, so "1.4" is accepted even where the
// decimal separator is a comma.
std::optional<double> parseIndex(const QString& text) {
    const QString t = text.trimmed();
    // No group separators: "1,400" must not become 1400.
    QLocale local;
    local.setNumberOptions(QLocale::RejectGroupSeparator);
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double v = local.toDouble(t, &ok);
    if (!ok)
        v = c.toDouble(t, &ok);
    // Infinities and NaN are refused as well as unparsable text.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Entries are matched within 1e-4, so typing 1.33 selects an existing 1.3300 instead of adding a
// duplicate.
void takeTypedIndex(IndexList& list, double value) {
    for (int i = 0; i < 5; ++i) {
        if (std::abs(list.values[i] - value) < 1e-4) {
            list.selected = i;
            return;
        }
    }
    for (int i = 0; i < 5; ++i) {
        if (list.values[i] <= 0) {
            list.values[i] = value;
            list.selected = i;
            return;
        }
    }
    // A selection outside 0..4 is reset to 0 before being overwritten, so the write stays inside
    // the array.
    if (list.selected < 0 || list.selected > 4)
        list.selected = 0;
    list.values[list.selected] = value;
}

Values load() {
    const Settings& s = settings();
    const MonitorState& mon = monitorState();
    Values v;
    v.l_st_s = s.optionsPeriod;
    v.l_st_sl = s.kineticPeriod;
    v.l_i_auto = s.autoSavePeriod;
    v.l_can1 = s.ChannelOn[1];
    v.l_can2 = s.ChannelOn[2];
    v.l_SubPeriod = s.subsidiaryPeriod;
    v.l_NumberAverSPR2 = s.minimumAverLength;
    v.l_t_filter = s.kineticPeakFilter;
    v.l_t_KinAver = s.slopeAveraging;
    v.l_t_averSPR2 = s.slopeAverLength;
    v.l_gbSubAver = s.subsidiaryAveraging;
    v.l_numberAverSub = s.subsidiaryAverNumber;
    v.LegShow1 = s.legend[1];
    v.LegShow3 = s.legend[3];
    v.l_LWidth = s.lineWidth;
    v.l_a_fas2 = s.autoSaveOn;
    v.l_gfTemper = mon.CellSetTemp;
    v.l_gfPower = mon.BatteryAlarm;
    v.l_TemperCorr = s.TemperCorr;

    v.showConst3 = s.constantShown[3];
    v.forLabel = s.ForLabel;
    v.fullName = s.fullFileNames;
    v.repair = s.RepairMode;
    v.laserControl = s.LaserControl;
    v.prismIndex = s.Pr_index;
    // Rounded to the nearest whole number for the spin edits, e.g. a gain of 1.25 becomes 13 and a
    // pedestal of 0.012 becomes 12 mV.
    v.amplificationX10 = static_cast<int>(std::lround(s.subsidiaryGain * 10));
    v.pedestalMv = static_cast<int>(std::lround(s.subsidiaryPedestal * 1000));
    v.immersion = {s.immersionIndex, s.immersionIndexSelected};
    v.glass = {s.glassIndex, s.glassIndexSelected};
    return v;
}

void commitSettings(const Values& v) {
    Settings& s = settings();
    MonitorState& mon = monitorState();
    // 1. The copies and boxes.
    s.autoSaveOn = v.l_a_fas2;
    s.autoSavePeriod = v.l_i_auto;
    s.slopeAveraging = v.l_t_KinAver;
    s.ChannelOn[1] = v.l_can1;
    s.ChannelOn[2] = v.l_can2;
    s.subsidiaryPeriod = v.l_SubPeriod;
    s.ForLabel = v.forLabel;
    s.subsidiaryAverNumber = v.l_numberAverSub;
    s.legend[1] = v.LegShow1;
    s.legend[3] = v.LegShow3;
    s.optionsPeriod = v.l_st_s;
    s.lineWidth = v.l_LWidth;
    s.kineticPeakFilter = v.l_t_filter;
    s.minimumAverLength = v.l_NumberAverSPR2;
    s.slopeAverLength = v.l_t_averSPR2;
    s.kineticPeriod = v.l_st_sl;
    s.Pr_index = v.prismIndex;
    s.subsidiaryAveraging = v.l_gbSubAver;
    s.constantShown[3] = v.showConst3;
    s.fullFileNames = v.fullName;
    s.RepairMode = v.repair;
    s.LaserControl = v.laserControl;
    // 3. Subsidiary scaling, temperatures and battery.
    if (v.amplificationEdited)
        s.subsidiaryGain = v.amplificationX10 / 10.0;
    if (v.pedestalEdited)
        s.subsidiaryPedestal = v.pedestalMv / 1000.0;
    s.TemperCorr = v.l_TemperCorr;
    mon.CellSetTemp = v.l_gfTemper;
    mon.BatteryAlarm = v.l_gfPower;
    // Derived from the two channel switches just committed, so it must follow them.
    s.BothChannels = s.ChannelOn[1] && s.ChannelOn[2];
    // 6. Only prisms 0 and 2 keep an angle-based kinetics axis.
    if (s.Pr_index != 0 && s.Pr_index != 2)
        s.AxisUnit = 0;
}

// The immersion list is handled before the glass list; when the glass text fails, the immersion
// values are already in the settings.
std::optional<QString> commitIndices(Values& v, const QString& immersionText,
                                     const QString& glassText) {
    Settings& s = settings();
    const std::pair<IndexList*, const QString*> lists[] = {{&v.immersion, &immersionText},
                                                           {&v.glass, &glassText}};
    for (auto [list, typed] : lists) {
        const std::optional<double> value = parseIndex(*typed);
        if (!value)
            return text::NotANumber.arg(*typed);
        takeTypedIndex(*list, *value);
        if (list == &v.immersion) {
            s.immersionIndex = list->values;
            s.immersionIndexSelected = list->selected;
        } else {
            s.glassIndex = list->values;
            s.glassIndexSelected = list->selected;
        }
    }
    // Set, and the prism constants recomputed, only when both texts were numbers.
    exchange().ErrorCode = 50;
    ApplyPrism();
    return std::nullopt;
}

std::optional<QString> closingCheck(const Values& v) {
    auto selectedValue = [](const IndexList& l) {
        // A selection outside 0..4 counts as 0 and so fails the check.
        return l.selected >= 0 && l.selected < 5 ? l.values[l.selected] : 0.0;
    };
    // A negative index is as meaningless as 0 for the angle conversion.
    if (selectedValue(v.immersion) <= 0 || selectedValue(v.glass) <= 0)
        return text::ZeroIndex;
    Settings& s = settings();
    // Runs only once both indices pass, so a refused close leaves the channels as they were.
    if (!s.ChannelOn[1] && !s.ChannelOn[2])
        s.ChannelOn[1] = true;
    return std::nullopt;
}

void applyDefaultColors() {
    Settings& s = settings();
    s.curveColors = {kGreyColor, kGreyColor, kWhiteColor};
    s.kineticsColors = {kGreyColor, kGreyColor, kWhiteColor};
    s.subsidiaryColors = {kGreyColor, kGreyColor, kWhiteColor};
    s.viewColor = kWhiteColor;
}

// Example: 20 minutes gives 1,200,000 ms; the period range of 1..120 keeps the result well inside
// int.
int autoSaveIntervalMs(int minutes) {
    return minutes * 60000;
}

} // namespace options
