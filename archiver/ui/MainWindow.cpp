#include "archiver/ui/MainWindow.h"

#include "archive/view/ZipView.h"
#include "archiver/ArchiveExtensions.h"
#include "archiver/ArchiveRows.h"
#include "archiver/ShellOperations.h"
#include "archiver/ui/ArchiveCommands.h"
#include "archiver/ui/ArchiverDialogs.h"
#include "archiver/ui/ShellBrowser.h"
#include "archiver/ui/ShellFileModel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QListView>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeView>

namespace qm {

namespace {

const QStringList kTreeArchiveMasks = {"*.uue", "*.xxe", "*.enc", "*.tar", "*.gz",  "*.zip",
                                       "*.zoo", "*.lha", "*.lzh", "*.arc", "*.arj", "*.bh",
                                       "*.pak", "*.cab", "*.rar", "*.jar", "*.ace"};

const QString kOpenFilter = QStringLiteral(
    "ALL Archives |*.ace;*.arc;*.arj;*.bh;*.cab;*.enc;*.exe;*.gz;*.ha;*.jar;*.lha;*.lzh;*.mbf;"
    "*.mim;*.pak;*.pk3;*.pk_;*.rar;*.tar;*.tgz;*.uue;*.xxe;*.z;*.zip;*.zoo");

// ".\rest" names a file under the program's folder.
QString ExpandProgramRelative(const QString& argument) {
    if (!argument.startsWith(QLatin1String(".\\"))) return argument;
    QString rest = argument.mid(2).left(200);
    rest.replace('\\', '/');
    return QDir(QCoreApplication::applicationDirPath()).filePath(rest);
}

} // namespace

TfrmVornZipMain::TfrmVornZipMain(ArchiverContext& context, QStringList arguments, QWidget* parent)
    : QMainWindow(parent), context_(context), arguments_(std::move(arguments)) {
    setWindowTitle(kCaption);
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
            tree_->setCurrentIndex(treeModel_->index(start.absoluteFilePath()));
            list_->setRootIndex(listModel_->setRootPath(start.absoluteFilePath()));
        } else if (start.isFile()) {
            tree_->setCurrentIndex(treeModel_->index(start.absolutePath()));
            StartFileName = arguments_.last();
            list_->setRootIndex(listModel_->setRootPath(start.absolutePath()));
        }
    }
    tree_->scrollTo(tree_->currentIndex());
    ShowPage(false);
    EnableMenus();
    auto* commands = new TArchiveCommands(*this, context_);
    commands->ShowInViewer = [this](const QString& path) {
        if (!path.isEmpty()) panelView_->ViewFile(path);
    };
}

TfrmVornZipMain::~TfrmVornZipMain() {
    delete dialogs_;
    delete shellBrowser_;
}

void TfrmVornZipMain::CreateShellViews() {
    treeModel_ = new TShellFileModel(this);
    treeModel_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    treeModel_->setNameFilters(kTreeArchiveMasks);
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

    listModel_ = new TShellFileModel(this);
    listModel_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    list_ = new QListView;
    list_->setObjectName("StShellListView1");
    list_->setModel(listModel_);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setRootIndex(listModel_->setRootPath(QDir::homePath()));
    // Rows may arrive after the folder is reported loaded: the count follows both.
    connect(listModel_, &QFileSystemModel::directoryLoaded, this, &TfrmVornZipMain::ListFilled);
    connect(listModel_, &QFileSystemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        if (parent == list_->rootIndex()) ListFilled(listModel_->rootPath());
    });
    connect(list_, &QListView::activated, this, [this](const QModelIndex& index) {
        const QFileInfo file = listModel_->fileInfo(index);
        if (file.isDir()) list_->setRootIndex(listModel_->setRootPath(file.absoluteFilePath()));
    });

    zipView_ = new TZipView;
    zipView_->setObjectName("ZipView1");
    zipView_->ClearSections();
    for (const TArchiveColumn& column : ArchiveColumns)
        zipView_->AddSection(column.Title, column.Width);
    zipView_->OnHeaderClick = [this](TZipView&, int section) { ZipView1HeaderClick(section); };
    zipView_->OnSortCompare = [](TZipView&, QString& item1, QString& item2, int column) {
        if (column != colRatio) return;
        item1.chop(1);
        item2.chop(1);
    };
    zipView_->OnClick = [this](TZipView&, int row, int col) { ZipView1Click(row, col); };

    pages_ = new QStackedWidget;
    pages_->addWidget(zipView_);
    pages_->addWidget(list_);
    auto* splitter = new QSplitter;
    splitter->addWidget(tree_);
    splitter->addWidget(CreateViewer(pages_));
    splitter->setSizes({200, 550});
    setCentralWidget(splitter);
}

