#pragma once

#include "heldticks.h"

#include <QString>

class QWidget;

namespace qndt {

// Every file dialog the tool shows goes through here, so tests can answer them.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The file chosen to write to, or empty when the technician cancels.
    // Never asks about replacing: the caller knows every file it will write
    // and asks once (ConfirmWrite). No window's timer ticks while the dialog
    // is open.
    QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter)
    {
        const BoxOpen open;
        return chosen(askSaveFileName(parent, caption, suggested, filter));
    }
    // The existing file chosen to read, or empty when the technician cancels.
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
    {
        const BoxOpen open;
        return chosen(askOpenFileName(parent, caption, folder, filter));
    }

    // Where the next dialog opens: the folder of the last file chosen in
    // this run, at first the user's documents folder. Nothing of it is kept
    // between runs.
    QString folder() const;
    // name in that folder, as a dialog's suggestion.
    QString inFolder(const QString& name) const;

protected:
    virtual QString askSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                    const QString& filter) = 0;
    virtual QString askOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) = 0;

private:
    QString chosen(const QString& path);
    QString lastFolder_;
};

class QtFileDialogs final : public FileDialogs {
protected:
    QString askSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                            const QString& filter) override;
    QString askOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) override;
};

} // namespace qndt
