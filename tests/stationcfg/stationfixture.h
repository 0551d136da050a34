#pragma once

#include "recordingboxes.h"
#include "stationwindow.h"
#include "windowtest.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <memory>

namespace qndt::test {

// A station window on the simulated installation. Ticks are run by the test
// (the window's own timer is slowed so it never fires by itself); clicks go
// through the window system, so they land on whatever lies at that pixel.
template <class Window>
struct StationFixture : WindowTest<Window> {
    RecordingBoxes boxes;

    void open()
    {
        this->w = std::make_unique<Window>(this->rig.mod, boxes);
        this->w->Timer1->setInterval(24 * 3600 * 1000);
        this->w->show();
        QCoreApplication::processEvents();
    }
    void clickAt(int x, int y) { QTest::mouseClick(this->w->windowHandle(), Qt::LeftButton, {}, QPoint(x, y)); }
    void choose(QComboBox* list, int index) { list->setCurrentIndex(index); }
    std::int64_t writtenAtMs(std::size_t i) const { return this->rig.link.writeLog[i].first / 1000; }
};

} // namespace qndt::test
