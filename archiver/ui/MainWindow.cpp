/*
 * Builds a window with a folder tree on the left and, on the right, an archive list or file list
 * above a viewer, and steers what they show. A path picked in the tree, the file list, the recent
 * box or the open dialog reaches DisplayFile, which fills the context's rows through RefreshList
 * and then switches the page. Events still arrive while a command runs, so the handlers that would
 * replace the listing ask context_.Busy() first. Closing during a command is put off until the
 * context reports its end.
 */
#include "archiver/ui/MainWindow.h"

#include "archive/view/ZipView.h"
#include "archiver/ArchiveExtensions.h"
#include "archiver/ArchiveRows.h"
#include "archiver/NestedArchive.h"
#include "archiver/ShellOperations.h"
#include "archiver/ui/ArchiveCommands.h"
#include "archiver/ui/ArchiverDialogs.h"
#include "archiver/ui/ShellBrowser.h"
#include "archiver/ui/ShellFileModel.h"
#include "archiver/ui/StatusStrip.h"
#include "common/FormPlacement.h"
#include "common/Settings.h"
#include "common/Skin.h"
#include "platform/LocalFiles.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace qm {

namespace {

// Set on the tree's model only; the file list gets no name masks and so shows other files too.
const QStringList kTreeArchiveMasks = {"*.uue", "*.xxe", "*.enc", "*.tar", "*.gz",  "*.zip",
                                       "*.zoo", "*.lha", "*.lzh", "*.arc", "*.arj", "*.bh",
                                       "*.pak", "*.cab", "*.rar", "*.jar", "*.ace"};

// ".\rest" names a file under the program's folder.
QString ExpandProgramRelative(const QString& argument) {
    if (!argument.startsWith(QLatin1String(".\\"))) return argument;
    // Only the backslash form gets here; "./a.zip" was returned unchanged. ".\docs\a.zip" loses
    // its first two characters, is cut to 200 characters and becomes "docs/a.zip" below the
    // program's folder.
    QString rest = argument.mid(2).left(200);
    rest.replace('\\', '/');
    return QDir(QCoreApplication::applicationDirPath()).filePath(rest);
}

} // namespace

TfrmVornZipMain::TfrmVornZipMain(ArchiverContext& context, QStringList arguments, QWidget* parent)
    : QMainWindow(parent), context_(context), arguments_(std::move(arguments)) {
    setWindowTitle(kCaption);
    SetSkinName(ReadProductSetting(kControlSubkey, "Skin", "Base"));
    // The order of these calls matters. The layout made by CreateShellViews takes statusBar1_, and
    // the viewer takes lblStatus_, so the status parts come first. AddViewerCommands comes last
    // because it needs the Exit item, the viewer, shellBrowser_ and dialogs_.
    CreateStatus();
    CreateShellViews();
    CreateMenus();
    shellBrowser_ = new TShellBrowser(*this);
    dialogs_ = new TArchiverDialogs(*this, context_);
    AddViewerCommands();
    resize(750, 500);

    if (!arguments_.isEmpty()) {
        const QFileInfo start(ExpandProgramRelative(arguments_.first()));
        if (start.isDir()) {
            // The tree's currentChanged signal is connected further down, so this does not reach
            // TreeClicked and the list has to be given its folder by hand.
            tree_->setCurrentIndex(treeModel_->index(start.absoluteFilePath()));
            // setRootPath returns the index of the folder it was given, which is what the view
            // needs as its root.
            list_->setRootIndex(listModel_->setRootPath(start.absoluteFilePath()));
        } else if (start.exists()) {
            // A file, or a pipe or device named as an archive: its folder is shown.
            tree_->setCurrentIndex(treeModel_->index(start.absolutePath()));
            // Kept until ListFilled finds the file among the rows: the model loads a folder in the
            // background, so its row need not exist yet.
            StartFileName = arguments_.last();
            list_->setRootIndex(listModel_->setRootPath(start.absolutePath()));
        }
    }
    tree_->scrollTo(tree_->currentIndex());
    // The file list follows the tree's current folder, also when the keyboard moves it.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                // A file reached with the keyboard is left alone. Only a click on it, through the
                // tree's clicked signal, goes on to open it.
                if (treeModel_->isDir(index)) TreeClicked(index);
            });
    RestoreFormPlacement(this, "Bellcrate");
    ShowPage(false);
    context_.OnCommandEnded = [this] { CommandEnded(); };
    auto* commands = new TArchiveCommands(*this, context_);
    commands->ShowInViewer = [this](const QString& path) {
        // An empty path leaves the viewer as it is.
        if (!path.isEmpty()) panelView_->ViewFile(path);
    };
    OnPreviewEntry = [commands](int row) { commands->ShowInViewer(commands->PreviewEntry(row)); };
}

