#include "archiver/ui/ShellFileModel.h"

#include "archiver/ShellOperations.h"

#include <QFileIconProvider>

namespace qm {

TShellFileModel::TShellFileModel(QObject* parent) : QFileSystemModel(parent) {
    // The model's file-info thread may still ask for an icon while the model goes: the
    // provider outlives every model.
    static QFileIconProvider icons;
    setIconProvider(&icons);
}

bool TShellFileModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != 0) return false;
    const QString refusal = RenameShellItem(filePath(index), value.toString());
    if (refusal.isEmpty()) return true;
    if (OnRenameRefused) OnRenameRefused(refusal);
    return false;
}

} // namespace qm
