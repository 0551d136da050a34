#include "rxcapture.h"

#include <gtest/gtest.h>

using namespace qndt;

namespace {
void feed(RxCapture& rx, const QByteArray& text)
{
    for (char c : text)
        rx.take(QByteArray(1, c));
}
} // namespace

TEST(RxCapture, FramesEnterTheRingWhenTheNextFrameBegins)
{
    RxCapture rx;
    feed(rx, "xy[AB]");
    // What came before the first "[" is the first entry, in slot 1.
    EXPECT_EQ(rx.RxIndex, 1);
    EXPECT_EQ(rx.RxRing[1], "xy");
    EXPECT_EQ(rx.RxRing[0], "");
    EXPECT_EQ(rx.RxFrame, "[AB]");
    feed(rx, "[[C");
    // Two "[" in a row store "[" alone; the stored frame keeps its "]".
    EXPECT_EQ(rx.RxRing[2], "[AB]");
    EXPECT_EQ(rx.RxRing[3], "[");
    EXPECT_EQ(rx.RxFrame, "[C");
    rx.take(QByteArray());  // an event with nothing to read appends nothing
    EXPECT_EQ(rx.RxFrame, "[C");
}

TEST(RxCapture, RingWrapsFrom49To0)
{
    RxCapture rx;
    for (int i = 0; i < 49; ++i)
        feed(rx, "[" + QByteArray::number(i));
    EXPECT_EQ(rx.RxIndex, 49);
    feed(rx, "[");
    EXPECT_EQ(rx.RxIndex, 0);
    EXPECT_EQ(rx.RxRing[0], "[48");
    feed(rx, "[");
    EXPECT_EQ(rx.RxIndex, 1);
    EXPECT_EQ(rx.RxRing[1], "[");
    EXPECT_EQ(rx.RxRing[50], "");  // never written
}
