/*
 * Reads, checks, writes and compares installation records kept as JSON. ReadInstallationFile opens
 * only regular files and caps their size, then hands the bytes to ReadInstallationRecord. That
 * function parses with QJsonDocument; once the text is valid JSON, it indexes value offsets with
 * JsonPositions and line starts with Lines, so Problems can report the earliest problem by line
 * and count the rest. A record is returned only when no problem was found, and its devices are
 * then sorted by key so that find can use binary search. RecordWatch keeps a record, the latest
 * answer heard per key and the last list of differences from CompareWithRecord, and refresh
 * reports only when that list changes.
 */
#include "installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <set>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qndt {

namespace {

// The order here fixes the order in which kindsOf lists the keys in messages.
constexpr RecordKind AllKinds[] = {RecordKind::Station, RecordKind::Dimmer, RecordKind::Motor,
                                   RecordKind::Relay,   RecordKind::Panel,  RecordKind::NetworkStation};

// A record of every address a scan can find, labels and all, is a few tens
// of kilobytes; anything this large is no record.
constexpr qint64 MaxRecordBytes = 1024 * 1024;

// Any top-level key not listed here is reported by checkMembers as an unknown member.
const char* const TopMembers[] = {"$schema", "bus", "taken", "tool", "port", "devices"};
const char* const DeviceMembers[] = {"address", "kind", "label"};

// The wire a kind is reached on: panels alone are on the panel bus.
bool onPanelBus(RecordKind kind) { return kind == RecordKind::Panel; }

// Motor, for example, gives "a motor controller".
QString kindArticle(RecordKind kind)
{
    return QStringLiteral("a ") + RecordKindName(kind).toLower();
}

// ------------------------------------------------ where values stand in the text

// The offset at which each value of a valid JSON text begins, by path:
// "" (the whole), "devices", "devices[2]", "devices[2].kind". Only the first
// three levels are indexed; deeper values are stepped over. Members given
// twice in one object are noted. Built in one pass, looked up in time that
// does not grow with the text.
class JsonPositions {
public:
    // Only a reference to the text is kept, so the text must outlive this object; the whole text
    // is indexed here, in one pass starting at offset 0.
    explicit JsonPositions(const QByteArray& text) : t_(text) { value(root_, 0); }

    // Each segment of the path is followed in turn. When a segment cannot be followed (an index
    // past the list, or an unknown member), the walk stops and returns the offset of the deepest
    // value reached, so a problem about a missing member lands on its parent. For example,
    // "devices[2].kind" goes from the root to member "devices", then to element 2, drops the ".",
    // then goes to member "kind".
    int at(QStringView path) const
    {
        const Place* place = &root_;
        while (!path.isEmpty()) {
            const Place* next = nullptr;
            if (path.front() == QLatin1Char('[')) {
                const qsizetype close = path.indexOf(QLatin1Char(']'));
                bool ok = false;
                const qsizetype i = path.mid(1, close - 1).toLongLong(&ok);
                // A missing "]", an index that is no number, or an index outside the list ends the
                // walk.
                if (close < 0 || !ok || i < 0 || i >= qsizetype(place->elements.size()))
                    break;
                next = &place->elements[std::size_t(i)];
                path = path.mid(close + 1);
            } else {
                // The "." is dropped only below the root, so a top-level key may itself begin with
                // ".".
                if (place != &root_ && path.front() == QLatin1Char('.'))
                    path = path.mid(1);
                const Member* m = place->member(path);
                if (!m)
                    break;
                next = &m->place;
                // The path advances by the length of the key that matched, which may span dots or
                // brackets inside the key.
                path = path.mid(m->key.size());
            }
            place = next;
        }
        return place->offset;
    }
    // Paths of members given twice (the second one's offset).
    const std::vector<std::pair<QString, int>>& repeated() const { return repeated_; }

private:
    struct Member;
    struct Place {
        int offset = 0;
        std::vector<Member> members;  // an object's, in the text's order
        std::vector<Place> elements;  // a list's
        // Members' indexes by key, once the object is no longer small; the
        // keys' characters stay where they are when members grows.
        std::unique_ptr<std::unordered_map<std::u16string_view, int>> byKey;

