/*
 * Lists the serial ports the system knows, for a port picker. Three sources add to one map keyed
 * by the upper-cased COM name, so a port seen by more than one source appears once: Plug and Play
 * devices of the ports class, the serial device map in the registry, and the DOS device names.
 * Only the Plug and Play pass fills the friendly name, manufacturer and hardware ID. The other two
 * passes only make sure the key exists, which leaves an entry that is already filled untouched.
 * SystemSerialPorts then turns each entry into a DetectedPort, takes the vendor and product IDs
 * from the hardware ID, and sorts the ports by COM number.
 */
#include "portlist.h"

#include <QRegularExpression>

#include <windows.h>
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <map>

namespace qndt {

namespace {

// What Plug and Play tells of one port; entries added only by the other two sources keep all three
// fields empty.
struct Found {
    QString friendlyName;
    QString manufacturer;
    QString hardwareId;
};

// Gives the number in a name of the form COMn, in any case, or 0 when the name has no such form,
// so 0 also means "not a COM port": "com12" gives 12 and "LPT1" gives 0.
int comNumber(const QString& name)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(name);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString registryString(HKEY key, const wchar_t* value)
{
    wchar_t buf[256] = {};
    // The size given is one character short of the buffer, so the text still ends in the zeroed
    // last character; a failed read or a value that is not a plain string gives an empty name.
    DWORD type = 0, size = sizeof buf - sizeof(wchar_t);
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return QString::fromWCharArray(buf);
}

QString deviceProperty(HDEVINFO set, SP_DEVINFO_DATA& dev, DWORD property)
{
    wchar_t buf[512] = {};
    // As in registryString, one character is held back so the text always ends in a zero.
    if (!SetupDiGetDeviceRegistryPropertyW(set, &dev, property, nullptr, reinterpret_cast<BYTE*>(buf),
                                           sizeof buf - sizeof(wchar_t), nullptr))
        return {};
    return QString::fromWCharArray(buf);  // a multi-string's first entry
}

// The ports Plug and Play knows, with the names Device Manager shows.
void addPlugAndPlayPorts(std::map<QString, Found>& found)
{
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA dev {};
    dev.cbSize = sizeof dev;
    // SetupDiEnumDeviceInfo fails past the last device, which ends the loop.
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
        HKEY key = SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const QString name = registryString(key, L"PortName");
        RegCloseKey(key);
        if (!comNumber(name))
            continue;  // printer ports share the class
        // operator[] makes the entry if needed; upper-casing the key merges "com3" and "COM3" from
        // different sources.
        Found& f = found[name.toUpper()];
        f.friendlyName = deviceProperty(set, dev, SPDRP_FRIENDLYNAME);
        f.manufacturer = deviceProperty(set, dev, SPDRP_MFG);
        f.hardwareId = deviceProperty(set, dev, SPDRP_HARDWAREID);
    }
    SetupDiDestroyDeviceInfoList(set);
}

// Every port the serial drivers have registered, Plug and Play or not.
void addRegisteredPorts(std::map<QString, Found>& found)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // Ends only when the values run out; a value that cannot be read, such as one too long for the
    // buffers, is skipped and the walk goes on to the next index.
    for (DWORD i = 0;; ++i) {
        wchar_t value[256] = {};
        wchar_t data[64] = {};
        // valueLen counts characters and dataSize counts bytes, and each leaves room for a closing
        // zero.
        DWORD valueLen = 255, dataSize = sizeof data - sizeof(wchar_t), type = 0;
        const LONG r = RegEnumValueW(key, i, value, &valueLen, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        // The value's data holds the COM name, and only that becomes a key.
        if (r == ERROR_SUCCESS && type == REG_SZ && comNumber(QString::fromWCharArray(data)))
            found[QString::fromWCharArray(data).toUpper()];
    }
    RegCloseKey(key);
}

// The DOS device names, where ports linked by hand (and Wine's) appear too.
void addDosDevices(std::map<QString, Found>& found)
{
    // With no device name, QueryDosDeviceW fills the buffer with every name, each ending in a zero
    // and the list ending in a second zero; on failure it returns 0 and the loop below does
    // nothing.
    std::vector<wchar_t> names(65536);
    const DWORD n = QueryDosDeviceW(nullptr, names.data(), DWORD(names.size()));
    // Steps name by name, moving past each name's length plus its zero; an empty name or reaching
    // the returned count ends the walk.
    for (DWORD at = 0; at < n && names[at];) {
        const QString name = QString::fromWCharArray(&names[at]);
        if (comNumber(name))
            found[name.toUpper()];
        at += DWORD(name.size()) + 1;
    }
}

// Reads up to four hex digits after the tag, found in any case, or gives -1 when the tag is absent
// or the digits do not parse; "USB\VID_1234&PID_ABCD" with "PID_" gives 0xABCD.
int hexAfter(const QString& text, const QString& tag)
{
    const int at = int(text.indexOf(tag, 0, Qt::CaseInsensitive));
    if (at < 0)
        return -1;
    bool ok = false;
    const int v = text.mid(at + tag.size(), 4).toInt(&ok, 16);
    return ok ? v : -1;
}

} // namespace

std::vector<DetectedPort> SystemSerialPorts()
{
    std::map<QString, Found> found;
    addPlugAndPlayPorts(found);
    addRegisteredPorts(found);
    addDosDevices(found);

    std::vector<DetectedPort> ports;
    for (const auto& [name, f] : found) {
        DetectedPort p;
        p.portName = name;
        p.systemLocation = name;  // what a technician types; the backend adds "\\.\"
        // "USB Serial Port (COM6)" tells the technician which one the adapter is.
        p.description = f.friendlyName;
        // Strips a trailing "(COMn)" and any spaces before it, so "USB Serial Port (COM6)" becomes
        // "USB Serial Port"; a port with no friendly name keeps an empty description.
        p.description.remove(QRegularExpression(QStringLiteral("\\s*\\(COM\\d+\\)$")));
        p.manufacturer = f.manufacturer;
        // Both IDs are -1 for a port with no hardware ID, as for any port found only through the
        // registry map or the DOS names.
        p.vendorId = hexAfter(f.hardwareId, QStringLiteral("VID_"));
        p.productId = hexAfter(f.hardwareId, QStringLiteral("PID_"));
        ports.push_back(p);
    }
    // The map iterated its keys as text, which puts COM10 before COM2; sorting by number puts COM2
    // first.
    std::sort(ports.begin(), ports.end(),
              [](const DetectedPort& a, const DetectedPort& b) { return comNumber(a.portName) < comNumber(b.portName); });
    return ports;
}

} // namespace qndt
