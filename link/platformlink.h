#pragma once

// The backend that talks to the system's own serial ports: Qt SerialPort on
// Linux, the Win32 communications API on Windows. Both take a Clock, a port
// name ("/dev/ttyUSB0", "COM6") and number the fixed ports COM1..COM8 the same.
#ifdef _WIN32
#include "winseriallink.h"
namespace qndt {
using PlatformSerialLink = WinSerialLink;
}
#else
#include "qtseriallink.h"
namespace qndt {
using PlatformSerialLink = QtSerialLink;
}
#endif
