// Connect, the remote tree painted as the walk finds folders, the list filled with
// the rows of a listing, and the clicks that start a walk or browse a folder.
#include "ftp/marlgate/ui/FrmFtp.h"
#include "ftp/marlgate/ui/FrmProperties.h"
#include "ftp/marlgate/ui/RemoteRow.h"
#include "platform/ui/MessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QSet>
#include <QTreeWidget>

#include <optional>
#include <utility>

namespace qm::marlgate {

namespace {
// Compared with the error of a failed request in HandleRequestError: this code empties the remote
// view, the next one only opens the tree as far as it is known.
constexpr std::uint16_t kHostNotFound = 11001;
constexpr std::uint16_t kFileUnavailable = 550;
// Holds a node's path name as raw bytes beside its caption. AddFolderNode writes it and
// GetNodePath reads it, so paths are built from the name used in commands and not from the text
// shown.
constexpr int kPathNameRole = Qt::UserRole;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Opens every node that has sub-folders; a folder not listed yet stays closed, so it
// keeps its expand arrow.
void ExpandAll(QTreeWidgetItem* node) {
    if (!node || node->childCount() == 0) return;
    node->setExpanded(true);
    for (int i = 0; i < node->childCount(); ++i) ExpandAll(node->child(i));
}
} // namespace

bool TfrmFTP::event(QEvent* event) {
    // Files written in place while the user was elsewhere show their new sizes (the
    // local list notices files added, renamed and removed, not files rewritten).
    if (event->type() == QEvent::WindowActivate) RefreshLocalList();
    return QMainWindow::event(event);
}

// The connection is bound to the site chosen here: its record is read by every
// request and its DefaultDir follows the browsing, whatever the manager shows later.
void TfrmFTP::BtnFastConClick() {
    SiteItem* site = SiteManager->Selected();
    // A folder of the site tree can be selected as well; it carries no record, so there is nothing
    // to connect to.
    if (!site || !site->record) {
        platform::MessageBoxes(this).ShowError("Please select a site first");
        return;
    }
    // Any colon refuses the address, so "ftp.example.com:2121" gets the message and so does a
    // literal IPv6 address.
    if (site->record->SiteAddress.find(':') != std::string::npos) {
        LogError("The address \"" + site->record->SiteAddress +
                 "\" holds a port: the port is set as [Data] Port in " +
                 std::filesystem::path(IniFileName).filename().string() + " beside the program");
        return;
    }
    if (Session.FtpClient1.Connected()) {
        // The site manager's Connect while connected: the panes stay as they are.
        DisError("FTP component already connected");
        return;
    }
    // Binds the connection to this node; SetDefaultDir writes later folder changes to its record.
    sessionNode_ = site;
    ClearLog();
    SetConnectedButtons(true);
    FitRemoteTreeToLocalTree();
    PageControl1->setCurrentIndex(0);
    // Makes the first walk after connecting open the whole tree; WalkEnded uses the flag up, so
    // later walks open one folder only.
    ExpandAllOnWalkEnd = true;
    btnFTP->setChecked(true);
    ShowLogPanes();
    // Has to come before Connect: BuildRemoteRoot adds a top-level node and removes none, so an
    // old tree would remain beside the new one.
    ClearRemotePanes();
    SetStatus("Connecting to " + site->text(0));
    // The port is taken from PortEdit, not from the site's record. False reports a failure at
    // once; one found later arrives through OnRequestFailed.
    if (!Session.Connect(*site->record, PortEdit->text().toStdString())) {
        platform::MessageBoxes(this).ShowError("Error: Could not connect");
        SetIdle();
    }
}

// The remote tree pane takes the local tree pane's width; the list gets the rest.
void TfrmFTP::FitRemoteTreeToLocalTree() {
    QList<int> remote = remoteSplit_->sizes();
    const int width = localSplit_->sizes().value(0);
    // Without two remote panes or a known local width the split is left as it is.
    if (remote.size() < 2 || width <= 0) return;
    const int total = remote[0] + remote[1];
    // The sum of the two panes is kept. With panes of 300 and 500 a local width of 200 gives 200
    // and 600, while a width of 900 is cut to 800 and leaves the list 0.
    remote[0] = std::min(width, total);
    remote[1] = total - remote[0];
    remoteSplit_->setSizes(remote);
}

// The user can delete the site in the manager while connected, which would leave sessionNode_
// pointing at nothing. The pointer is therefore only compared with the nodes still in the tree,
// and is not followed before it is found there. Use this instead of sessionNode_ wherever the node
// is read.
SiteItem* TfrmFTP::BoundSiteNode() const {
    if (!sessionNode_) return nullptr;
    for (QTreeWidgetItemIterator it(SiteManager->TreeView1); *it; ++it) {
        if (*it == sessionNode_) return sessionNode_;
    }
    return nullptr;
}

std::string TfrmFTP::DefaultDir() const { return Session.DefaultDir(); }

void TfrmFTP::SetDefaultDir(const std::string& folder) {
    // The session gets the folder first and in every case; the record follows only while the
    // connected site is still in the tree.
    Session.SetDefaultDir(folder);
    SiteItem* node = BoundSiteNode();
    if (!node || !node->record) return;
    node->record->DefaultDir = folder;
    if (SiteManager->Selected() == node) {
        // The field is filled by the program here, and the blocked signal keeps that from being
        // reported as an edit by the user.
        const QSignalBlocker quiet(SiteManager->DefaultDir);
        SiteManager->DefaultDir->setText(Q(folder));
    }
}

void TfrmFTP::LogError(const std::string& text) { SetLineStyle(Q(text), true, Qt::red); }

// The session has logged the error and stopped what it was doing.
void TfrmFTP::HandleRequestError(TFtpRequest request, std::uint16_t error) {
    EndTransferStatus();
    SetStatus("Ready");
    // A removal may be what failed. A mark left behind would make the next FolderRemoved delete
    // this node instead of the right one.
    FolderToRemove = nullptr;
    if (request == TFtpRequest::ftpReqRen) {
        // A refused rename puts the old caption back.
        for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
            // Only the row still waiting for its answer is touched; the others keep their text.
            if (auto* row = dynamic_cast<RemoteRow*>(ListView1->topLevelItem(i)); row && row->renaming) {
                row->RestoreCaption();
            }
        }
    }
    if (error == kHostNotFound) ClearRemoteView();
    // The folders found up to the refusal stay in the tree and are opened, so the user sees how
    // far it got.
    if (error == kFileUnavailable && TreeView2->topLevelItemCount() > 0) {
        ExpandAll(TreeView2->topLevelItem(0));
        TreeView2->viewport()->update();
    }
}

