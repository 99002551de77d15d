#pragma once
// The file model of the shell tree and list: a rename edited in either view goes through
// the no-replace rename, and a refusal is reported instead of being lost. Items carry the
// desktop's file and folder icons.
#include <QFileSystemModel>

#include <functional>

namespace qm {

class TShellFileModel : public QFileSystemModel {
public:
    explicit TShellFileModel(QObject* parent = nullptr);

    std::function<void(const QString& reason)> OnRenameRefused;
    // A rename done: the item's old and new paths.
    std::function<void(const QString& from, const QString& to)> OnRenamed;

    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
};

} // namespace qm
