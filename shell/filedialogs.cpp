#include "filedialogs.h"

#include <QFileDialog>

namespace qndt {

QString QtFileDialogs::askSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                    const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

} // namespace qndt
