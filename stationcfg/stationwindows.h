#pragma once

#include <QDialog>

namespace qndt {

class modQNDT;

// Single-station test and configure window for a standard station at 00.
// Its face, polling and configuration are still to come.
class frmQNDTPXTestCnf : public QDialog {
    Q_OBJECT
public:
    explicit frmQNDTPXTestCnf(modQNDT& mod, QWidget* parent = nullptr);

private:
    modQNDT& mod_;
};

// Test and configure window for G3 stations at any address; still to come.
class frmQNDTPXG3TestCnf : public QDialog {
    Q_OBJECT
public:
    explicit frmQNDTPXG3TestCnf(modQNDT& mod, QWidget* parent = nullptr);

private:
    modQNDT& mod_;
};

} // namespace qndt
