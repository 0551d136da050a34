#pragma once

#include "fuzzinput.h"
#include "installation.h"

namespace qndt::fuzz {

// What the record reader promises of any text: a whole record or an error
// that says where, never both; every device of a record belongs to its bus,
// stands in its kind's range and is listed once, in order. detail goes with
// a broken promise.
inline void checkRecordRead(const RecordRead& read, const QByteArray& detail)
{
    FUZZ_CHECK(read.record.has_value() == read.error.isEmpty(), read.error.toUtf8());
    if (!read.record) {
        FUZZ_CHECK(read.error.startsWith(QStringLiteral("line ")) || read.error.startsWith(QStringLiteral("the file")),
                   read.error.toUtf8());
        return;
    }
    const InstallationRecord& r = *read.record;
    for (std::size_t i = 0; i < r.devices.size(); ++i) {
        const RecordDevice& d = r.devices[i];
        FUZZ_CHECK(BusOf(d.kind) == r.bus && d.address >= 1 && d.address <= MaxAddress(d.kind), detail);
        FUZZ_CHECK(i == 0 || r.devices[i - 1].key() < d.key(), detail);  // in order, each once
    }
}

} // namespace qndt::fuzz
