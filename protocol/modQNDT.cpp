#include "modQNDT.h"

#include "stationtypes.h"

namespace qndt {

bool modQNDT::AwaitReply(int length, int windowMs)
{
    // The window opens when the request was handed to the port. The reply is
    // judged by when its last awaited character arrived, not by when this
    // thread, perhaps held up by the host, got round to looking.
    const std::int64_t sentUs = comQN.lastWriteUs();
    const std::int64_t windowUs = std::int64_t(windowMs) * 1000;
    stopwatch.restartAt(sentUs);
    if (!comQN.waitForCharacters(length, sentUs + windowUs)) {
        LastReplyUs = stopwatch.clock().nowUs() - sentUs;
        return false;
    }
    LastReplyUs = comQN.arrivalUs(length) - sentUs;
    // One that completed at the edge of the window or after it is late.
    return LastReplyUs < windowUs;
}

bool modQNDT::Transact(const Transaction& t)
{
    if (t.channel == Transaction::Channel::Blue)
        SelectBlueChannel();
    else
        SelectBrownChannel();
    // Flushed before and after building the request: nothing stale is read
    // as the reply.
    Flush();
    Flush();
    comQN.write(t.request);
    if (!AwaitReply(t.replyLength, t.replyWindowMs))
        return false;
    QNReply = comQN.read();
    switch (t.check) {
    case Transaction::Check::DeviceChecksum: return DeviceReplyValid(QNReply, t.checksumPos);
    case Transaction::Check::PanelChecksum: return PanelReplyValid(QNReply);
    case Transaction::Check::PanelPollChar: return PanelPollCharValid(QNReply);
    }
    return false;
}

bool modQNDT::QNComPXSts(std::int16_t node, std::int16_t data)
{
    const Transaction t {Transaction::Channel::Blue, DeviceRequest('2', node, '7', Hex2(data)), 8,
                         DeviceReplyWindowMs, Transaction::Check::DeviceChecksum, 6};
    if (!Transact(t))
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
    return Transact({Transaction::Channel::Blue, DeviceRequest('A', node, '5', data), 12, DeviceReplyWindowMs,
                     Transaction::Check::DeviceChecksum, 10});
}

bool modQNDT::QNComMtr(std::int16_t node, std::int32_t cmd1, std::int32_t cmd2, std::int32_t cmd3, std::int32_t cmd4)
{
    const QByteArray data = Hex4(cmd1) + Hex4(cmd2) + Hex4(cmd3) + Hex4(cmd4);
    return Transact({Transaction::Channel::Blue, DeviceRequest('B', node, '4', data), 6, DeviceReplyWindowMs,
                     Transaction::Check::DeviceChecksum, 4});
}

bool modQNDT::QNComRly(std::int16_t node, std::int16_t cmd)
{
    const bool ok = Transact({Transaction::Channel::Blue, DeviceRequest('9', node, '5', Hex2(cmd)), 6,
                              DeviceReplyWindowMs, Transaction::Check::DeviceChecksum, 4});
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
        if (!Transact({Transaction::Channel::Brown, PanelRequest(node, "25"), 36, PanelStatusWindowMs,
                       Transaction::Check::PanelChecksum}))
            return false;
        for (int k = 0; k < 8; ++k)
            PnlRlySts[std::size_t(k)] = ByteAt(QNReply, 2 * k + 4);
        return true;
    }
    // An off command is taken once, whatever the outcome.
    if (state == 2)
        state = 0;
    const QByteArray command = "10" + Hex2(relay) + QByteArray::number(state) + "1";
    return Transact({Transaction::Channel::Brown, PanelRequest(node, command), 4, PanelCommandWindowMs,
                     Transaction::Check::PanelChecksum});
}

bool modQNDT::QNComPnlPoll(std::int16_t node)
{
    return Transact({Transaction::Channel::Brown, PanelRequest(node, "A"), 1, PanelPollWindowMs,
                     Transaction::Check::PanelPollChar});
}

bool modQNDT::QNComPXType()
{
    if (!Transact({Transaction::Channel::Blue, DeviceRequest('2', 0, '0'), 6, DeviceReplyWindowMs,
                   Transaction::Check::DeviceChecksum, 4}))
        return false;
    PXInputs = ByteAt(QNReply, 2);
    return true;
}

bool modQNDT::QNComPXType(std::int16_t node)
{
    if (!Transact({Transaction::Channel::Blue, DeviceRequest('2', node, '8'), 8, DeviceReplyWindowMs,
                   Transaction::Check::DeviceChecksum, 6}))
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
    const QByteArray frame = DeviceRequest('2', 0, '4', QByteArray("*") + *digit);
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
    const QByteArray frameA = DeviceRequest('2', node, 'A', Hex2(255 - node));
    Flush();
    comQN.write(frameA);
    if (!AwaitReply(G3FrameAReplyChars, G3FrameAWindowMs))
        return false;
    QNReply = comQN.read();  // an acknowledgement only; not checked
    Flush();
    const QByteArray frameB = DeviceRequest('2', node, 'B', code);
    Flush();
    comQN.write(frameB);
    BusyWait(ConfigurationSettleMs);
    return true;
}

} // namespace qndt
