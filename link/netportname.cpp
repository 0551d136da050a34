#include "netportname.h"

#include <QUrl>
#include <QUrlQuery>

namespace qndt {

namespace {

const QLatin1String Rfc2217Scheme("rfc2217://");
const QLatin1String TcpScheme("tcp://");

// Gives the reason only when the caller asked for one; the result is always nullopt.
std::optional<NetPortName> refuse(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

bool NetPortName::looksLike(const QString& text)
{
    return text.startsWith(Rfc2217Scheme, Qt::CaseInsensitive) || text.startsWith(TcpScheme, Qt::CaseInsensitive);
}

std::optional<NetPortName> NetPortName::parse(const QString& text, QString* error)
{
    const QString usage = QStringLiteral("a network port is rfc2217://HOST:PORT or tcp://HOST:PORT?bus=device|panel");
    if (!looksLike(text))
        return refuse(error, usage);
    const QUrl url(text, QUrl::StrictMode);
    NetPortName name;
    name.kind = text.startsWith(Rfc2217Scheme, Qt::CaseInsensitive) ? Kind::Rfc2217 : Kind::RawTcp;
    // This is -1 when no port is given, which the port < 1 test below refuses.
    const int port = url.port(-1);
    if (!url.isValid() || url.host().isEmpty() || port < 1 || !url.path().isEmpty() || url.hasFragment() ||
        !url.userInfo().isEmpty())
        return refuse(error, usage);
    name.host = url.host();
    name.port = std::uint16_t(port);
    const QUrlQuery query(url);
    if (name.kind == Kind::Rfc2217) {
        if (url.hasQuery())
            return refuse(error, QStringLiteral("rfc2217:// switches the bus itself; it takes no ?bus="));
        return name;
    }
    const QString bus = query.queryItemValue(QStringLiteral("bus"));
    // Requiring exactly one item refuses extra or repeated items, such as "?bus=device&bus=panel",
    // which has two.
    if (query.queryItems().size() != 1 || (bus != QLatin1String("device") && bus != QLatin1String("panel")))
        return refuse(error, QStringLiteral("a raw socket cannot switch the bus: name the one it is on, "
                                            "tcp://HOST:PORT?bus=device or ?bus=panel"));
    name.fixedBus = bus == QLatin1String("panel") ? BusChannel::Brown : BusChannel::Blue;
    return name;
}

QString NetPortName::text() const
{
    const QString host = this->host.contains(QLatin1Char(':')) ? QLatin1Char('[') + this->host + QLatin1Char(']')
                                                               : this->host;
    if (kind == Kind::Rfc2217)
        return QStringLiteral("rfc2217://%1:%2").arg(host).arg(port);
    return QStringLiteral("tcp://%1:%2?bus=%3")
        .arg(host)
        .arg(port)
        .arg(fixedBus == BusChannel::Brown ? QStringLiteral("panel") : QStringLiteral("device"));
}

} // namespace qndt
