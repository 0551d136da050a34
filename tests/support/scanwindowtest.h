#pragma once

#include "windowtest.h"

#include <QComboBox>
#include <QCoreApplication>

#include <memory>

namespace qndt::test {

// A scan window on a simulated installation, driven as a technician would:
// opened, its timer ticked, its lists chosen from.
template <class W>
struct ScanWindowTest : WindowTest<W> {
    // Opens the window as the main window would: shown, then activated.
    void open()
    {
        this->w = std::make_unique<W>(this->rig.mod);
        this->w->show();
        QCoreApplication::processEvents();
    }
    void choose(QComboBox* picker, int index)
    {
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
};

} // namespace qndt::test
