#pragma once

#include "rxcapture.h"

#include <QByteArray>
#include <QString>

#include "requestkinds.h"

#include <cstdint>
#include <optional>

namespace qndt {

// A captured entry as the ring holds it: from one "[" up to the next, with
// whatever followed the closing "]", and the bus it was heard on.
struct HeardFrame {
    QByteArray text;
    BusChannel bus = BusChannel::Blue;
};

// What a captured entry means, read from the wire format alone.
struct DecodedFrame {
    enum class Kind { Empty, Noise, Cut, Request, Reply, Unknown };
    enum class Check { None, Good, Bad };

    Kind kind = Kind::Empty;
    std::optional<int> node;  // the address it is about; a reply takes its request's
    std::optional<RequestKind> request;  // a request the tool also sends: what it asks
    QString meaning;
    Check check = Check::None;
    // A request whose reply comes as a frame of its own, the next one heard.
    bool awaitsReply = false;
    // A panel poll: whether a valid answer character followed it in its entry.
    std::optional<bool> answered;
};

// A reply is recognised only against the request heard just before it on the
// same bus: device-bus replies carry no class or node.
DecodedFrame decodeFrame(const HeardFrame& frame, const HeardFrame* before = nullptr);

// Printable characters as they are; anything else as \xNN, and "\" as "\\".
QString rawFrameText(const QByteArray& raw);

// "ok", "bad" or empty, as the traffic table and files show it.
QString checkText(DecodedFrame::Check check);

} // namespace qndt
