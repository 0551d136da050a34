#include "heldticks.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qndt;

namespace {
void runEvents(int passes = 3)
{
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents();
}
constexpr int Hour = 3600 * 1000;
} // namespace

// Boxes within boxes, and a box opened again before the handler returns:
// the tick that fell due waits for all of them, then comes once.
TEST(HeldTicks, ATickWaitsForEveryBoxThenComesOnce)
{
    QTimer timer;
    timer.setInterval(0);  // due at every pass of the event loop
    int ticks = 0;
    connectTicks(&timer, [&] { ++ticks; });
    timer.start();
    runEvents();
    ASSERT_GT(ticks, 0);
    ticks = 0;
    {
        const BoxOpen outer;
        runEvents();
        {
            const BoxOpen inner;
            runEvents();
        }
        runEvents();
        EXPECT_EQ(ticks, 0);
    }
    {
        const BoxOpen again;  // before the queued tick could run
        runEvents();
        EXPECT_EQ(ticks, 0);
        timer.setInterval(Hour);
    }
    runEvents();
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(timer.isActive());
    EXPECT_GT(timer.remainingTime(), Hour - 60 * 1000);  // the next one a whole interval later
    runEvents();
    EXPECT_EQ(ticks, 1);
}

// Stopped while its tick waited: the tick is dropped.
TEST(HeldTicks, ATimerStoppedMeanwhileDoesNotTick)
{
    QTimer timer;
    timer.setInterval(0);
    int ticks = 0;
    connectTicks(&timer, [&] { ++ticks; });
    timer.start();
    {
        const BoxOpen open;
        runEvents();
        timer.stop();
    }
    runEvents();
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(BoxOpen::any());
}
