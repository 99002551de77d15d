/*
 * Adds file management to the main window's folder tree and file list. An application-wide event
 * filter catches the views' key and drag events and leads them to the same helpers the menu
 * actions use. SelectedPaths and FolderOf turn a view's state into paths, the shell operations do
 * the disk work, Report shows what failed, and RereadList and RereadTree then refresh the models.
 * Cut, copy and paste go to the Viewer hooks when neither view has the focus. The window's views,
 * models and menus must exist before the constructor runs.
 */
#include "archiver/ui/ShellBrowser.h"

#include "archiver/ShellOperations.h"
#include "archiver/ui/MainWindow.h"
#include "archiver/ui/ShellFileModel.h"
#include "archiver/ui/ShellPropertiesDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTreeView>

namespace qm {

namespace {

bool IsArrow(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
}

// Keys the shell views keep for themselves, ahead of the window's shortcuts.
bool IsShellViewKey(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_A: // whatever is held, but Alt+A is still the menu's
        return !(key.modifiers() & Qt::AltModifier);
    // Claimed with any modifier, so Shift+Delete, the final delete, reaches the view as well.
    case Qt::Key_Delete:
    case Qt::Key_F2:
    case Qt::Key_F5:
        return true;
    case Qt::Key_X:
    case Qt::Key_C:
    case Qt::Key_V:
        // Ctrl must be the only modifier: Ctrl+X is claimed, while X alone and Ctrl+Shift+X are
        // not.
        return key.modifiers() == Qt::ControlModifier;
    default:
        return false;
    }
}

} // namespace

TShellBrowser::TShellBrowser(TfrmVornZipMain& window) : QObject(&window), window_(window) {
    Confirm = [this](const QString& question) {
        // Any answer but Yes counts as a refusal, closing the box included.
        return QMessageBox::question(&window_, kCaption, question) == QMessageBox::Yes;
    };
    ShowError = [this](const QString& message) {
        QMessageBox::warning(&window_, kCaption, message);
    };
    PrepareViews();
    CreateMenuItems();
    // The window previews every key, and the views' keys and drops come by the same way.
    qApp->installEventFilter(this);
}

TShellBrowser::~TShellBrowser() {
    // The filter reads window_ and the key trackers, so it comes off while they still exist.
    qApp->removeEventFilter(this);
}

void TShellBrowser::PrepareViews() {
    // Files that fail the name mask are hidden; by default the model would only grey them out.
    window_.listModel_->setNameFilterDisables(false);
    for (TShellFileModel* model : {window_.treeModel_, window_.listModel_}) {
        // The model is read-only by default, and then no item could be renamed in place.
        model->setReadOnly(false);
        // ShowError is looked up when a rename is refused, so a handler put in its place later is
        // used here too.
        model->OnRenameRefused = [this](const QString& reason) { ShowError(reason); };
    }
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(window_.tree_),
                                    static_cast<QAbstractItemView*>(window_.list_)}) {
        // No click or key opens an editor by itself; a rename starts only with the explicit edit
        // call in RenameInView.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->setDefaultDropAction(Qt::CopyAction);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& position) { ShowContextMenu(view, position); });
    }
    connect(window_.list_, &QAbstractItemView::clicked, this, [this] { ShowSelectedListItem(); });
    // A changed mask filters the rows again later than the folder reports itself loaded.
    connect(window_.listModel_, &QAbstractItemModel::layoutChanged, this,
            [this] { window_.ListFilled(window_.listModel_->rootPath()); });
}

