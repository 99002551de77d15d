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

class QAction;
class QFileSystemModel;
class QListView;
class QMenu;
class QStackedWidget;
class QTreeView;

namespace qm {

class TArchiverDialogs;
class TShellBrowser;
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

    // The parts, for the tests.
    TZipView& ZipView1() { return *zipView_; }
    QTreeView& StShellTreeView1() { return *tree_; }
    QListView& StShellListView1() { return *list_; }
    QStringList StatusPanels() const;
    QString LblStatus() const { return lblStatus_->text(); }
    bool ZipviewActive() const;
    QAction* Command(const char* name) const;
    QMenu* ActionMenu() const { return actionMenu_; }
    TArchiverDialogs& Dialogs() { return *dialogs_; }
    TShellBrowser& ShellBrowser() { return *shellBrowser_; }
    TViewerPanel& PanelView() { return *panelView_; }
    QString StatusPos() const { return statusPos_->text(); }
    QString StatusSimpleText() const { return simpleText_->text(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The dialogs serve the engine's events through the status bar and the lamp.
    friend class TArchiverDialogs;
    friend class TShellBrowser;
    void CreateMenus();
    void CreateShellViews();
    void CreateStatus();
    void ShowPage(bool zipview);
    void TreeClicked(const QModelIndex& index);
    void ListFilled(const QString& folder);
    void SetLedColor(bool busy);
    void OpenArchiveDialog();
    void CloseArchive();
    void ZipView1HeaderClick(int section);
    void ZipView1Click(int row, int col);

    ArchiverContext& context_;
    QStringList arguments_;
    QString StartFileName;
    bool shown_ = false;
    QFileSystemModel* treeModel_;
    QFileSystemModel* listModel_;
    QTreeView* tree_;
    QListView* list_;
    QStackedWidget* pages_;
    TZipView* zipView_;
    QMenu* actionMenu_ = nullptr;
    QLabel* lblStatus_;
    QLabel* panels_[5];
    QProgressBar* progressBar1_;
    QProgressBar* progressBar2_;
    QLabel* pbxLed_;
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
