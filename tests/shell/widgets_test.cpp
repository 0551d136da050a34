#include "widgets.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qndt;

namespace {
void send(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF at(2, 2);
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

TEST(QNLabel, ADoubleClickIsOneClick)
{
    QNLabel label(QStringLiteral("01"));
    QSignalSpy clicks(&label, &QNLabel::clicked);
    // What the window system delivers for a double-click: press, release,
    // then the second press as a double-click event, and its release.
    send(&label, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(&label, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    send(&label, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
    send(&label, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 1);
    // Two separate clicks are two; a right click is none.
    send(&label, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(&label, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    send(&label, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(Centring, TheWholeFrameIsCentred)
{
    // A 400 x 300 client with a 4-pixel border and a 24-pixel title bar.
    const QRect screen(0, 0, 1280, 1024);
    EXPECT_EQ(centredTopLeft(screen, QSize(408, 328)), QPoint(436, 348));
    EXPECT_EQ(centredTopLeft(QRect(1280, 0, 1920, 1080), QSize(400, 300)), QPoint(1280 + 760, 390));
}