void TShellBrowser::CreateMenuItems() {
    auto add = [this](const char* name, const QString& caption, auto slot) {
        auto* action = new QAction(caption, &window_);
        // The object name is what ShowContextMenu later gives to window_.Command to find the
        // action, so the two must agree.
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QAction* newFolder =
        add("btnNewFolder", QStringLiteral("New folder"), [this] { btnNewFolderClick(); });
    QAction* properties =
        add("btnProperties", QStringLiteral("&Properties"), [this] { btnPropertiesClick(); });
    QAction* archiveOnly = add("btnArchiveOnly", QStringLiteral("Archive only"),
                               [this](bool checked) { btnArchiveOnlyClick(checked); });
    // Being checkable makes triggered carry the new state, which the slot takes as its argument.
    archiveOnly->setCheckable(true);
    QAction* exit = window_.Command("btnExit");
    // The File menu is found through the exit action, so that action must already be in the menu,
    // as the first object it was added to; otherwise the cast gives null or another menu.
    auto* file = qobject_cast<QMenu*>(exit->associatedObjects().value(0));
    file->insertActions(exit, {newFolder, properties, archiveOnly});
    file->insertSeparator(exit);

    auto* edit = new QMenu(QStringLiteral("&Edit"), &window_);
    window_.menuBar()->insertMenu(window_.ActionMenu()->menuAction(), edit);
    edit->addAction(add("btnUndo", QStringLiteral("&Undo"), [this] { btnUndoClick(); }));
    QAction* cut = add("btnCut", QStringLiteral("&Cut"), [this] { btnCutClick(); });
    QAction* copy = add("btnCopy", QStringLiteral("&Copy"), [this] { btnCopyClick(); });
    QAction* paste = add("btnPaste", QStringLiteral("&Paste"), [this] { btnPasteClick(); });
    edit->addActions({cut, copy, paste});
    QAction* find = add("btnFind", QStringLiteral("&Find"), [this] { btnFindClick(); });
    // Find is the window's wherever the focus is, the viewer included.
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Window scope lets the shortcut fire whichever widget of the window has the focus.
    find->setShortcutContext(Qt::WindowShortcut);
    edit->addAction(find);

    contextMenu_ = new QMenu(&window_);
    contextMenu_->setObjectName("mnuShellContext");
    contextMenu_->addAction(add("mnuShellOpen", QStringLiteral("Open"), [this] { OpenClick(); }));
    contextMenu_->addSeparator();
    // These are the Edit menu's own action objects, not copies, so both menus run the same
    // handlers.
    contextMenu_->addActions({cut, copy, paste});
    contextMenu_->addSeparator();
    contextMenu_->addAction(
        add("mnuShellDelete", QStringLiteral("Delete"), [this] { DeleteClick(); }));
    contextMenu_->addAction(
        add("mnuShellRename", QStringLiteral("Rename"), [this] { RenameClick(); }));
    contextMenu_->addSeparator();
    contextMenu_->addActions({properties, newFolder});
}

QAbstractItemView* TShellBrowser::FocusedView() const {
    // The window's focus stays on its widget while a menu or another window is active.
    // A rename editor open in a view is that view's.
    QWidget* focus = window_.focusWidget();
    if (!focus) return nullptr;
    if (focus == window_.tree_ || window_.tree_->isAncestorOf(focus)) return window_.tree_;
    if (focus == window_.list_ || window_.list_->isAncestorOf(focus)) return window_.list_;
    // Null sends cut, copy and paste on to the viewer, while delete, rename and properties do
    // nothing.
    return nullptr;
}

QStringList TShellBrowser::SelectedPaths(QAbstractItemView* view) const {
    QStringList paths;
    if (view == window_.list_) {
        for (const QModelIndex& index : window_.list_->selectionModel()->selectedIndexes()) {
            // The selection holds one index for each column of a row, so only column 0 is taken:
            // three rows selected across four columns give twelve indexes but three paths.
            if (index.column() == 0) paths << window_.listModel_->filePath(index);
        }
    } else if (view == window_.tree_ && window_.tree_->currentIndex().isValid()) {
        // The tree gives at most one path, that of its current item.
        paths << window_.treeModel_->filePath(window_.tree_->currentIndex());
    }
    return paths;
}

// The folder a paste or a new folder goes into: the list's folder, or the tree's
// selected folder (the folder of a selected archive).
QString TShellBrowser::FolderOf(QAbstractItemView* view) const {
    if (view == window_.list_) return window_.listModel_->rootPath();
    const QFileInfo selected = window_.treeModel_->fileInfo(window_.tree_->currentIndex());
    // An item that has vanished from the disk gives no folder, and the callers take an empty one
    // as nothing to do.
    if (!selected.exists()) return {};
    return selected.isDir() ? selected.absoluteFilePath() : selected.absolutePath();
}

// A drop on a folder goes into it, and a drop on a file goes beside that file. Empty space in the
// list means the listed folder; empty space in the tree means no folder, which DragEvent refuses.
QString TShellBrowser::DropFolder(QAbstractItemView* view, const QPoint& position) const {
    const QModelIndex index = view->indexAt(position);
    if (!index.isValid()) return view == window_.list_ ? window_.listModel_->rootPath() : QString();
    // The cast holds only while both views show a file system model directly, with no proxy model
    // between.
    const QFileInfo item = static_cast<QFileSystemModel*>(view->model())->fileInfo(index);
    return item.isDir() ? item.absoluteFilePath() : item.absolutePath();
}

QString TShellBrowser::GetSelectedListPath() const {
    QItemSelectionModel* selection = window_.list_->selectionModel();
    QModelIndex item = window_.list_->currentIndex();
    // The current row need not be selected, for instance after Ctrl+click has deselected it; then
    // the first selected index is used. With nothing selected, value(0) gives an invalid index,
    // caught on the next line.
    if (!selection->isSelected(item)) item = selection->selectedIndexes().value(0);
    if (!item.isValid()) return {};
    const QFileInfo file = window_.listModel_->fileInfo(item);
    // A selected folder gives an empty path, so moving over folders opens nothing.
    return file.isFile() ? file.absoluteFilePath() : QString();
}

void TShellBrowser::ShowSelectedListItem() {
    const QString path = GetSelectedListPath();
    if (!path.isEmpty()) window_.OpenShellItem(path);
}

void TShellBrowser::StShellListView1KeyUp(int key, Qt::KeyboardModifiers modifiers) {
    // The press has already moved the selection when the release arrives. ShellKeyEvent drops
    // auto-repeated releases, so holding Down over fifty rows opens only the row where it stops.
    if (IsArrow(key))
        ShowSelectedListItem();
    else if (key == Qt::Key_Delete)
        DeleteSelection(window_.list_, modifiers & Qt::ShiftModifier);
    else if (key == Qt::Key_A)
        window_.list_->selectAll();
    else if (key == Qt::Key_F2)
        RenameInView(window_.list_);
    else if (key == Qt::Key_F5)
        RereadList();
}

// Enter stands for a click on the current item. F5 reads again the selected folder, or the folder
// around a selected archive.
void TShellBrowser::StShellTreeView1KeyUp(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Delete)
        DeleteSelection(window_.tree_, modifiers & Qt::ShiftModifier);
    else if (key == Qt::Key_F2)
        RenameInView(window_.tree_);
    else if (key == Qt::Key_F5)
        RereadTree(FolderOf(window_.tree_));
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        window_.TreeClicked(window_.tree_->currentIndex());
}