TfrmVornZipMain::~TfrmVornZipMain() {
    delete dialogs_;
    delete shellBrowser_;
    // The callback captures this window, while the context is owned outside it. Left in place, it
    // would call into a destroyed object when a later command ends.
    context_.OnCommandEnded = nullptr;
    zipView_->Clear();
    SaveFormPlacement(this, "Bellcrate");
}

void TfrmVornZipMain::closeEvent(QCloseEvent* event) {
    // The running command owns what it works on: it is cancelled and the window closes
    // once it has ended.
    if (context_.Busy()) {
        // Set before Cancel, so that CommandEnded finds the flag even if the command ends within
        // that call.
        closeWhenIdle_ = true;
        context_.Cancel();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TfrmVornZipMain::CommandEnded() {
    if (!closeWhenIdle_) return;
    // Closing waits for the next turn of the event loop, so that the code reporting the end can
    // return first. The flag is cleared before close(), because closeEvent sets it again if
    // another command has started meanwhile.
    QTimer::singleShot(0, this, [this] {
        closeWhenIdle_ = false;
        close();
    });
}

void TfrmVornZipMain::CreateShellViews() {
    treeModel_ = new TShellFileModel(this);
    // AllDirs lists folders whatever their names, so the archive masks set next thin out the files
    // only.
    treeModel_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    treeModel_->setNameFilters(kTreeArchiveMasks);
    // Files that match no mask are hidden; with true they would stay in the tree, greyed out.
    treeModel_->setNameFilterDisables(false);
    treeModel_->setRootPath(QStringLiteral("/"));
    tree_ = new QTreeView;
    tree_->setObjectName("StShellTreeView1");
    tree_->setModel(treeModel_);
    for (int column = 1; column < treeModel_->columnCount(); ++column)
        tree_->hideColumn(column);
    tree_->setHeaderHidden(true);
    tree_->setCurrentIndex(treeModel_->index(QDir::homePath()));
    connect(tree_, &QTreeView::clicked, this, &TfrmVornZipMain::TreeClicked);
    treeModel_->OnRenamed = [this](const QString& from, const QString& to) {
        FollowRenamedFile(from, to);
    };

    listModel_ = new TShellFileModel(this);
    listModel_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    listModel_->OnRenamed = treeModel_->OnRenamed;
    // A report of the folder's files: name with icon, size, type and date, one row each.
    list_ = new QTreeView;
    list_->setObjectName("StShellListView1");
    list_->setModel(listModel_);
    // Without decoration and expansion the tree view acts as a flat table. A folder is entered by
    // activating its row, which makes it the new root.
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->header()->resizeSection(0, 220);
    list_->setRootIndex(listModel_->setRootPath(QDir::homePath()));
    // Rows may arrive after the folder is reported loaded: the count follows both.
    connect(listModel_, &QFileSystemModel::directoryLoaded, this, &TfrmVornZipMain::ListFilled);
    connect(listModel_, &QFileSystemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        // The model may also insert rows under folders other than the one on show; those must not
        // start a recount.
        if (parent == list_->rootIndex()) ListFilled(listModel_->rootPath());
    });
    connect(list_, &QTreeView::activated, this, [this](const QModelIndex& index) {
        const QFileInfo file = listModel_->fileInfo(index);
        // This handler moves the list alone: the tree keeps its current folder, and an activated
        // file is passed over.
        if (file.isDir()) list_->setRootIndex(listModel_->setRootPath(file.absoluteFilePath()));
    });

    zipView_ = new TZipView(context_.Rows);
    zipView_->setObjectName("ZipView1");
    zipView_->ClearSections();
    for (const TArchiveColumn& column : ArchiveColumns)
        zipView_->AddSection(column.Title, column.Width);
    zipView_->OnHeaderClick = [this](TZipView&, int) { ZipView1HeaderClick(); };
    zipView_->OnClick = [this](TZipView&, int row, int col) { ZipView1Click(row, col); };
    zipView_->OnKeyUp = [this](TZipView&, int& key, Qt::KeyboardModifiers) { ZipView1KeyUp(key); };
    // Hidden and in no layout, the box serves as the store of recent names that showEvent and
    // UpdateComboBox1 work with.
    comboBox1_ = new QComboBox(this);
    comboBox1_->setObjectName("ComboBox1");
    comboBox1_->hide();
    // The activated signal comes from a user's choice only, so the setCurrentIndex calls in
    // UpdateComboBox1 and CloseArchive do not start another listing.
    connect(comboBox1_, &QComboBox::activated, this,
            [this](int index) { DisplayFile(comboBox1_->itemText(index)); });

    pages_ = new QStackedWidget;
    pages_->addWidget(zipView_);
    pages_->addWidget(list_);
    auto* pnlStatus = new QWidget;
    auto* column = new QVBoxLayout(pnlStatus);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pages_, 1);
    column->addWidget(statusBar1_);
    auto* splitter = new QSplitter;
    splitter->addWidget(tree_);
    splitter->addWidget(CreateViewer(pnlStatus));
    // 200 and 550 add up to the width of 750 that the constructor gives the window.
    splitter->setSizes({200, 550});
    setCentralWidget(splitter);
}

