// Every test program runs with a QApplication on the offscreen platform, so
// widget tests need no display, in the font the tool uses.
#include "widgets.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qndt::useToolFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
