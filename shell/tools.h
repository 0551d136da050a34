#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace qndt {

enum class Tool { LocalMonitor, LocalScan, NetworkMonitor, NetworkScan, PXTest, PXG3Test };

struct Dialogs;

// The main window opens tools without knowing their classes; main() supplies
// the factory that builds each one afresh for every launch, and the main
// window hands it the dialogs it was given itself.
using ToolFactory = std::function<std::unique_ptr<QDialog>(Tool, Dialogs&, QWidget* parent)>;

} // namespace qndt
