/*
 * Returns the one process-wide measurement state, created on first use.
 */
#include "measure/state.h"

MeasureState& measureState() {
    static MeasureState state;
    return state;
}
