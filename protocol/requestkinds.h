#pragma once

#include <QByteArray>

#include <cstdint>

namespace qndt {

// Reply windows, in milliseconds.
constexpr int DeviceReplyWindowMs = 25;
constexpr int PanelPollWindowMs = 25;
constexpr int PanelStatusWindowMs = 200;
constexpr int PanelCommandWindowMs = 750;
// A G3 station acknowledges configuration frame A within this window.
constexpr int G3FrameAWindowMs = 500;
constexpr int G3FrameAReplyChars = 6;

// The two framings on the wire: the device bus ("[" class node command data
// checksum "]") and the panel bus ("[" checksum node command "]").
enum class Dialect { Device, Panel };

// Every request the tool sends, and so every request the decoder can read a
// reply against.
enum class RequestKind {
    StationStatus, StationType, StationG3Type, StationSetType, StationG3Key, StationG3SetType,
    Dimmer, Motor, Relay, PanelPoll, PanelStatus, PanelRelay
};
constexpr int RequestKindCount = 12;

// How the answer comes back: not at all, as a frame of its own, or as the one
// character a panel answers a poll with.
enum class ReplyForm { None, Frame, PollChar };

// One line of the wire's vocabulary: both the transactions and the frame
// decoder read these, so a request and what is expected of its reply are
// written once.
struct RequestKindSpec {
    RequestKind kind;
    Dialect dialect;
    // Device bus: the class character, then the command character. Panel bus:
    // the command text, or its fixed start where more follows.
    const char* code;
    // Characters of data after the code; -1 where it varies.
    int dataLength;
    ReplyForm replyForm;
    int replyLength;       // characters awaited; 0 when none
    int replyChecksumPos;  // device replies: 1-based position of the checksum; else 0
    int replyWindowMs;     // 0 when nothing is awaited
};

const RequestKindSpec& requestKind(RequestKind kind);

// The request frame of a kind: its code with data after it.
QByteArray requestFrame(RequestKind kind, std::int32_t node, const QByteArray& data = {});

// The length of the reply that comes as a frame of its own; 0 when none does.
inline int framedReplyLength(const RequestKindSpec& spec)
{
    return spec.replyForm == ReplyForm::Frame ? spec.replyLength : 0;
}

} // namespace qndt