void TfrmVornZipMain::CreateStatus() {
    lblStatus_ = new QLabel;
    // With the Ignored policy a long text is cut off instead of forcing the window wider.
    lblStatus_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(lblStatus_, 1);
    auto* bar = statusBar1_ = new TStatusBar;
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(false);
    bar->OnClick = [this] {
        // A click goes back from the selection's totals to those of the whole archive. During a
        // command it is ignored, since DisplayTotals would wipe the message and hide the progress
        // bars.
        if (!context_.Busy()) DisplayTotals(0);
    };
    // The progress bars take what room the panels leave: they never make the window wider.
    const int widths[5] = {90, 90, 125, 150, 70};
    for (int i = 0; i < 5; ++i) {
        panels_[i] = new QLabel;
        panels_[i]->setMinimumWidth(widths[i]);
        bar->addWidget(panels_[i]);
    }
    progressBar1_ = new QProgressBar;
    progressBar2_ = new QProgressBar;
    for (QProgressBar* progress : {progressBar1_, progressBar2_}) {
        progress->setRange(0, 100);
        progress->setMaximumWidth(80);
        progress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        progress->hide();
        bar->addPermanentWidget(progress);
    }
    pbxLed_ = new TStatusLamp;
    pbxLed_->OnClick = [this] { pbxLedClick(); };
    bar->addPermanentWidget(pbxLed_);
    // A message hides the panels while a command runs: the strip keeps the least width
    // it has with them, so that the panes beside and above it do not move meanwhile.
    bar->setMinimumWidth(bar->minimumSizeHint().width());
}

void TfrmVornZipMain::SetStatusText(const QString& text) {
    statusBar1_->showMessage(text);
    // Draws at once instead of with the next paint event, so the text is seen even when long work
    // follows directly.
    statusBar1_->repaint();
}

QString TfrmVornZipMain::StatusMessage() const {
    return statusBar1_->currentMessage();
}

QStatusBar& TfrmVornZipMain::StatusBar1() {
    return *statusBar1_;
}

void TfrmVornZipMain::pbxLedClick() {
    if (!context_.Busy()) return;
    context_.Cancel();
    SetStatusText(QStringLiteral("Aborting..."));
    // Only the cursor is given back here; this method leaves the lamp as it is.
    zipView_->unsetCursor();
}

