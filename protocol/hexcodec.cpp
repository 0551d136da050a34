/*
 * Turns numbers into upper-case hexadecimal wire text and back, and builds and checks the frames
 * of the two buses. DeviceRequest sums everything from "[" through the data, then appends the sum
 * and "]". PanelRequest sums the node, command and "]", and puts the sum right after "[". The
 * reply checks recompute the same sums over the received text and compare them with the two digits
 * at the sum's place.
 */
#include "hexcodec.h"

namespace qndt {

namespace {
const char Digits[] = "0123456789ABCDEF";

// Accepts both cases, so lower-case digits parse although the encoders write only upper case; -1
// marks a non-digit.
int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

QByteArray Hex1(std::int32_t value)
{
    return QByteArray(1, Digits[value & 15]);
}

QByteArray Hex2(std::int32_t value)
{
    // Masking makes negative input wrap, so Hex2(-1) is "FF".
    const int v = value & 255;
    const char text[2] = {Digits[v >> 4], Digits[v & 15]};
    return QByteArray(text, 2);
}

QByteArray Hex4(std::int32_t value)
{
    const int v = value & 65535;
    const char text[4] = {Digits[v >> 12], Digits[(v >> 8) & 15], Digits[(v >> 4) & 15], Digits[v & 15]};
    return QByteArray(text, 4);
}

// Reads at most two digits: "3G" gives 3, and empty text or text starting with a non-digit gives
// 0.
std::int32_t HexByteVal(const QByteArray& text)
{
    std::int32_t v = 0;
    for (int i = 0; i < 2 && i < text.size(); ++i) {
        const int d = digitValue(text[i]);
        if (d < 0)
            break;
        v = v * 16 + d;
    }
    return v;
}

int DeviceChecksum(const QByteArray& text)
{
    int c = 0;
    for (char ch : text) {
        // Doubling and then taking 255 away past 255 is an 8-bit rotate left: 200 becomes 145.
        c *= 2;
        if (c > 255)
            c -= 255;
        c = (c + static_cast<unsigned char>(ch)) % 256;
    }
    return c;
}

int PanelChecksum(const QByteArray& text)
{
    int c = 165;
    for (char ch : text) {
        // Adding 256 to an odd sum before halving carries its low bit to the top: the start value
        // 165 becomes 210.
        if (c & 1)
            c += 256;
        c /= 2;
        c = (c + static_cast<unsigned char>(ch)) % 256;
    }
    return c;
}

QByteArray DeviceRequest(char deviceClass, std::int32_t node, char command, const QByteArray& data)
{
    QByteArray text = QByteArray("[") + deviceClass + Hex2(node) + command + data;
    return text + Hex2(DeviceChecksum(text)) + "]";
}

QByteArray PanelRequest(std::int32_t node, const QByteArray& commandText)
{
    const QByteArray body = Hex2(node) + commandText + "]";
    return "[" + Hex2(PanelChecksum(body)) + body;
}

bool DeviceReplyValid(const QByteArray& reply, int checksumPos)
{
    if (reply.size() > ChecksumBufferChars || reply.size() < 3)
        return false;
    // checksumPos is 1-based, so the two digits start at index checksumPos - 1; the sum leaves out
    // the last three characters, which are the two digits and "]".
    const int received = HexByteVal(reply.mid(checksumPos - 1, 2));
    return received == DeviceChecksum(reply.left(reply.size() - 3));
}

bool PanelReplyValid(const QByteArray& reply)
{
    if (reply.size() > ChecksumBufferChars || reply.size() < 4)
        return false;
    return HexByteVal(reply.mid(1, 2)) == PanelChecksum(reply.mid(3));
}

bool ReplyFramed(const QByteArray& reply, int expectedLength)
{
    if (expectedLength < 2 || reply.size() < expectedLength)
        return false;
    if (reply[0] != '[' || reply[expectedLength - 1] != ']')
        return false;
    for (int i = 1; i < expectedLength - 1; ++i)
        if (digitValue(reply[i]) < 0)
            return false;
    return true;
}

bool PanelPollCharValid(const QByteArray& reply)
{
    if (reply.isEmpty())
        return false;
    const unsigned char c = static_cast<unsigned char>(reply[0]);
    return (c >= '0' && c <= ';') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace qndt
