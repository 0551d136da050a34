#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// Telnet framing as a serial device server speaks it (RFC 854, with the COM
// Port Control option of RFC 2217): what goes on the connection for the
// line's characters, for option negotiation and for the port's commands, and
// the split of what comes back into line characters and Telnet commands.
namespace qndt::telnet {

constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr std::uint8_t OptBinary = 0, OptSuppressGoAhead = 3, OptComPort = 44;

// The COM Port Control commands the link sends; the server answers each
// with its code + ServerOffset.
enum class ComPort : std::uint8_t {
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    PurgeData = 12,
};
constexpr std::uint8_t ServerOffset = 100;
// SET-CONTROL values.
constexpr std::uint8_t ControlNoFlow = 1, ControlDtrState = 7, ControlDtrOn = 8, ControlDtrOff = 9;
// SET-PARITY NONE, SET-STOPSIZE 1, PURGE-DATA of the server's receive buffer.
constexpr std::uint8_t ParityNone = 1, StopOne = 1, PurgeReceive = 1;

// Line characters with every 0xFF doubled.
QByteArray escaped(const QByteArray& data);
// IAC verb option.
QByteArray negotiation(std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION code value IAC SE, the value escaped.
QByteArray comPortCommand(ComPort code, const QByteArray& value);
QByteArray comPortCommand(ComPort code, std::uint8_t value);
// The baud rate as SET-BAUDRATE carries it: four bytes, most significant first.
QByteArray baudValue(std::uint32_t baud);

// A Telnet command found among the line's characters.
struct Command {
    enum class Kind { Negotiation, SubOption };
    Kind kind;
    std::uint8_t verb = 0;    // DO, DONT, WILL, WONT for a negotiation
    std::uint8_t option = 0;
    QByteArray payload;       // a sub-option's bytes after the option, unescaped
    bool operator==(const Command& o) const
    {
        return kind == o.kind && verb == o.verb && option == o.option && payload == o.payload;
    }
};

// Splits a connection's bytes, in whatever pieces they come, into line
// characters and commands. Other Telnet commands (NOP, GA, ...) are dropped.
class Decoder {
public:
    void feed(const char* bytes, std::size_t n, QByteArray& data, std::vector<Command>& commands);

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    QByteArray sub_;
};

} // namespace qndt::telnet
