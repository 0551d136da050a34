/*
 * Builds the notes a command prints about a port on the network. AllowanceNote reports the extra
 * time added to each reply window, with the round trip when the link is a NetSerialLink that has
 * one. WrongBusForPort reports a raw TCP port whose one bus differs from the bus a listening
 * command asked for. Each returns nothing when there is nothing to say.
 */
#include "netportnotes.h"

#include "seriallink.h"
#ifndef _WIN32
#include "netseriallink.h"
#endif

namespace qndt::cli {

namespace {

// Microseconds as milliseconds with one decimal: 19200 gives "19.2".
QString ms(std::int64_t us)
{
    return QString::number(double(us) / 1000, 'f', 1);
}

} // namespace

std::optional<QString> AllowanceNote(const SerialLink& link)
{
    const std::int64_t allowanceUs = link.replyAllowanceUs();
    // A zero or negative allowance gives no note.
    if (allowanceUs <= 0)
        return std::nullopt;
    QString text = QStringLiteral("port on the network: replies judged against their window plus %1 ms")
                       .arg(ms(allowanceUs));
#ifndef _WIN32
    // The round trip is added only when the link is a NetSerialLink and its round trip is zero or
    // more; other links keep the shorter line.
    if (const auto* net = dynamic_cast<const NetSerialLink*>(&link); net && net->roundTripUs() >= 0)
        text += QStringLiteral(" (round trip %1 ms)").arg(ms(net->roundTripUs()));
#endif
    return text;
}

std::optional<QString> WrongBusForPort(const Args& args, const PortSpec& port)
{
    // Only a raw TCP address is tied to one bus; every other port passes.
    if (!port.network || port.network->kind != NetPortName::Kind::RawTcp)
        return std::nullopt;
    // Only monitor and watch are checked here, as the commands that listen to a single bus.
    if (args.command != Command::Monitor && args.command != Command::Watch)
        return std::nullopt;
    if (args.bus == port.network->fixedBus)
        return std::nullopt;
    return QStringLiteral("%1 is on the %2 bus only; --bus %3 needs a port that can switch (rfc2217://) or the "
                          "other bus's address")
        .arg(port.network->text(),
             port.network->fixedBus == BusChannel::Brown ? QStringLiteral("panel") : QStringLiteral("device"),
             args.bus == BusChannel::Brown ? QStringLiteral("panel") : QStringLiteral("device"));
}

} // namespace qndt::cli