void TShellBrowser::DeleteSelection(QAbstractItemView* view, bool forGood) {
    const QStringList paths = SelectedPaths(view);
    if (paths.isEmpty()) return;
    for (const QString& path : paths) {
        // One root among the paths cancels the whole deletion before any question is asked.
        if (QFileInfo(path).isRoot()) return;
    }
    // A single path is asked about by its quoted file name, three paths as "these 3 items".
    const QString what = paths.size() == 1 ? '"' + QFileInfo(paths.first()).fileName() + '"'
                                           : QStringLiteral("these %1 items").arg(paths.size());
    if (!Confirm(forGood ? "Delete " + what + " for good?" : "Move " + what + " to the trash?"))
        return;
    // The refresh below runs even after failures, because some of the items may be gone already.
    Report(DeleteShellItems(paths, forGood));
    window_.PanelView().ForgetGoneFile();
    if (view == window_.list_) {
        RereadList();
        return;
    }
    const QString parent = QFileInfo(paths.first()).absolutePath();
    const QString listed = window_.listModel_->rootPath();
    // The listed folder may have been the deleted one or inside it. Deleting /a/b while /a/b/c is
    // listed brings the list to /a; if the deletion failed, the list stays where it is.
    if (!QFileInfo::exists(listed))
        window_.list_->setRootIndex(window_.listModel_->setRootPath(parent));
    RereadTree(parent);
}

