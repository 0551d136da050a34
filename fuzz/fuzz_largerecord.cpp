// The installation record reader fed large texts, up to past the largest
// file it accepts: a small fuzzer's input repeated into a record's devices
// or into the whole text. It gives a whole record or an error that says
// where, and its time grows with the text alone: the script runs this target
// with a short time limit per input, so a reader that slows with repetition
// fails it.
#include "recordcheck.h"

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
    checkRecordRead(ReadInstallationRecord(text), piece);
    return 0;
}
