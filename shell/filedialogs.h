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
        return askSaveFileName(parent, caption, suggested, filter);
    }

protected:
    virtual QString askSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                    const QString& filter) = 0;
};

class QtFileDialogs final : public FileDialogs {
protected:
    QString askSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                            const QString& filter) override;
};

} // namespace qndt
