// The main window's layout and life cycle: create, first show, destroy.
#include "ftp/marlgate/ui/FrmFtp.h"

#include "common/FormPlacement.h"
#include "common/Settings.h"
#include "common/SkinForm.h"
#include "ftp/marlgate/CommandLineSite.h"
#include "ftp/marlgate/ProgramIni.h"
#include "ftp/marlgate/ui/FrmProperties.h"
#include "ftp/marlgate/ui/Headers.h"
#include "ftp/marlgate/ui/RemoteRow.h"
#include "ftp/marlgate/ui/ShellViews.h"
#include "platform/FileAttributes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QMenu>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qm::marlgate {

namespace {
constexpr int kMinimumWidth = 500;
// The usual window size; PlaceWindow also takes it as the screen size when there is no screen.
constexpr int kDesignWidth = 800;
constexpr int kDesignHeight = 600;
constexpr int kLogMinimumHeight = 50;
// Room beside a cell's text for the view's margins.
constexpr int kCellPadding = 20;
// How long a folder of the local tree is held under a drag before it opens.
constexpr int kLocalExpandDelayMs = 2000;

QAction* MakeAction(const QString& text, QObject* parent) { return new QAction(text, parent); }

// Stacks the widgets without margins or gaps. The layout makes `column` their parent, so a widget
// created under a splitter leaves it here.
QWidget* Column(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* w : widgets) layout->addWidget(w);
    return column;
}
} // namespace

