/*
 * Holds the one table of request kinds, indexed by the RequestKind value, and builds request
 * frames from it. requestKind returns a table line by direct index, which the compile-time checks
 * keep valid. requestFrame reads that line to choose the framing, so the code column decides the
 * leading characters of every request.
 */
#include "requestkinds.h"

#include "hexcodec.h"

#include <array>
#include <cstddef>

namespace qndt {

namespace {

using D = Dialect;
using R = ReplyForm;

// In the order of RequestKind.
constexpr std::array<RequestKindSpec, RequestKindCount> Kinds {{
    // kind                          dialect     code  data  reply       length  sum  window
    {RequestKind::StationStatus,    D::Device, "27",  2,  R::Frame,    8,  6, DeviceReplyWindowMs},
    {RequestKind::StationType,      D::Device, "20",  0,  R::Frame,    6,  4, DeviceReplyWindowMs},
    {RequestKind::StationG3Type,    D::Device, "28",  0,  R::Frame,    8,  6, DeviceReplyWindowMs},
    {RequestKind::StationSetType,   D::Device, "24",  2,  R::None,     0,  0, 0},
    {RequestKind::StationG3Key,     D::Device, "2A",  2,  R::Frame,    G3FrameAReplyChars, 4, G3FrameAWindowMs},
    {RequestKind::StationG3SetType, D::Device, "2B",  2,  R::None,     0,  0, 0},
    {RequestKind::Dimmer,           D::Device, "A5", 16,  R::Frame,   12, 10, DeviceReplyWindowMs},
    {RequestKind::Motor,            D::Device, "B4", 16,  R::Frame,    6,  4, DeviceReplyWindowMs},
    {RequestKind::Relay,            D::Device, "95",  2,  R::Frame,    6,  4, DeviceReplyWindowMs},
    {RequestKind::PanelPoll,        D::Panel,  "A",   0,  R::PollChar, 1,  0, PanelPollWindowMs},
    {RequestKind::PanelStatus,      D::Panel,  "25",  0,  R::Frame,   36,  0, PanelStatusWindowMs},
    // "10" relay(2) state(decimal) "1"
    {RequestKind::PanelRelay,       D::Panel,  "10", -1,  R::Frame,    4,  0, PanelCommandWindowMs},
}};

// Compile-time check that each line sits at the index of its own kind, so the direct lookup in
// requestKind returns the matching line.
constexpr bool inKindOrder()
{
    for (std::size_t i = 0; i < Kinds.size(); ++i)
        if (static_cast<std::size_t>(Kinds[i].kind) != i)
            return false;
    return true;
}
static_assert(inKindOrder(), "the request table follows RequestKind");
// Together with the order check, this ties the table's last line to the last kind.
static_assert(Kinds.back().kind == RequestKind::PanelRelay, "every request kind has a line");

} // namespace

const RequestKindSpec& requestKind(RequestKind kind)
{
    return Kinds[static_cast<std::size_t>(kind)];
}

QByteArray requestFrame(RequestKind kind, std::int32_t node, const QByteArray& data)
{
    const RequestKindSpec& spec = requestKind(kind);
    // Device bus: the first code character goes as the class and the second as the command, so
    // Relay's "95" passes '9' and '5' separately.
    if (spec.dialect == Dialect::Device)
        return DeviceRequest(spec.code[0], node, spec.code[1], data);
    // Panel bus: the code text followed by the caller's data, for example PanelRelay's "10" with
    // the relay and state characters the caller supplies.
    return PanelRequest(node, spec.code + data);
}

} // namespace qndt