// Puts up the root, captioned with the site's address, and below it the chain of folders leading
// to the default folder, before any listing has arrived. With the segments "pub" and "docs" the
// prefix goes from "/" to "/pub" to "/pub/docs", and an empty segment ends the loop.
void TfrmFTP::BuildRemoteRoot() {
    auto* root = new QTreeWidgetItem(TreeView2, {Q(Session.Site().SiteAddress)});
    root->setIcon(0, SmallImages.Icon(IconIndex::GetSpecialFolderIconIndex(SpecialFolder::Drives)));
    root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    QTreeWidgetItem* last = root;
    const std::string defaultDir = DefaultDir();
    std::string prefix = "/";
    for (std::string name; !(name = NextDefaultDirSegment(prefix, defaultDir)).empty();) {
        AddFolderNode(last, {name, name});
        // AddFolderNode returns nothing, but a new child is appended, so the last child is the
        // node just made.
        last = last->child(last->childCount() - 1);
        prefix = prefix == "/" ? prefix + name : prefix + "/" + name;
    }
}

void TfrmFTP::AddFolderNode(QTreeWidgetItem* parent, const ListingFolder& folder) {
    auto* node = new QTreeWidgetItem(parent, {QString::fromUtf8(folder.text)});
    node->setData(0, kPathNameRole, QByteArray::fromStdString(folder.pathName));
    node->setIcon(0, SmallImages.Icon(IconIndex::GetFolderIconIndex()));
    // The arrow shows although no children are known yet, so that the user can ask for them;
    // FoldersFound takes this back once the folder has been listed.
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

// Compares captions exactly, case included, and not the stored path names; the first match wins. A
// null node gives null.
QTreeWidgetItem* TfrmFTP::FindChildNode(QTreeWidgetItem* node, const std::string& name) {
    if (!node) return nullptr;
    const QString text = QString::fromUtf8(name);
    for (int i = 0; i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == text) return node->child(i);
    }
    return nullptr;
}

QTreeWidgetItem* TfrmFTP::FindRemoteNode(const std::string& path) const {
    QTreeWidgetItem* node = TreeView2->topLevelItem(0);
    // An empty path and "/" both mean the root, which is null while the tree is empty.
    if (path.size() <= 1) return node;
    for (const std::string& name : SplitRemotePath(path)) {
        node = FindChildNode(node, name);
        // One missing level ends the search: a folder that was never listed has no node, and
        // callers must expect null.
        if (!node) return nullptr;
    }
    return node;
}

