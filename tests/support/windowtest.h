#pragma once

#include "simrig.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qndt::test {

// A window on the simulated installation whose timer the test ticks by hand,
// and the frames it writes.
template <class W>
struct WindowTest : ::testing::Test {
    SimRig rig;
    std::unique_ptr<W> w;

    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(w->Timer1->isActive());
            w->Timer1_Timer();
        }
    }
    // Frames written since the mark.
    std::size_t mark() const { return rig.link.writeLog.size(); }
    std::vector<QByteArray> since(std::size_t m) const { return rig.written(m); }
};

} // namespace qndt::test
