// The local pane: drops of remote rows (downloads), its keys and its context menu.
#include "ftp/marlgate/ui/FrmFtp.h"
#include "ftp/marlgate/ui/RemoteRow.h"
#include "ftp/marlgate/ui/ShellViews.h"
#include "platform/DesktopTrash.h"

#include <QDesktopServices>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace qm::marlgate {

namespace {
// UTF-8 bytes of a Qt string, the form in which this pane hands paths to the std::string side.
std::string B(const QString& s) { return s.toUtf8().toStdString(); }

// The cast is unchecked, so it holds only for a view whose model is a QFileSystemModel.
QFileSystemModel* FilesOf(const ShellView* view) { return static_cast<QFileSystemModel*>(view->model()); }
} // namespace

std::string TfrmFTP::LocalDropFolder(ShellView* view, const QPoint& at) const {
    // Over the tree's empty area indexAt gives an invalid index and the path comes out empty,
    // which StShellDragDrop refuses.
    if (view == StShellTreeView1) return B(localFolders_->filePath(StShellTreeView1->indexAt(at)));
    const QModelIndex item = StShellListView1->indexAt(at);
    if (item.isValid() && localFiles_->isDir(item)) return B(localFiles_->filePath(item));
    // A drop on a file or on blank space in the list goes to the folder current in the tree.
    return B(localFolders_->filePath(StShellTreeView1->currentIndex()));
}

// Only rows of this window's remote list dropped on an existing folder start a download.
void TfrmFTP::StShellDragDrop(ShellView* view, QDropEvent* drop) {
    const QMimeData* data = drop->mimeData();
    if (!data || data->data(RemoteListWidget::kMimeType) != RemoteDragMark()) return;
    const std::string folder = LocalDropFolder(view, drop->position().toPoint());
    std::error_code error;
    // With the error_code overload a path that can't be examined gives false instead of throwing,
    // so the drop is ignored.
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) return;
    drop->acceptProposedAction();
    // The transfer status is asked for only when the drop landed on the list, not on the tree.
    StartDownload(folder, view == StShellListView1);
}

void TfrmFTP::StShellListView1KeyUp(int key, Qt::KeyboardModifiers modifiers) {
    switch (key) {
    case Qt::Key_Delete: DeleteLocalItems(StShellListView1, modifiers & Qt::ShiftModifier); break;
    case Qt::Key_F2: StShellListView1->edit(StShellListView1->currentIndex()); break;
    case Qt::Key_F5: RefreshLocalList(); break;
    default: break;
    }
}

void TfrmFTP::RefreshLocalList() {
    const QString folder = localFiles_->rootPath();
    // QFileSystemModel does nothing when given the root path it already has, so the root moves
    // away and back. Each move needs a new root index for the view.
    StShellListView1->setRootIndex(localFiles_->setRootPath(QString()));
    StShellListView1->setRootIndex(localFiles_->setRootPath(folder));
}

QMenu* TfrmFTP::BuildLocalMenu(ShellView* view) {
    auto* menu = new QMenu(view);
    connect(menu->addAction("Open"), &QAction::triggered, this, [this, view] { OpenLocalItem(view); });
    connect(menu->addAction("Rename"), &QAction::triggered, view, [view] { view->edit(view->currentIndex()); });
    connect(menu->addAction("Delete"), &QAction::triggered, this, [this, view] { DeleteLocalItems(view, false); });
    menu->addSeparator();
    connect(menu->addAction("Refresh"), &QAction::triggered, this, &TfrmFTP::RefreshLocalList);
    return menu;
}

QStringList TfrmFTP::SelectedLocalPaths(ShellView* view) const {
    QStringList paths;
    if (view == StShellTreeView1) {
        const QModelIndex folder = view->currentIndex();
        if (folder.isValid()) paths << localFolders_->filePath(folder);
        return paths;
    }
    // selectedRows gives one index per selected row, so a file shown in several columns is listed
    // once.
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
        paths << FilesOf(view)->filePath(index);
    }
    return paths;
}

// A folder opens in the pane (the tree selects it and the list shows it); a file
// opens in the desktop's program for it.
void TfrmFTP::OpenLocalItem(ShellView* view) {
    const QModelIndex item = view->currentIndex();
    if (!item.isValid()) return;
    const QString path = FilesOf(view)->filePath(item);
    if (!FilesOf(view)->isDir(item)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    // An index belongs to one model, so an item from the list is looked up again by path in the
    // tree's model.
    const QModelIndex folder = localFolders_->index(path);
    StShellTreeView1->setCurrentIndex(folder);
    StShellTreeView1->expand(folder);
    StShellTreeView1->scrollTo(folder);
}

void TfrmFTP::DeleteLocalItems(ShellView* view, bool permanently) {
    // Paths are taken as strings before anything is removed, since deleting changes the model
    // behind the indexes.
    const QStringList paths = SelectedLocalPaths(view);
    if (paths.isEmpty()) return;
    const QString count = QString::number(paths.size());
    if (!Confirm(permanently ? "Delete " + count + " items for good?"
                             : "Move " + count + " items to the trash?")) {
        return;
    }
    for (const QString& path : paths) {
        std::error_code error;
        // remove_all returns the number of entries removed: 4 for a folder holding three files, 0
        // for a path already gone, which counts as a failure. On an error it returns the largest
        // unsigned value, also above 0, so the error is tested too. For the trash, an empty result
        // means success.
        const bool done = permanently ? std::filesystem::remove_all(B(path), error) > 0 && !error
                                      : platform::MoveToDesktopTrash(path).isEmpty();
        // A failure is logged and the loop goes on to the remaining items.
        if (!done) LogError("Could not delete " + B(path));
    }
}

} // namespace qm::marlgate
