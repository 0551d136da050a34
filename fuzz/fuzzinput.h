#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace qndt::fuzz {

// A fuzzer's input read front to back; past its end every read gives zeros,
// so any input, even an empty one, is a whole case.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t word() { return std::uint16_t(byte() << 8 | byte()); }
    std::int32_t int32() { return std::int32_t(std::uint32_t(word()) << 16 | word()); }
    // Up to n bytes.
    QByteArray bytes(std::size_t n)
    {
        const std::size_t take = n < size_ - pos_ ? n : size_ - pos_;
        QByteArray out(reinterpret_cast<const char*>(data_ + pos_), qsizetype(take));
        pos_ += take;
        return out;
    }
    QByteArray rest() { return bytes(size_ - pos_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The wire rules written a second time, as plainly as possible, so that the
// targets hold the tool's codec against something other than itself.
namespace ref {

// Place in "0123456789ABCDEF", lower-case letters taken as upper; -1 if none.
inline int digit(char c)
{
    const char upper = c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c;
    return int(QByteArray("0123456789ABCDEF").indexOf(upper));
}

// Leading hexadecimal digits of the first two characters; none gives 0.
inline int byteValue(const QByteArray& t)
{
    int v = 0;
    for (int i = 0; i < 2 && i < t.size(); ++i) {
        const int d = digit(t[i]);
        if (d < 0)
            break;
        v = v * 16 + d;
    }
    return v;
}

// Device bus: rotate left by one, add. Panel bus: from A5, rotate right, add.
inline int deviceSum(const QByteArray& t)
{
    unsigned c = 0;
    for (char ch : t)
        c = (((c << 1) | (c >> 7)) + std::uint8_t(ch)) & 0xFF;
    return int(c);
}
inline int panelSum(const QByteArray& t)
{
    unsigned c = 0xA5;
    for (char ch : t)
        c = (((c >> 1) | (c << 7)) + std::uint8_t(ch)) & 0xFF;
    return int(c);
}

constexpr int LongestReply = 401;

inline bool deviceValid(const QByteArray& r, int checksumPos)
{
    return r.size() >= 3 && r.size() <= LongestReply &&
           byteValue(r.mid(checksumPos - 1, 2)) == deviceSum(r.left(r.size() - 3));
}
inline bool panelValid(const QByteArray& r)
{
    return r.size() >= 4 && r.size() <= LongestReply && byteValue(r.mid(1, 2)) == panelSum(r.mid(3));
}
inline bool pollCharValid(const QByteArray& r)
{
    if (r.isEmpty())
        return false;
    const char c = r[0];
    return (c >= '0' && c <= '9') || c == ':' || c == ';' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace ref

// A broken promise: report it the way libFuzzer keeps (an abort with a line).
[[noreturn]] void fail(const char* what, const QByteArray& detail = {});
#define FUZZ_CHECK(cond, detail) ((cond) ? (void)0 : ::qndt::fuzz::fail(#cond, detail))

} // namespace qndt::fuzz
