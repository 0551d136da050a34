#pragma once

#include "buschannel.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace qndt {

// A port reached over the network, by its name:
//   rfc2217://HOST:PORT             a serial device server speaking RFC 2217
//   tcp://HOST:PORT?bus=device      a raw socket, fixed to one bus (device or panel)
struct NetPortName {
    enum class Kind { Rfc2217, RawTcp };
    Kind kind = Kind::Rfc2217;
    QString host;
    std::uint16_t port = 0;
    BusChannel fixedBus = BusChannel::Blue;  // a raw socket's one bus

    // True when text is meant as a network port name (even a wrong one).
    static bool looksLike(const QString& text);
    // The name, or nullopt with what is wrong with it in *error.
    static std::optional<NetPortName> parse(const QString& text, QString* error = nullptr);
    // As parse() read it, for messages.
    QString text() const;
};

} // namespace qndt
