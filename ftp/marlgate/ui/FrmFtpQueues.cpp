// What the window hands the session's queues (the selected rows, files dropped from
// other programs), renames, remote folders made and removed, and the transfer status
// window.
#include "ftp/marlgate/ui/FolderDialogs.h"
#include "ftp/marlgate/ui/FrmFtp.h"
#include "ftp/marlgate/ui/FrmFtpStatus.h"
#include "ftp/marlgate/ui/RemoteRow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QTreeView>
#include <QTreeWidget>

#include <unistd.h>

namespace qm::marlgate {

namespace {
// The explicit length carries the whole string over, and the bytes are read as UTF-8; B is the way
// back for text the user typed.
QString U(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string B(const QString& s) { return s.toUtf8().toStdString(); }
} // namespace

// The selected rows of the listed folder; false when no folder is listed.
bool TfrmFTP::CollectSelectedRemoteFiles(std::vector<ListingRow>& rows) const {
    // An empty listedFolder_ means the rows have no folder to be resolved against, so callers drop
    // the command instead of guessing a path.
    if (listedFolder_.empty()) return false;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        // The cast holds because the rows put into ListView1 come from NewRemoteRow, which makes
        // RemoteRow items.
        auto* row = static_cast<RemoteRow*>(ListView1->topLevelItem(i));
        if (row->isSelected()) rows.push_back(row->Listed());
    }
    // True also when nothing is selected: the caller then goes on with an empty vector.
    return true;
}

// Makes the tree's current folder the working folder of the session before a request that names no
// folder of its own. SetDefaultDir also writes it into the record of the connected site. False
// when the tree has no current node, and nothing is changed then.
bool TfrmFTP::UseSelectedRemoteFolder() {
    QTreeWidgetItem* node = TreeView2->currentItem();
    if (!node) return false;
    SetDefaultDir(GetNodePath(node));
    return true;
}

void TfrmFTP::StartDownload(const std::string& targetFolder, bool showStatus) {
    std::vector<ListingRow> rows;
    if (!CollectSelectedRemoteFiles(rows)) return;
    if (showStatus && frmFTPStatus) {
        // A total of 0 empties the bar, so the figures of an earlier transfer do not show until
        // the size of the new one arrives.
        frmFTPStatus->SetTotalParts(0);
        frmFTPStatus->SetPartsComplete(0);
        frmFTPStatus->show();
        frmFTPStatus->Animate1->SetActive(true);
    }
    // The rows go with listedFolder_ and not with DefaultDir(): the tree may have moved on since
    // the list was filled, but the rows still belong to the folder they were listed from.
    Session.Download(listedFolder_, rows, targetFolder);
}

// Runs after the last download and after any failed request, so it must also do when the window
// was never shown or does not exist.
void TfrmFTP::EndTransferStatus() {
    if (!frmFTPStatus) return;
    frmFTPStatus->Animate1->SetActive(false);
    frmFTPStatus->SetTotalParts(0);
    frmFTPStatus->SetPartsComplete(0);
    frmFTPStatus->Label3->clear();
    frmFTPStatus->close();
}

// Called as each download begins. The total stays 0 until OnTransferStart supplies the size, and
// meanwhile OnProgress shows a bare byte count.
void TfrmFTP::ShowDownloadItem(const std::string& name, const std::string& folder) {
    SetStatus("Downloading " + U(name));
    if (!frmFTPStatus) return;
    frmFTPStatus->SetTotalParts(0);
    frmFTPStatus->SetPartsComplete(0);
    frmFTPStatus->Label3->clear();
    frmFTPStatus->Label5->setText(U(name));
    frmFTPStatus->Label6->setText("To " + U(folder));
}

void TfrmFTP::Delete2Click() {
    std::vector<ListingRow> rows;
    if (!CollectSelectedRemoteFiles(rows)) return;
    // The rows were copied before the question is put, so the number shown and the rows deleted
    // agree whatever happens to the selection meanwhile. Folder rows are counted among the
    // "Files".
    const QString question = "Delete " + QString::number(rows.size()) + " Files from " +
                             U(listedFolder_) + "?";
    if (!Confirm(question)) return;
    Session.Delete(listedFolder_, rows);
}

// The new folder shows in the tree and, when the list shows the folder it was made in,
// in the list.
void TfrmFTP::FolderMade(const std::string& name) {
    QTreeWidgetItem* node = TreeView2->currentItem();
    if (!node) return;
    AddFolderNode(node, {name, name});
    // Expanding comes after the child is added, so the new folder is visible at once.
    node->setExpanded(true);
    // The list may show another folder than the tree's current one; a row added there would stand
    // in the wrong folder.
    if (listedFolder_.empty() || listedFolder_ != GetNodePath(node)) return;
    ListingRow row;
    // No listing has been read for this folder, so the given name serves as both caption and
    // command name, and the fields not set here keep their defaults.
    row.name = row.commandName = name;
    row.type = kFolderType;
    row.folder = true;
    ListView1->addTopLevelItem(NewRemoteRow(std::move(row), IconIndex::GetFolderIconIndex()));
    ++FolderCount;
}

// The folder removed is the tree's folder chosen for Delete Folder, or the node of a
// folder row deleted from the list.
void TfrmFTP::FolderRemoved(const std::string& path) {
    // Taking the mark also clears it, so a later removal cannot act on a node that is already
    // deleted.
    QTreeWidgetItem* removed = std::exchange(FolderToRemove, nullptr);
    if (!removed) removed = FindRemoteNode(path);
    // Deleting a node deletes its children as well, so CurrentRemoteNode must be dropped when it
    // is the removed node or lies below it. With /a removed while /a/b/c is current, the climb
    // visits c, b and a, and matches at a.
    for (QTreeWidgetItem* node = CurrentRemoteNode; node && removed; node = node->parent()) {
        if (node == removed) CurrentRemoteNode = nullptr;
    }
    // Deleting null does nothing, which covers a folder that has no node in the tree; deleting an
    // item also takes it out of its tree.
    delete removed;
}

// Finishes what ListView1Edited began. The event carries no names, so the row is found by its
// renaming flag, and the text it shows is the name the server accepted.
void TfrmFTP::Renamed() {
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        auto* row = static_cast<RemoteRow*>(ListView1->topLevelItem(i));
        if (!row->renaming) continue;
        row->Renamed(B(row->text(0)));
    }
}