        // The member whose key path begins with, the longest such (keys may hold '.' or '[').
        const Member* member(QStringView path) const
        {
            // Each prefix that ends at a "." or "[" or at the end of the path is tried, and the
            // last exact match is kept, which is the longest one. With members "a" and "a.b", the
            // path "a.b.c" finds "a.b" and leaves ".c".
            const Member* found = nullptr;
            for (qsizetype end = 0; end <= path.size(); ++end) {
                if (end < path.size() && path[end] != QLatin1Char('.') && path[end] != QLatin1Char('['))
                    continue;
                if (const Member* m = exactly(path.left(end)))
                    found = m;
            }
            return found;
        }
        const Member* exactly(QStringView key) const
        {
            // Below SmallObject members a linear scan is used; from then on the hash is used.
            if (!byKey) {
                for (const Member& m : members)
                    if (m.key == key)
                        return &m;
                return nullptr;
            }
            const auto it = byKey->find(view(key));
            return it == byKey->end() ? nullptr : &members[std::size_t(it->second)];
        }
    };
    struct Member {
        QString key;
        Place place;
    };
    // The hash is built when the eighth member is added.
    static constexpr std::size_t SmallObject = 8;
    // A view over the string's UTF-16 units, made without copying; it is valid only while that
    // string lives.
    static std::u16string_view view(QStringView s) { return {s.utf16(), std::size_t(s.size())}; }
    // The way to a value while it is read, turned into its path only when
    // a path is needed.
    struct Trail {
        const Trail* up;
        const QString* key;  // a member's; null for a list's element
        qsizetype index;
        QString path() const
        {
            // Element links add "[i]", and member links add ".key", except at the top, where the
            // key stands alone; devices, then 2, then kind gives "devices[2].kind".
            const QString above = up ? up->path() : QString();
            if (!key)
                return above + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
            return above.isEmpty() ? *key : above + QLatin1Char('.') + *key;
        }
    };

    void ws()
    {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r'))
            ++p_;
    }
    // Past a string token at p_; its text with the quotes.
    QByteArrayView stringToken()
    {
        // A backslash skips the character after it, so an escaped quote does not end the token.
        // The final slice is clamped to the text if no closing quote is found.
        const int start = p_++;
        while (p_ < t_.size() && t_[p_] != '"')
            p_ += t_[p_] == '\\' ? 2 : 1;
        ++p_;
        return QByteArrayView(t_).sliced(start, std::min<qsizetype>(p_, t_.size()) - start);
    }
    // A string token at p_, decoded.
    QString string()
    {
        const QByteArrayView token = stringToken();
        // A token without escapes is decoded straight from UTF-8; a token with escapes is wrapped
        // in a list and left to the JSON parser to decode.
        if (token.size() >= 2 && !token.contains('\\'))
            return QString::fromUtf8(token.sliced(1, token.size() - 2));
        return QJsonDocument::fromJson("[" + token.toByteArray() + "]").array().at(0).toString();
    }
    // Steps over one whole value. A scalar ends the loop after one pass at depth 0. A bracket
    // raises the depth until its match is passed, and strings are stepped over as tokens, so
    // brackets inside them are not counted.
    void skip()
    {
        int depth = 0;
        do {
            ws();
            if (p_ >= t_.size())
                return;
            const char c = t_[p_];
            if (c == '"') {
                stringToken();
            } else if (c == '{' || c == '[') {
                ++depth;
                ++p_;
            } else if (c == '}' || c == ']') {
                --depth;
                ++p_;
            } else if (c == ',' || c == ':') {
                ++p_;
            } else {
                // A bare scalar such as a number, true or null runs up to the next delimiter or
                // whitespace.
                while (p_ < t_.size() && !std::strchr(",:]} \t\r\n", t_[p_]))
                    ++p_;
            }
        } while (depth > 0);
    }
    // The offset is recorded after leading whitespace. Only containers at levels 0 to 2 are
    // entered; anything else is skipped. For a root at level 0, "devices" at level 1 and each
    // device at level 2, the member values at level 3 get offsets but are not looked into.
    void value(Place& place, int level, const Trail* trail = nullptr)
    {
        ws();
        place.offset = p_;
        if (level >= 3 || p_ >= t_.size() || (t_[p_] != '{' && t_[p_] != '[')) {
            skip();
            return;
        }
        const bool object = t_[p_] == '{';
        ++p_;
        for (;;) {
            ws();
            if (p_ >= t_.size())
                break;
            // Either closing bracket ends the container; the text is known to be valid JSON before
            // this scanner runs.
            if (t_[p_] == '}' || t_[p_] == ']') {
                ++p_;
                break;
            }
            if (t_[p_] == ',') {
                ++p_;
                ws();
            }
            if (!object) {
                place.elements.emplace_back();
                const Trail here {trail, nullptr, qsizetype(place.elements.size() - 1)};
                value(place.elements.back(), level + 1, &here);
                continue;
            }
            QString key = string();
            ws();
            // The colon is taken on trust, as valid JSON puts one here.
            ++p_;  // ':'
            ws();
            // For a key already seen, the second value's offset is kept for the report and the
            // value is skipped, so the path keeps pointing at the first one.
            if (place.exactly(key)) {
                repeated_.push_back({Trail {trail, &key, 0}.path(), p_});
                skip();
                continue;
            }
            place.members.push_back({std::move(key), Place {}});
            // The reference is taken only after push_back, because the push may move the members.
            Member& m = place.members.back();
            // On reaching SmallObject members, every key so far is indexed; after that, each new
            // key is added as it comes.
            if (place.members.size() == SmallObject) {
                place.byKey = std::make_unique<std::unordered_map<std::u16string_view, int>>();
                for (std::size_t i = 0; i < place.members.size(); ++i)
                    place.byKey->emplace(view(place.members[i].key), int(i));
            } else if (place.byKey) {
                place.byKey->emplace(view(m.key), int(place.members.size() - 1));
            }
            const Trail here {trail, &m.key, 0};
            value(m.place, level + 1, &here);
        }
    }

