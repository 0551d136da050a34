#pragma once

// Whether what a window shows fits where it is shown: every caption of a
// button, box, option, frame, label and list entry on view, in the font it is
// drawn with, inside its control (a button's also clear of its frame).

#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>

#include <vector>

namespace qndt::test {

// Text drawn on a button keeps this far from its left and right edges.
constexpr int ButtonTextClearance = 3;

inline std::string describe(const QWidget* w, const QString& text)
{
    return (w->objectName() + QStringLiteral(" \"") + text + QStringLiteral("\"")).toStdString();
}

// The captions on view in w that do not fit, as "name "caption"".
inline std::vector<std::string> captionsThatDoNotFit(QWidget* w)
{
    std::vector<std::string> out;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        c->ensurePolished();
        if (!c->isVisibleTo(w))
            continue;
        if (auto* b = qobject_cast<WrapButton*>(c)) {
            const QRect room = b->rect().adjusted(ButtonTextClearance, 0, -ButtonTextClearance, 0);
            const QRect need = QFontMetrics(b->captionFont()).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap,
                                                                          b->text());
            if (!room.contains(need))
                out.push_back(describe(b, b->text()));
        } else if (auto* b = qobject_cast<QPushButton*>(c)) {
            const QRect room = b->rect().adjusted(ButtonTextClearance, 0, -ButtonTextClearance, 0);
            if (b->fontMetrics().horizontalAdvance(b->text()) > room.width())
                out.push_back(describe(b, b->text()));
        } else if (qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c)) {
            // The text beside the indicator.
            auto* b = static_cast<QAbstractButton*>(c);
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = b->text();
            const QRect text = b->style()->subElementRect(
                qobject_cast<QCheckBox*>(c) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, b);
            if (b->fontMetrics().horizontalAdvance(b->text()) > text.width())
                out.push_back(describe(b, b->text()));
        } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
            if (!g->title().isEmpty() && g->fontMetrics().horizontalAdvance(g->title()) + 8 > g->width())
                out.push_back(describe(g, g->title()));
        } else if (auto* l = qobject_cast<QLabel*>(c)) {
            if (l->wordWrap() || l->text().contains(QLatin1Char('\n')))
                continue;
            const QRect room = l->contentsRect();
            const QFontMetrics fm = l->fontMetrics();
            if (fm.horizontalAdvance(l->text()) > room.width() || (!l->text().isEmpty() && fm.height() > room.height() + 2))
                out.push_back(describe(l, l->text()));
        } else if (auto* list = qobject_cast<QComboBox*>(c)) {
            QStyleOptionComboBox option;
            option.initFrom(list);
            const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, list);
            // Every entry, as the closed list shows it once chosen.
            for (int i = 0; i < list->count(); ++i) {
                const QString shown = qobject_cast<NameList*>(list) ? NameList::closedCaption(list->itemText(i))
                                                                     : list->itemText(i);
                if (list->fontMetrics().horizontalAdvance(shown) > field.width()) {
                    out.push_back(describe(list, shown));
                    break;
                }
            }
        }
    }
    return out;
}

} // namespace qndt::test