// Builds the window without showing it; what has to wait for the first show is in showEvent. The
// widgets come before the skin, the session events and the site tree, which all work on them. The
// parameter is moved into arguments_, so the command-line check reads the member and not the
// emptied parameter.
TfrmFTP::TfrmFTP(const std::filesystem::path& programFile, std::vector<std::string> arguments,
                 TfrmFTPStatus* statusWindow)
    : frmFTPStatus(statusWindow),
      programFolder_(programFile.parent_path()), arguments_(std::move(arguments)),
      commandLineSite_(HasCommandLineSite(arguments_)), siteFiles_(programFolder_) {
    setObjectName("frmFTP");
    setWindowTitle("Quillmark FTP");
    setMinimumWidth(kMinimumWidth);

    // Held as a function, so that another way of answering can replace the message box. Only Yes
    // counts as consent; closing the box with Escape is a No.
    Confirm = [this](const QString& text) {
        return QMessageBox::question(this, QApplication::applicationName(), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    setAcceptDrops(true);
    // Set before any part is built, so that whatever reads the skin later finds its name; "Base"
    // is the fallback.
    SetSkinName(ReadProductSetting(kControlSubkey, "Skin", "Base"));
    SiteManager = new TfrmProperties(SmallImages, this);
    connect(SiteManager, &TfrmProperties::FieldEdited, this, &TfrmFTP::SiteFieldEdited);
    connect(SiteManager, &TfrmProperties::ConnectRequested, this, [this] {
        BtnFastConClick();
        SiteManager->close();
    });
    BuildBars();
    BuildPanel2();
    areas_ = new QSplitter(Qt::Vertical, this);
    areas_->addWidget(BuildRemotePane());
    areas_->addWidget(BuildLocalPane());
    DisplayMemo = new QPlainTextEdit(areas_);
    DisplayMemo->setObjectName("DisplayMemo");
    DisplayMemo->setReadOnly(true);
    DisplayMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DisplayMemo->setMinimumHeight(kLogMinimumHeight);
    // The batch writes into the memo, so the memo has to exist first.
    logLines_ = new TBatchedLines(*DisplayMemo);
    areas_->addWidget(DisplayMemo);
    // The indices follow the order of the addWidget calls: 0 is the remote pane, 1 the local pane
    // and 2 the log. A pane inserted between them would shift the factors.
    areas_->setStretchFactor(0, 3);
    areas_->setStretchFactor(1, 2);
    areas_->setStretchFactor(2, 1);
    setCentralWidget(areas_);
    // Keys reach the lists themselves, but an item view gets its mouse events on the viewport, so
    // for the tree the viewport is watched.
    for (QObject* watched : std::initializer_list<QObject*>{ListView1, ListIcons, TreeView2->viewport(),
                                                            StShellListView1}) {
        watched->installEventFilter(this);
    }
    LoadSkin();
    // Sets the default place and size. The saved placement is restored after it and so takes
    // precedence.
    PlaceWindow();
    RestoreFormPlacement(this, "Marlgate");

    ClearLog();
    InfoLabel->clear();
    StateLabel->clear();
    PageControl1->setCurrentIndex(0);
    // showEvent reads the port from this file, so the name must be set before the window is first
    // shown.
    IniFileName = IniFileNameFor(programFile).string();
    AttachSessionEvents();
    SetConnectedButtons(false);
    // Comes after ClearLog, which would otherwise wipe the warning about damaged site files. With
    // the tree file missing, a message box holds the constructor here until it is closed.
    FillSiteTree();
}

// SaveSites comes first, because it needs the tree that Clear empties. This body runs before Qt
// deletes the child widgets, so the site manager and the lists are still there to be used.
TfrmFTP::~TfrmFTP() {
    SaveSites();
    SiteManager->Clear();
    RestoreCursor();
    SaveFormPlacement(this, "Marlgate");
    DropMadeRows();
}

void TfrmFTP::StopFromSession() {
    // Set before close(), because a close handler runs inside that call and can then see why the
    // window closes.
    stoppedBySession_ = true;
    close();
    QApplication::quit();
}

// The menus and the toolbar share the same QAction objects, so one connection serves both places,
// and enabling or disabling an action shows in both.
void TfrmFTP::BuildBars() {
    actConnect = MakeAction("Connect", this);
    actDisconnect = MakeAction("Disconnect", this);
    actClear = MakeAction("Clear", this);
    actAbort = MakeAction("Abort", this);
    actExit = MakeAction("&Exit", this);
    actSites = MakeAction("Sites", this);
    actNewFolder = MakeAction("New Folder", this);
    actNewSite = MakeAction("New Site", this);
    btnFTP = MakeAction("Comms", this);
    btnFTP->setCheckable(true);
    connect(actConnect, &QAction::triggered, this, &TfrmFTP::BtnFastConClick);
    connect(actDisconnect, &QAction::triggered, this, &TfrmFTP::QuitAsyncButtonClick);
    connect(actClear, &QAction::triggered, this, &TfrmFTP::RzToolbarButton3Click);
    connect(actAbort, &QAction::triggered, this, &TfrmFTP::BtnStopClick);
    connect(actExit, &QAction::triggered, this, &TfrmFTP::BtnExitClick);
    connect(actSites, &QAction::triggered, this, &TfrmFTP::btnSitesClick);
    connect(actNewFolder, &QAction::triggered, this, &TfrmFTP::NewFolder1Click);
    connect(actNewSite, &QAction::triggered, this, &TfrmFTP::NewSite1Click);

    QMenu* file = menuBar()->addMenu("&File");
    file->addActions({actConnect, actDisconnect, actClear, actAbort, actExit});
    QMenu* edit = menuBar()->addMenu("Edit");
    edit->addActions({actNewFolder, actNewSite});

    QToolBar* toolbar = addToolBar("Toolbar");
    toolbar->setObjectName("Toolbar");
    toolbar->addActions({actConnect, actDisconnect, actClear, actAbort, actExit, actSites});
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Puts the Tools bar into a row of its own below the first.
    addToolBarBreak();
    QToolBar* tools = addToolBar("Tools");
    tools->setObjectName("Tools");
    tools->addWidget(new QLabel("Address ", tools));
    Address = new QLineEdit(tools);
    Address->setObjectName("Address");
    tools->addWidget(Address);

    lblStatus = new QLabel("Ready", this);
    lblStatus->setObjectName("lblStatus");
    statusBar()->setObjectName("Statusbar");
    statusBar()->addWidget(lblStatus, 1);
}

// The panel is hidden and gets no layout: its widgets only hold values for the code, as PortEdit
// does with the port that showEvent reads.
void TfrmFTP::BuildPanel2() {
    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    PortEdit = new QLineEdit(Panel2);
    InfoLabel = new QLabel(Panel2);
    StateLabel = new QLabel(Panel2);
    cbDisplay = new QCheckBox("Display Data", Panel2);
    Panel2->hide();
}

// The folder tree stands on the left. On the right a stack holds two views of the same rows, a
// table for the details and a list for the icon styles; SetViewStyle picks the page.
QWidget* TfrmFTP::BuildRemotePane() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    remoteSplit_ = new QSplitter(Qt::Horizontal, PageControl1);
    QSplitter* split = remoteSplit_;
    TreeView2 = new QTreeWidget(split);
    TreeView2->setObjectName("TreeView2");
    TreeView2->setHeaderHidden(true);
    TreeView2->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu4 = new QMenu(TreeView2);
    connect(PopupMenu4->addAction("New Folder"), &QAction::triggered, this, &TfrmFTP::NewFolder2Click);
    connect(PopupMenu4->addAction("Delete Folder"), &QAction::triggered, this,
            &TfrmFTP::DeleteFolder1Click);
    connect(PopupMenu4->addAction("Collapse"), &QAction::triggered, this, &TfrmFTP::Collapse1Click);
    // The signal gives the position in viewport coordinates, so the viewport and not the tree
    // translates it to the screen.
    connect(TreeView2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu4->popup(TreeView2->viewport()->mapToGlobal(at)); });
    split->addWidget(Column(split, {MakeHeader(" Remote folders", split), TreeView2}));

    ListView1 = new RemoteListWidget(RemoteDragMark(), split);
    ListView1->setObjectName("ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true); // a million rows need no height each
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setDragDropMode(QAbstractItemView::DragOnly);
    // No click or key starts an edit by itself, so renaming has to be started by code. The result
    // comes back through itemChanged below.
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu2 = new QMenu(ListView1);
    connect(PopupMenu2->addAction("Delete"), &QAction::triggered, this, &TfrmFTP::Delete2Click);
    connect(PopupMenu2->addAction("Rename"), &QAction::triggered, this, &TfrmFTP::Edit2Click);
    PopupMenu2->addSeparator();
    const std::pair<const char*, ViewStyle> styles[] = {{"Large Icons", ViewStyle::LargeIcons},
                                                        {"Small Icons", ViewStyle::SmallIcons},
                                                        {"List", ViewStyle::List},
                                                        {"Details", ViewStyle::Details}};
    for (const auto& [caption, style] : styles) {
        // Before C++20 a name from a structured binding cannot be captured directly, so the style
        // is copied into a capture of its own.
        connect(PopupMenu2->addAction(caption), &QAction::triggered, this,
                [this, style = style] { SetViewStyle(style); });
    }
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(ListView1->viewport()->mapToGlobal(at)); });
    // The signal also fires when code changes a row, so ListView1Edited is called for the
    // program's own changes to the name column as well as for what the user typed.
    connect(ListView1, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* row, int column) {
                if (column == 0) ListView1Edited(row);
            });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &TfrmFTP::ListView1DblClick);
    ListView1->header()->setSectionsClickable(true);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &TfrmFTP::ListView1ColumnClick);
    ListView1->setHeaderLabels({"Name", "Size", "Type", "Modified", "Attributes"});
    const int widths[] = {163, 61, 61, 81, 61};
    for (int i = 0; i < 5; ++i) ListView1->setColumnWidth(i, widths[i]);
    // Type and Attributes are as wide as their longest usual text in this font.
    for (const auto& [column, sample] : {std::pair{2, "File Folder"}, std::pair{4, "drwxr-xr-x"}}) {
        // Both columns start at 61. Where "File Folder" is 70 pixels wide, 70 + 20 = 90 replaces
        // it; where the text is 35 wide, 55 is less and 61 stays.
        const int needed = ListView1->fontMetrics().horizontalAdvance(sample) + kCellPadding;
        ListView1->setColumnWidth(column, std::max(ListView1->columnWidth(column), needed));
    }
    ListView1->headerItem()->setTextAlignment(1, Qt::AlignRight);
    // The icon and list styles show the same model and selection as the details.
    ListIcons = new QListView(split);
    ListIcons->setObjectName("ListIcons");
    ListIcons->setModel(ListView1->model());
    // Must follow setModel, which gives the view a fresh selection model and would undo the
    // sharing. With one selection for both views, a change of style keeps the selected rows.
    ListIcons->setSelectionModel(ListView1->selectionModel());
    ListIcons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListIcons->setDragDropMode(QAbstractItemView::DragOnly);
    ListIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListIcons->setResizeMode(QListView::Adjust);
    ListIcons->setWrapping(true);
    ListIcons->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListIcons, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(ListIcons->viewport()->mapToGlobal(at)); });
    connect(ListIcons, &QListView::clicked, this, &TfrmFTP::ListView1Click);
    connect(ListIcons, &QListView::doubleClicked, this, &TfrmFTP::ListView1DblClick);
    // The first page added is the current one, so the window starts with the details.
    listStyles_ = new QStackedWidget(split);
    listStyles_->addWidget(ListView1);
    listStyles_->addWidget(ListIcons);
    split->addWidget(listStyles_);
    // The splitter now has two widgets, the tree's column at 0 and the stack at 1; the tree and
    // both lists were created under it but have moved into these. The stack takes the extra width.
    split->setStretchFactor(1, 1);
    connect(TreeView2, &QTreeWidget::itemClicked, this, &TfrmFTP::TreeView2Click);
    connect(ListView1, &QTreeWidget::itemClicked, this, &TfrmFTP::ListView1Click);
    PageControl1->addTab(split, "Remote computer");
    return PageControl1;
}

