#include "modQNDT.h"

#include "stationtypes.h"

#include <algorithm>
#include <array>

namespace qndt {

namespace {

// A request of the given kind, with its reply length, window and check from
// the table.
Transaction transactionOf(RequestKind kind, std::int16_t node, const QByteArray& data = {})
{
    const RequestKindSpec& spec = requestKind(kind);
    const bool device = spec.dialect == Dialect::Device;
    const Transaction::Check check = device                                ? Transaction::Check::DeviceChecksum
                                     : spec.replyForm == ReplyForm::PollChar ? Transaction::Check::PanelPollChar
                                                                              : Transaction::Check::PanelChecksum;
    return {device ? BusChannel::Blue : BusChannel::Brown,
            requestFrame(kind, node, data),
            spec.replyLength,
            spec.replyWindowMs,
            check,
            spec.replyChecksumPos};
}

} // namespace

bool modQNDT::AwaitReply(int length, int windowMs, int requestChars)
{
    // The window opens when the request was handed to the port. The reply is
    // judged by when its last awaited character arrived, not by when this
    // thread, perhaps held up by the host, got round to looking.
    const std::int64_t sentUs = comQN.lastWriteUs();
    // A port reached over the network adds its round trip to every reply.
    const std::int64_t windowUs = std::int64_t(windowMs) * 1000 + comQN.replyAllowanceUs();
    const std::int64_t deadlineUs = sentUs + windowUs;
    // No answer can arrive before the request has left the wire; what did was
    // already on its way, most likely a late reply to the request before.
    const std::int64_t leftWireUs = sentUs + LineTimeUs(requestChars);
    stopwatch.restartAt(sentUs);
    earlyChars_ = 0;
    for (;;) {
        if (!comQN.waitForCharacters(earlyChars_ + length, deadlineUs)) {
            LastReplyUs = stopwatch.clock().nowUs() - sentUs;
            earlyUnread_ = earlyChars_;
            awaitVerdict_ = comQN.waitingCount() > earlyChars_ ? Verdict::Short : Verdict::NoReply;
            return false;
        }
        int early = earlyChars_;
        while (comQN.arrivalUs(early + 1) >= 0 && comQN.arrivalUs(early + 1) < leftWireUs)
            ++early;
        if (early == earlyChars_)
            break;
        earlyChars_ = early;
    }
    LastReplyUs = comQN.arrivalUs(earlyChars_ + length) - sentUs;
    earlyUnread_ = earlyChars_;
    // One that completed at the edge of the window or after it is late.
    if (LastReplyUs < windowUs)
        return true;
    awaitVerdict_ = Verdict::Late;
    if (current_) {
        current_->replyUs = LastReplyUs;
        current_->lateByUs = LastReplyUs - windowUs;
    }
    return false;
}

QByteArray modQNDT::ReadReply()
{
    return ReadNoting().mid(earlyChars_);
}

QByteArray modQNDT::ReadAway()
{
    return ReadNoting();
}

QByteArray modQNDT::ReadNoting()
{
    // Arrival times are taken before the read takes the characters.
    constexpr int Peeked = 2 * Exchange::ReplyCap;
    std::array<std::int64_t, Peeked> arrivals;
    int peeked = 0;
    for (; peeked < Peeked; ++peeked) {
        arrivals[std::size_t(peeked)] = comQN.arrivalUs(peeked + 1);
        if (arrivals[std::size_t(peeked)] < 0)
            break;
    }
    QByteArray got = comQN.read();
    if (got.isEmpty())
        return got;
    for (int i = peeked; i < Peeked; ++i)
        arrivals[std::size_t(i)] = -1;
    const int n = int(got.size());
    const int early = std::min(earlyUnread_, n);
    earlyUnread_ -= early;
    const auto arrivalsFrom = [&](int i) { return i < Peeked ? arrivals.data() + i : nullptr; };
    const auto hand = [&](Exchange* x, int from, int count) {
        if (!x || count <= 0)
            return;
        // Beyond what was peeked the times are unknown: the read's last arrival stands for them.
        std::array<std::int64_t, Peeked> late;
        for (int k = 0; k < count; k += Peeked) {
            const int chunk = std::min(Peeked, count - k);
            for (int j = 0; j < chunk; ++j) {
                const std::int64_t* a = arrivalsFrom(from + k + j);
                late[std::size_t(j)] = a && *a >= 0 ? *a : comQN.lastReadArrivalUs();
            }
            x->addReply(got.constData() + from + k, chunk, late.data());
        }
    };
    hand(journal.atMutable(earlyOwner_), 0, early);
    hand(current_ ? current_ : journal.atMutable(latestSeq_), early, n - early);
    return got;
}

void modQNDT::BeginExchange(const QByteArray& request, int expectedLength, int windowMs)
{
    const BusChannel bus = comQN.dtr() ? BusChannel::Brown : BusChannel::Blue;
    const Exchange* before = journal.at(journal.lastSeq());
    earlyOwner_ = before && before->bus == bus ? before->seq : 0;
    earlyUnread_ = 0;
    latestSeq_ = 0;
    current_ = &journal.begin(bus, request, comQN.lastWriteUs(), expectedLength, windowMs);
}

void modQNDT::EndExchange(Verdict verdict)
{
    current_->earlyChars = std::uint16_t(std::min(earlyChars_, 65535));
    if (PortLost())
        verdict = Verdict::PortLost;
    current_->verdict = verdict;
    if (verdict == Verdict::Good)
        current_->replyUs = LastReplyUs;
    latestSeq_ = current_->seq;
    current_ = nullptr;
    journal.commit();
}

bool modQNDT::Transact(const Transaction& t)
{
    if (t.channel == BusChannel::Blue)
        SelectBlueChannel();
    else
        SelectBrownChannel();
    // Flushed before and after building the request: nothing stale is read
    // as the reply.
    Flush();
    Flush();
    comQN.write(t.request);
    BeginExchange(t.request, t.replyLength, t.replyWindowMs);
    if (t.replyLength <= 0) {
        EndExchange(Verdict::NothingReadBack);
        return true;
    }
    if (!AwaitReply(t.replyLength, t.replyWindowMs, int(t.request.size()))) {
        EndExchange(awaitVerdict_);
        return false;
    }
    QNReply = ReadReply();
    bool ok = false;
    switch (t.check) {
    case Transaction::Check::DeviceChecksum:
        ok = ReplyFramed(QNReply, t.replyLength) && DeviceReplyValid(QNReply, t.checksumPos);
        break;
    case Transaction::Check::PanelChecksum:
        ok = ReplyFramed(QNReply, t.replyLength) && PanelReplyValid(QNReply);
        break;
    case Transaction::Check::PanelPollChar:
        ok = PanelPollCharValid(QNReply);
        EndExchange(ok ? Verdict::Good : Verdict::WrongAnswerChar);
        return ok;
    }
    EndExchange(ok ? Verdict::Good : Verdict::FailedCheck);
    return ok;
}

bool modQNDT::QNComPXSts(std::int16_t node, std::int16_t data)
{
    if (!Transact(transactionOf(RequestKind::StationStatus, node, Hex2(data))))
        return false;
    PXInputs = ByteAt(QNReply, 4);
    PXLevel02 = ByteAt(QNReply, 2);
    PXLevel30 = ByteAt(QNReply, 4);
    return true;
}

bool modQNDT::QNComDim(std::int16_t node, std::int16_t level1, std::int16_t level2, std::int16_t level3,
                       std::int16_t level4)
{
    const QByteArray data = Hex2(level1) + "00" + Hex2(level2) + "00" + Hex2(level3) + "00" + Hex2(level4) + "00";
    return Transact(transactionOf(RequestKind::Dimmer, node, data));
}

bool modQNDT::QNComMtr(std::int16_t node, std::int32_t cmd1, std::int32_t cmd2, std::int32_t cmd3, std::int32_t cmd4)
{
    const QByteArray data = Hex4(cmd1) + Hex4(cmd2) + Hex4(cmd3) + Hex4(cmd4);
    return Transact(transactionOf(RequestKind::Motor, node, data));
}

bool modQNDT::QNComRly(std::int16_t node, std::int16_t cmd)
{
    const bool ok = Transact(transactionOf(RequestKind::Relay, node, Hex2(cmd)));
    if (ok)
        RlySts = ByteAt(QNReply, 2);
    // The device needs time to switch, whatever became of the reply.
    if (cmd > 0)
        BusyWait(RelayCommandPauseMs);
    return ok;
}

bool modQNDT::QNComPnl(std::int16_t node, std::int16_t mode, std::int16_t relay, std::int16_t& state)
{
    if (mode == 0) {
        if (!Transact(transactionOf(RequestKind::PanelStatus, node)))
            return false;
        for (int k = 0; k < 8; ++k)
            PnlRlySts[std::size_t(k)] = ByteAt(QNReply, 2 * k + 4);
        return true;
    }
    // An off command is taken once, whatever the outcome.
    if (state == 2)
        state = 0;
    const QByteArray data = Hex2(relay) + QByteArray::number(state) + "1";
    return Transact(transactionOf(RequestKind::PanelRelay, node, data));
}

bool modQNDT::QNComPnlPoll(std::int16_t node)
{
    return Transact(transactionOf(RequestKind::PanelPoll, node));
}

bool modQNDT::QNComPXType()
{
    if (!Transact(transactionOf(RequestKind::StationType, 0)))
        return false;
    PXInputs = ByteAt(QNReply, 2);
    return true;
}

bool modQNDT::QNComPXType(std::int16_t node)
{
    if (!Transact(transactionOf(RequestKind::StationG3Type, node)))
        return false;
    PXInputs = ByteAt(QNReply, 2);
    return true;
}

void modQNDT::QNComPXCnf(std::int16_t typeIndex)
{
    const auto digit = stationtypes::StandardConfigDigit(typeIndex);
    if (!digit)
        return;
    SelectBlueChannel();
    Flush();
    const QByteArray frame = requestFrame(RequestKind::StationSetType, 0, QByteArray("*") + *digit);
    Flush();
    comQN.write(frame);
    BeginExchange(frame, 0, 0);
    EndExchange(Verdict::NothingReadBack);
    BusyWait(ConfigurationSettleMs);
}

bool modQNDT::QNComPXCnfG3(std::int16_t node, std::int16_t typeIndex)
{
    const QByteArray code = stationtypes::G3ConfigCode(typeIndex);
    if (code.isEmpty())
        return false;
    SelectBlueChannel();
    Flush();
    // Frame A carries the address twice, the second time as its complement,
    // so a station takes frame B only when it is meant.
    const QByteArray frameA = requestFrame(RequestKind::StationG3Key, node, Hex2(255 - node));
    Flush();
    comQN.write(frameA);
    const RequestKindSpec& key = requestKind(RequestKind::StationG3Key);
    BeginExchange(frameA, key.replyLength, key.replyWindowMs);
    if (!AwaitReply(key.replyLength, key.replyWindowMs, int(frameA.size()))) {
        EndExchange(awaitVerdict_);
        return false;
    }
    QNReply = ReadReply();  // an acknowledgement only; not checked
    EndExchange(Verdict::Good);
    Flush();
    const QByteArray frameB = requestFrame(RequestKind::StationG3SetType, node, code);
    Flush();
    comQN.write(frameB);
    BeginExchange(frameB, 0, 0);
    EndExchange(Verdict::NothingReadBack);
    BusyWait(ConfigurationSettleMs);
    return true;
}

} // namespace qndt
