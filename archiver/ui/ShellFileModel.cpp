#include "archiver/ui/ShellFileModel.h"

#include "archiver/ShellOperations.h"

#include <QDir>
#include <QFileIconProvider>
#include <QMimeDatabase>

namespace qm {

namespace {

// Icons and type names by the name alone: the contents of thousands of files in a large
// folder are never read for them.
class TShellIcons : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        return QFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QStringLiteral("Folder");
        return mimeTypes_.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    }
    using QFileIconProvider::icon;

private:
    QMimeDatabase mimeTypes_;
};

} // namespace

TShellFileModel::TShellFileModel(QObject* parent) : QFileSystemModel(parent) {
    // The model's file-info thread may still ask for an icon while the model goes: the
    // provider outlives every model.
    static TShellIcons icons;
    setIconProvider(&icons);
}

bool TShellFileModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != 0) return false;
    const QString from = filePath(index);
    const QString refusal = RenameShellItem(from, value.toString());
    if (refusal.isEmpty()) {
        if (OnRenamed) OnRenamed(from, QFileInfo(from).dir().filePath(value.toString()));
        return true;
    }
    if (OnRenameRefused) OnRenameRefused(refusal);
    return false;
}

} // namespace qm
