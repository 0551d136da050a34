#pragma once

#include "filedialogs.h"

#include <QStringList>

namespace qndt::test {

// Answers every file dialog with the next of the paths it was given (empty:
// the technician cancels) and records the captions asked and the file or
// folder each suggested.
class RecordingDialogs final : public FileDialogs {
public:
    QStringList answers;
    QStringList captions;
    QStringList suggested;

protected:
    QString askSaveFileName(QWidget*, const QString& caption, const QString& suggestion, const QString&) override
    {
        captions << caption;
        suggested << suggestion;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QString askOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) override
    {
        return askSaveFileName(parent, caption, folder, filter);
    }
};

} // namespace qndt::test