void TfrmVornZipMain::CreateStatus() {
    auto* bar = statusBar();
    lblStatus_ = new QLabel;
    bar->addWidget(lblStatus_);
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
        progress->hide();
        bar->addPermanentWidget(progress);
    }
    pbxLed_ = new QLabel;
    pbxLed_->setFixedSize(14, 14);
    pbxLed_->setToolTip(QStringLiteral("Click when red to cancel operation"));
    bar->addPermanentWidget(pbxLed_);
    SetLedColor(false);
}

void TfrmVornZipMain::CreateMenus() {
    auto add = [this](QMenu* menu, const char* name, const QString& caption, auto slot,
                      const QKeySequence& key = {}) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        action->setShortcut(key);
        if constexpr (!std::is_same_v<decltype(slot), std::nullptr_t>)
            connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, "mnuNew1", QStringLiteral("&New Archive"), nullptr);
    add(
        file, "mnuOpen1", QStringLiteral("&Open Archive"), [this] { OpenArchiveDialog(); },
        Qt::Key_F2);
    add(file, "mnuClose1", QStringLiteral("&Close Archive"), [this] { CloseArchive(); });
    add(
        file, "mnuRefresh1", QStringLiteral("&Refresh"),
        [this] { DisplayFile(context_.ArchiveFile()); }, QKeySequence(Qt::CTRL | Qt::Key_R));
    file->addSeparator();
    add(file, "btnExit", QStringLiteral("&Exit"), [this] { close(); });
    actionMenu_ = menuBar()->addMenu(QStringLiteral("&Action"));
    add(actionMenu_, "mnuViewRun1", QStringLiteral("&View / Run"), nullptr);
    add(actionMenu_, "mnuAddFiles1", QStringLiteral("&Add Files"), nullptr,
        QKeySequence(Qt::CTRL | Qt::Key_A));
    add(actionMenu_, "mnuExtract1", QStringLiteral("&Extract"), nullptr,
        QKeySequence(Qt::CTRL | Qt::Key_E));
    add(actionMenu_, "mnuDelete1", QStringLiteral("&Delete"), nullptr);
    add(actionMenu_, "mnuEditComment1", QStringLiteral("Edit &Comment..."), nullptr);
    add(actionMenu_, "mnuTestArchive1", QStringLiteral("&Test Archive..."), nullptr);
    add(actionMenu_, "mnuUUEncode1", QStringLiteral("&UUEncode..."), nullptr);
}

QAction* TfrmVornZipMain::Command(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

void TfrmVornZipMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    const QStringList recent = context_.RecentArchives.Items();
    DisplayFile(arguments_.isEmpty() ? recent.value(0) : arguments_.first());
}

void TfrmVornZipMain::ShowPage(bool zipview) {
    pages_->setCurrentWidget(zipview ? static_cast<QWidget*>(zipView_) : list_);
}

bool TfrmVornZipMain::ZipviewActive() const {
    return pages_->currentWidget() == zipView_;
}

void TfrmVornZipMain::DisplayFile(const QString& name) {
    if (context_.Busy()) return;
    const QFileInfo file(name);
    if (file.exists()) QDir::setCurrent(file.absolutePath());
    if (RefreshList(name)) ShowPage(true);
    Command("mnuClose1")->setEnabled(true);
    setWindowTitle(context_.CaptionAfterOpen(name));
}

bool TfrmVornZipMain::RefreshList(const QString& name) {
    if (context_.Busy()) return false;
    ApplicationBusy();
    zipView_->Clear();
    const bool valid =
        context_.RefreshList(name, [this](QStringList row) { zipView_->AddRow(row); });
    EnableMenus();
    DisplayTotals(0);
    ApplicationWaiting();
    return valid;
}

void TfrmVornZipMain::DisplayTotals(int mode) {
    const int rows = zipView_->GetItems().Count();
    TListTotals totals = context_.WholeTotals(rows);
    if (mode == 1 && zipView_->GetSelCount() > 0) {
        totals = {};
        for (int row = 0; row < rows; ++row) {
            if (!zipView_->GetSelected(row)) continue;
            const QStringList& cells = zipView_->GetItems().Fields(row);
            ++totals.Count;
            totals.Packed += cells.value(colPacked).toLongLong();
            totals.Unpacked += cells.value(colUnpacked).toLongLong();
        }
    }
    const QStringList texts = TotalsPanels(context_.ArcType(), totals);
    for (int i = 0; i < 5; ++i)
        panels_[i]->setText(texts[i]);
    progressBar1_->setValue(0);
    progressBar2_->setValue(0);
    progressBar1_->hide();
    progressBar2_->hide();
}

QStringList TfrmVornZipMain::StatusPanels() const {
    QStringList texts;
    for (const QLabel* panel : panels_)
        texts << panel->text();
    return texts;
}