void TShellBrowser::PutOnClipboard(bool cut) {
    const QStringList paths = SelectedPaths(FocusedView());
    // With nothing selected the clipboard keeps what it has. The cut mark only travels with the
    // paths; the files stay put until a paste. The clipboard takes ownership of the data.
    if (!paths.isEmpty()) QApplication::clipboard()->setMimeData(ShellClipboardData({paths, cut}));
}

void TShellBrowser::Paste(const QStringList& paths, const QString& folder, bool move) {
    if (paths.isEmpty() || folder.isEmpty()) return;
    Report(PasteShellItems(paths, folder, move));
    // Only a move can take away the file that the panel has open.
    if (move) window_.PanelView().ForgetGoneFile();
    // A move may have emptied rows out of the listed folder even when the target is elsewhere, so
    // the list is read again then too.
    if (folder == window_.listModel_->rootPath() || move) RereadList();
    RereadTree(folder);
}

void TShellBrowser::btnCutClick() {
    if (FocusedView())
        PutOnClipboard(true);
    else if (Viewer.Cut)
        Viewer.Cut();
}

void TShellBrowser::btnCopyClick() {
    if (FocusedView())
        PutOnClipboard(false);
    else if (Viewer.Copy)
        Viewer.Copy();
}

void TShellBrowser::btnPasteClick() {
    QAbstractItemView* view = FocusedView();
    if (!view) {
        if (Viewer.Paste) Viewer.Paste();
        return;
    }
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data) return;
    const TShellClipboard files = ShellClipboardFiles(*data);
    Paste(files.Paths, FolderOf(view), files.Cut);
    // What was cut has gone where it was pasted.
    if (files.Cut && !files.Paths.isEmpty()) QApplication::clipboard()->clear();
}

void TShellBrowser::btnUndoClick() {
    if (Viewer.Undo) Viewer.Undo();
}

void TShellBrowser::btnFindClick() {
    if (Viewer.Find) Viewer.Find();
}

void TShellBrowser::btnNewFolderClick() {
    // Whenever the list lacks the focus, the tree's folder is used, also when the focus is in
    // neither view.
    const QString parent =
        FolderOf(FocusedView() == window_.list_ ? static_cast<QAbstractItemView*>(window_.list_)
                                                : window_.tree_);
    if (parent.isEmpty()) return;
    const QString made = NewShellFolder(parent);
    // An empty result means no folder was made, so there is nothing to read again or to name.
    if (made.isEmpty()) return;
    const bool inList = parent == window_.listModel_->rootPath();
    if (inList) RereadList();
    RereadTree(parent);
    // The new folder is named at once, in the view it was made from.
    QAbstractItemView* view = inList && FocusedView() == window_.list_
                                  ? static_cast<QAbstractItemView*>(window_.list_)
                                  : window_.tree_;
    auto* model = static_cast<QFileSystemModel*>(view->model());
    const QModelIndex item = model->index(made);
    // The model may have no item for the new folder; it then exists but is not offered for naming.
    if (!item.isValid()) return;
    // RenameInView edits the current item, so the new folder must become current first.
    view->setCurrentIndex(item);
    RenameInView(view);
}

void TShellBrowser::btnPropertiesClick() {
    const QStringList paths = SelectedPaths(FocusedView());
    if (paths.isEmpty()) return;
    // Made on first use and owned by the window, then filled anew for each later call.
    if (!properties_) properties_ = new TfrmShellProperties(&window_);
    properties_->Show(ShellProperties(paths));
}

