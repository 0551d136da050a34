#pragma once

// --expect and --save of discover and scan: the installation record read
// before the bus is touched, held against what answered, and written from it.

#include "installation.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace qndt::cli {

struct Session;
struct Table;

class RecordOptions {
public:
    explicit RecordOptions(Session& s) : s_(s) {}

    // Before the bus is touched: reads --expect and checks that --save has a
    // folder to go to. ExitDone, or ExitUsage with what is wrong said.
    int prepare();
    // What answered, held against the record of --expect (if any).
    void compare(const std::vector<RecordKey>& answering);
    bool expecting() const { return expected_.has_value(); }
    // The differences as a table (CSV and JSON rows).
    Table differencesTable() const;
    // For a person: a heading line and the differences, or one line saying there are none.
    QString human() const;
    // Adds "expected" (record, counts, differences) to a JSON document.
    void addTo(QJsonObject& doc) const;
    // --save: writes the record of what answered (nothing when nothing did),
    // labels carried over from --expect's record; what was written goes into
    // human and doc, what went wrong waits for finish().
    void save(const std::vector<RecordKey>& answering, QString& human, QJsonObject& doc);
    // Once the results are out: says what went wrong in save(), if anything,
    // and gives the exit status: the save's failure, or ExitNoAnswer when
    // anything differs, or ExitDone.
    int finish() const;

private:
    InstallationBus bus() const;

    Session& s_;
    std::optional<InstallationRecord> expected_;
    std::vector<RecordDifference> differences_;
    QString saveError_;
    int saveStatus_ = 0;
};

} // namespace qndt::cli
