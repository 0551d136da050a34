#pragma once

// Where the watch serves its metrics, read from --listen. Apart from the
// watch itself so that the arguments are read the same on every system.

#include <QString>

#include <optional>

namespace qndt::cli {

// "ADDRESS:PORT" with an IPv4 address or a host name, or "PORT" alone on
// 127.0.0.1 ("127.0.0.1:9464", "localhost:9464"); nothing when the text is
// none of these.
std::optional<QString> ListenAddress(const QString& text);

} // namespace qndt::cli