void TShellBrowser::btnArchiveOnlyClick(bool checked) {
    // An empty filter list lifts the mask and shows all files again.
    window_.listModel_->setNameFilters(checked ? ArchiveOnlyMask() : QStringList());
    RereadList();
}

void TShellBrowser::OpenClick() {
    if (FocusedView() == window_.tree_) {
        window_.TreeClicked(window_.tree_->currentIndex());
        return;
    }
    // Without the focus in the tree, the list's current item is opened: a folder becomes the
    // listed folder, a file goes to the window.
    const QFileInfo item = window_.listModel_->fileInfo(window_.list_->currentIndex());
    if (item.isDir())
        window_.list_->setRootIndex(window_.listModel_->setRootPath(item.absoluteFilePath()));
    else if (item.isFile())
        window_.OpenShellItem(item.absoluteFilePath());
}

void TShellBrowser::DeleteClick() {
    if (QAbstractItemView* view = FocusedView())
        DeleteSelection(view, QApplication::keyboardModifiers() & Qt::ShiftModifier);
}

void TShellBrowser::RenameClick() {
    if (QAbstractItemView* view = FocusedView()) RenameInView(view);
}

// The item is brought into view first: no name is edited where the user cannot see it.
void TShellBrowser::RenameInView(QAbstractItemView* view) {
    const QModelIndex current = view->currentIndex();
    if (!current.isValid()) return;
    view->scrollTo(current);
    view->edit(current);
}

void TShellBrowser::ShowContextMenu(QAbstractItemView* view, const QPoint& position) {
    // The menu's actions work on FocusedView, so the focus must move first; otherwise a right
    // click in the list could act on the tree's item.
    view->setFocus(Qt::PopupFocusReason);
    const QModelIndex index = view->indexAt(position);
    // A right click outside the selection moves it to the clicked item, while one on any of
    // several selected items keeps them all.
    if (index.isValid() && !view->selectionModel()->isSelected(index)) view->setCurrentIndex(index);
    const bool selected = !SelectedPaths(view).isEmpty();
    for (const char* name :
         {"mnuShellOpen", "btnCut", "btnCopy", "mnuShellDelete", "mnuShellRename", "btnProperties"})
        window_.Command(name)->setEnabled(selected);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Paste is offered only while the clipboard holds files, so plain text leaves it greyed.
    window_.Command("btnPaste")->setEnabled(data && !ShellClipboardFiles(*data).Paths.isEmpty());
    contextMenu_->popup(view->viewport()->mapToGlobal(position));
}

// Events of every object in the application pass here, so anything but the two views and their
// viewports is let through at once. Keys arrive at the view itself, drags at its viewport.
bool TShellBrowser::eventFilter(QObject* watched, QEvent* event) {
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(window_.tree_),
                                    static_cast<QAbstractItemView*>(window_.list_)}) {
        if (watched == view) {
            // Each view has its own tracker, since a key pressed in one view may be released in
            // the other. Stray is asked first, so a release whose press went elsewhere is consumed
            // before it can act: Enter that closed a message box does not also open a tree item.
            platform::TOwnKeyReleases& keys = view == window_.tree_ ? treeKeys_ : listKeys_;
            return keys.Stray(*event) || ShellKeyEvent(view, event);
        }
        if (watched == view->viewport()) return DragEvent(view, event);
    }
    return false;
}

