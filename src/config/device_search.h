#pragma once

#include "link/port_list.h"

#include <optional>

// Looks for the instrument on every serial port, in the order of the port list: the first port
// on which a laser-off command is answered is kept open and becomes the configured port.
// Reports "COMn was determined" or that no device was found; a port that cannot be opened is
// skipped silently. Nothing found: the port stays closed.
std::optional<TComPrm> SearchDevice();
