#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace qndt {

enum class Tool { LocalMonitor, LocalScan, NetworkMonitor, NetworkScan, PXTest, PXG3Test };

// The main window opens tools without knowing their classes; main() supplies
// the factory that builds each one afresh for every launch.
using ToolFactory = std::function<std::unique_ptr<QDialog>(Tool, QWidget* parent)>;

} // namespace qndt
