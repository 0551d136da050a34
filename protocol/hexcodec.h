#pragma once

#include <QByteArray>

#include <cstdint>

namespace qndt {

// Hexadecimal text on the wire is upper case, most significant digit first.
QByteArray Hex1(std::int32_t value);   // value And 15
QByteArray Hex2(std::int32_t value);   // value And 255, two digits
QByteArray Hex4(std::int32_t value);   // value And 65535, four digits
// The first two characters as hexadecimal, stopping at the first non-digit.
std::int32_t HexByteVal(const QByteArray& text);

// Checksums are computed over at most this many characters; longer text is
// never a valid reply.
constexpr int ChecksumBufferChars = 401;

// Device bus: rotate left by one (8 bits), then add the character code.
int DeviceChecksum(const QByteArray& text);
// Panel bus: start at A5, rotate right by one (8 bits), then add.
int PanelChecksum(const QByteArray& text);

// "[" class node command data checksum "]"
QByteArray DeviceRequest(char deviceClass, std::int32_t node, char command, const QByteArray& data = {});
// "[" checksum node commandText "]"; the checksum covers everything after it.
QByteArray PanelRequest(std::int32_t node, const QByteArray& commandText);

// Reply checks. checksumPos is 1-based, where the expected reply length puts it;
// the sum covers every character received except the last three.
bool DeviceReplyValid(const QByteArray& reply, int checksumPos);
// Checksum at characters 2 and 3, covering character 4 to the last.
bool PanelReplyValid(const QByteArray& reply);
// A reply framed as its dialect frames it: "[" first, "]" at the expected
// length, and a hexadecimal digit at every place between. Characters after
// the expected length are the checksum's to judge. Random bytes pass a bare
// checksum test about once in 256 tries; a framed reply does not.
bool ReplyFramed(const QByteArray& reply, int expectedLength);
// One character in "0".."9", ":", ";", "A".."Z" or "a".."z".
bool PanelPollCharValid(const QByteArray& reply);

// Data byte at 1-based character position p.
inline std::int16_t ByteAt(const QByteArray& reply, int p)
{
    return static_cast<std::int16_t>(HexByteVal(reply.mid(p - 1, 2)));
}

} // namespace qndt
