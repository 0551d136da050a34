#pragma once

#include "dialogs.h"
#include "recordingboxes.h"
#include "recordingdialogs.h"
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
    RecordingDialogs files;
    Dialogs dialogs {boxes, files};

    // The window goes before the dialogs it was handed.
    ~StationFixture() override { this->w.reset(); }

    void open()
    {
        this->w = std::make_unique<Window>(this->rig.mod, dialogs, nullptr, [] { return QStringLiteral("COM3"); });
        this->w->Timer1->setInterval(24 * 3600 * 1000);
        this->w->show();
        QCoreApplication::processEvents();
    }
    void clickAt(int x, int y) { QTest::mouseClick(this->w->windowHandle(), Qt::LeftButton, {}, QPoint(x, y)); }
    void choose(QComboBox* list, int index) { list->setCurrentIndex(index); }
    std::int64_t writtenAtMs(std::size_t i) const { return this->rig.link.writeLog[i].first / 1000; }

    // The port pulled out and found lost by the next poll, which stops.
    void losePort()
    {
        this->rig.link.unplug();
        this->tick();
        ASSERT_FALSE(this->w->Timer1->isActive());
        boxes.shown.clear();
    }
    // The one box a command on a lost port shows.
    void expectToldPortLost() const
    {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Critical);
        EXPECT_EQ(boxes.shown[0].buttons, MessageBoxes::Buttons::Ok);
        EXPECT_EQ(boxes.shown[0].title, "Port Error");
        EXPECT_EQ(boxes.shown[0].text, "Port COM3 Was Lost.\r\nReconnect It And Start Again From The Main Window.");
    }
};

} // namespace qndt::test
