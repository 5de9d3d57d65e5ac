#include "curve/curve_state.h"

CurveDisplayState& curveDisplay() {
    static CurveDisplayState state;
    return state;
}