bool TShellBrowser::ShellKeyEvent(QAbstractItemView* view, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (type) {
    case QEvent::ShortcutOverride:
        if (!IsShellViewKey(*key)) return false;
        // Accepting the override makes Qt deliver the key as an ordinary press instead of firing a
        // matching shortcut.
        key->accept();
        return true;
    case QEvent::KeyPress:
        if (key->modifiers() != Qt::ControlModifier) return false;
        if (key->key() == Qt::Key_X)
            PutOnClipboard(true);
        else if (key->key() == Qt::Key_C)
            PutOnClipboard(false);
        else if (key->key() == Qt::Key_V)
            btnPasteClick();
        else
            return false;
        // Consuming the press keeps the view's own handling out: Qt's item views answer Ctrl+C by
        // copying the current cell's text, which would replace the files on the clipboard.
        return true;
    case QEvent::KeyRelease:
        // A release that reaches the view from its open rename editor is the editor's.
        if (key->isAutoRepeat() || !view->hasFocus()) return false;
        if (view == window_.list_)
            StShellListView1KeyUp(key->key(), key->modifiers());
        else
            StShellTreeView1KeyUp(key->key(), key->modifiers());
        // The release is acted on but not consumed, so the view still receives it.
        return false;
    default:
        return false;
    }
}

bool TShellBrowser::DragEvent(QAbstractItemView* view, QEvent* event) {
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove &&
        event->type() != QEvent::Drop)
        return false;
    // Drag enter and drag move events derive from QDropEvent, so the cast fits all three types.
    auto* drop = static_cast<QDropEvent*>(event);
    const QString folder = DropFolder(view, drop->position().toPoint());
    const QStringList paths = ShellClipboardFiles(*drop->mimeData()).Paths;
    if (folder.isEmpty() || paths.isEmpty()) {
        drop->ignore();
        // Refused, yet still reported as handled, so that the view and its model do not try the
        // drop themselves.
        return true;
    }
    // Shift alone decides between move and copy; the action proposed by the drag's source is not
    // consulted.
    const bool move = drop->modifiers() & Qt::ShiftModifier;
    drop->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
    drop->accept();
    // Entering and moving only show whether and how a drop would be taken; the files are touched
    // on the drop itself.
    if (event->type() != QEvent::Drop) return true;
    // Dropped back where they lie: nothing to do.
    const bool inPlace = std::all_of(paths.begin(), paths.end(), [&](const QString& path) {
        // Dropping /a/x.txt into /a is in place. A single path from another folder is enough to
        // send the whole set to Paste.
        return QFileInfo(path).absolutePath() == QFileInfo(folder).absoluteFilePath();
    });
    if (!inPlace) Paste(paths, folder, move);
    return true;
}

void TShellBrowser::Report(const QStringList& failures) {
    // Several failures share one message, one to a line.
    if (!failures.isEmpty()) ShowError(failures.join('\n'));
}

void TShellBrowser::RereadList() {
    const QString folder = window_.listModel_->rootPath();
    Reread(*window_.listModel_, {folder});
    // Reread points the model at other roots on its way, so the view's root index is looked up
    // afresh.
    window_.list_->setRootIndex(window_.listModel_->setRootPath(folder));
}

// The folder and its expanded subfolders, read again.
void TShellBrowser::RereadTree(const QString& folder) {
    if (folder.isEmpty()) return;
    QStringList folders;
    // Calls itself, which is why it is a named std::function. A collapsed subfolder ends the
    // descent, so only what the tree shows open is read again, parents ahead of their children.
    std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& index) {
        folders << window_.treeModel_->filePath(index);
        for (int row = 0; row < window_.treeModel_->rowCount(index); ++row) {
            const QModelIndex child = window_.treeModel_->index(row, 0, index);
            if (window_.tree_->isExpanded(child)) collect(child);
        }
    };
    collect(window_.treeModel_->index(folder));
    Reread(*window_.treeModel_, folders);
}

// The model lists a folder once and then follows its change notices; a folder it is
// pointed away from is marked unread, so the next fetch lists it again.
void TShellBrowser::Reread(QFileSystemModel& model, const QStringList& folders) {
    // Saved because the loop below moves the root, and put back once all folders are fetched.
    const QString root = model.rootPath();
    for (const QString& folder : folders) {
        model.setRootPath(folder);
        model.setRootPath(QString());
    }
    // Fetching waits until every folder has been marked: for /a and /a/b, both are unread before
    // /a is listed again.
    for (const QString& folder : folders)
        model.fetchMore(model.index(folder));
    model.setRootPath(root);
}

} // namespace qm
