/*
 * Table-driven checks of the station type decoding in stationtypes. Standard type bytes map to
 * captions, face buttons and level display. The standard configuration list maps to the character
 * each entry sends. G3 type codes map to list entries, configuration codes, captions, face
 * characters and counts of further addresses. Indexes out of range and unknown codes must give
 * empty, null or invalid results.
 */
#include "hexcodec.h"
#include "stationtypes.h"

#include <gtest/gtest.h>

#include <optional>

using namespace qndt;
using namespace qndt::stationtypes;

TEST(StationTypes, StandardTypeBytes)
{
    // The high hex digit of a type byte picks the kind and the low digit is printed as the
    // revision: 0x3B gives 3 Button Rev: B. 0xF0 has no caption.
    struct Case {
        int typeByte;
        std::optional<QString> caption;
        int buttons;
        bool level;
    } cases[] = {
        {0x05, QString("Type: 0 Button  Rev: 5"), 0, false},
        {0x10, QString("Type: 1 Button  Rev: 0"), 1, false},
        {0x21, QString("Type: 2 Button  Rev: 1"), 2, false},
        {0x3B, QString("Type: 3 Button  Rev: B"), 3, false},
        {0x4C, QString("Type: 4 Button  Rev: C"), 4, false},
        {0x5D, QString("Type: 5 Button  Rev: D"), 5, false},
        {0x61, QString("Type: 6 Button  Rev: 1"), 6, false},
        {0x70, QString("Type: Slidder DB=0  Rev: 0"), 0, true},
        {0x8F, QString("Type: Slidder DB=2  Rev: F"), 0, true},
        {0x92, QString("Type: Slidder DB=4  Rev: 2"), 0, true},
        {0xA3, QString("Type: Slidder DB=6  Rev: 3"), 0, true},
        {0xB4, QString("Type: KVR-2  Rev: 4"), 4, false},
        {0xC5, QString("Type: KVR-3  Rev: 5"), 5, false},
        {0xD6, QString("Type: KVR-4  Rev: 6"), 6, false},
        {0xE7, QString("Type: 8 Button  Rev: 7"), 6, false},
        {0xF0, std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        // Button count and level display take the code derived from the byte, not the byte itself.
        const int code = StandardTypeCode(c.typeByte);
        EXPECT_EQ(StandardCaption(c.typeByte), c.caption) << c.typeByte;
        // The button count need not match the caption: 0xE7 reads 8 Button but has 6 face buttons,
        // and KVR-2 to KVR-4 have 4 to 6.
        EXPECT_EQ(StandardFaceButtons(code), c.buttons) << c.typeByte;
        // Of these cases, only the four slider types, 0x7 to 0xA in the high digit, show a level.
        EXPECT_EQ(StandardLevelShown(code), c.level) << c.typeByte;
    }
}

TEST(StationTypes, StandardConfigurationList)
{
    // The characters don't follow list order: the KVR zone entries send B to D, while the sliders
    // listed after them send 7 to A.
    const std::pair<const char*, char> entries[] = {
        {"Configure 1 Button", '1'},    {"Configure 2 Button", '2'},    {"Configure 3 Button", '3'},
        {"Configure 4 Button", '4'},    {"Configure 5 Button", '5'},    {"Configure 6 Button", '6'},
        {"Configure KVR-2 Zone", 'B'},  {"Configure KVR-3 Zone", 'C'},  {"Configure KVR-4 Zone", 'D'},
        {"Configure Slider DB=0", '7'}, {"Configure Slider DB=2", '8'}, {"Configure Slider DB=4", '9'},
        {"Configure Slider DB=6", 'A'},
    };
    ASSERT_EQ(StandardConfigList().size(), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(StandardConfigList()[i], entries[i].first) << i;
        EXPECT_EQ(StandardConfigDigit(i), entries[i].second) << i;
    }
    // Indexes outside 0 to 12 have no character.
    EXPECT_EQ(StandardConfigDigit(-1), std::nullopt);
    EXPECT_EQ(StandardConfigDigit(13), std::nullopt);
}

TEST(StationTypes, G3Codes)
{
    // List positions don't follow code order: Test Mode, code 0x07, sits last at index 24, and
    // codes 0x0D to 0x0F are absent.
    struct Case {
        int code;
        const char* entry;
        int index;
        const char* caption;  // with revision 3
        char face;
        int further;
    } cases[] = {
        {0x01, "1 Button Dim", 0, " 1 Button Dim Rev: 3", 'A', 0},
        {0x02, "2 Button Dim", 1, " 2 Button Dim Rev: 3", 'B', 0},
        {0x03, "3 Button Dim", 2, " 3 Button Dim Rev: 3", 'C', 0},
        {0x04, "4 Button Dim", 3, " 4 Button Dim Rev: 3", 'D', 0},
        {0x05, "5 Button Dim", 4, " 5 Button Dim Rev: 3", 'E', 0},
        {0x06, "6 Button Dim", 5, " 6 Button Dim Rev: 3", 'F', 0},
        {0x07, "Test Mode", 24, " Test Mode Rev: 3", 'F', 0},
        {0x08, "2 Button", 6, " 2 Button Rev: 3", 'G', 0},
        {0x09, "3 Button", 7, " 3 Button Rev: 3", 'H', 0},
        {0x0A, "4 Button", 8, " 4 Button Rev: 3", 'I', 0},
        {0x0B, "5 Button", 9, " 5 Button Rev: 3", 'J', 0},
        {0x0C, "6/7 Button", 10, " 6/7 Button Rev: 3", 'K', 0},
        {0x10, "KVR-2 Zone", 11, " KVR-2 Zone Rev: 3", 'C', 1},
        {0x11, "KVR-3 Zone", 12, " KVR-3 Zone Rev: 3", 'D', 1},
        {0x12, "KVR-4 Zone", 13, " KVR-4 Zone Rev: 3", 'E', 1},
        {0x13, "KVR-5 Zone", 14, " KVR-5 Zone Rev: 3", 'F', 2},
        {0x14, "KVR-6 Zone", 15, " KVR-6 Zone Rev: 3", 'F', 2},
        {0x15, "2 Zone / 4 Scene", 16, " 2 Zone / 4 Scene Rev: 3", 'F', 2},
        {0x16, "3 Zone / 3 Scene", 17, " 3 Zone / 3 Scene Rev: 3", 'F', 2},
        {0x17, "4 Zone / 2 Scene", 18, " 4 Zone / 2 Scene Rev: 3", 'F', 2},
        {0x18, "1 Scene", 19, " 1 Scene Rev: 3", 'B', 1},
        {0x19, "2 Scene", 20, " 2 Scene Rev: 3", 'C', 1},
        {0x1A, "3 Scene", 21, " 3 Scene Rev: 3", 'D', 1},
        {0x1B, "4 Scene", 22, " 4 Scene Rev: 3", 'E', 1},
        {0x1C, "5 Scene", 23, " 5 Scene Rev: 3", 'F', 1},
    };
    const QStringList list = G3ConfigList();
    ASSERT_EQ(list.size(), 25);
    for (const Case& c : cases) {
        EXPECT_EQ(list[c.index], c.entry) << c.code;
        // The configuration code is the type code as two hex digits, so index 13 gives Hex2(0x12).
        EXPECT_EQ(G3ConfigCode(c.index), Hex2(c.code)) << c.code;
        // Every caption in the table begins with a space and ends with the revision.
        EXPECT_EQ(G3Caption(c.code, 3), c.caption) << c.code;
        ASSERT_NE(G3TypeInfo(c.code), nullptr) << c.code;
        EXPECT_EQ(G3TypeInfo(c.code)->face, c.face) << c.code;
        EXPECT_EQ(G3FurtherAddresses(c.code), c.further) << c.code;
    }
    // The revision shows by its last digit only.
    EXPECT_EQ(G3Caption(0x12, 0x21), " KVR-4 Zone Rev: 1");
    // Indexes outside 0 to 24 give an empty code.
    EXPECT_TRUE(G3ConfigCode(25).isEmpty());
    EXPECT_TRUE(G3ConfigCode(-1).isEmpty());

    // Codes missing from the table, both next to its range and far beyond it, give the invalid
    // caption, no type info and no further addresses.
    for (int code : {0x00, 0x0D, 0x0E, 0x0F, 0x1D, 0x80, 0xFF}) {
        EXPECT_EQ(G3Caption(code, 3), " Invalid Type. Configure Device.") << code;
        EXPECT_EQ(G3TypeInfo(code), nullptr) << code;
        EXPECT_EQ(G3FurtherAddresses(code), 0) << code;
    }
}
