/*
 * Builds the bytes sent to a Telnet serial server: line data with 0xFF escaped, three-byte option
 * negotiations, and COM Port Control sub-options. It also decodes what comes back with a
 * byte-at-a-time state machine. The decoder keeps its state between feed calls, so a command split
 * across two reads is still recognised. Line characters are appended to the caller's data buffer
 * and each complete command to its command list.
 */
#include "telnetcodec.h"

namespace qndt::telnet {

namespace {

QByteArray bytesOf(std::initializer_list<std::uint8_t> list)
{
    QByteArray out;
    for (std::uint8_t b : list)
        out += char(b);
    return out;
}

} // namespace

QByteArray escaped(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size());
    for (char c : data) {
        out += c;
        // A lone 0xFF would be read as IAC, so it is doubled: data 41 FF goes out as 41 FF FF.
        if (std::uint8_t(c) == IAC)
            out += c;
    }
    return out;
}

QByteArray negotiation(std::uint8_t verb, std::uint8_t option)
{
    return bytesOf({IAC, verb, option});
}

QByteArray comPortCommand(ComPort code, const QByteArray& value)
{
    QByteArray out = bytesOf({IAC, SB, OptComPort, std::uint8_t(code)});
    // The value is escaped so a 0xFF in it cannot end the sub-option early; the closing IAC SE is
    // left unescaped.
    out += escaped(value);
    out += char(IAC);
    out += char(SE);
    return out;
}

QByteArray comPortCommand(ComPort code, std::uint8_t value)
{
    return comPortCommand(code, QByteArray(1, char(value)));
}

QByteArray baudValue(std::uint32_t baud)
{
    // Big-endian, so 38400 (0x9600) becomes 00 00 96 00.
    return bytesOf({std::uint8_t(baud >> 24), std::uint8_t(baud >> 16), std::uint8_t(baud >> 8), std::uint8_t(baud)});
}

void Decoder::feed(const char* bytes, std::size_t n, QByteArray& data, std::vector<Command>& commands)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = std::uint8_t(bytes[i]);
        switch (state_) {
        case State::Data:
            if (b == IAC)
                state_ = State::Iac;
            else
                data += char(b);
            break;
        case State::Iac:
            // IAC IAC stands for one literal 0xFF in the line data.
            if (b == IAC) {
                data += char(b);
                state_ = State::Data;
            } else if (b == DO || b == DONT || b == WILL || b == WONT) {
                verb_ = b;
                state_ = State::Option;
            } else if (b == SB) {
                sub_.clear();
                state_ = State::Sub;
            } else {
                state_ = State::Data;
            }
            break;
        case State::Option:
            // The byte after the verb is the option, completing the three-byte negotiation.
            commands.push_back({Command::Kind::Negotiation, verb_, b, {}});
            state_ = State::Data;
            break;
        case State::Sub:
            if (b == IAC)
                state_ = State::SubIac;
            else
                sub_ += char(b);
            break;
        case State::SubIac:
            if (b == IAC) {
                sub_ += char(b);
                state_ = State::Sub;
            } else if (b == SE) {
                // The first collected byte is the option and the rest is the payload. For example,
                // sub-option bytes 44 101 0 give option 44 with payload 101 0. An empty sub-option
                // is dropped.
                if (!sub_.isEmpty())
                    commands.push_back({Command::Kind::SubOption, 0, std::uint8_t(sub_.at(0)), sub_.mid(1)});
                state_ = State::Data;
            } else {
                // A broken sub-option: drop it and carry on with the line.
                state_ = State::Data;
            }
            break;
        }
    }
}

} // namespace qndt::telnet
