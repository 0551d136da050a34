/*
 * Holds fixed button layouts for the two station windows. StandardFaceTops indexes a table of
 * button tops by the number of buttons shown. G3FaceCalls turns a face letter into placer calls,
 * and G3Face finds a type code's letter first. Every result is a reference to a function-local
 * static, so it stays valid for the rest of the run.
 */
#include "faces.h"

namespace qndt::stationfaces {

// Shown buttons take the listed tops and the rest are parked at 400 and below in steps of 20; for
// two buttons the tops are 104, 224, 400, 420, 440, 460.
const std::array<int, stationtypes::StandardButtonCount>& StandardFaceTops(int buttons)
{
    // By the number of buttons shown.
    static const std::array<std::array<int, stationtypes::StandardButtonCount>, 7> tops {{
        {400, 420, 440, 460, 480, 500},  // no buttons
        {164, 400, 420, 440, 460, 480},
        {104, 224, 400, 420, 440, 460},
        {64, 164, 264, 400, 420, 440},
        {104, 144, 184, 224, 400, 420},
        {64, 104, 144, 184, 224, 400},
        {64, 104, 144, 184, 224, 264},
    }};
    // A count outside 0 to StandardButtonCount falls back to the no-buttons row, parking every
    // button.
    return tops[std::size_t(buttons >= 0 && buttons <= stationtypes::StandardButtonCount ? buttons : 0)];
}

// In each face the rows spanned add up to seven. Faces A to F end with a left and right half pair
// on row 6; G to K do not. For example, A is button 0 over rows 0 to 5, then buttons 1 and 2 as
// the halves of row 6.
const std::vector<ButtonSetCall>& G3FaceCalls(char face)
{
    // Seven rows; half-width buttons share row 6.
    static const std::vector<ButtonSetCall> faces[] = {
        // A
        {{0, 6, 0, 0, 0}, {1, 1, 6, 1, 0}, {2, 1, 6, 0, 1}},
        // B
        {{0, 3, 0, 0, 0}, {1, 3, 3, 0, 0}, {2, 1, 6, 1, 0}, {3, 1, 6, 0, 1}},
        // C
        {{0, 2, 0, 0, 0}, {1, 2, 2, 0, 0}, {2, 2, 4, 0, 0}, {3, 1, 6, 1, 0}, {4, 1, 6, 0, 1}},
        // D
        {{0, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 1, 2, 0, 0}, {3, 3, 3, 0, 0}, {4, 1, 6, 1, 0}, {5, 1, 6, 0, 1}},
        // E
        {{0, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 1, 2, 0, 0}, {3, 1, 3, 0, 0}, {4, 2, 4, 0, 0}, {5, 1, 6, 1, 0},
         {6, 1, 6, 0, 1}},
        // F
        {{0, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 1, 2, 0, 0}, {3, 1, 3, 0, 0}, {4, 1, 4, 0, 0}, {5, 1, 5, 0, 0},
         {6, 1, 6, 1, 0}, {7, 1, 6, 0, 1}},
        // G
        {{0, 3, 0, 0, 0}, {1, 3, 3, 0, 0}, {2, 1, 6, 0, 0}},
        // H
        {{0, 2, 0, 0, 0}, {1, 2, 2, 0, 0}, {2, 2, 4, 0, 0}, {3, 1, 6, 0, 0}},
        // I
        {{0, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 1, 2, 0, 0}, {3, 1, 3, 0, 0}, {4, 3, 4, 0, 0}},
        // J
        {{0, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 1, 2, 0, 0}, {3, 1, 3, 0, 0}, {4, 1, 4, 0, 0}, {5, 2, 5, 0, 0}},
        // K
        {{0, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 1, 2, 0, 0}, {3, 1, 3, 0, 0}, {4, 1, 4, 0, 0}, {5, 1, 5, 0, 0},
         {6, 1, 6, 0, 0}},
    };
    // The empty result for unknown letters is static, so the reference returned stays valid.
    static const std::vector<ButtonSetCall> none;
    if (face < 'A' || face > 'K')
        return none;
    // 'A' to 'K' map to entries 0 to 10.
    return faces[face - 'A'];
}

const std::vector<ButtonSetCall>& G3Face(int code)
{
    const stationtypes::G3Type* t = stationtypes::G3TypeInfo(code);
    // A code without type info passes '\0', which gives the empty face.
    return G3FaceCalls(t ? t->face : '\0');
}

} // namespace qndt::stationfaces
