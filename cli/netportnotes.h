#pragma once

// What a command says of a port on the network: the reply allowance it
// judges replies with, and the bus a raw socket cannot leave.
#include "cli.h"
#include "cliargs.h"

#include <optional>

namespace qndt {
class SerialLink;
}

namespace qndt::cli {

// "port on the network: replies judged against their window plus 19.2 ms
// (round trip 4.2 ms)"; nothing for a port on this PC.
std::optional<QString> AllowanceNote(const SerialLink& link);
// A command that listens to one bus, asked of a raw socket fixed to the
// other: what to say instead of listening.
std::optional<QString> WrongBusForPort(const Args& args, const PortSpec& port);

} // namespace qndt::cli
