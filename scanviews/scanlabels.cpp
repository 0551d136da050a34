/*
 * Turns scan events into the colours and captions of node, error and connection labels, and fills
 * the device pickers. The functions keep no state of their own: each sets one label or pair of
 * labels from its arguments. The error count lives in the caller's array and is passed by
 * reference, so ShowPolled and ShowCleared change the count and its caption together.
 */
#include "scanlabels.h"

#include "hexcodec.h"
#include "widgets.h"

#include <QComboBox>
#include <QLocale>

namespace qndt {

namespace {
// Counts stop here instead of wrapping negative; the caption already says ">99".
constexpr std::int16_t ErrorCountLimit = 32767;
} // namespace

void FillPicker(QComboBox* picker, const QString& prefix, int count)
{
    // The blocker stops clear() and setCurrentIndex(0) from emitting index signals, so refilling a
    // picker never runs its click handler.
    const QSignalBlocker quiet(picker);
    picker->clear();
    QStringList items;
    items.reserve(count + 1);
    items << QStringLiteral("Select Node");
    for (int k = 1; k <= count; ++k)
        items << prefix + QString::fromLatin1(Hex2(k));
    picker->addItems(items);
    picker->setCurrentIndex(0);
}

QString ErrorCaption(std::int16_t count)
{
    return count < 100 ? QString::number(count) : QStringLiteral(">99");
}

QString CycleCaption(std::int32_t count)
{
    // "###,###,##0": groups of three whatever grouping the locale prefers,
    // with the locale's own separator.
    const QString digits = QString::number(count);
    const QString separator = QLocale().groupSeparator();
    QString grouped;
    // For 1234567 the digits left are 6 at i = 1 and 3 at i = 4, giving 1,234,567. The isDigit
    // test keeps a separator from following a leading minus sign, as in -123.
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const qsizetype left = digits.size() - i;
        if (i > 0 && digits[i - 1].isDigit() && left % 3 == 0)
            grouped += separator;
        grouped += digits[i];
    }
    return QStringLiteral("Cycle: ") + grouped;
}

void ShowProbing(QNLabel* node)
{
    node->setBackColor(colours::Cyan);
    // repaint() paints at once instead of on a later pass of the event loop, so each probe shows
    // while discovery is still running.
    node->repaint();
}

void ShowProbed(QNLabel* node, QNLabel* err, bool found)
{
    if (found) {
        node->setBackColor(colours::White);
    } else {
        node->setBackColor(colours::Grey);
        err->setBackColor(colours::Grey);
    }
    node->repaint();
}

void ShowPolled(QNLabel* err, bool ok, std::int16_t& count)
{
    if (ok) {
        // A good poll stays yellow once any failure has been counted since the last clear, and
        // only turns green while the count is zero.
        err->setBackColor(count == 0 ? colours::Green : colours::Yellow);
    } else {
        // The count stops at 32767 so the int16 never overflows.
        if (count < ErrorCountLimit)
            ++count;
        err->setBackColor(colours::Red);
    }
    err->setText(ErrorCaption(count));
}

void ShowCleared(QNLabel* err, bool found, std::int16_t& count)
{
    err->setBackColor(found ? colours::Green : colours::Grey);
    // This zeroes the caller's own counter as well as the caption.
    count = 0;
    err->setText(QStringLiteral("0"));
}

void ShowIncluded(QNLabel* node, bool found)
{
    node->setBackColor(found ? colours::White : colours::Grey);
    node->setForeColor(colours::Black);
}

void ShowConnection(QNLabel* connection, bool ok)
{
    connection->setBackColor(ok ? colours::LightGreen : colours::LightRed);
    connection->setText(ok ? QStringLiteral("Connected") : QStringLiteral("No Response"));
}

void ShowUnknown(QNLabel* label)
{
    label->setBackColor(colours::LightGrey);
    label->setForeColor(colours::Black);
}

void ShowConnectionUnknown(QNLabel* connection)
{
    ShowUnknown(connection);
    connection->setText(QString());
}

} // namespace qndt
