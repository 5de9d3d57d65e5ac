/*
 * Creates the one program-wide MonitorState on first call and returns it.
 */
#include "state/monitor_state.h"

MonitorState& monitorState() {
    static MonitorState state;
    return state;
}
