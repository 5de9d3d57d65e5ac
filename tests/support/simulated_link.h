#pragma once

#include "sim/instrument.h"
#include "sim/pty_server.h"

#include <string>

// The simulated instrument on a real pseudo-terminal, with the program's transport opened on it
// for the lifetime of the object.
class SimulatedLink {
public:
    explicit SimulatedLink(sim::ServerOptions options = {}, sim::InstrumentConfig config = {});
    ~SimulatedLink();
    SimulatedLink(const SimulatedLink&) = delete;
    SimulatedLink& operator=(const SimulatedLink&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    sim::PtyServer& server() { return server_; }
    sim::Instrument& instrument() { return instrument_; }

private:
    sim::Instrument instrument_;
    sim::PtyServer server_;
    bool ok_ = false;
    std::string error_;
};
