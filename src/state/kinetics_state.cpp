/*
 * Keeps the kinetics display state and makes the two difference flags of the settings agree with
 * it.
 */
#include "state/kinetics_state.h"

#include "state/settings.h"

KineticsDisplayState& kineticsDisplay() {
    static KineticsDisplayState state;
    return state;
}

bool normaliseDifference() {
    auto& s = settings();
    // When both flags are set, Difference1-2 wins; settings change in memory only.
    if (s.difference12 && s.difference21)
        s.difference21 = false;
    kineticsDisplay().DiffMode = s.difference12 || s.difference21;
    return kineticsDisplay().DiffMode;
}
