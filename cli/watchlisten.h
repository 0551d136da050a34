#pragma once

// Where the watch serves its metrics, read from --listen. Apart from the
// watch itself so that the arguments are read the same on every system.

#include <QString>

#include <optional>

namespace qndt::cli {

// "ADDRESS:PORT" with an IPv4 address, or "PORT" alone on 127.0.0.1, as the
// exposer takes it ("127.0.0.1:9464"); nothing when the text is neither.
std::optional<QString> ListenAddress(const QString& text);

} // namespace qndt::cli
