/*
 * Starts the simulated instrument's pseudo-terminal server and opens the program's single
 * transport on its device; the destructor stops the watchdog, closes the port, then stops the
 * server.
 */
#include "support/simulated_link.h"

#include "link/transport.h"

#include <QString>

SimulatedLink::SimulatedLink(sim::ServerOptions options, sim::InstrumentConfig config)
    : instrument_(config), server_(instrument_, std::move(options)) {
    // On a failed start, ok_ stays false and error_ holds the server's reason.
    if (!server_.start(&error_))
        return;
    ok_ = Transport::instance().openPort(QString::fromStdString(server_.devicePath()));
    if (!ok_)
        error_ = "cannot open " + server_.devicePath();
    exchange() = Exchange{};
    exchange().ReplyDone = true;
}

SimulatedLink::~SimulatedLink() {
    Transport::instance().stopWatchdog();
    Transport::instance().closePort();
    server_.stop();
}