void TfrmVornZipMain::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    CreateArchiveItems(file);
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("&Exit"));
    // AddViewerCommands finds the item by this name and puts the viewer's items in front of it.
    exit->setObjectName("btnExit");
    connect(exit, &QAction::triggered, this, [this] { close(); });
}

void TfrmVornZipMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again whenever the window is hidden and shown anew; the first listing must
    // happen once only.
    if (shown_) return;
    shown_ = true;
    DisplayFile(arguments_.isEmpty() ? comboBox1_->itemText(0) : arguments_.first());
}

void TfrmVornZipMain::ShowPage(bool zipview) {
    // The cast gives both branches one pointer type. The page has to change before DisplayTotals
    // runs, because that fills the panels only while the archive list is the current page.
    pages_->setCurrentWidget(zipview ? static_cast<QWidget*>(zipView_) : list_);
    // The strip sums up the archive list: over the file list it shows nothing.
    if (zipview)
        DisplayTotals(0);
    else
        ClearStrip();
    EnableMenus();
}

void TfrmVornZipMain::ClearStrip() {
    for (QLabel* panel : panels_)
        panel->clear();
}

bool TfrmVornZipMain::ViewerShowsEntry() {
    const QString preview = context_.PreviewFolder();
    // The added slash keeps folders with a common beginning apart: with the preview folder
    // /tmp/p1, /tmp/p1/a.txt counts as an entry and /tmp/p12/a.txt does not.
    return !preview.isEmpty() && panelView_->ViewedFile().startsWith(preview + '/');
}

bool TfrmVornZipMain::ZipviewActive() const {
    return pages_->currentWidget() == zipView_;
}

void TfrmVornZipMain::DisplayFile(const QString& name) {
    // Events handled during a run may ask for another listing: refused.
    if (context_.Busy()) return;
    const QFileInfo file(name);
    // The open dialog starts in the current folder, so it comes up where the last file was found.
    if (file.exists()) QDir::setCurrent(file.absolutePath());
    // The viewer and its status show nothing of another archive.
    if (file.absoluteFilePath() != QFileInfo(context_.ArchiveFile()).absoluteFilePath())
        panelView_->ClearViewer();
    // Stays empty if the name is neither listed nor refused below, which tells ListFilled that a
    // start file still has to be opened.
    opened_.clear();
    if (RefreshList(name)) {
        opened_ = file.absoluteFilePath();
        ShowPage(true);
    } else if (file.isFile() && IsTreeArchiveName(name)) {
        // A file named as an archive that is none says so.
        opened_ = file.absoluteFilePath();
        dialogs_->Prompts.Message(name + (file.isReadable()
                                              ? QStringLiteral(": not an archive of a known type.")
                                              : QStringLiteral(": cannot be read.")));
    } else if (file.exists() && !file.isDir() && IsTreeArchiveName(name)) {
        // Something else named as an archive (a pipe, a device) is not opened: the error
        // window says so.
        opened_ = file.absoluteFilePath();
        context_.RefuseNotRegular(name);
    }
    Command("mnuClose1")->setEnabled(true);
    setWindowTitle(context_.CaptionAfterOpen(name));
    // The recent box is refilled only if the context gave a caption other than the plain kCaption.
    if (windowTitle() != kCaption) UpdateComboBox1(name);
}

void TfrmVornZipMain::UpdateComboBox1(const QString& name) {
    comboBox1_->clear();
    comboBox1_->addItems(context_.RecentArchives.Items());
    // The whole text is compared without regard to case. A name that is not in the box gives -1,
    // which leaves nothing selected.
    comboBox1_->setCurrentIndex(comboBox1_->findText(name, Qt::MatchFixedString));
}

bool TfrmVornZipMain::RefreshList(const QString& name) {
    if (context_.Busy()) return false;
    ApplicationBusy();
    // The view is emptied before the context reads the new archive, so that it does not go on
    // showing old rows meanwhile.
    zipView_->Clear();
    SetStatusText({});
    const bool valid = context_.RefreshList(name);
    // From here on a failed listing is treated like a good one: commands, totals, cursor and lamp
    // must not stay in the busy state.
    EnableMenus();
    DisplayTotals(0);
    ApplicationWaiting();
    return valid;
}

