#pragma once

#include "traffic.h"

#include <QAbstractTableModel>

#include <vector>

namespace qndt {

// The detailed monitor's rows as a table; frames whose check fails in red.
class TrafficModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<TrafficRow> rows);
    const std::vector<TrafficRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TrafficRow> rows_;
};

} // namespace qndt
