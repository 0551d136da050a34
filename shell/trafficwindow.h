#pragma once

// The exchanges of the journal as they happen, in a window of their own
// beside a tool window: opened from the tool's "Traffic…" button, not modal,
// closed with the tool. Reading the journal is all it does: the tool's timer
// and its transactions never wait for it.

#include "exchangetext.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <deque>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace qndt {

class FileSystem;
class modQNDT;
struct Dialogs;
struct Place;

// The exchanges listed, newest first, with the window's filters. Holds
// copies, so a paused list stays as it was while the journal goes on.
class ExchangeListModel final : public QAbstractTableModel {
public:
    ExchangeListModel(const Journal& journal, std::int64_t wallAnchorMs, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes in what the journal has that the list lacks.
    void pull();
    void setFilter(const ExchangeFilter& filter);
    const ExchangeFilter& filter() const { return filter_; }
    const Exchange& at(int row) const { return *shown_[std::size_t(row)]; }
    // The listed exchanges as CSV, oldest first.
    QString csv() const;

private:
    bool show(const Exchange& x) const { return filter_.accepts(x); }

    const Journal& journal_;
    std::int64_t wallAnchorMs_;
    ExchangeFilter filter_;
    std::deque<Exchange> held_;           // oldest first, at most the journal's capacity
    std::deque<const Exchange*> shown_;   // newest first
};

class TrafficWindow final : public QDialog {
public:
    static constexpr int RefreshMs = 200;

    TrafficWindow(modQNDT& mod, Dialogs& dialogs, QWidget* toolWindow);

    // A device's label was clicked in the tool window: list only its address.
    void showAddress(int address);

    // Where Save… writes; tests hand in a disk of their own.
    FileSystem* disk;

    QLineEdit* txtAddress;
    QCheckBox* chkFailures;
    QPushButton* cmdPause;
    QPushButton* cmdSave;
    QLabel* lblCount;
    QTableView* grdExchanges;
    QTimer* tmrRefresh;
    ExchangeListModel* model() const { return model_; }

    void refresh();
    void cmdSave_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filterChanged();
    void placeBeside(QWidget* tool);

    Dialogs& dialogs_;
    ExchangeListModel* model_;
};

// The "Traffic…" button of a tool window at p: opens the tool's traffic
// window, or brings it forward when it is open already. opened is told of
// each window opened (the scan windows filter it from their labels).
QPushButton* AddTrafficButton(QDialog* tool, modQNDT& mod, Dialogs& dialogs, const Place& p);
// The tool's traffic window while it is open; nullptr otherwise.
TrafficWindow* OpenTrafficWindow(QWidget* tool);

} // namespace qndt
