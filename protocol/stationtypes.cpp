/*
 * Turns station type codes into captions, configuration lists and face facts for two station
 * families, using constant tables. For the standard family, a type byte is split into a code and a
 * revision. The code indexes a sixteen-row table whose rule picks the caption format and whose
 * fields give the face buttons and the level label. A separate thirteen-entry list, in display
 * order, maps a list index to the code digit to send. For the G3 family, one vector is both the
 * configuration list and the lookup table: a list index gives the two-digit code to send, and a
 * search by code gives the name, face and further addresses.
 */
#include "stationtypes.h"

#include "hexcodec.h"

#include <array>

namespace qndt::stationtypes {

// ---------------------------------------------------------------- standard

namespace {

// How StandardCaption builds a caption for a code: ButtonCount prints the code itself as the
// count, Slider and Zones work a number out of the code, EightButtons is fixed text, and Keep
// yields no caption at all.
enum class CaptionRule { ButtonCount, Slider, Zones, EightButtons, Keep };

// One row per type code. buttons feeds StandardFaceButtons, level feeds StandardLevelShown, and
// rule feeds StandardCaption.
struct StandardType {
    CaptionRule rule;
    int buttons;  // buttons shown on the face
    bool level;   // level label shown
};

// Indexed by type code 0 to 15.
const std::array<StandardType, 16> StandardTypes {{
    {CaptionRule::ButtonCount, 0, false},   // 0
    {CaptionRule::ButtonCount, 1, false},   // 1
    {CaptionRule::ButtonCount, 2, false},   // 2
    {CaptionRule::ButtonCount, 3, false},   // 3
    {CaptionRule::ButtonCount, 4, false},   // 4
    {CaptionRule::ButtonCount, 5, false},   // 5
    {CaptionRule::ButtonCount, 6, false},   // 6
    {CaptionRule::Slider, 0, true},         // 7  DB=0
    {CaptionRule::Slider, 0, true},         // 8  DB=2
    {CaptionRule::Slider, 0, true},         // 9  DB=4
    {CaptionRule::Slider, 0, true},         // A  DB=6
    {CaptionRule::Zones, 4, false},         // B  KVR-2
    {CaptionRule::Zones, 5, false},         // C  KVR-3
    {CaptionRule::Zones, 6, false},         // D  KVR-4
    {CaptionRule::EightButtons, 6, false},  // E
    {CaptionRule::Keep, 0, false},          // F
}};

// text is the entry shown in the list, and code is the type code whose digit StandardConfigDigit
// returns. Codes 0, 14 and 15 have no entry, so they can never be chosen from the list.
struct StandardEntry {
    const char* text;
    int code;
};

// List order is not code order: buttons, then zones, then sliders.
const std::array<StandardEntry, 13> StandardEntries {{
    {"Configure 1 Button", 1},
    {"Configure 2 Button", 2},
    {"Configure 3 Button", 3},
    {"Configure 4 Button", 4},
    {"Configure 5 Button", 5},
    {"Configure 6 Button", 6},
    {"Configure KVR-2 Zone", 11},
    {"Configure KVR-3 Zone", 12},
    {"Configure KVR-4 Zone", 13},
    {"Configure Slider DB=0", 7},
    {"Configure Slider DB=2", 8},
    {"Configure Slider DB=4", 9},
    {"Configure Slider DB=6", 10},
}};

// Masks to the low four bits, so any int lands inside the table (for example 0x1B gives row 11).
// Callers that must reject codes outside 0 to 15 check before calling.
const StandardType& standardType(int typeCode)
{
    return StandardTypes[std::size_t(typeCode & 15)];
}

} // namespace

const QStringList& StandardConfigList()
{
    // Built once on the first call from StandardEntries in their order, then returned by reference
    // on every later call.
    static const QStringList list = [] {
        QStringList l;
        for (const StandardEntry& e : StandardEntries)
            l << QString::fromLatin1(e.text);
        return l;
    }();
    return list;
}

std::optional<char> StandardConfigDigit(int listIndex)
{
    // Rejects negative indexes and any index of 13 or more before the table is read.
    if (listIndex < 0 || listIndex >= int(StandardEntries.size()))
        return std::nullopt;
    // Takes the first character of Hex1's text for the entry's code, not for the index. Index 9,
    // for example, yields the digit of code 7.
    return Hex1(StandardEntries[std::size_t(listIndex)].code).at(0);
}

std::optional<QString> StandardCaption(int typeByte)
{
    // The high digit of the low byte: 0x8C gives code 8 here and revision 12 on the next line.
    const int code = StandardTypeCode(typeByte);
    const QString rev = QString::fromLatin1(Hex1(StandardRevision(typeByte)));
    // Worked cases: code 4 gives "4 Button". Code 8 is a slider, and (8 - 7) * 2 gives DB=2. Code
    // 12 is a zone type, and 12 - 9 gives KVR-3. Code 15 keeps the old caption.
    switch (standardType(code).rule) {
    case CaptionRule::ButtonCount: return QStringLiteral("Type: %1 Button  Rev: %2").arg(code).arg(rev);
    case CaptionRule::Slider: return QStringLiteral("Type: Slidder DB=%1  Rev: %2").arg((code - 7) * 2).arg(rev);
    case CaptionRule::Zones: return QStringLiteral("Type: KVR-%1  Rev: %2").arg(code - 9).arg(rev);
    case CaptionRule::EightButtons: return QStringLiteral("Type: 8 Button  Rev: %1").arg(rev);
    case CaptionRule::Keep: return std::nullopt;
    }
    // Not reached with the table as given, since every row holds one of the five rules; it keeps
    // every path returning a value.
    return std::nullopt;
}

int StandardFaceButtons(int typeCode)
{
    // Range-checked here instead of trusting the mask in standardType: 16 yields 0 rather than
    // code 0's row, and -1 yields 0 rather than row 15.
    return typeCode >= 0 && typeCode <= 15 ? standardType(typeCode).buttons : 0;
}

bool StandardLevelShown(int typeCode)
{
    // True only for codes 7 to 10, the only rows with level set. Out-of-range codes are refused
    // before the table is read.
    return typeCode >= 0 && typeCode <= 15 && standardType(typeCode).level;
}

// ---------------------------------------------------------------- G3

const std::vector<G3Type>& G3TypeList()
{
    // Built once, and its order is the configuration list order. G3TypeInfo returns pointers into
    // this static, which stay valid for the life of the program. Listed codes run 0x01 to 0x0C and
    // 0x10 to 0x1C, with the test-mode code placed last.
    static const std::vector<G3Type> list {
        {0x01, "1 Button Dim", 'A', 0},
        {0x02, "2 Button Dim", 'B', 0},
        {0x03, "3 Button Dim", 'C', 0},
        {0x04, "4 Button Dim", 'D', 0},
        {0x05, "5 Button Dim", 'E', 0},
        {0x06, "6 Button Dim", 'F', 0},
        {0x08, "2 Button", 'G', 0},
        {0x09, "3 Button", 'H', 0},
        {0x0A, "4 Button", 'I', 0},
        {0x0B, "5 Button", 'J', 0},
        {0x0C, "6/7 Button", 'K', 0},
        {0x10, "KVR-2 Zone", 'C', 1},
        {0x11, "KVR-3 Zone", 'D', 1},
        {0x12, "KVR-4 Zone", 'E', 1},
        {0x13, "KVR-5 Zone", 'F', 2},
        {0x14, "KVR-6 Zone", 'F', 2},
        {0x15, "2 Zone / 4 Scene", 'F', 2},
        {0x16, "3 Zone / 3 Scene", 'F', 2},
        {0x17, "4 Zone / 2 Scene", 'F', 2},
        {0x18, "1 Scene", 'B', 1},
        {0x19, "2 Scene", 'C', 1},
        {0x1A, "3 Scene", 'D', 1},
        {0x1B, "4 Scene", 'E', 1},
        {0x1C, "5 Scene", 'F', 1},
        {G3TestModeCode, "Test Mode", 'F', 0},
    };
    return list;
}

// Rebuilt on each call from G3TypeList, so index i here matches index i in G3ConfigCode.
QStringList G3ConfigList()
{
    QStringList l;
    for (const G3Type& t : G3TypeList())
        l << QString::fromLatin1(t.listEntry);
    return l;
}

QByteArray G3ConfigCode(int listIndex)
{
    const auto& list = G3TypeList();
    if (listIndex < 0 || listIndex >= int(list.size()))
        return {};
    // Hex2 gives the entry's code as two hexadecimal digits. The last index yields G3TestModeCode.
    return Hex2(list[std::size_t(listIndex)].code);
}

const G3Type* G3TypeInfo(int code)
{
    // Linear search over the 25 entries. 0x00, 0x0D to 0x0F, anything above 0x1C and negative
    // codes find nothing.
    for (const G3Type& t : G3TypeList())
        if (t.code == code)
            return &t;
    return nullptr;
}

QString G3Caption(int code, int revision)
{
    const G3Type* t = G3TypeInfo(code);
    if (!t)
        return QStringLiteral(" Invalid Type. Configure Device.");
    // Every name begins with a blank.
    return QStringLiteral(" %1 Rev: %2").arg(QLatin1String(t->listEntry), QLatin1String(Hex1(revision)));
}

int G3FurtherAddresses(int code)
{
    const G3Type* t = G3TypeInfo(code);
    // An unknown code claims no further addresses.
    return t ? t->furtherAddresses : 0;
}

} // namespace qndt::stationtypes
