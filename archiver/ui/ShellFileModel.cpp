#include "archiver/ui/ShellFileModel.h"

#include "archiver/ShellOperations.h"

namespace qm {

bool TShellFileModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != 0) return false;
    const QString refusal = RenameShellItem(filePath(index), value.toString());
    if (refusal.isEmpty()) return true;
    if (OnRenameRefused) OnRenameRefused(refusal);
    return false;
}

} // namespace qm