// Climbs to the root and puts each name in front of those already gathered: for b inside a the
// list becomes {b}, then {a, b}. The root adds no name, since its caption is the site's address. A
// null node gives an empty string, which callers take as no folder.
std::string TfrmFTP::GetNodePath(QTreeWidgetItem* node) const {
    if (!node) return {};
    std::vector<std::string> names;
    for (; node->parent(); node = node->parent()) {
        names.insert(names.begin(), node->data(0, kPathNameRole).toByteArray().toStdString());
    }
    return NodePathOf(names);
}

void TfrmFTP::WalkEnded() {
    // With no root the panes were emptied while the walk ran, so there is nothing to open and no
    // status to set.
    if (QTreeWidgetItem* root = TreeView2->topLevelItem(0)) {
        if (ExpandAllOnWalkEnd) {
            ExpandAll(root);
        } else if (CurrentRemoteNode) {
            CurrentRemoteNode->setExpanded(true);
        }
        ExpandAllOnWalkEnd = false;
        SetStatus("Ready");
    }
}

// A listed node keeps its expand button only when it has sub-folders.
void TfrmFTP::FoldersFound(const std::string& path, const std::vector<ListingFolder>& folders) {
    QTreeWidgetItem* node = FindRemoteNode(path);
    // Folders whose parent has no node in the tree are dropped.
    if (!node) return;
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // The names already there, looked up at once: a folder of many thousand sub-folders
    // must not cost a pass over the children per name.
    QSet<QString> present;
    for (int i = 0; i < node->childCount(); ++i) present.insert(node->child(i)->text(0));
    for (const ListingFolder& folder : folders) {
        const QString text = QString::fromUtf8(folder.text);
        // The chain made by BuildRemoteRoot is already there when its parents are listed; without
        // this test those folders would appear twice. Adding each new caption to the set also
        // catches repeats within one listing.
        if (present.contains(text)) continue;
        present.insert(text);
        AddFolderNode(node, folder);
    }
}

// Turns listed rows into list items without showing them. It runs for each block handed over by
// OnRowsReady and once more from FillRemoteList, and the items gather in madeRows_ until then.
void TfrmFTP::MakeRemoteRows(std::vector<ListingRow>& rows) {
    for (ListingRow& row : rows) {
        // The icon is chosen and the folder counted before the row is moved into its item;
        // afterwards its fields can no longer be relied on.
        const int icon = row.folder ? IconIndex::GetFolderIconIndex()
                                    : SmallImages.Indices().GetFileIconIndex(row.commandName);
        if (row.folder) ++madeFolders_;
        madeRows_.append(NewRemoteRow(std::move(row), icon));
    }
    rows.clear(); // keeps the vector's room for the next block's rows
}

QTreeWidgetItem* TfrmFTP::NewRemoteRow(ListingRow row, int icon) {
    // The list is told of the icon before a row refers to it by number; the cast needs ListView1
    // to have been created as a RemoteListWidget.
    static_cast<RemoteListWidget*>(ListView1)->KeepIcon(icon, SmallImages);
    return RemoteRow::Make(std::move(row), icon);
}

// Gives up a listing that will not be shown. The items have not been added to a widget yet, so
// nothing else would delete them, and the folder count has to go with them.
void TfrmFTP::DropMadeRows() {
    qDeleteAll(madeRows_);
    madeRows_.clear();
    madeFolders_ = 0;
}