void TfrmVornZipMain::DisplayTotals(int mode) {
    // Mode 1 asks for the totals of the selected rows. With nothing selected, or in another mode,
    // these totals of the whole list stand.
    TListTotals totals = context_.WholeTotals(context_.Rows.Count());
    if (mode == 1 && zipView_->GetSelCount() > 0)
        totals = context_.Rows.Totals([this](int row) { return zipView_->GetSelected(row); });
    // The result must hold at least five texts, one for each panel. On the file list page they are
    // dropped and the panels are blanked.
    const QStringList texts = TotalsPanels(context_.ArcType(), totals);
    for (int i = 0; i < 5; ++i)
        panels_[i]->setText(ZipviewActive() ? texts[i] : QString());
    // Takes away what a command left on the strip. Clearing the message brings the panels back
    // into view, so this must not run in the middle of a command.
    progressBar1_->setValue(0);
    progressBar2_->setValue(0);
    progressBar1_->hide();
    progressBar2_->hide();
    statusBar1_->clearMessage();
    statusBar1_->repaint();
}

QStringList TfrmVornZipMain::StatusPanels() const {
    QStringList texts;
    for (const QLabel* panel : panels_)
        texts << panel->text();
    return texts;
}

void TfrmVornZipMain::ApplicationBusy() {
    // The cursor is set and unset without a count, so the first ApplicationWaiting ends the busy
    // state. OpenListEntry therefore closes its own pair before DisplayFile opens the next one.
    zipView_->setCursor(Qt::WaitCursor);
    pbxLed_->SetBusy(true);
}

void TfrmVornZipMain::ApplicationWaiting() {
    zipView_->unsetCursor();
    pbxLed_->SetBusy(false);
}

void TfrmVornZipMain::TreeClicked(const QModelIndex& index) {
    // The running command keeps its archive in the list and its file in the viewer.
    if (context_.Busy()) return;
    setWindowTitle(kCaption);
    panelView_->ClearViewer();
    const QFileInfo item = treeModel_->fileInfo(index);
    if (item.isDir()) {
        list_->setRootIndex(listModel_->setRootPath(item.absoluteFilePath()));
        ShowPage(false);
    } else if (item.exists()) {
        // Switched before the listing, so that the archive page also stays up when DisplayFile
        // refuses the file.
        ShowPage(true);
        if (IsTreeArchiveName(item.absoluteFilePath())) DisplayFile(item.absoluteFilePath());
    }
}

void TfrmVornZipMain::ListFilled(const QString& folder) {
    // A folder may finish loading after the user has moved on; its late report is ignored.
    if (folder != listModel_->rootPath()) return;
    const QModelIndex root = list_->rootIndex();
    const int count = listModel_->rowCount(root);
    // With 12 rows and a hidden count of 3 the label reads "12 object(s) (plus 3 hidden)"; a count
    // of zero leaves the bracket out.
    const int hidden = HiddenEntryCount(folder, listModel_->nameFilters());
    QString text = QStringLiteral("%1 object(s)").arg(count);
    if (hidden > 0) text += QStringLiteral(" (plus %1 hidden)").arg(hidden);
    lblStatus_->setText(text);
    if (!StartFileName.isEmpty()) {
        const QModelIndex start =
            listModel_->index(QFileInfo(ExpandProgramRelative(StartFileName)).absoluteFilePath());
        // The row has not arrived yet, or lies in another folder. StartFileName is kept, so the
        // next report of loaded or inserted rows tries again.
        if (!start.isValid() || start.parent() != root) return;
        // Cleared before the file is opened, so that further rows arriving do not open it a second
        // time.
        StartFileName.clear();
        list_->setCurrentIndex(start);
        list_->scrollTo(start);
        // A start file already listed or refused is not opened twice: a refusal would be
        // said twice.
        if (listModel_->filePath(start) != opened_) shellBrowser_->ShowSelectedListItem();
    }
}