QWidget* TfrmFTP::BuildLocalPane() {
    auto* pane = new QWidget(this);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MakeHeader(" Local computer", pane));
    localSplit_ = new QSplitter(Qt::Horizontal, pane);
    // One delegate serves both local views. A view does not take ownership of its delegate, so the
    // window is made its parent.
    auto* compressed = new CompressedItemDelegate(
        [](const QString& path) { return platform::IsCompressedFile(QFile::encodeName(path).toStdString()); }, this);

    localFolders_ = new QFileSystemModel(this);
    localFolders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // A QFileSystemModel is read-only by default, which would rule out renaming or deleting
    // through it.
    localFolders_->setReadOnly(false);
    StShellTreeView1 = new ShellView(localSplit_);
    StShellTreeView1->setObjectName("StShellTreeView1");
    StShellTreeView1->setModel(localFolders_);
    StShellTreeView1->setRootIndex(localFolders_->setRootPath(QDir::homePath()));
    // Column 0 is the name; the others are hidden, so the tree shows names only.
    for (int column = 1; column < localFolders_->columnCount(); ++column) {
        StShellTreeView1->hideColumn(column);
    }
    StShellTreeView1->setHeaderHidden(true);
    StShellTreeView1->setAutoExpandDelay(kLocalExpandDelayMs);
    StShellTreeView1->setItemDelegate(compressed);
    StShellTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* localFoldersButton = new QPushButton("Local Folders", localSplit_);
    localSplit_->addWidget(Column(localSplit_, {localFoldersButton, StShellTreeView1}));

    // The list has a model of its own, because its root path follows the folder chosen in the tree
    // while the tree's root stays at the home folder.
    localFiles_ = new QFileSystemModel(this);
    localFiles_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    localFiles_->setReadOnly(false);
    StShellListView1 = new ShellView(localSplit_);
    StShellListView1->setObjectName("StShellListView1");
    StShellListView1->setModel(localFiles_);
    StShellListView1->setRootIsDecorated(false);
    StShellListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StShellListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StShellListView1->setItemDelegate(compressed);
    for (ShellView* view : {StShellTreeView1, StShellListView1}) {
        // `view` is captured by value, because the handler runs long after this loop has ended.
        view->OnDragDrop = [this, view](QDropEvent* drop) { StShellDragDrop(view, drop); };
        view->ContextMenu = BuildLocalMenu(view);
    }
    localSplit_->addWidget(StShellListView1);
    localSplit_->setStretchFactor(1, 1);
    // Connected after setModel, which replaces the selection model. An index belongs to one model,
    // so the folder passes to the list as a path, and setRootPath returns the matching index in
    // the other model. Moves by key count as well as clicks.
    connect(StShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const QString path = localFolders_->filePath(current);
                StShellListView1->setRootIndex(localFiles_->setRootPath(path));
            });
    // Gives the list its first folder directly; later changes arrive through currentChanged.
    StShellListView1->setRootIndex(localFiles_->setRootPath(QDir::homePath()));
    const QModelIndex home = localFolders_->index(QDir::homePath());
    StShellTreeView1->setCurrentIndex(home);
    StShellTreeView1->scrollTo(home);
    layout->addWidget(localSplit_);
    return pane;
}

