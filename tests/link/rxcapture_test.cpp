#include "rxcapture.h"

#include <gtest/gtest.h>

#include <vector>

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

namespace {
// Characters arriving one at a time from atMs on, stepMs apart.
void feedTimed(RxCapture& rx, const QByteArray& text, std::int64_t atMs, BusChannel bus, int stepMs = 1)
{
    for (char c : text) {
        rx.take(QByteArray(1, c), atMs, bus);
        atMs += stepMs;
    }
}
} // namespace

TEST(RxCapture, EachFrameKeepsWhenAndWhereItsFirstCharacterArrived)
{
    RxCapture rx;
    std::vector<RxRecord> completed;
    rx.onFrame = [&](const RxRecord& r) {
        // The ring already holds the frame when it is announced.
        EXPECT_EQ(rx.RxRing[std::size_t(rx.RxIndex)], r.text);
        completed.push_back(r);
    };
    feedTimed(rx, "[A]", 100, BusChannel::Blue);
    feedTimed(rx, "[BB]", 130, BusChannel::Brown);
    feedTimed(rx, "[", 175, BusChannel::Blue);
    ASSERT_EQ(completed.size(), 3u);
    // The empty entry before the first "[" was never heard: no gap to it.
    EXPECT_EQ(completed[0].text, "");
    EXPECT_EQ(completed[0].meta.gapMs, -1);
    EXPECT_EQ(completed[1].text, "[A]");
    EXPECT_EQ(completed[1].meta.startMs, 100);
    EXPECT_EQ(completed[1].meta.gapMs, -1);
    EXPECT_EQ(completed[1].meta.bus, BusChannel::Blue);
    EXPECT_EQ(completed[2].text, "[BB]");
    EXPECT_EQ(completed[2].meta.startMs, 130);
    EXPECT_EQ(completed[2].meta.gapMs, 30);
    EXPECT_EQ(completed[2].meta.bus, BusChannel::Brown);
    for (std::size_t i = 0; i < completed.size(); ++i)
        EXPECT_EQ(completed[i].meta.seq, i + 1);
    // Beside the ring slots, and the ring's text as it always was.
    EXPECT_EQ(rx.RxRing[3], "[BB]");
    EXPECT_EQ(rx.RxMetaRing[3].startMs, 130);
    EXPECT_EQ(rx.RxMetaRing[0].seq, 0u);  // never written
    EXPECT_EQ(rx.RxFrame, "[");

    // Noise before the first "[" is timed from its own first character.
    RxCapture noisy;
    feedTimed(noisy, "zz[", 7, BusChannel::Brown);
    EXPECT_EQ(noisy.RxRing[1], "zz");
    EXPECT_EQ(noisy.RxMetaRing[1].startMs, 7);
    EXPECT_EQ(noisy.RxMetaRing[1].bus, BusChannel::Brown);
}

TEST(RxCapture, ALineWithoutFrameStartsKeepsOnlyTheFirst401Characters)
{
    RxCapture rx;
    feed(rx, "[");
    const QByteArray noise(100000, 'N');
    feed(rx, noise);
    EXPECT_EQ(rx.RxFrame.size(), RxCapture::MaxFrameChars);
    EXPECT_EQ(rx.RxFrame, "[" + noise.left(400));
    rx.take(QByteArray(50, 'M'));  // a read of several characters is capped alike
    EXPECT_EQ(rx.RxFrame.size(), RxCapture::MaxFrameChars);
    feed(rx, "[OK]");
    EXPECT_EQ(rx.RxRing[std::size_t(rx.RxIndex)], "[" + noise.left(400));
    EXPECT_EQ(rx.RxMetaRing[std::size_t(rx.RxIndex)].droppedChars, 100000 - 400 + 50);
    // The next frame starts clean.
    EXPECT_EQ(rx.RxFrame, "[OK]");
    feed(rx, "[");
    EXPECT_EQ(rx.RxMetaRing[std::size_t(rx.RxIndex)].droppedChars, 0);

    // Noise before any "[" at all is capped the same way.
    RxCapture early;
    feed(early, noise);
    EXPECT_EQ(early.RxFrame.size(), RxCapture::MaxFrameChars);
}

TEST(RxCapture, HistoryKeepsTheLatestFramesWhileAsked)
{
    RxCapture rx;
    feed(rx, "[before][");
    rx.beginHistory();
    const int frames = int(RxCapture::HistoryFrames) + 5;
    for (int i = 0; i < frames; ++i)
        feed(rx, QByteArray::number(i) + "[");
    ASSERT_EQ(rx.history().size(), RxCapture::HistoryFrames);
    // The oldest gave way; the newest is last.
    EXPECT_EQ(rx.history().front().text, "[5");
    EXPECT_EQ(rx.history().back().text, "[" + QByteArray::number(frames - 1));
    EXPECT_EQ(rx.history().back().meta.seq, rx.history().front().meta.seq + RxCapture::HistoryFrames - 1);
    rx.endHistory();
    EXPECT_TRUE(rx.history().empty());
    feed(rx, "[x[");
    EXPECT_TRUE(rx.history().empty());
}
