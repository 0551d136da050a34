#pragma once

#include <cstdint>

namespace qndt {

// The bus the port's DTR line selects: off is the device bus (the Blue
// channel), on the panel bus (the Brown channel). The one name of a bus in
// every layer, the simulated installation's included.
enum class BusChannel : std::uint8_t { Blue, Brown };

} // namespace qndt