// Finds the toolbars among the window's children, so it has to run after BuildBars. The site
// manager gets the toolbar font as well.
void TfrmFTP::LoadSkin() {
    const platform::IniFile settings = LoadSkinSettings();
    const SkinFont font = ReadSkinFont("ToolBar", settings);
    for (QToolBar* bar : findChildren<QToolBar*>()) ApplySkinFont(bar, font);
    ApplySkinFont(SiteManager, font);
    update();
    for (QWidget* child : findChildren<QWidget*>()) child->update();
}

// Only the width decides: on a 640 by 480 screen the window takes the whole 640 by 480, and from a
// width of 800 on it is 800 by 600.
void TfrmFTP::PlaceWindow() {
    move(0, 0);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(kDesignWidth, kDesignHeight);
    if (size.width() < kDesignWidth) {
        resize(size);
    } else {
        resize(kDesignWidth, kDesignHeight);
    }
}

void TfrmFTP::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Qt sends a show event again whenever a hidden window returns, and the port and the two
    // opening log lines belong to the first show only.
    if (Shown) return;
    Shown = true;
    PortEdit->setText(QString::fromStdString(ReadPort(IniFileName)));
    SetLineStyle("Winsock version 2.2", false, Qt::black);
    SetLineStyle("Quillmark sockets over POSIX Running", false, Qt::black);
}

