#pragma once

#include "stationtypes.h"

#include <array>
#include <vector>

// Where the buttons of a station's face stand in the station windows: the
// drawing of the faces the type catalogue (stationtypes.h) names.
namespace qndt::stationfaces {

// Tops of buttons 0 to 5 of the standard window for a face of n buttons (0 to
// 6); the hidden ones are parked below the face.
const std::array<int, stationtypes::StandardButtonCount>& StandardFaceTops(int buttons);

// One call of the G3 window's button placer: button index, rows spanned,
// first row, left half, right half.
struct ButtonSetCall {
    int index;
    int size;
    int row;
    int leftHalf;
    int rightHalf;
};

// A face ('A' to 'K') as button placer calls, in button order; empty for a
// letter that names no face.
const std::vector<ButtonSetCall>& G3FaceCalls(char face);
// The face a type code wears; empty for a code without one.
const std::vector<ButtonSetCall>& G3Face(int code);

} // namespace qndt::stationfaces
