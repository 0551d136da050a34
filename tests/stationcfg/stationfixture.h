#pragma once

#include "recordingboxes.h"
#include "simrig.h"
#include "stationwindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace qndt::test {

// A station window on the simulated installation. Ticks are run by the test
// (the window's own timer is slowed so it never fires by itself); clicks go
// through the window system, so they land on whatever lies at that pixel.
template <class Window>
struct StationFixture : ::testing::Test {
    SimRig rig;
    RecordingBoxes boxes;
    std::unique_ptr<Window> w;

    void open()
    {
        w = std::make_unique<Window>(rig.mod, boxes);
        w->Timer1->setInterval(24 * 3600 * 1000);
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
    void clickAt(int x, int y) { QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, QPoint(x, y)); }
    void choose(QComboBox* list, int index) { list->setCurrentIndex(index); }

    std::size_t mark() const { return rig.link.writeLog.size(); }
    std::vector<QByteArray> since(std::size_t m) const { return rig.written(m); }
    std::int64_t writtenAtMs(std::size_t i) const { return rig.link.writeLog[i].first / 1000; }
};

} // namespace qndt::test