void TfrmFTP::Edit2Click() {
    QTreeWidgetItem* row = ListView1->currentItem();
    if (!row) return;
    // The editor has to open in the view that is on screen; the icon view is edited by model
    // index, the list by item.
    if (ListIcons->isVisible()) {
        ListIcons->edit(ListIcons->currentIndex());
    } else {
        ListView1->editItem(row, 0);
    }
}

void TfrmFTP::ListView1Edited(QTreeWidgetItem* item) {
    auto* row = static_cast<RemoteRow*>(item);
    // Changes made while the list is filled or cleared are not the user's. A text equal to the
    // caption needs no request, which also keeps a restored caption from starting another rename.
    if (fillingList_ || row->text(0) == U(row->Caption())) return;
    RestartKeepAlive();
    CurrentRemoteNode = TreeView2->currentItem();
    // Without a listed folder there is no path to rename in, and an empty name cannot be sent, so
    // the old caption returns.
    if (listedFolder_.empty() || row->text(0).isEmpty()) {
        row->RestoreCaption();
        return;
    }
    // Set before the request goes out, since Renamed and HandleRequestError find the row by this
    // flag alone.
    row->renaming = true;
    // The old path is built from the row's command name, not its caption, because the two can
    // differ.
    Session.Rename(JoinRemotePath(listedFolder_, row->CommandName()),
                   JoinRemotePath(listedFolder_, B(row->text(0))));
}

void TfrmFTP::NewFolder2Click() {
    const std::optional<QString> name = TfrmNewFolder::Ask(this);
    if (!name || name->isEmpty()) return;
    // MakeFolder takes only a name, so the parent folder must be made the working folder first.
    // The answer comes back through FolderMade, which adds the node.
    if (!UseSelectedRemoteFolder()) return;
    Session.MakeFolder(B(*name));
}

void TfrmFTP::DeleteFolder1Click() {
    QTreeWidgetItem* node = TreeView2->currentItem();
    if (!node) return;
    // The mark stays set until FolderRemoved takes it or HandleRequestError clears it; a refused
    // question or a blank caption clears it here.
    FolderToRemove = node;
    if (!TfrmDelFolder::Confirm(this, node->text(0)) || node->text(0).trimmed().isEmpty()) {
        FolderToRemove = nullptr;
        return;
    }
    // RemoveFolder takes no path: the folder it works on is the one made current here, so these
    // two calls must keep their order.
    if (!UseSelectedRemoteFolder()) return;
    Session.RemoveFolder();
}

// The process number tells two running copies apart, the window's address two windows of one copy.
// Process 4242 with its window at address 4096 gives "4242:4096".
QByteArray TfrmFTP::RemoteDragMark() const {
    return QByteArray::number(static_cast<qint64>(::getpid())) + ":" +
           QByteArray::number(reinterpret_cast<quintptr>(this));
}

void TfrmFTP::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted; whether they are local files is looked at when they
    // are dropped.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Files dropped from outside go to the remote folder the list shows.
void TfrmFTP::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // A web link dragged from a browser is a URL too, but has no local path and is passed
        // over; a drop of nothing but such links is not accepted.
        if (url.isLocalFile()) paths.push_back(B(url.toLocalFile()));
    }
    if (paths.empty()) return;
    event->acceptProposedAction();
    // The tree is consulted only when the list shows no folder. Its current folder then becomes
    // the working folder, which DefaultDir() yields as the upload target.
    if (listedFolder_.empty() && !UseSelectedRemoteFolder()) return;
    Session.Upload(paths, listedFolder_.empty() ? DefaultDir() : listedFolder_);
}

} // namespace qm::marlgate
