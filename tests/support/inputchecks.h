#pragma once

// Checks of what a tool window does with keys and double-clicks, through
// the window system as a technician's keyboard and mouse would deliver them.

#include "widgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCheckBox>
#include <QDialog>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

namespace qndt::test {

// Return, Enter and Escape, with the focus on each list, entry and button on view
// in turn: no button is the default, none is clicked, and the window stays.
inline void expectKeysWithoutMeaning(QDialog* w)
{
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    const QList<QPushButton*> buttons = w->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
        clicks.push_back(std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked));
    }
    std::vector<QWidget*> targets;
    for (QWidget* c : w->findChildren<QWidget*>())
        if ((qobject_cast<QPushButton*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QLineEdit*>(c)) &&
            c->isVisible() && c->isEnabled())
            targets.push_back(c);
    ASSERT_FALSE(targets.empty());
    for (QWidget* target : targets) {
        target->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(w->windowHandle(), key);
        EXPECT_TRUE(w->isVisible()) << "closed with the focus on " << target->objectName().toStdString();
    }
    for (std::size_t i = 0; i < clicks.size(); ++i)
        EXPECT_EQ(clicks[i]->count(), 0) << buttons[qsizetype(i)]->objectName().toStdString();
    EXPECT_EQ(w->result(), 0);
}

// A focused button still answers Space, once.
inline void expectSpaceClicks(QAbstractButton* b)
{
    QSignalSpy clicks(b, &QAbstractButton::clicked);
    b->setFocus();
    QTest::keyClick(b->window()->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1) << b->objectName().toStdString();
}

// A double-click on target as the window system delivers it: press, release,
// the second press as a double-click, release. At its centre, or on the
// indicator of a box or option (their text takes clicks only as far as it
// reaches).
inline void doubleClick(QWidget* target, QPoint at = QPoint(-1, -1))
{
    QWidget* window = target->window();
    if (at == QPoint(-1, -1))
        at = qobject_cast<QCheckBox*>(target) || qobject_cast<QRadioButton*>(target)
                 ? QPoint(6, target->height() / 2)
                 : target->rect().center();
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window, at));
}

// The buttons, boxes, options and labels that w shows and that take a
// click, but those left out.
inline std::vector<QWidget*> clickables(QWidget* w, std::initializer_list<QWidget*> leftOut = {})
{
    std::vector<QWidget*> out;
    for (QWidget* c : w->findChildren<QWidget*>())
        if ((qobject_cast<QAbstractButton*>(c) || qobject_cast<QNLabel*>(c)) && c->isVisible() && c->isEnabled() &&
            std::find(leftOut.begin(), leftOut.end(), c) == leftOut.end())
            out.push_back(c);
    return out;
}

// Each target acts once for a double-click. Their handlers run: the caller
// sets the window up so that each is harmless.
inline void expectOneClickPerDoubleClick(const std::vector<QWidget*>& targets)
{
    ASSERT_FALSE(targets.empty());
    for (QWidget* t : targets) {
        if (!t->isVisible() || !t->isEnabled())
            continue;  // put away by an earlier target's handler
        std::unique_ptr<QSignalSpy> clicks;
        if (auto* b = qobject_cast<QAbstractButton*>(t))
            clicks = std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked);
        else
            clicks = std::make_unique<QSignalSpy>(qobject_cast<QNLabel*>(t), &QNLabel::clicked);
        doubleClick(t);
        EXPECT_EQ(clicks->count(), 1) << t->objectName().toStdString();
    }
}

} // namespace qndt::test
