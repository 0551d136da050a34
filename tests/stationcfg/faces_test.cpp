/*
 * Checks the face layouts of stations: StandardFaceTops gives the top of each standard button for
 * a count of shown buttons, and G3FaceCalls turns a G3 face letter into button placements that
 * describe renders as text. The tests tie every standard type byte and every G3 code to the layout
 * its type names, so a change to the type tables or the face table shows here.
 */
#include "faces.h"
#include "stationtypes.h"

#include <gtest/gtest.h>

using namespace qndt;
using namespace qndt::stationfaces;

namespace {

// A G3 face in the notation of the face table: "button:rows width" with
// width F (full), L (left half) or R (right half).
QString describe(const std::vector<ButtonSetCall>& calls)
{
    // Each call becomes "index:rows width", e.g. button 1 at row 3 with size 3 at full width reads
    // "1:3-5F".
    QStringList parts;
    for (const ButtonSetCall& c : calls) {
        const QString rows = c.size == 1 ? QString::number(c.row)
                                         : QStringLiteral("%1-%2").arg(c.row).arg(c.row + c.size - 1);
        // leftHalf is checked first, so a call with both halves set would read as L.
        const char width = c.leftHalf ? 'L' : c.rightHalf ? 'R' : 'F';
        parts << QStringLiteral("%1:%2%3").arg(c.index).arg(rows).arg(QLatin1Char(width));
    }
    return parts.join(' ');
}

} // namespace

TEST(StationFaces, StandardFaceTops)
{
    using Tops = std::array<int, stationtypes::StandardButtonCount>;
    // Shown buttons get face positions first and the rest are parked from 400 on in steps of 20,
    // e.g. n = 1 gives 164, then 400 to 480.
    const Tops expected[] = {
        {400, 420, 440, 460, 480, 500}, {164, 400, 420, 440, 460, 480}, {104, 224, 400, 420, 440, 460},
        {64, 164, 264, 400, 420, 440},  {104, 144, 184, 224, 400, 420}, {64, 104, 144, 184, 224, 400},
        {64, 104, 144, 184, 224, 264},
    };
    // n runs up to StandardButtonCount inclusive, so expected needs one row more than there are
    // buttons.
    for (int n = 0; n <= stationtypes::StandardButtonCount; ++n)
        EXPECT_EQ(StandardFaceTops(n), expected[n]) << n;
}

TEST(StationFaces, EveryStandardTypeShowsItsButtonsOnTheFace)
{
    // The buttons shown stand on the face, the others are parked below it.
    for (int typeByte = 0; typeByte < 256; ++typeByte) {
        const int code = stationtypes::StandardTypeCode(typeByte);
        const int buttons = stationtypes::StandardFaceButtons(code);
        ASSERT_TRUE(buttons >= 0 && buttons <= stationtypes::StandardButtonCount) << typeByte;
        const auto& tops = StandardFaceTops(buttons);
        for (int i = 0; i < stationtypes::StandardButtonCount; ++i)
            EXPECT_EQ(tops[std::size_t(i)] < 400, i < buttons) << typeByte << " button " << i;
    }
}

TEST(StationFaces, G3Faces)
{
    const std::pair<char, const char*> faces[] = {
        {'A', "0:0-5F 1:6L 2:6R"},
        {'B', "0:0-2F 1:3-5F 2:6L 3:6R"},
        {'C', "0:0-1F 1:2-3F 2:4-5F 3:6L 4:6R"},
        {'D', "0:0F 1:1F 2:2F 3:3-5F 4:6L 5:6R"},
        {'E', "0:0F 1:1F 2:2F 3:3F 4:4-5F 5:6L 6:6R"},
        {'F', "0:0F 1:1F 2:2F 3:3F 4:4F 5:5F 6:6L 7:6R"},
        {'G', "0:0-2F 1:3-5F 2:6F"},
        {'H', "0:0-1F 1:2-3F 2:4-5F 3:6F"},
        {'I', "0:0F 1:1F 2:2F 3:3F 4:4-6F"},
        {'J', "0:0F 1:1F 2:2F 3:3F 4:4F 5:5-6F"},
        {'K', "0:0F 1:1F 2:2F 3:3F 4:4F 5:5F 6:6F"},
    };
    for (const auto& [face, layout] : faces)
        EXPECT_EQ(describe(G3FaceCalls(face)), layout) << face;
    // L names no layout in the face table and yields no calls.
    EXPECT_TRUE(G3FaceCalls('L').empty());
}

TEST(StationFaces, EveryG3CodeWearsTheFaceItsTypeNames)
{
    for (int code = 0; code < 256; ++code) {
        const stationtypes::G3Type* t = stationtypes::G3TypeInfo(code);
        const std::vector<ButtonSetCall>& calls = G3Face(code);
        // A code with no G3 type wears no face.
        if (!t) {
            EXPECT_TRUE(calls.empty()) << code;
            continue;
        }
        EXPECT_FALSE(calls.empty()) << code;
        EXPECT_EQ(describe(calls), describe(G3FaceCalls(t->face))) << code;
        // Seven rows; a button spans rows of its own, or shares the last row half-width.
        int index = 0;
        for (const ButtonSetCall& c : calls) {
            EXPECT_EQ(c.index, index++) << code;
            // Rows run from 0 to 6, so row + size must not pass 7.
            EXPECT_TRUE(c.size >= 1 && c.row >= 0 && c.row + c.size <= 7) << code;
            // leftHalf and rightHalf count as 0 or 1, and at most one of them may be set.
            EXPECT_TRUE(c.leftHalf + c.rightHalf <= 1 && c.leftHalf >= 0 && c.rightHalf >= 0) << code;
        }
    }
}
