// Every test program runs with a QApplication on the offscreen platform, so
// widget tests need no display, in the font the tool uses. (Under Wine, the
// Windows platform on a virtual display: scripts/test-windows.sh.)
#include "widgets.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Built for Windows, the windows are made on the Windows platform: Qt's
    // offscreen platform there knows no font at all, so no caption would be
    // measured in the font a technician sees.
#ifndef _WIN32
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    qndt::useToolFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