void TfrmVornZipMain::OpenShellItem(const QString& path) {
    if (context_.Busy()) return;
    // A link is judged by its target: one called "latest" that points to a.zip is tested, and
    // opened, under the name a.zip.
    const QString target = QFileInfo(path).isSymLink() ? QFileInfo(path).symLinkTarget() : path;
    if (!IsListArchiveName(target)) {
        ShowPage(false);
        panelView_->ViewFile(target);
        return;
    }
    ShowPage(true);
    list_->setCursor(Qt::WaitCursor);
    DisplayFile(target);
    list_->unsetCursor();
}

void TfrmVornZipMain::FollowRenamedFile(const QString& from, const QString& to) {
    const QString viewed = panelView_->ViewedFile();
    // Either the file itself was renamed or a folder above it. With /a/old renamed to /a/new, the
    // viewed /a/old/x.txt keeps its tail from position 6, "/x.txt", and becomes /a/new/x.txt. The
    // slash in the test keeps /a/older out.
    if (viewed == from)
        panelView_->ViewFile(to);
    else if (viewed.startsWith(from + '/'))
        panelView_->ViewFile(to + viewed.mid(from.size()));
}

void TfrmVornZipMain::OpenArchiveDialog() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open Archive..."),
                                                      QDir::currentPath(), ArchivesFilter());
    if (file.isEmpty())
        setWindowTitle(QString());
    else
        DisplayFile(file);
}

void TfrmVornZipMain::CloseArchive() {
    if (context_.Busy()) return;
    context_.Close();
    ApplicationBusy();
    zipView_->Clear();
    ApplicationWaiting();
    // Nothing of the closed archive stays on screen: neither its totals nor an entry of
    // it in the viewer.
    ClearStrip();
    if (ViewerShowsEntry()) panelView_->ClearViewer();
    setWindowTitle(kCaption);
    // The recent names stay in the box; only the selection goes.
    comboBox1_->setCurrentIndex(-1);
    EnableMenus();
}

void TfrmVornZipMain::RenameArchiveDialog() {
    const QString current = context_.ArchiveFile();
    if (current.isEmpty()) return;
    bool confirmed = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Rename current archive..."),
                                               current, QLineEdit::Normal, current, &confirmed);
    if (confirmed && !name.isEmpty()) RenameArchive(name);
}

void TfrmVornZipMain::RenameArchive(const QString& newName) {
    const QString current = context_.ArchiveFile();
    if (current.isEmpty() || context_.Busy()) return;
    // A relative new name is resolved against the current folder, which DisplayFile sets to the
    // archive's own: with /x/a.zip open, "b.zip" becomes /x/b.zip. An error code that is set means
    // failure, and the archive then stays open under its old name.
    if (const std::error_code error = platform::RenameNoReplace(
            current.toStdString(), QFileInfo(newName).absoluteFilePath().toStdString())) {
        QMessageBox::critical(this, kCaption,
                              QStringLiteral("Cannot rename %1 to %2: %3")
                                  .arg(current, newName, QString::fromStdString(error.message())));
        return;
    }
    // Listing again carries the new name into the context, the caption and the recent box.
    DisplayFile(newName);
}

void TfrmVornZipMain::ZipView1HeaderClick() {
    zipView_->Sort();
}

void TfrmVornZipMain::ZipView1Click(int row, int col) {
    // Rows clicked while a listing still runs wait for its totals.
    if (context_.Busy()) return;
    // A click in column 0 sums up the selection, one in another column the whole archive.
    // ZipView1KeyUp passes column 0 for Enter to get the former.
    DisplayTotals(col == 0 ? 1 : 0);
    // A click that extends the selection only selects.
    if (QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) return;
    OpenListEntry(row, true);
}

void TfrmVornZipMain::ZipView1KeyUp(int key) {
    if (context_.Busy()) return;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        DisplayTotals(1);
        // Moving through the list previews plain entries but must not unpack each nested archive
        // it passes; that takes a click or Enter.
        OpenListEntry(zipView_->GetItemIndex(), false);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ZipView1Click(zipView_->GetItemIndex(), 0);
        break;
    default:
        break;
    }
}

