#pragma once
// The shell browser's operations on the main window's folder tree and file list: their
// keys, trash and final delete, rename, the file clipboard, drag and drop, the context
// menu, and the File and Edit menu items that act on them.
#include "platform/ui/OwnKeyReleases.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QDropEvent;
class QFileSystemModel;
class QMenu;

namespace qm {

class TfrmShellProperties;
class TfrmVornZipMain;

// The viewer's side of the Edit menu, filled in by the viewer; an empty one does nothing.
struct TViewerEditHooks {
    std::function<void()> Undo, Cut, Copy, Paste, Find;
};

class TShellBrowser : public QObject {
public:
    explicit TShellBrowser(TfrmVornZipMain& window);
    ~TShellBrowser() override;

    // Asks before a deletion (true: go ahead) and reports a failed operation: message
    // boxes over the window unless replaced.
    std::function<bool(const QString& question)> Confirm;
    std::function<void(const QString& message)> ShowError;
    TViewerEditHooks Viewer;

    void ShowSelectedListItem();
    // The list's selected file; empty when none is selected or it is no existing file.
    QString GetSelectedListPath() const;
    void StShellListView1KeyUp(int key, Qt::KeyboardModifiers modifiers);
    void StShellTreeView1KeyUp(int key, Qt::KeyboardModifiers modifiers);

    // Menu items.
    void btnNewFolderClick();
    void btnPropertiesClick();
    void btnArchiveOnlyClick(bool checked);
    void btnUndoClick();
    void btnCutClick();
    void btnCopyClick();
    void btnPasteClick();
    void btnFindClick();
    void OpenClick();
    void DeleteClick();
    void RenameClick();

    QMenu& ContextMenu() const { return *contextMenu_; }
    // Null until the first "Properties".
    TfrmShellProperties* PropertiesWindow() const { return properties_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenuItems();
    void PrepareViews();
    QAbstractItemView* FocusedView() const;
    QStringList SelectedPaths(QAbstractItemView* view) const;
    QString FolderOf(QAbstractItemView* view) const;
    QString DropFolder(QAbstractItemView* view, const QPoint& position) const;
    void DeleteSelection(QAbstractItemView* view, bool forGood);
    void RenameInView(QAbstractItemView* view);
    void PutOnClipboard(bool cut);
    void Paste(const QStringList& paths, const QString& folder, bool move);
    void ShowContextMenu(QAbstractItemView* view, const QPoint& position);
    bool ShellKeyEvent(QAbstractItemView* view, QEvent* event);
    bool DragEvent(QAbstractItemView* view, QEvent* event);
    void Report(const QStringList& failures);
    void RereadList();
    void RereadTree(const QString& folder);
    void Reread(QFileSystemModel& model, const QStringList& folders);

    TfrmVornZipMain& window_;
    QMenu* contextMenu_;
    TfrmShellProperties* properties_ = nullptr;
    // The views act on key releases: only on those of keys pressed in them.
    platform::TOwnKeyReleases treeKeys_, listKeys_;
};

} // namespace qm
