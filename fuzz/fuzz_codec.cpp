// The hex helpers, both checksums and both reply checks, held against the
// wire rules written out plainly, and the requests the tool builds read back
// by the simulated devices' own parsers.
#include "fuzzinput.h"
#include "hexcodec.h"
#include "simdevices.h"

using namespace qndt;
using namespace qndt::fuzz;

namespace {

QByteArray hexDigits(unsigned v, int n)
{
    QByteArray out;
    for (int i = n - 1; i >= 0; --i)
        out += "0123456789ABCDEF"[(v >> (4 * i)) & 15];
    return out;
}

void checkHelpers(std::int32_t v, const QByteArray& text)
{
    FUZZ_CHECK(Hex1(v) == hexDigits(unsigned(v), 1), Hex1(v));
    FUZZ_CHECK(Hex2(v) == hexDigits(unsigned(v), 2), Hex2(v));
    FUZZ_CHECK(Hex4(v) == hexDigits(unsigned(v), 4), Hex4(v));
    FUZZ_CHECK(HexByteVal(Hex2(v)) == (v & 255), Hex2(v));
    const int value = HexByteVal(text);
    FUZZ_CHECK(value >= 0 && value <= 255, text);
    FUZZ_CHECK(value == ref::byteValue(text), text);
}

void checkSums(const QByteArray& text, int checksumPos)
{
    FUZZ_CHECK(DeviceChecksum(text) == ref::deviceSum(text), text);
    FUZZ_CHECK(PanelChecksum(text) == ref::panelSum(text), text);
    FUZZ_CHECK(DeviceReplyValid(text, checksumPos) == ref::deviceValid(text, checksumPos), text);
    FUZZ_CHECK(PanelReplyValid(text) == ref::panelValid(text), text);
    FUZZ_CHECK(PanelPollCharValid(text) == ref::pollCharValid(text), text);
}

void checkRequests(char deviceClass, std::int32_t node, char command, const QByteArray& data)
{
    const QByteArray device = DeviceRequest(deviceClass, node, command, data);
    const auto parsed = sim::parseDeviceFrame(device);
    FUZZ_CHECK(parsed.has_value(), device);
    FUZZ_CHECK(parsed->deviceClass == deviceClass && parsed->node == (node & 255) && parsed->command == command &&
                   parsed->data == data,
               device);
    // A reply of the same shape passes the device check at its checksum.
    if (device.size() <= ref::LongestReply)
        FUZZ_CHECK(DeviceReplyValid(device, int(device.size()) - 2), device);

    const QByteArray panel = PanelRequest(node, data);
    FUZZ_CHECK(panel.size() == data.size() + 6, panel);
    if (panel.size() <= ref::LongestReply)
        FUZZ_CHECK(PanelReplyValid(panel), panel);
    if (!data.isEmpty()) {
        const auto p = sim::parsePanelFrame(panel);
        FUZZ_CHECK(p.has_value() && p->node == (node & 255) && p->command == data, panel);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::uint8_t how = in.byte();
    const std::int32_t v = in.int32();
    const char deviceClass = char(in.byte());
    const char command = char(in.byte());
    const QByteArray text = in.rest();
    // Checksum positions of the transactions, the end of the text, or any.
    const int positions[] = {6, 10, 4, int(text.size()) - 2};
    const int checksumPos = how & 0x80 ? int(how & 0x7F) - 2 : positions[how & 3];
    checkHelpers(v, text);
    checkSums(text, checksumPos);
    checkRequests(deviceClass, v, command, text.left(2 * ref::LongestReply));
    return 0;
}
