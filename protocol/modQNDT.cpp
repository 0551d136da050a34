#include "modQNDT.h"

namespace qndt {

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
    stopwatch.restart();
    comQN.waitForCharacters(t.replyLength, stopwatch.startUs() + std::int64_t(t.replyWindowMs) * 1000);
    LastReplyUs = stopwatch.clock().nowUs() - stopwatch.startUs();
    // A reply noticed only at the edge of the window counts as late.
    if (stopwatch.elapsedMs() >= t.replyWindowMs)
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

} // namespace qndt
