#pragma once

// What the scan windows' installation record tests share: hovering a label,
// files written and changed by hand, and where the additions stand.

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

namespace qndt::test {

// The tooltip a label shows when the mouse rests on it (one that shows
// nothing leaves the last one fading out, so ask for those directly).
inline QString toolTipOf(QWidget* w)
{
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w, &hover);
    return QToolTip::text();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The window's own controls that addition covers or touches, by name.
inline QStringList overlapped(QWidget* window, QWidget* addition, const QList<QWidget*>& additions)
{
    QStringList names;
    for (QWidget* other : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (additions.contains(other) || other->isHidden() || other->isWindow())
            continue;
        if (other->geometry().intersects(addition->geometry()))
            names << other->objectName();
    }
    return names;
}

} // namespace qndt::test
