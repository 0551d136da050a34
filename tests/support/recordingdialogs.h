#pragma once

#include "filedialogs.h"

#include <QStringList>

namespace qndt::test {

// Answers every file dialog with the next of the paths it was given (empty:
// the technician cancels) and records the captions asked.
class RecordingDialogs final : public FileDialogs {
public:
    QStringList answers;
    QStringList captions;

protected:
    QString askSaveFileName(QWidget*, const QString& caption, const QString&, const QString&) override
    {
        captions << caption;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

} // namespace qndt::test
