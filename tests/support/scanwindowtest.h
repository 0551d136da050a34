#pragma once

#include "simrig.h"

#include <QComboBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace qndt::test {

// A scan window on a simulated installation, driven as a technician would:
// opened, its timer ticked, its lists chosen from.
template <class W>
struct ScanWindowTest : ::testing::Test {
    SimRig rig;
    std::unique_ptr<W> w;

    // Opens the window as the main window would: shown, then activated.
    void open()
    {
        w = std::make_unique<W>(rig.mod);
        w->show();
        QCoreApplication::processEvents();
    }
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(w->Timer1->isActive());
            w->Timer1_Timer();
        }
    }
    void choose(QComboBox* picker, int index)
    {
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
    // Frames written since the mark.
    std::size_t mark() const { return rig.link.writeLog.size(); }
    std::vector<QByteArray> since(std::size_t m) const { return rig.written(m); }
};

} // namespace qndt::test