void TfrmFTP::FillRemoteList(std::vector<ListingRow>& rows) {
    // Keeps ListView1Edited from taking the changes made here for renames.
    fillingList_ = true;
    // Both views pause their painting, so the exchange of all rows costs one repaint.
    ListView1->setUpdatesEnabled(false);
    ListIcons->setUpdatesEnabled(false);
    ListView1->clear();
    // Only the rows not yet handed over in blocks are left for this call. Two earlier blocks of
    // 500 and 20 rows here end up as one insertion of 1020.
    MakeRemoteRows(rows);
    // Count and items are taken and reset together, so the next listing starts from nothing; the
    // items belong to ListView1 from here on.
    FolderCount = std::exchange(madeFolders_, 0);
    ListView1->addTopLevelItems(std::exchange(madeRows_, {}));
    // A listing without folders proves that the current node has nothing to open, so its arrow
    // goes.
    if (FolderCount == 0 && CurrentRemoteNode) {
        CurrentRemoteNode->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    ListView1->setUpdatesEnabled(true);
    ListIcons->setUpdatesEnabled(true);
    fillingList_ = false;
}

void TfrmFTP::ClearRemoteList() {
    fillingList_ = true;
    ListView1->clear();
    fillingList_ = false;
    // With the folder name gone, selecting, renaming and double-clicking find no listed folder and
    // do nothing until the next listing sets it.
    listedFolder_.clear();
}

void TfrmFTP::ClearRemoteView() {
    ClearRemotePanes();
    SetConnectedButtons(false);
}

// Empties the list before asking for the new one, so that no command can act on rows of the folder
// being left. The rows come back through OnListed.
void TfrmFTP::StartBrowse() {
    ClearRemoteList();
    const std::string path = GetNodePath(CurrentRemoteNode);
    if (path.empty()) return;
    SetDefaultDir(path);
    Session.Browse(path);
}

void TfrmFTP::TreeView2MouseUp(const QPoint& at) {
    RestartKeepAlive();
    // A click made while Busy is dropped whole, so it neither moves CurrentRemoteNode nor starts a
    // second request.
    if (Busy) return;
    Busy = true;
    SetStatus("Retrieving data...");
    CurrentRemoteNode = TreeView2->itemAt(at);
    const QRect text = CurrentRemoteNode ? TreeView2->visualItemRect(CurrentRemoteNode) : QRect();
    const int indent = TreeView2->indentation();
    // The arrow lies in the strip one indentation wide to the left of the item's rectangle. With
    // the rectangle starting at 40 and an indentation of 20, x from 20 to 39 walks the
    // sub-folders, while a click inside the rectangle browses the folder.
    if (CurrentRemoteNode && at.x() < text.left() && at.x() >= text.left() - indent) {
        ClearRemoteList();
        const std::string path = GetNodePath(CurrentRemoteNode);
        if (path.empty()) return;
        SetDefaultDir(path);
        Session.WalkFrom(path);
    } else if (CurrentRemoteNode && text.contains(at)) {
        StartBrowse();
    } else {
        SetStatus("Ready");
    }
}

void TfrmFTP::TreeView2Click() {
    RestartKeepAlive();
    CurrentRemoteNode = TreeView2->currentItem();
    const std::string path = GetNodePath(CurrentRemoteNode);
    // A plain selection only shows the path; the request itself is started by TreeView2MouseUp.
    if (!path.empty()) Address->setText(QString::fromUtf8(path));
}

void TfrmFTP::ListView1Click() {
    RestartKeepAlive();
    CurrentRemoteNode = TreeView2->currentItem();
    auto* row = static_cast<RemoteRow*>(ListView1->currentItem());
    if (listedFolder_.empty() || !row) return;
    // The address is built from the command name, so it shows the path that requests use.
    Address->setText(QString::fromUtf8(JoinRemotePath(listedFolder_, row->CommandName())));
}

void TfrmFTP::ListView1DblClick() {
    RestartKeepAlive();
    CurrentRemoteNode = TreeView2->currentItem();
    auto* row = static_cast<RemoteRow*>(ListView1->currentItem());
    // Column 2 holds the row's type; only rows with the folder type are opened, and a double click
    // on a file does nothing.
    if (listedFolder_.empty() || !row || row->text(2) != QLatin1StringView(kFolderType.data(), kFolderType.size())) return;
    const std::string folder = JoinRemotePath(listedFolder_, row->CommandName());
    SetDefaultDir(folder);
    // The tree follows into the folder if it has a node for it; browsing needs only the path and
    // goes ahead either way.
    if (QTreeWidgetItem* node = FindRemoteNode(folder)) {
        TreeView2->setCurrentItem(node);
        CurrentRemoteNode = node;
    }
    Session.Browse(folder);
}

// Reacts when the key is released: an arrow key has moved the current row by then, so the address
// can follow as after a click.
void TfrmFTP::ListView1KeyUp(int key) {
    if (key == Qt::Key_Delete) {
        Delete2Click();
    } else {
        ListView1Click();
    }
}

void TfrmFTP::ListView1ColumnClick(int column) {
    SortColumn = column;
    // Each click on a header sorts ascending by that column.
    ListView1->sortItems(column, Qt::AscendingOrder);
}

// Closes the node and everything below it, so opening it again shows one level only. The nodes
// wait in a list instead of a recursion, and their order does not matter.
void TfrmFTP::Collapse1Click() {
    if (QTreeWidgetItem* node = TreeView2->currentItem()) {
        QList<QTreeWidgetItem*> pending{node};
        while (!pending.isEmpty()) {
            QTreeWidgetItem* item = pending.takeLast();
            item->setExpanded(false);
            for (int i = 0; i < item->childCount(); ++i) pending.append(item->child(i));
        }
    }
}

} // namespace qm::marlgate
