// The station type decoders of both families, fed type bytes decoded from
// any reply text as the station windows decode them, and any list index.
#include "fuzzinput.h"
#include "hexcodec.h"
#include "stationtypes.h"

using namespace qndt;
using namespace qndt::fuzz;
namespace st = qndt::stationtypes;

namespace {

void checkStandard(int typeByte)
{
    const int code = st::StandardTypeCode(typeByte);
    FUZZ_CHECK(code >= 0 && code <= 15, QByteArray::number(typeByte));
    const auto caption = st::StandardCaption(typeByte);
    FUZZ_CHECK(caption.has_value() == (code != 15), QByteArray::number(typeByte));
    if (caption)
        FUZZ_CHECK(caption->endsWith(QStringLiteral("Rev: ") + QString::fromLatin1(Hex1(typeByte))),
                   caption->toLatin1());
    const int buttons = st::StandardFaceButtons(code);
    FUZZ_CHECK(buttons >= 0 && buttons <= st::StandardButtonCount, QByteArray::number(code));
}

void checkG3(int code, int revision)
{
    const QString caption = st::G3Caption(code, revision);
    FUZZ_CHECK(caption.startsWith(QLatin1Char(' ')), caption.toLatin1());
    const int further = st::G3FurtherAddresses(code);
    FUZZ_CHECK(further >= 0 && further <= 2, QByteArray::number(code));
    // A type the catalogue knows wears one of the faces 'A' to 'K'.
    const st::G3Type* t = st::G3TypeInfo(code);
    FUZZ_CHECK(!t || (t->face >= 'A' && t->face <= 'K'), QByteArray::number(code));
}

void checkLists(int index)
{
    const auto digit = st::StandardConfigDigit(index);
    FUZZ_CHECK(digit.has_value() == (index >= 0 && index < st::StandardConfigList().size()),
               QByteArray::number(index));
    if (digit)
        FUZZ_CHECK(ref::digit(*digit) >= 1 && ref::digit(*digit) <= 13, QByteArray(1, *digit));
    // Every code the list sends is one the decoders know, by the same name.
    const QByteArray code = st::G3ConfigCode(index);
    FUZZ_CHECK(code.isEmpty() == !(index >= 0 && index < st::G3ConfigList().size()), code);
    if (!code.isEmpty()) {
        const st::G3Type* t = st::G3TypeInfo(ref::byteValue(code));
        FUZZ_CHECK(t && st::G3ConfigList().at(index) == QLatin1String(t->listEntry), code);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::int32_t value = in.int32();
    const std::int32_t index = in.int32();
    const QByteArray reply = in.rest();
    // As the windows read a type reply: the standard type byte at 2, the G3
    // type at 2 and its revision at 4.
    checkStandard(ByteAt(reply, 2));
    checkG3(ByteAt(reply, 2), ByteAt(reply, 4));
    checkStandard(value);
    checkG3(value, value >> 8);
    checkLists(index);
    checkLists(std::int8_t(index));
    return 0;
}
