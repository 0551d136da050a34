// The installation record reader fed any text, as a technician's editor or a
// damaged disk might leave a file: it gives a whole record or an error that
// says where, never both, and a record it gives writes back to the same.
#include "recordcheck.h"

using namespace qndt;
using namespace qndt::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const QByteArray text = in.rest();
    const RecordRead read = ReadInstallationRecord(text);
    checkRecordRead(read, text);
    if (!read.record)
        return 0;
    const InstallationRecord& r = *read.record;
    const RecordRead again = ReadInstallationRecord(InstallationRecordJson(r));
    FUZZ_CHECK(again.record.has_value(), again.error.toUtf8());
    FUZZ_CHECK(again.record->devices.size() == r.devices.size() && again.record->tool == r.tool &&
                   again.record->port == r.port && again.record->taken == r.taken,
               text);
    for (std::size_t i = 0; i < r.devices.size(); ++i)
        FUZZ_CHECK(again.record->devices[i].key() == r.devices[i].key() &&
                       again.record->devices[i].label == r.devices[i].label,
                   text);
    // Held against itself, a record shows no difference; against nothing, every device is missing.
    std::vector<RecordKey> all;
    for (const RecordDevice& d : r.devices)
        all.push_back(d.key());
    FUZZ_CHECK(CompareWithRecord(r, all).empty(), text);
    FUZZ_CHECK(CompareWithRecord(r, {}).size() == r.devices.size(), text);
    return 0;
}