void TfrmVornZipMain::EnableMenus() {
    const TCommandState state = CommandStateFor(context_.ArcType());
    actionMenu_->menuAction()->setVisible(state.Action);
    Command("mnuClose1")->setEnabled(state.Close);
    Command("mnuViewRun1")->setEnabled(state.ViewRun);
    Command("mnuAddFiles1")->setEnabled(state.Add);
    Command("mnuExtract1")->setEnabled(state.Extract);
    Command("mnuDelete1")->setEnabled(state.Delete);
    Command("mnuEditComment1")->setEnabled(state.Comment);
    Command("mnuTestArchive1")->setEnabled(state.Test);
}

void TfrmVornZipMain::ApplicationBusy() {
    zipView_->setCursor(Qt::WaitCursor);
    SetLedColor(true);
}

void TfrmVornZipMain::ApplicationWaiting() {
    zipView_->unsetCursor();
    SetLedColor(false);
}

void TfrmVornZipMain::SetLedColor(bool busy) {
    pbxLed_->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px;")
                               .arg(busy ? QStringLiteral("#ff0000") : QStringLiteral("#008000")));
    pbxLed_->repaint();
}

void TfrmVornZipMain::TreeClicked(const QModelIndex& index) {
    setWindowTitle(kCaption);
    panelView_->ClearViewer();
    const QFileInfo item = treeModel_->fileInfo(index);
    if (item.isDir()) {
        list_->setRootIndex(listModel_->setRootPath(item.absoluteFilePath()));
        ShowPage(false);
    } else if (item.exists()) {
        ShowPage(true);
        if (IsTreeArchiveName(item.absoluteFilePath())) DisplayFile(item.absoluteFilePath());
    }
}

void TfrmVornZipMain::ListFilled(const QString& folder) {
    if (folder != listModel_->rootPath()) return;
    const QModelIndex root = list_->rootIndex();
    const int count = listModel_->rowCount(root);
    const int hidden = HiddenEntryCount(folder, listModel_->nameFilters());
    QString text = QStringLiteral("%1 object(s)").arg(count);
    if (hidden > 0) text += QStringLiteral(" (plus %1 hidden)").arg(hidden);
    lblStatus_->setText(text);
    if (!StartFileName.isEmpty()) {
        const QModelIndex start =
            listModel_->index(QFileInfo(ExpandProgramRelative(StartFileName)).absoluteFilePath());
        if (!start.isValid() || start.parent() != root) return;
        StartFileName.clear();
        list_->setCurrentIndex(start);
        list_->scrollTo(start);
        shellBrowser_->ShowSelectedListItem();
    }
}

void TfrmVornZipMain::OpenShellItem(const QString& path) {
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

void TfrmVornZipMain::OpenArchiveDialog() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open Archive..."),
                                                      QDir::currentPath(), kOpenFilter);
    if (file.isEmpty())
        setWindowTitle(QString());
    else
        DisplayFile(file);
}

void TfrmVornZipMain::CloseArchive() {
    context_.Close();
    ApplicationBusy();
    zipView_->Clear();
    ApplicationWaiting();
    setWindowTitle(kCaption);
    EnableMenus();
}

void TfrmVornZipMain::ZipView1HeaderClick(int section) {
    zipView_->SortKind = SortKindForSection(section, zipView_->SortKind);
    zipView_->Sort();
}

void TfrmVornZipMain::ZipView1Click(int, int col) {
    DisplayTotals(col == 0 ? 1 : 0);
}

QWidget* TfrmVornZipMain::CreateViewer(QWidget* above) {
    simpleText_ = new QLabel;
    statusBar()->addWidget(simpleText_, 1);
    statusPos_ = new QLabel;
    statusPos_->setMinimumWidth(
        statusPos_->fontMetrics().horizontalAdvance(QStringLiteral("Line: 9999   Col: 9999")));
    statusBar()->addPermanentWidget(statusPos_);
    panelView_ = new TViewerPanel(*lblStatus_, *statusPos_, messages_);
    // A long path is cut by the panels beside it; the hint shows it whole.
    panelView_->OnStatusText = [this](const QString& text) {
        simpleText_->setText(text);
        simpleText_->setToolTip(text);
    };
    panelView_->OnClearViewer = [this] { zipView_->Clear(); };
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(above);
    splitter->addWidget(panelView_);
    splitter->setSizes({250, 200});
    return splitter;
}

void TfrmVornZipMain::AddViewerCommands() {
    QAction* exit = Command("btnExit");
    auto* file = qobject_cast<QMenu*>(exit->associatedObjects().value(0));
    for (const auto& [name, caption, command] :
         {std::tuple{"btnSaveAs", "&Save as ...", &TViewerPanel::btnSaveAsClick},
          std::tuple{"btnPrint", "&Print", &TViewerPanel::btnPrintClick}}) {
        auto* action = new QAction(QString::fromLatin1(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, panelView_, command);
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
        find.show();
        find.raise();
        find.activateWindow();
    };
    find.FindDialog1Find = [viewer](const QString& text, bool wholeWord, bool matchCase) {
        viewer->FindDialog1Find(text, matchCase, wholeWord);
    };
}

} // namespace qm
