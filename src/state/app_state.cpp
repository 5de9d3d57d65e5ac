/*
 * Creates the one program-wide AppState on first call and returns it.
 */
#include "state/app_state.h"

AppState& appState() {
    static AppState state;
    return state;
}
