#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What a switch station's type code means: names, captions, configuration
// lists, how many buttons a type has and which face it wears, for both
// station families. Pure data, read by the station windows and by the
// simulated stations alike; where the buttons stand on a face is the station
// windows' own (stationcfg/faces.h).
namespace qndt::stationtypes {

// ---------------------------------------------------------------- standard

// A standard station answers its type query with one byte: type code in the
// high digit, revision in the low one.
constexpr int StandardTypeCode(int typeByte) { return (typeByte & 255) / 16; }
constexpr int StandardRevision(int typeByte) { return typeByte & 15; }

// The configuration list in list order (buttons, zones, sliders).
const QStringList& StandardConfigList();
// The digit the configuration frame carries for list index i; nullopt for an
// index outside the list.
std::optional<char> StandardConfigDigit(int listIndex);

// Status caption for a type byte; nullopt where the caption is left as it
// was (type code 15).
std::optional<QString> StandardCaption(int typeByte);

// The standard face: six buttons in one column, the first n of them shown.
constexpr int StandardButtonCount = 6;
// How many buttons the face of a type code shows (0 for the sliders and for
// codes without a face).
int StandardFaceButtons(int typeCode);
// The level label is shown for the slider types only.
bool StandardLevelShown(int typeCode);

// ---------------------------------------------------------------- G3

struct G3Type {
    int code;
    const char* listEntry;  // entry of the configuration list
    char face;              // 'A' to 'K'
    int furtherAddresses;   // node addresses after its own it occupies: 0, 1 or 2
};

// The configuration list in index order; "Test Mode" is last.
const std::vector<G3Type>& G3TypeList();
QStringList G3ConfigList();
// Two hexadecimal digits sent in frame B for list index i; empty outside the list.
QByteArray G3ConfigCode(int listIndex);

// nullptr for a code without a name.
const G3Type* G3TypeInfo(int code);
constexpr int G3TestModeCode = 0x07;
// Name + " Rev: " + last digit of the revision, or the invalid-type caption.
QString G3Caption(int code, int revision);
int G3FurtherAddresses(int code);

} // namespace qndt::stationtypes
