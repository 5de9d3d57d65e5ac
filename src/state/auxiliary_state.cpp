/*
 * Holds the auxiliary-window references and the function through which other windows append lines
 * to the notes.
 */
#include "state/auxiliary_state.h"

namespace {

NoteSink& noteSink() {
    static NoteSink sink;
    return sink;
}

} // namespace

AuxiliaryState& auxiliaryState() {
    static AuxiliaryState state;
    return state;
}

// An empty std::function means no notes window has installed a sink.
bool appendNoteLine(const QString& line) {
    if (!noteSink())
        return false;
    noteSink()(line);
    return true;
}

void setNoteSink(NoteSink sink) {
    noteSink() = std::move(sink);
}