void TfrmVornZipMain::OpenListEntry(int row, bool nested) {
    // Row numbers come straight from the view, so one that points at no entry is stopped here
    // before it reaches the rows.
    if (row < 0 || row >= context_.Rows.Count()) return;
    const QString path = StoredName(context_.Rows.Row(row));
    if (!IsTreeArchiveName(path)) {
        if (OnPreviewEntry) OnPreviewEntry(row);
        return;
    }
    if (!nested || context_.Busy()) return;
    ApplicationBusy();
    const QString extracted = ExtractNestedArchive(context_, path);
    ApplicationWaiting();
    // An empty result means that nothing was taken out, and the present listing stays.
    if (!extracted.isEmpty()) DisplayFile(extracted);
}

QWidget* TfrmVornZipMain::CreateViewer(QWidget* above) {
    // The viewer's file name shares the free room with the object count, which a long
    // name would otherwise squeeze out.
    simpleText_ = new QLabel;
    simpleText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(simpleText_, 1);
    statusPos_ = new QLabel;
    // Room for four-digit positions is kept from the start, so the labels beside it do not shift
    // as the caret moves.
    statusPos_->setMinimumWidth(
        statusPos_->fontMetrics().horizontalAdvance(QStringLiteral("Line: 9999   Col: 9999")));
    statusBar()->addPermanentWidget(statusPos_);
    panelView_ = new TViewerPanel(*lblStatus_, *statusPos_, messages_);
    // A long path is cut by the panels beside it; the hint shows it whole.
    panelView_->OnStatusText = [this](const QString& text) {
        simpleText_->setText(text);
        simpleText_->setToolTip(text);
    };
    // Whenever the viewer calls this, the archive list is emptied as well. A listing therefore has
    // to be filled after the viewer is cleared, the order DisplayFile keeps.
    panelView_->OnClearViewer = [this] { zipView_->Clear(); };
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(above);
    splitter->addWidget(panelView_);
    splitter->setSizes({250, 200});
    return splitter;
}

void TfrmVornZipMain::AddViewerCommands() {
    QAction* exit = Command("btnExit");
    // The File menu is reached through its Exit item, as the first object the item was added to.
    // Adding the item to another widget before CreateMenus puts it in the menu would break this.
    auto* file = qobject_cast<QMenu*>(exit->associatedObjects().value(0));
    for (const auto& [name, caption, command] :
         {std::tuple{"btnSaveAs", "&Save as ...", &TViewerPanel::btnSaveAsClick},
          std::tuple{"btnPrint", "&Print", &TViewerPanel::btnPrintClick}}) {
        auto* action = new QAction(QString::fromLatin1(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, panelView_, command);
        // Each item goes in directly before Exit, so the menu's end reads Save as, Print,
        // separator, Exit.
        file->insertAction(exit, action);
    }
    file->insertSeparator(exit);
    // Edit's items away from the shell views act on the viewer.
    TViewerPanel* viewer = panelView_;
    shellBrowser_->Viewer = {[viewer] { viewer->UndoText(); }, [viewer] { viewer->CutText(); },
                             [viewer] { viewer->CopyText(); }, [viewer] { viewer->PasteText(); },
                             [viewer] { viewer->btnFindClick(); }};
    TfrmFindIt& find = dialogs_->frmFindIt;
    viewer->OnShowFindWindow = [&find] {
        // show() alone would leave a find window that is already open behind the others; the next
        // two calls bring it forward and give it the keyboard.
        find.show();
        find.raise();
        find.activateWindow();
    };
    find.FindDialog1Find = [viewer](const QString& text, bool wholeWord, bool matchCase) {
        // The two flags change places here: the find window reports whole word first, the viewer
        // takes match case first. Both are bool, so the compiler would not notice a mix-up.
        viewer->FindDialog1Find(text, matchCase, wholeWord);
    };
}

} // namespace qm
