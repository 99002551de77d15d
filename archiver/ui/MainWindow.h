#pragma once
// The archiver's main window: a folder tree and a file list of the local disks beside
// the archive list, with the status panels beneath.
#include "archiver/ArchiverContext.h"
#include "archiver/CommandEnabling.h"
#include "archiver/ui/ViewerPanel.h"
#include "platform/ui/MessageBoxes.h"

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>

#include <functional>

class QAction;
class QComboBox;
class QTreeView;
class QMenu;
class QStackedWidget;
class QStatusBar;

namespace qm {

class TArchiverDialogs;
class TShellBrowser;
class TShellFileModel;
class TStatusBar;
class TStatusLamp;
class TZipView;

class TfrmVornZipMain : public QMainWindow {
public:
    // arguments: the program's command-line arguments (without the program).
    TfrmVornZipMain(ArchiverContext& context, QStringList arguments, QWidget* parent = nullptr);
    // The helpers that filter the window's events go while the window is still whole.
    ~TfrmVornZipMain() override;

    void DisplayFile(const QString& name);
    bool RefreshList(const QString& name);
    void DisplayTotals(int mode);
    void EnableMenus();
    void OpenShellItem(const QString& path);
    void ApplicationBusy();
    void ApplicationWaiting();

    // The status bar's one text while a command runs, over the panels (which return with
    // the totals); an empty text leaves the panels.
    void SetStatusText(const QString& text);
    QString StatusMessage() const;
    // Cancels the running command; idle, nothing happens.
    void pbxLedClick();
    // The window closes once the running command has ended.
    bool Closing() const { return closeWhenIdle_; }
    // Renames the open archive to newName (never over an existing file) and lists it
    // under that name; a refusal is shown.
    void RenameArchive(const QString& newName);
    // The recent archives' box takes the list again and selects name.
    void UpdateComboBox1(const QString& name);
    // Close Archive: the list, its strip, the caption and the commands let the archive
    // go, and the viewer an entry of it.
    void CloseArchive();
    // The viewer shows an entry taken out of an archive (not a file of the disks).
    bool ViewerShowsEntry();

    // The viewer's preview of the entry of a row that is not itself an archive.
    std::function<void(int row)> OnPreviewEntry;

    // The parts, for the tests and the other windows.
    TZipView& ZipView1() { return *zipView_; }
    QTreeView& StShellTreeView1() { return *tree_; }
    QTreeView& StShellListView1() { return *list_; }
    QComboBox& ComboBox1() { return *comboBox1_; }
    QMenu& PopupMenu1() { return *popupMenu1_; }
    TStatusLamp& pbxLed() { return *pbxLed_; }
    QStringList StatusPanels() const;
    QString LblStatus() const { return lblStatus_->text(); }
    // The strip under the archive list: the five totals panels or one simple text, the
    // progress bars and the lamp. The window's own status bar holds the object count,
    // the viewer's file and the caret position.
    QStatusBar& StatusBar1();
    bool ZipviewActive() const;
    // The archive command items by name ("mnuExtract1", ...; the second copies too): a
    // command connects to triggered of its item and copy. The popup's entries and a
    // double click emit the item's triggered, whatever the item's state.
    QAction* Command(const char* name) const;
    QMenu* ActionMenu() const { return actionMenu_; }
    TArchiverDialogs& Dialogs() { return *dialogs_; }
    TShellBrowser& ShellBrowser() { return *shellBrowser_; }
    TViewerPanel& PanelView() { return *panelView_; }
    QString StatusPos() const { return statusPos_->text(); }
    QString StatusSimpleText() const { return simpleText_->text(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The dialogs serve the engine's events through the status bar and the lamp.
    friend class TArchiverDialogs;
    friend class TShellBrowser;
    void CreateMenus();
    void CreateArchiveItems(QMenu* file);
    void CreateShellViews();
    void CreateStatus();
    void ShowPage(bool zipview);
    void TreeClicked(const QModelIndex& index);
    void ListFilled(const QString& folder);
    void OpenArchiveDialog();
    void ClearStrip();
    void RenameArchiveDialog();
    void ZipView1HeaderClick();
    void ZipView1Click(int row, int col);
    void ZipView1KeyUp(int key);
    // Row's entry: an archive is taken out and listed (when nested is set), any other
    // entry goes to the viewer.
    void OpenListEntry(int row, bool nested);
    void CommandEnded();
    // The viewer follows a file (or folder of it) renamed in the shell views.
    void FollowRenamedFile(const QString& from, const QString& to);

    ArchiverContext& context_;
    QStringList arguments_;
    QString StartFileName;
    // The file the last DisplayFile listed, or refused though named as an archive.
    QString opened_;
    bool shown_ = false;
    bool closeWhenIdle_ = false;
    TShellFileModel* treeModel_;
    TShellFileModel* listModel_;
    QTreeView* tree_;
    QTreeView* list_;
    QStackedWidget* pages_;
    TZipView* zipView_;
    QComboBox* comboBox1_;
    QMenu* actionMenu_ = nullptr;
    QMenu* popupMenu1_ = nullptr;
    QLabel* lblStatus_;
    TStatusBar* statusBar1_;
    QLabel* panels_[5];
    QProgressBar* progressBar1_;
    QProgressBar* progressBar2_;
    TStatusLamp* pbxLed_;
    TArchiverDialogs* dialogs_;
    TShellBrowser* shellBrowser_;

    // The viewer beneath the archive list and its commands.
    QWidget* CreateViewer(QWidget* above);
    void AddViewerCommands();
    platform::MessageBoxes messages_{this};
    TViewerPanel* panelView_ = nullptr;
    QLabel* statusPos_ = nullptr;
    QLabel* simpleText_ = nullptr;
};

} // namespace qm
