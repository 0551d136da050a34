// The installation record reader fed large texts, up to past the largest
// file it accepts: a small fuzzer's input repeated into a record's devices
// or into the whole text. It gives a whole record or an error that says
// where, and its time grows with the text alone: the script runs this target
// with a short time limit per input, so a reader that slows with repetition
// fails it.
#include "fuzzinput.h"
#include "installation.h"

using namespace qndt;
using namespace qndt::fuzz;

namespace {
// Past the file reader's limit of 1 MiB.
constexpr qsizetype LargestText = 1100 * 1024;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const bool inDevices = in.byte() & 1;
    const int bus = in.byte() & 1;
    const qsizetype wanted = qsizetype(in.word()) * LargestText / 0xFFFF;
    const QByteArray piece = in.rest();
    if (piece.isEmpty())
        return 0;
    QByteArray text = inDevices ? QByteArray("{\"bus\": \"") + (bus ? "network" : "local") + "\", \"devices\": [\n"
                                : QByteArray();
    text.reserve(wanted + piece.size() + 64);
    for (int i = 0; text.size() < wanted || i == 0; ++i)
        text += (inDevices && i ? ",\n" : "") + piece;
    if (inDevices)
        text += "\n]}\n";
    const RecordRead read = ReadInstallationRecord(text);
    FUZZ_CHECK(read.record.has_value() == read.error.isEmpty(), read.error.toUtf8());
    if (!read.record) {
        FUZZ_CHECK(read.error.startsWith(QStringLiteral("line ")) || read.error.startsWith(QStringLiteral("the file")),
                   read.error.toUtf8());
        return 0;
    }
    const InstallationRecord& r = *read.record;
    for (std::size_t i = 0; i < r.devices.size(); ++i) {
        const RecordDevice& d = r.devices[i];
        FUZZ_CHECK(BusOf(d.kind) == r.bus && d.address >= 1 && d.address <= MaxAddress(d.kind), piece);
        FUZZ_CHECK(i == 0 || r.devices[i - 1].key() < d.key(), piece);  // in order, each once
    }
    return 0;
}
