/*
 * A table model for frame rows. setRows swaps in a new vector; data gives each cell's text from
 * cellText and a red foreground for frames whose check is Bad. The horizontal headings come from
 * trafficHeaders and the rows are numbered from 1.
 */
#include "trafficmodel.h"

#include "widgets.h"

#include <QBrush>

namespace qndt {

void TrafficModel::setRows(std::vector<TrafficRow> rows)
{
    // With the same number of rows, only the cells change: one dataChanged over the whole table
    // lets views keep their scroll position. A change in count needs a reset. An empty vector
    // replacing an empty one signals nothing.
    if (rows.size() == rows_.size()) {
        rows_ = std::move(rows);
        if (!rows_.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int TrafficModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(TrafficColumn::Count);
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TrafficRow& row = rows_[std::size_t(index.row())];
    if (role == Qt::DisplayRole)
        return cellText(row, TrafficColumn(index.column()));
    if (role == Qt::ForegroundRole && row.decoded.check == DecodedFrame::Check::Bad)
        return QBrush(colours::Red);
    return {};
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // value() gives an empty string for a section past the end of the list.
    if (orientation == Qt::Horizontal)
        return trafficHeaders().value(section);
    // Rows are numbered from 1, so section 0 shows 1.
    return section + 1;
}

} // namespace qndt
