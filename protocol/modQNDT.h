#pragma once

#include "buschannel.h"
#include "hexcodec.h"
#include "journal.h"
#include "portprocedures.h"
#include "requestkinds.h"

#include <QByteArray>

#include <array>
#include <cstdint>

namespace qndt {

// One request, at most one reply, within a fixed window.
struct Transaction {
    enum class Check { DeviceChecksum, PanelChecksum, PanelPollChar };

    BusChannel channel;
    QByteArray request;
    int replyLength;     // characters expected
    int replyWindowMs;
    Check check;
    int checksumPos = 0; // device-bus replies: 1-based position of the checksum
};

// A relay device needs this long after a command before it is asked again.
constexpr int RelayCommandPauseMs = 75;
// A station gets this long to take a configuration frame before anything else is sent.
constexpr int ConfigurationSettleMs = 1000;

// The shared module: port procedures, the transactions and their reply fields.
// Fields are written only by a transaction whose reply passed its check.
class modQNDT : public PortProcedures {
public:
    using PortProcedures::PortProcedures;

    // The common sequence: select the channel, flush, write, wait on the
    // stopwatch, read, check. True only for a valid reply within the window;
    // QNReply is set whenever enough characters arrived in time. A request
    // after which nothing is awaited (reply length 0) is only written.
    bool Transact(const Transaction& t);

    bool QNComPXSts(std::int16_t node, std::int16_t data);
    bool QNComDim(std::int16_t node, std::int16_t level1, std::int16_t level2, std::int16_t level3,
                  std::int16_t level4);
    bool QNComMtr(std::int16_t node, std::int32_t cmd1, std::int32_t cmd2, std::int32_t cmd3, std::int32_t cmd4);
    bool QNComRly(std::int16_t node, std::int16_t cmd);
    // mode 0: status into PnlRlySts; otherwise switch relay (0..63) to state
    // (1 on; 2 off, and the caller's variable becomes 0 before sending).
    bool QNComPnl(std::int16_t node, std::int16_t mode, std::int16_t relay, std::int16_t& state);
    bool QNComPnlPoll(std::int16_t node);

    // Station type and configuration, for the station test windows.
    // Standard station at 00: its type byte (code and revision) into PXInputs.
    bool QNComPXType();
    // G3 station: its type code into PXInputs; QNReply holds the revision too.
    bool QNComPXType(std::int16_t node);
    // Standard station at 00: the type of configuration list entry typeIndex.
    // Never answered; an index outside the list sends nothing.
    void QNComPXCnf(std::int16_t typeIndex);
    // G3 station: frame A, and only when the station answers it in time,
    // frame B with the type of configuration list entry typeIndex. True when
    // frame B was sent; an index outside the list sends nothing.
    bool QNComPXCnfG3(std::int16_t node, std::int16_t typeIndex);

    QByteArray QNReply;
    // Time from the request handed to the port to the arrival of the last
    // reply character awaited, of the last transaction; a reply time when
    // that transaction succeeded.
    std::int64_t LastReplyUs = 0;
    std::int16_t PXInputs = 0;
    std::int16_t PXLevel02 = 0;
    std::int16_t PXLevel30 = 0;
    std::int16_t RlySts = 0;
    std::array<std::int16_t, 8> PnlRlySts {};
    std::array<std::int16_t, 64> PnlRlyCmd {};

    // Every exchange the transactions above had on the line.
    Journal journal;

protected:
    QByteArray ReadAway() override;

private:
    // Start the stopwatch at the request of requestChars just written and
    // wait for length characters; true when the last of them arrived within
    // the window.
    bool AwaitReply(int length, int windowMs, int requestChars);
    // Read what the wait left waiting, without what arrived before the request.
    QByteArray ReadReply();

    // Characters of the latest wait that arrived before its request had left
    // the wire: on their way already, so no part of its reply.
    int earlyChars_ = 0;

    // The journal's side of a transaction: the exchange begins when its
    // request has been handed to the port and ends with the verdict.
    void BeginExchange(const QByteArray& request, int expectedLength, int windowMs);
    void EndExchange(Verdict verdict);
    // Reads what waits and hands it to the journal: early characters to the
    // exchange before on the same bus, the rest to the exchange in hand (or,
    // between transactions, the latest one).
    QByteArray ReadNoting();
    Exchange* current_ = nullptr;     // begun, not yet ended
    std::uint64_t latestSeq_ = 0;     // ended; takes what is read until the next request
    std::uint64_t earlyOwner_ = 0;    // the exchange before, on the same bus; 0 when none
    int earlyUnread_ = 0;             // early characters still waiting
    Verdict awaitVerdict_ = Verdict::Good;  // of the latest wait that failed
};

} // namespace qndt
