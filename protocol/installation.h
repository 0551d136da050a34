#pragma once

// The installation record: what should answer on a bus, address by address,
// as a small JSON file (*.qndt.json) that the tool writes from a discovery
// and a technician may write or label by hand; and the comparison of a bus
// with it.

#include "files.h"
#include "scanengine.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace qndt {

// Which scan a record belongs to: the device bus of one panel (the local
// scan), or the panels and the network-level stations (the network scan).
enum class InstallationBus { Local, Network };

// What answers at an address. Each kind has its own addresses: a station
// and a dimmer may both answer at 05.
enum class RecordKind { Station, Dimmer, Motor, Relay, Panel, NetworkStation };

// In the file: "station", "dimmer", "motor", "relay", "panel", "network-station".
QString RecordKindKey(RecordKind kind);
// For people: "Station", "Dimmer", "Motor controller", "Relay device",
// "Panel", "Network-level station".
QString RecordKindName(RecordKind kind);
// In the file: "local", "network".
QString InstallationBusKey(InstallationBus bus);
// For people: "local scan", "network scan".
QString InstallationBusName(InstallationBus bus);
InstallationBus BusOf(RecordKind kind);
// Highest address of a kind; every kind starts at 01.
int MaxAddress(RecordKind kind);
// A station's records differ by the scan that found it.
RecordKind RecordKindOf(DeviceKind kind, InstallationBus scan);

struct RecordKey {
    RecordKind kind;
    int address;
    bool operator<(const RecordKey& o) const { return kind != o.kind ? kind < o.kind : address < o.address; }
    bool operator==(const RecordKey& o) const { return kind == o.kind && address == o.address; }
};

struct RecordDevice {
    RecordKind kind;
    int address;
    QString label;  // a room, a circuit; empty when none was written
    RecordKey key() const { return {kind, address}; }
};

struct InstallationRecord {
    InstallationBus bus = InstallationBus::Local;
    QDateTime taken;  // invalid when the file does not say
    QString tool;
    QString port;
    std::vector<RecordDevice> devices;  // kinds in discovery order, addresses ascending

    const RecordDevice* find(RecordKey key) const;
};

// Reading a record: the whole record, or exactly what is wrong with the
// text ("line 7, devices[2].kind: ..."), never a part of it.
struct RecordRead {
    std::optional<InstallationRecord> record;
    QString error;
};
RecordRead ReadInstallationRecord(const QByteArray& text);
// The same from a file; its errors begin with the file's name.
RecordRead ReadInstallationFile(const QString& path);

// One device a line, every label written (empty ones too, to be filled in).
QByteArray InstallationRecordJson(const InstallationRecord& record);
// Written whole or not at all, replacing what was there.
FileResult WriteInstallationFile(FileSystem& fs, const QString& path, const InstallationRecord& record);
// A file name ends in ".qndt.json"; this adds what is missing.
QString InstallationFilePath(QString path);

// What answers on a bus, as a record: devices in discovery order, each with
// the label labels gives it (by kind and address), if any.
InstallationRecord RecordOfAnswering(InstallationBus bus, std::vector<RecordKey> answering,
                                     const InstallationRecord* labels = nullptr);

// ---------------------------------------------------------------- comparison

enum class DifferenceKind {
    Missing,     // in the record, does not answer
    WrongKind,   // in the record, another kind answers at its address instead
    Unexpected,  // answers, not in the record
};

struct RecordDifference {
    DifferenceKind what;
    int address;
    RecordKind recorded;  // Missing, WrongKind
    RecordKind found;     // WrongKind, Unexpected
    QString label;        // the recorded device's, for Missing and WrongKind

    // The address whose labels show this difference: the one that answers,
    // or the recorded one when nothing answers.
    RecordKey shownAt() const { return {what == DifferenceKind::Missing ? recorded : found, address}; }
    bool operator==(const RecordDifference& o) const
    {
        return what == o.what && address == o.address && recorded == o.recorded && found == o.found &&
               label == o.label;
    }
};

// A record of the other scan cannot be compared: what to tell the technician,
// or nothing when it fits.
std::optional<QString> RecordBusProblem(const InstallationRecord& record, InstallationBus scan);

// Missing devices first, then those of the wrong kind, then the unexpected;
// within each, kinds in discovery order and addresses ascending. A recorded
// device that does not answer and one of another kind on the same wire at
// the same address are one difference of kind.
std::vector<RecordDifference> CompareWithRecord(const InstallationRecord& record,
                                                const std::vector<RecordKey>& answering);

// "missing", "wrong kind", "unexpected".
QString DifferenceKindText(DifferenceKind what);
// "Station 04 missing (Hall east)", "Dimmer 02 answers as a relay device
// (Stage left)", "Station 21 unexpected".
QString DifferenceText(const RecordDifference& d);

// "01" .. "FE", as the tool shows addresses.
QString AddressText(int address);

// ---------------------------------------------------------------- a scan held against a record

// What a scan window knows of each device: whether it answered the last time
// it was asked (discovery probe or scan poll), held against the record the
// technician chose. Which devices are in the scan stays the window's.
class RecordWatch {
public:
    void setRecord(std::optional<InstallationRecord> record);
    const std::optional<InstallationRecord>& record() const { return record_; }
    QString recordName() const { return name_; }
    void setRecordName(const QString& name) { name_ = name; }

    // A probe or poll of a device; forget() after the window's clearing of
    // found flags, so nothing is taken to answer until asked again.
    void heard(RecordKey key, bool answered);
    void forget() { answered_.clear(); }

    // Devices in the scan that answered when last asked.
    std::vector<RecordKey> answering(const std::function<bool(RecordKey)>& inScan) const;
    // Recomputes the differences; true when they changed.
    bool refresh(const std::function<bool(RecordKey)>& inScan);
    const std::vector<RecordDifference>& differences() const { return differences_; }
    // The differences shown at key (see RecordDifference::shownAt), one a line.
    QString differencesAt(RecordKey key) const;
    // What the record says of key: "Recorded: Station 04, Hall east", or empty.
    QString recordedAt(RecordKey key) const;

private:
    std::optional<InstallationRecord> record_;
    QString name_;
    std::map<RecordKey, bool> answered_;
    std::vector<RecordDifference> differences_;
};

} // namespace qndt
