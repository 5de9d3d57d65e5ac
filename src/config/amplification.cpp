/*
 * Keeps the amplification tool's logic apart from its widgets. Each handler clamps a bar position
 * and writes it to the settings. It then acts at once, or, with Continuous off, only enables Apply
 * and leaves the action to btnOKClick. It reaches the instrument through SetAmplification and the
 * curve window through the redrawCurves effect, which may be empty.
 */
#include "config/amplification.h"

#include "link/commands.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <algorithm>
#include <cstdlib>

// Out-of-range levels are clamped, so -1 shows "1" and 9 shows "50".
QString amplificationFactorText(int level) {
    const int index = std::clamp(level, 0, int(AmplificationFactors.size()) - 1);
    return QString::number(AmplificationFactors[static_cast<std::size_t>(index)]);
}

// The strict comparison keeps the lower position on a tie: 30 lies 20 from both 10 and 50 and
// gives position 1, while 500 gives 4.
int cuttingPosition(int cutting) {
    int best = 0;
    for (int i = 1; i < int(CuttingLevels.size()); ++i)
        if (std::abs(CuttingLevels[static_cast<std::size_t>(i)] - cutting) <
            std::abs(CuttingLevels[static_cast<std::size_t>(best)] - cutting))
            best = i;
    return best;
}

AmplificationTool::AmplificationTool(Effects effects) : effects_(std::move(effects)) {}

void AmplificationTool::FormCreate() {
    fullCurveBox = settings().fullCurve;
}

bool AmplificationTool::TrBarAmplChange(int position) {
    Settings& s = settings();
    position = std::clamp(position, 0, int(AmplificationFactors.size()) - 1);
    // Returning false here keeps a repeated signal with the same level from sending it to the
    // instrument again.
    if (position == s.AmplLevel)
        return false;
    s.AmplLevel = static_cast<qint16>(position);
    // Level 0 shows the whole curve whatever the box says.
    s.fullCurve = position == 0 ? true : fullCurveBox;
    if (continuous)
        SetAmplification(static_cast<std::uint8_t>(position));
    else
        applyEnabled = true;
    return true;
}

void AmplificationTool::TrBarCuttingChange(int position) {
    position = std::clamp(position, 0, int(CuttingLevels.size()) - 1);
    settings().cutting = CuttingLevels[static_cast<std::size_t>(position)];
}

bool AmplificationTool::TrBarShiftChange(int channel, int position) {
    auto& shift = settings().CurveShift;
    const auto own = static_cast<std::size_t>(channel == 0 ? 0 : 1);
    position = std::clamp(position, 0, MaxCurveShift);
    // The unchanged case returns false, which ends the loop when the window moves the other bar to
    // the synchronised value.
    if (position == shift[own])
        return false;
    shift[own] = position;
    if (synchro)
        shift[1 - own] = position;
    if (continuous) {
        // With 5 or fewer points in the current scan the shift is only stored and the curves are
        // not redrawn.
        if (measureState().CurvePointCount > RedrawAfterPoints && effects_.redrawCurves)
            effects_.redrawCurves();
    } else {
        applyEnabled = true;
    }
    return true;
}

void AmplificationTool::btnOKClick(const std::array<int, 2>& barPositions) {
    Settings& s = settings();
    for (std::size_t k = 0; k < 2; ++k)
        s.CurveShift[k] = std::clamp(barPositions[k], 0, MaxCurveShift);
    if (effects_.redrawCurves)
        effects_.redrawCurves();
    // A negative stored level is sent as 0 rather than passed to the unsigned cast.
    SetAmplification(static_cast<std::uint8_t>(std::max<int>(s.AmplLevel, 0)));
}

void AmplificationTool::ChBShowClick(bool checked) {
    continuous = checked;
    if (checked)
        applyEnabled = false;
}

void AmplificationTool::chbFullCurveClick(bool checked) {
    fullCurveBox = checked;
    // Unlike TrBarAmplChange, this writes the box straight to the setting, even at level 0.
    settings().fullCurve = checked;
}
