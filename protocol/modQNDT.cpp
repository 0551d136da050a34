#include "modQNDT.h"

#include "stationtypes.h"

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
    // One that completed at the edge of the window or after it is late.
    return LastReplyUs < windowUs;
}

QByteArray modQNDT::ReadReply()
{
    return comQN.read().mid(earlyChars_);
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
    if (!AwaitReply(t.replyLength, t.replyWindowMs, int(t.request.size())))
        return false;
    QNReply = ReadReply();
    switch (t.check) {
    case Transaction::Check::DeviceChecksum:
        return ReplyFramed(QNReply, t.replyLength) && DeviceReplyValid(QNReply, t.checksumPos);
    case Transaction::Check::PanelChecksum:
        return ReplyFramed(QNReply, t.replyLength) && PanelReplyValid(QNReply);
    case Transaction::Check::PanelPollChar: return PanelPollCharValid(QNReply);
    }
    return false;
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
    if (!AwaitReply(key.replyLength, key.replyWindowMs, int(frameA.size())))
        return false;
    QNReply = ReadReply();  // an acknowledgement only; not checked
    Flush();
    const QByteArray frameB = requestFrame(RequestKind::StationG3SetType, node, code);
    Flush();
    comQN.write(frameB);
    BusyWait(ConfigurationSettleMs);
    return true;
}

} // namespace qndt