    const QByteArray& t_;
    // The scan cursor: a byte offset into t_.
    int p_ = 0;
    Place root_;
    std::vector<std::pair<QString, int>> repeated_;
};

// Line numbers of offsets in a text, counted once for the whole text.
class Lines {
public:
    // Each newline's offset is stored in ascending order.
    explicit Lines(const QByteArray& text)
    {
        for (qsizetype i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1))
            breaks_.push_back(i);
    }
    int at(qsizetype offset) const
    {
        return int(std::lower_bound(breaks_.begin(), breaks_.end(), offset) - breaks_.begin()) + 1;
    }

private:
    std::vector<qsizetype> breaks_;
};

// Describes a value as a message shows it: strings in quotes, numbers as "the number 5", and an
// absent value as "nothing".
QString typeName(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QStringLiteral("the number %1").arg(v.toDouble());
    case QJsonValue::String: return QStringLiteral("\"%1\"").arg(v.toString());
    case QJsonValue::Array: return QStringLiteral("a list");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

QString kindsOf(InstallationBus bus)
{
    QStringList keys;
    for (RecordKind k : AllKinds)
        if (BusOf(k) == bus)
            keys << RecordKindKey(k);
    // Each bus has at least two kinds in AllKinds, so there is always a last key. The local bus
    // gives "station, dimmer, motor or relay".
    const QString last = keys.takeLast();
    return keys.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// The match is exact and case-sensitive, against the keys RecordKindKey writes.
std::optional<RecordKind> kindFromKey(const QString& key)
{
    for (RecordKind k : AllKinds)
        if (RecordKindKey(k) == key)
            return k;
    return std::nullopt;
}

// Two hexadecimal digits, as the tool shows addresses: no sign, no space.
std::optional<int> addressFromText(const QString& text)
{
    // "5" and "005" are refused; lower-case digits are accepted, so "0a" is 10.
    if (text.size() != 2)
        return std::nullopt;
    int n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const int digit = u >= '0' && u <= '9'   ? u - '0'
                          : u >= 'A' && u <= 'F' ? u - 'A' + 10
                          : u >= 'a' && u <= 'f' ? u - 'a' + 10
                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        n = n * 16 + digit;
    }
    return n;
}

// Problems found in a record, each at its place in the text; the first is
// told, the others counted.
class Problems {
public:
    // Keeps references to both helpers, which must outlive it.
    Problems(const Lines& lines, const JsonPositions& pos) : lines_(lines), pos_(pos) {}

    void add(const QString& path, const QString& what) { addAt(pos_.at(path), path, what); }
    void addAt(int offset, const QString& path, const QString& what)
    {
        // The problem with the lowest offset is the one told, whatever the order of discovery. On
        // equal offsets the earlier one stays. A repeated key at offset 200 reported first gives
        // way to a missing bus reported at offset 0.
        if (count_++ == 0 || offset < firstOffset_) {
            firstOffset_ = offset;
            first_ = QStringLiteral("line %1%2: %3")
                         .arg(lines_.at(offset))
                         .arg(path.isEmpty() ? QString() : QStringLiteral(", ") + path, what);
        }
    }
    bool empty() const { return count_ == 0; }
    QString first() const
    {
        QString text = first_;
        if (count_ > 1)
            text += QStringLiteral(" (and %1 more %2 after it)")
                        .arg(count_ - 1)
                        .arg(count_ == 2 ? QStringLiteral("problem") : QStringLiteral("problems"));
        return text;
    }

private:
    const Lines& lines_;
    const JsonPositions& pos_;
    qsizetype count_ = 0;
    int firstOffset_ = 0;
    QString first_;
};

void checkMembers(Problems& problems, const QJsonObject& o, const QString& path, const char* const* names,
                  std::size_t count, const QString& expected)
{
    // Each unknown key is reported at its own path, below the object's path.
    for (const QString& key : o.keys()) {
        if (std::find_if(names, names + count, [&](const char* n) { return key == QLatin1String(n); }) ==
            names + count)
            problems.add(path.isEmpty() ? key : path + QLatin1Char('.') + key,
                         QStringLiteral("unknown member; %1").arg(expected));
    }
}

std::optional<RecordKind> readKind(Problems& problems, const QJsonObject& o, const QString& path,
                                   std::optional<InstallationBus> bus)
{
    const QJsonValue v = o.value(QLatin1String("kind"));
    // The suggested kind follows the bus: "panel" for a network record, otherwise "station",
    // including when the bus is unknown.
    if (v.isUndefined()) {
        problems.add(path, QStringLiteral("the device says no kind; add \"kind\": \"%1\"")
                               .arg(bus == InstallationBus::Network ? QStringLiteral("panel")
                                                                     : QStringLiteral("station")));
        return std::nullopt;
    }
    const std::optional<RecordKind> kind = v.isString() ? kindFromKey(v.toString()) : std::nullopt;
    if (!kind) {
        // With the bus unknown, the kinds of both buses are listed, and the bus-mismatch check
        // below is skipped.
        problems.add(path + QStringLiteral(".kind"),
                     QStringLiteral("%1 is no kind of device; kinds are %2")
                         .arg(typeName(v), bus ? kindsOf(*bus)
                                               : kindsOf(InstallationBus::Local) + QStringLiteral("; ") +
                                                     kindsOf(InstallationBus::Network)));
        return std::nullopt;
    }
    if (bus && BusOf(*kind) != *bus) {
        problems.add(path + QStringLiteral(".kind"),
                     QStringLiteral("%1 is found by the %2, and this record is of the %3; kinds here are %4")
                         .arg(kindArticle(*kind), InstallationBusName(BusOf(*kind)), InstallationBusName(*bus),
                              kindsOf(*bus)));
        return std::nullopt;
    }
    return kind;
}

// The address of a device of kind (when its kind is known, the range is checked).
std::optional<int> readAddress(Problems& problems, const QJsonObject& o, const QString& path,
                               std::optional<RecordKind> kind)
{
    const QJsonValue v = o.value(QLatin1String("address"));
    if (v.isUndefined()) {
        problems.add(path, QStringLiteral("the device says no address; add \"address\": \"05\""));
        return std::nullopt;
    }
    const std::optional<int> address = v.isString() ? addressFromText(v.toString()) : std::nullopt;
    if (!address) {
        problems.add(path + QStringLiteral(".address"),
                     QStringLiteral("%1 is no address; write two hexadecimal digits in quotes, as the tool shows "
                                    "addresses: \"0A\"")
                         .arg(typeName(v)));
        return std::nullopt;
    }
    // The range is checked only when the kind is known; address 0 is always out of range.
    if (kind && (*address < 1 || *address > MaxAddress(*kind))) {
        problems.add(path + QStringLiteral(".address"),
                     QStringLiteral("%1 is out of range: %2's address is 01 to %3")
                         .arg(typeName(v), kindArticle(*kind), AddressText(MaxAddress(*kind))));
        return std::nullopt;
    }
    return address;
}

// One entry of devices; every problem in it is noted.
std::optional<RecordDevice> readDevice(Problems& problems, const QJsonObject& o, const QString& path,
                                       std::optional<InstallationBus> bus)
{
    // All three members are checked even after one fails, so every problem is counted. A missing
    // label becomes empty text.
    checkMembers(problems, o, path, DeviceMembers, std::size(DeviceMembers),
                 QStringLiteral("a device has address, kind and label"));
    const std::optional<RecordKind> kind = readKind(problems, o, path, bus);
    const std::optional<int> address = readAddress(problems, o, path, kind);
    const QJsonValue label = o.value(QLatin1String("label"));
    const bool labelGood = label.isUndefined() || label.isString();
    if (!labelGood)
        problems.add(path + QStringLiteral(".label"),
                     QStringLiteral("a label is text in quotes, found %1").arg(typeName(label)));
    if (!kind || !address || !labelGood)
        return std::nullopt;
    return RecordDevice {*kind, *address, label.toString()};
}

QString jsonString(const QString& s)
{
    // The JSON writer quotes and escapes the string inside a one-element list, and the brackets
    // are cut off: he said "hi" becomes "he said \"hi\"", quotes included.
    const QByteArray array = QJsonDocument(QJsonArray {s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

// ---------------------------------------------------------------- kinds

QString RecordKindKey(RecordKind kind)
{
    // The keys written to files; kindFromKey maps them back.
    switch (kind) {
    case RecordKind::Station: return QStringLiteral("station");
    case RecordKind::Dimmer: return QStringLiteral("dimmer");
    case RecordKind::Motor: return QStringLiteral("motor");
    case RecordKind::Relay: return QStringLiteral("relay");
    case RecordKind::Panel: return QStringLiteral("panel");
    case RecordKind::NetworkStation: return QStringLiteral("network-station");
    }
    return {};
}

QString RecordKindName(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Station: return QStringLiteral("Station");
    case RecordKind::Dimmer: return QStringLiteral("Dimmer");
    case RecordKind::Motor: return QStringLiteral("Motor controller");
    case RecordKind::Relay: return QStringLiteral("Relay device");
    case RecordKind::Panel: return QStringLiteral("Panel");
    case RecordKind::NetworkStation: return QStringLiteral("Network-level station");
    }
    return {};
}

QString InstallationBusKey(InstallationBus bus)
{
    return bus == InstallationBus::Local ? QStringLiteral("local") : QStringLiteral("network");
}

QString InstallationBusName(InstallationBus bus)
{
    return bus == InstallationBus::Local ? QStringLiteral("local scan") : QStringLiteral("network scan");
}

InstallationBus BusOf(RecordKind kind)
{
    // Panels and network-level stations are found by the network scan; every other kind is found
    // by the local scan.
    return kind == RecordKind::Panel || kind == RecordKind::NetworkStation ? InstallationBus::Network
                                                                            : InstallationBus::Local;
}

int MaxAddress(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Station: return LocalSlots(DeviceKind::Station);
    case RecordKind::Dimmer: return LocalSlots(DeviceKind::Dimmer);
    case RecordKind::Motor: return LocalSlots(DeviceKind::Motor);
    case RecordKind::Relay: return LocalSlots(DeviceKind::Relay);
    case RecordKind::Panel:
    case RecordKind::NetworkStation: return NetworkSlots;
    }
    return 0;
}

RecordKind RecordKindOf(DeviceKind kind, InstallationBus scan)
{
    switch (kind) {
    // A station is recorded as a network-level station only when the network scan found it.
    case DeviceKind::Station: return scan == InstallationBus::Network ? RecordKind::NetworkStation : RecordKind::Station;
    case DeviceKind::Dimmer: return RecordKind::Dimmer;
    case DeviceKind::Motor: return RecordKind::Motor;
    case DeviceKind::Relay: return RecordKind::Relay;
    case DeviceKind::Panel: return RecordKind::Panel;
    }
    return RecordKind::Station;
}

QString AddressText(int address)
{
    // Only the low byte is shown, as two upper-case digits: 10 gives "0A" and 256 gives "00".
    return QStringLiteral("%1").arg(address & 255, 2, 16, QLatin1Char('0')).toUpper();
}

const RecordDevice* InstallationRecord::find(RecordKey key) const
{
    // Binary search requires devices sorted by key with each key once, as both
    // ReadInstallationRecord and RecordOfAnswering leave them.
    const auto it = std::lower_bound(devices.begin(), devices.end(), key,
                                     [](const RecordDevice& d, const RecordKey& k) { return d.key() < k; });
    return it != devices.end() && it->key() == key ? &*it : nullptr;
}

// ---------------------------------------------------------------- reading

RecordRead ReadInstallationRecord(const QByteArray& raw)
{
    RecordRead result;
    // Editors on Windows like to begin UTF-8 with a byte order mark.
    const QByteArray text = raw.startsWith("\xEF\xBB\xBF") ? raw.mid(3) : raw;
    // A file holding only whitespace counts as empty.
    if (text.trimmed().isEmpty()) {
        result.error = QStringLiteral("the file is empty; a record is a JSON object with bus and devices");
        return result;
    }
    // Built on the text without the byte order mark, so its offsets agree with the parser's.
    const Lines lines(text);
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError) {
        const int offset = parse.offset;
        // If only whitespace follows the error offset, the text was cut short rather than
        // malformed.
        if (text.mid(offset).trimmed().isEmpty()) {
            result.error = QStringLiteral("line %1: the file ends before the record does (%2); is it cut short?")
                               .arg(lines.at(offset))
                               .arg(parse.errorString());
        } else {
            // The parser stops just after the character it could not take.
            const int at = std::max(0, offset - 1);
            // The column counts from the character after the previous newline: with at 12 and a
            // newline at 9, the line starts at 10 and the column is 3.
            const int lineStart = at > 0 ? int(text.lastIndexOf('\n', at - 1)) + 1 : 0;
            result.error = QStringLiteral("line %1, column %2: %3; this is not JSON as a record is written")
                               .arg(lines.at(at))
                               .arg(at - lineStart + 1)
                               .arg(parse.errorString());
        }
        return result;
    }
    if (!doc.isObject()) {
        result.error = QStringLiteral("line 1: a record is a JSON object with bus and devices, this is a list");
        return result;
    }

    // Built only after the parse succeeded, because its scanner takes the text as valid JSON.
    const JsonPositions pos(text);
    Problems problems(lines, pos);
    // Repeated members are added first, but the lowest offset still decides which problem is told.
    for (const auto& [path, offset] : pos.repeated())
        problems.addAt(offset, path, QStringLiteral("given twice; say it once"));
    const QJsonObject root = doc.object();
    InstallationRecord record;
    checkMembers(problems, root, QString(), TopMembers, std::size(TopMembers),
                 QStringLiteral("a record has bus, devices and, if you like, taken, tool and port"));

    // The bus stays empty when it is missing or wrong. Device kinds are then checked against both
    // buses, and record.bus keeps its default.
    std::optional<InstallationBus> bus;
    const QJsonValue busValue = root.value(QLatin1String("bus"));
    if (busValue.isUndefined()) {
        problems.add(QString(), QStringLiteral("the record says no bus; add \"bus\": \"local\" or \"network\""));
    } else if (busValue == QLatin1String("local") || busValue == QLatin1String("network")) {
        bus = busValue == QLatin1String("local") ? InstallationBus::Local : InstallationBus::Network;
        record.bus = *bus;
    } else {
        problems.add(QStringLiteral("bus"), QStringLiteral("%1 is no bus; write \"local\" (the local scan) or "
                                                           "\"network\" (the network scan)")
                                                .arg(typeName(busValue)));
    }

    const QJsonValue taken = root.value(QLatin1String("taken"));
    if (!taken.isUndefined()) {
        // The value is tried with milliseconds and then without. A value that is not a string
        // reads as empty text, which gives no valid time.
        QDateTime when = QDateTime::fromString(taken.toString(), Qt::ISODateWithMs);
        if (!when.isValid())
            when = QDateTime::fromString(taken.toString(), Qt::ISODate);
        if (!taken.isString() || !when.isValid())
            problems.add(QStringLiteral("taken"), QStringLiteral("%1 is no date and time; write it as "
                                                                 "\"2026-03-01T10:22:31+01:00\" or leave it out")
                                                      .arg(typeName(taken)));
        record.taken = when;
    }
    // Each of these may be left out, but when given it must be a string; an absent tool or port is
    // stored as empty text.
    for (const char* name : {"tool", "port", "$schema"}) {
        const QJsonValue v = root.value(QLatin1String(name));
        if (!v.isUndefined() && !v.isString())
            problems.add(QLatin1String(name),
                         QStringLiteral("text in quotes was expected, found %1").arg(typeName(v)));
    }
    record.tool = root.value(QLatin1String("tool")).toString();
    record.port = root.value(QLatin1String("port")).toString();

    const QJsonValue devices = root.value(QLatin1String("devices"));
    if (devices.isUndefined())
        problems.add(QString(), QStringLiteral("the record lists no devices; add \"devices\": [ ... ]"));
    else if (!devices.isArray())
        problems.add(QStringLiteral("devices"),
                     QStringLiteral("a list [ ... ] of devices was expected, found %1").arg(typeName(devices)));
    // A missing or non-list devices member gives an empty list, so no entry is read.
    const QJsonArray list = devices.toArray();
    // Maps each device key to the line where it was first listed, so the duplicate message can
    // name that line.
    std::map<RecordKey, int> firstLine;
    for (int i = 0; i < list.size(); ++i) {
        const QString path = QStringLiteral("devices[") + QString::number(i) + QLatin1Char(']');
        const QJsonValue entry = list.at(i);
        if (!entry.isObject()) {
            problems.add(path, QStringLiteral("a device such as {\"address\": \"05\", \"kind\": \"station\"} was "
                                              "expected, found %1")
                                   .arg(typeName(entry)));
            continue;
        }
        const std::optional<RecordDevice> device = readDevice(problems, entry.toObject(), path, bus);
        if (!device)
            continue;
        // The line is where the entry's own value begins.
        const int line = lines.at(pos.at(path));
        const auto [it, added] = firstLine.insert({device->key(), line});
        // A second listing of the same kind and address is reported and left out.
        if (!added) {
            problems.add(path, QStringLiteral("%1 %2 is listed twice (first on line %3)")
                                   .arg(RecordKindKey(device->kind), AddressText(device->address))
                                   .arg(it->second));
            continue;
        }
        record.devices.push_back(*device);
    }

    // Any problem means no record is returned; the error is the earliest problem plus a count of
    // the rest.
    if (!problems.empty()) {
        result.error = problems.first();
        return result;
    }
    // Sorting by key lets InstallationRecord::find use binary search.
    std::sort(record.devices.begin(), record.devices.end(),
              [](const RecordDevice& a, const RecordDevice& b) { return a.key() < b.key(); });
    result.record = std::move(record);
    return result;
}

namespace {

// What a path that is no regular file is, for the technician; empty for a
// regular file and for one that is not there (opening it says so).
QString notAFile(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    // stat follows links. A path that cannot be looked at, such as one that does not exist, gives
    // empty text, so opening it reports the reason.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a pipe");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    // Character and block devices end up here.
    return QStringLiteral("a device");
#else
    const QFileInfo info(path);  // follows links
    if (!info.exists() || info.isFile())
        return {};
    return info.isDir() ? QStringLiteral("a folder") : QStringLiteral("a device or a pipe");
#endif
}

} // namespace

RecordRead ReadInstallationFile(const QString& path)
{
    RecordRead result;
    // Named as the system names it (backslashes on Windows), as every written file is.
    const QString shown = QDir::toNativeSeparators(path);
    // Each message starts with the path in native form; the lambda returns a copy of result.
    const auto fail = [&](const QString& why) {
        result.error = QStringLiteral("%1 could not be read: %2").arg(shown, why);
        return result;
    };
    // A pipe would wait for a writer for ever, a device never ends, and
    // opening a serial port can move its lines: none is opened at all.
    const auto refuse = [&](const QString& what) {
        return fail(QStringLiteral("it is %1, not a regular file; a record is a file saved by the tool or an "
                                   "editor")
                        .arg(what));
    };
    if (const QString what = notAFile(path); !what.isEmpty())
        return refuse(what);
    QFile file;
#ifdef Q_OS_UNIX
    // Without waiting, and looked at again once open, in case the name now
    // leads elsewhere.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(qt_error_string(errno));
    struct stat st {};
    // fstat looks at the descriptor just opened, so the check and the read concern the same
    // object.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("something else now"));
    }
    // On success the QFile owns the descriptor and closes it; on failure it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
#endif
    const auto tooLong = [&](const QString& size) {
        result.error = QStringLiteral("%1 is %2 bytes long; a record is a few kilobytes, so this is none")
                           .arg(shown, size);
        return result;
    };
    if (file.size() > MaxRecordBytes)
        return tooLong(QString::number(file.size()));
    // Never more than the limit, whatever the size said.
    const QByteArray text = file.read(MaxRecordBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (text.size() > MaxRecordBytes)
        return tooLong(QStringLiteral("more than %1").arg(MaxRecordBytes));
    result = ReadInstallationRecord(text);
    // A reading problem is prefixed with the path, so the error names the file.
    if (!result.record)
        result.error = shown + QStringLiteral(", ") + result.error;
    return result;
}

// ---------------------------------------------------------------- writing

QByteArray InstallationRecordJson(const InstallationRecord& record)
{
    // Members are written in a fixed order with two-space indents: bus, taken if valid, tool,
    // port, then one device per line.
    QString text = QStringLiteral("{\n  \"bus\": \"%1\",\n").arg(InstallationBusKey(record.bus));
    if (record.taken.isValid()) {
        // With its offset from UTC, so the time is the same anywhere it is read.
        const QDateTime taken = record.taken.toOffsetFromUtc(record.taken.offsetFromUtc());
        // Milliseconds only when it has them: what is read back is the same time.
        const Qt::DateFormat format = taken.time().msec() ? Qt::ISODateWithMs : Qt::ISODate;
        text += QStringLiteral("  \"taken\": \"%1\",\n").arg(taken.toString(format));
    }
    // Tool and port are always written, as "" when empty.
    text += QStringLiteral("  \"tool\": %1,\n  \"port\": %2,\n  \"devices\": [")
                .arg(jsonString(record.tool), jsonString(record.port));
    for (std::size_t i = 0; i < record.devices.size(); ++i) {
        const RecordDevice& d = record.devices[i];
        // Every device after the first is preceded by a comma, and each sits on its own line, as
        // in {"address": "0A", "kind": "dimmer", "label": ""}.
        text += QStringLiteral("%1\n    {\"address\": \"%2\", \"kind\": \"%3\", \"label\": %4}")
                    .arg(i ? QStringLiteral(",") : QString(), AddressText(d.address), RecordKindKey(d.kind),
                         jsonString(d.label));
    }
    // An empty list closes on the same line, as "[]".
    text += record.devices.empty() ? QStringLiteral("]\n}\n") : QStringLiteral("\n  ]\n}\n");
    return text.toUtf8();
}

FileResult WriteInstallationFile(FileSystem& fs, const QString& path, const InstallationRecord& record)
{
    // The record's JSON text is the only file handed to writeFilesWhole.
    return writeFilesWhole(fs, {{path, InstallationRecordJson(record)}});
}

QString InstallationFilePath(QString path)
{
    // Any name ending in ".json", in any case, is kept. Otherwise ".qndt.json" is added: "site"
    // gives "site.qndt.json", and "site.txt" gives "site.txt.qndt.json".
    if (!path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
        path += QStringLiteral(".qndt.json");
    return path;
}

InstallationRecord RecordOfAnswering(InstallationBus bus, std::vector<RecordKey> answering,
                                     const InstallationRecord* labels)
{
    InstallationRecord record;
    record.bus = bus;
    // Sorting and removing duplicates leaves the devices in key order with each key once, as find
    // requires.
    std::sort(answering.begin(), answering.end());
    answering.erase(std::unique(answering.begin(), answering.end()), answering.end());
    for (const RecordKey& key : answering) {
        // A label is kept from the given record only for the same kind and address; any other
        // device gets an empty label.
        const RecordDevice* before = labels ? labels->find(key) : nullptr;
        record.devices.push_back({key.kind, key.address, before ? before->label : QString()});
    }
    return record;
}

// ---------------------------------------------------------------- comparison

std::optional<QString> RecordBusProblem(const InstallationRecord& record, InstallationBus scan)
{
    // No problem is returned when the record's bus matches the scan.
    if (record.bus == scan)
        return std::nullopt;
    return QStringLiteral("This record is of the %1; it can be compared only with a %1.")
        .arg(InstallationBusName(record.bus));
}

std::vector<RecordDifference> CompareWithRecord(const InstallationRecord& record,
                                                const std::vector<RecordKey>& answering)
{
    // As a set, a key heard twice counts once.
    const std::set<RecordKey> heard(answering.begin(), answering.end());
    std::set<RecordKey> recorded;
    for (const RecordDevice& d : record.devices)
        recorded.insert(d.key());

    // Per address, what the record has that does not answer and what answers
    // that the record does not have.
    std::map<int, std::vector<const RecordDevice*>> absent;
    std::map<int, std::vector<RecordKey>> extra;
    for (const RecordDevice& d : record.devices)
        if (!heard.count(d.key()))
            absent[d.address].push_back(&d);
    for (const RecordKey& k : heard)
        if (!recorded.count(k))
            extra[k.address].push_back(k);

    std::vector<RecordDifference> out;
    for (auto& [address, missing] : absent) {
        // Creates an empty entry when nothing extra answers at this address; an empty entry adds
        // nothing later.
        std::vector<RecordKey>& others = extra[address];
        for (const RecordDevice* d : missing) {
            // One of another kind on the same wire answers here instead.
            const auto other = std::find_if(others.begin(), others.end(), [&](const RecordKey& k) {
                return onPanelBus(k.kind) == onPanelBus(d->kind);
            });
            if (other != others.end()) {
                out.push_back({DifferenceKind::WrongKind, address, d->kind, other->kind, d->label});
                others.erase(other);
            } else {
                out.push_back({DifferenceKind::Missing, address, d->kind, d->kind, d->label});
            }
        }
    }
    for (const auto& [address, others] : extra)
        for (const RecordKey& k : others)
            out.push_back({DifferenceKind::Unexpected, address, k.kind, k.kind, QString()});

    // Differences are grouped by kind, in enum order, then ordered by where they are shown; the
    // stable sort keeps equal entries in the order they were built.
    std::stable_sort(out.begin(), out.end(), [](const RecordDifference& a, const RecordDifference& b) {
        if (a.what != b.what)
            return a.what < b.what;
        return a.shownAt() < b.shownAt();
    });
    return out;
}

QString DifferenceKindText(DifferenceKind what)
{
    switch (what) {
    case DifferenceKind::Missing: return QStringLiteral("missing");
    case DifferenceKind::WrongKind: return QStringLiteral("wrong kind");
    case DifferenceKind::Unexpected: return QStringLiteral("unexpected");
    }
    return {};
}

QString DifferenceText(const RecordDifference& d)
{
    // An Unexpected entry records the kind that answered. A WrongKind reads like "Dimmer 05
    // answers as a relay device (Hall)".
    QString text = RecordKindName(d.recorded) + QLatin1Char(' ') + AddressText(d.address) + QLatin1Char(' ');
    switch (d.what) {
    case DifferenceKind::Missing: text += QStringLiteral("missing"); break;
    case DifferenceKind::WrongKind: text += QStringLiteral("answers as ") + kindArticle(d.found); break;
    case DifferenceKind::Unexpected: text += QStringLiteral("unexpected"); break;
    }
    const QString label = d.label.simplified();
    if (!label.isEmpty())
        text += QStringLiteral(" (%1)").arg(label);
    return text;
}

// ---------------------------------------------------------------- watch

void RecordWatch::setRecord(std::optional<InstallationRecord> record)
{
    record_ = std::move(record);
    // Cached differences are cleared, so the next refresh compares against an empty list; if the
    // new list is also empty, that counts as no change.
    differences_.clear();
}

void RecordWatch::heard(RecordKey key, bool answered)
{
    // The latest answer per key wins. A false answer keeps the key but leaves it out of answering.
    answered_[key] = answered;
}

std::vector<RecordKey> RecordWatch::answering(const std::function<bool(RecordKey)>& inScan) const
{
    std::vector<RecordKey> keys;
    for (const auto& [key, answered] : answered_)
        if (answered && inScan(key))
            keys.push_back(key);
    return keys;
}

// Returns true only when the list of differences changed; with no record, the list becomes empty.
bool RecordWatch::refresh(const std::function<bool(RecordKey)>& inScan)
{
    std::vector<RecordDifference> now;
    if (record_)
        now = CompareWithRecord(*record_, answering(inScan));
    if (now == differences_)
        return false;
    differences_ = std::move(now);
    return true;
}

QString RecordWatch::differencesAt(RecordKey key) const
{
    QStringList lines;
    for (const RecordDifference& d : differences_) {
        // A WrongKind is shown both where the answer came from and at the key of the recorded
        // kind; several lines are joined with newlines.
        const bool recordedHere = d.what == DifferenceKind::WrongKind && RecordKey {d.recorded, d.address} == key;
        if (d.shownAt() == key || recordedHere)
            lines << DifferenceText(d);
    }
    return lines.join(QLatin1Char('\n'));
}

QString RecordWatch::recordedAt(RecordKey key) const
{
    // Empty text when there is no record or nothing recorded at this key; labels are shown with
    // runs of whitespace collapsed.
    const RecordDevice* d = record_ ? record_->find(key) : nullptr;
    if (!d)
        return {};
    QString text = QStringLiteral("Recorded: %1 %2").arg(RecordKindName(d->kind), AddressText(d->address));
    if (!d->label.simplified().isEmpty())
        text += QStringLiteral(", ") + d->label.simplified();
    return text;
}

} // namespace qndt