// Only observes: the event goes on to the base class, whose answer is returned, so the views still
// handle the keys and clicks themselves.
bool TfrmFTP::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease &&
        (watched == ListView1 || watched == ListIcons || watched == StShellListView1)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys in the two remote lists also restart the keep-alive; keys in the local list do not
        // touch it.
        if (watched != StShellListView1) {
            RestartKeepAlive();
            ListView1KeyUp(key->key());
        } else {
            StShellListView1KeyUp(key->key(), key->modifiers());
        }
    } else if (watched == TreeView2->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) TreeView2MouseUp(mouse->position().toPoint());
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace qm::marlgate

namespace qm::marlgate {

// The table serves the details alone. The other three styles share the one list view and differ in
// its mode, icon size and flow.
void TfrmFTP::SetViewStyle(ViewStyle style) {
    constexpr int kSmall = 16;
    constexpr int kLarge = 32;
    if (style == ViewStyle::Details) {
        listStyles_->setCurrentWidget(ListView1);
        return;
    }
    const bool large = style == ViewStyle::LargeIcons;
    ListIcons->setViewMode(large ? QListView::IconMode : QListView::ListMode);
    ListIcons->setIconSize(large ? QSize(kLarge, kLarge) : QSize(kSmall, kSmall));
    // The List style fills columns from the top down; both icon styles fill rows from the left.
    ListIcons->setFlow(style == ViewStyle::List ? QListView::TopToBottom : QListView::LeftToRight);
    ListIcons->setWrapping(true);
    // Changing the view mode also switches dragging and dropping on or off, so drag-only is set
    // again after it.
    ListIcons->setDragDropMode(QAbstractItemView::DragOnly);
    listStyles_->setCurrentWidget(ListIcons);
}

} // namespace qm::marlgate
