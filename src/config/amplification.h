#pragma once

#include <QString>

#include <array>
#include <functional>

// The amplification tool's logic: the instrument's amplifier level, the downward shift of each
// channel's curve on the curve window, and the cutting level that decides how much of the curve
// around the dip the curve window keeps.

inline constexpr std::array<int, 6> AmplificationFactors{1, 2, 5, 10, 20, 50};
inline constexpr std::array<int, 5> CuttingLevels{0, 10, 50, 100, 200};
constexpr int MaxCurveShift = 1000;
// A shift redraws the curve window only when the current scan has more points than this.
constexpr int RedrawAfterPoints = 5;

// The factor shown for an amplifier level 0..5.
QString amplificationFactorText(int level);
// The cutting bar's position for a cutting level; a level the bar does not have takes the
// nearest one it has.
int cuttingPosition(int cutting);

class AmplificationTool {
public:
    struct Effects {
        // The curve window, when it exists, redraws its curves with the shift.
        std::function<void()> redrawCurves;
    };
    explicit AmplificationTool(Effects effects);

    // FormCreate: the " Full Curve" box from the setting.
    void FormCreate();

    // Each returns true when something changed.
    bool TrBarAmplChange(int position);
    void TrBarCuttingChange(int position);
    // channel 0 or 1; with "Synchro" the other channel follows.
    bool TrBarShiftChange(int channel, int position);
    void btnOKClick(const std::array<int, 2>& barPositions);
    void ChBShowClick(bool checked);
    void chbFullCurveClick(bool checked);

    bool synchro = true;       // "Synchro"
    bool continuous = true;    // "Continuous"
    bool applyEnabled = false; // "Apply"
    bool fullCurveBox = false; // " Full Curve"

private:
    Effects effects_;
};
