#include "watchlisten.h"

#include <QRegularExpression>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace qndt::cli {

namespace {

constexpr int MaxTcpPort = 65535;
const char* const DefaultListenAddress = "127.0.0.1";

bool ipv4Address(const QString& text)
{
    in_addr address {};
    return ::inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

// A host name as DNS spells one: labels of letters, digits and hyphens. One
// of digits and dots alone is an address, and must be a whole one.
bool hostName(const QString& text)
{
    static const QRegularExpression name(QStringLiteral(
        "^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
    return name.match(text).hasMatch() && !numeric.match(text).hasMatch();
}

} // namespace

std::optional<QString> ListenAddress(const QString& text)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = colon < 0 ? QString() : text.left(colon);
    const QString portText = colon < 0 ? text : text.mid(colon + 1);
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (!ok || portText.isEmpty() || !portText.front().isDigit() || port < 0 || port > MaxTcpPort)
        return std::nullopt;
    if (host.isEmpty())
        host = QLatin1String(DefaultListenAddress);
    // IPv4 only: Debian's build of the embedded web server has no IPv6. A
    // name is resolved when the watch starts.
    if (!ipv4Address(host) && !hostName(host))
        return std::nullopt;
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

} // namespace qndt::cli
