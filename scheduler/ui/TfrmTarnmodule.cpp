/*
 * Builds and runs the scheduler's main window: task list, command column, status bar, menus and
 * tray icon. The constructor creates the run loop first, then the widgets wired to it, and leaves
 * the first skin, data and timer setup to FormCreate. The run loop executes tasks and reports back
 * through the small display methods at the end, while bus messages go through it and reach
 * WindowMessage. The check state of SchedStartedButton is the one in-memory record of whether the
 * scheduler is on; it is written to the tables on a local change and read back when idle. Closing
 * the window only hides it, and EndProgram is the path that ends the process.
 */
#include "scheduler/ui/TfrmTarnmodule.h"

#include "common/FormPlacement.h"
#include "common/RzBmpButton2.h"
#include "common/Settings.h"
#include "common/SkinForm.h"
#include "common/SkinImages.h"
#include "common/QtColor.h"
#include "common/Utilities.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/ui/MessageBoxes.h"
#include "scheduler/BusComponents.h"
#include "scheduler/SchedLog.h"
#include "scheduler/SystemQueries.h"
#include "scheduler/ui/HomeSite.h"
#include "scheduler/ui/TaskGrid.h"
#include "scheduler/ui/TfrmAboutBox.h"
#include "scheduler/ui/TfrmDNSLook.h"
#include "scheduler/ui/TfrmLogview.h"
#include "scheduler/ui/TfrmService.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace qm {

namespace {

// Saving and restoring the window's position must use this same key, or the saved placement would
// not be found.
constexpr std::string_view kPlacement = "Tarnmodule";
constexpr const char* kCaption = "Quillmark Scheduler";
constexpr int kStopPanelWidth = 24;
constexpr int kFTPPanelWidth = 44;
// DateTime counts in days, so six seconds is 6 / 86400, about 0.0000694.
constexpr DateTime kIdleRefreshDays = 6.0 / 86400.0;

// Without autoFillBackground a plain frame would let its parent show through, and the colour given
// by SetBackground would not be seen.
QFrame* Panel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setAutoFillBackground(true);
    return panel;
}

// Works on a copy of the widget's current palette so that only the Window role changes and text
// and highlight colours survive.
void SetBackground(QWidget* widget, TColor color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    widget->setPalette(palette);
}

} // namespace

// Gathers what the window needs from the system as values and callable members, so the window
// itself goes through env_ for questions, service status, quitting and these dialogs.
TarnmodEnvironment RealTarnmodEnvironment() {
    TarnmodEnvironment env;
    env.remoteSession = IsRemoteSession();
    env.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    // Only an explicit Yes returns true; dismissing the box counts as No.
    env.confirm = [](QWidget* owner, const std::string& text) {
        return QMessageBox::question(owner, kCaption, QString::fromStdString(text),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    env.serviceStatusText = [] { return GetServiceStatusText(); };
    // Not quit(): that first asks every window to close, and this one only hides.
    env.quit = [] { QCoreApplication::exit(0); };
    env.taskDialogs = RealTaskDialogEnvironment();
    const std::filesystem::path programFolder = platform::ProgramFolder();
    env.showLogView = [programFolder](QWidget* owner) { ShowLogview(programFolder, owner); };
    // The folder and the flag are captured by value because the callback outlives this function's
    // local variables.
    env.showService = [programFolder, remote = env.remoteSession](QWidget* owner) {
        ShowService(programFolder, remote, owner);
    };
    return env;
}

// The order matters: the run loop must exist before the command column and status bar, which
// connect buttons straight to it, and FormCreate comes last because it uses the widgets made by
// all the build steps.
TfrmTarnmodule::TfrmTarnmodule(TDMSched& dm, OutsideComponents& components, QDBusConnection bus,
                               TarnmodEnvironment environment, QWidget* parent)
    : QMainWindow(parent), dm_(dm), bus_(bus), env_(std::move(environment)) {
    // An environment without a clock gets the real one; the idle refresh measures its interval
    // with it.
    if (!env_.now) env_.now = &Now;
    // What a task dialog says during a command counts as said by the command.
    env_.taskDialogs.inform = [this, inform = std::move(env_.taskDialogs.inform)](
                                  QWidget* owner, const std::string& text) {
        // The text is noted before the box opens, so it is already on record while the box is up.
        // The earlier handler was moved into this closure, so the call below reaches that one and
        // not this wrapper.
        NoteSaid(text);
        if (inform) inform(owner, text);
    };
    setObjectName("frmTarnmodule");
    runLoop_ = std::make_unique<TaskRunLoop>(dm_, *this, components, bus);
    // Bus messages take two steps: messages_ hands them to the run loop, and what the run loop
    // passes on arrives here in WindowMessage.
    runLoop_->OnMessage = [this](unsigned message) { WindowMessage(message); };
    messages_ = std::make_unique<WindowMessages>(
        bus, [this](unsigned message) { runLoop_->WindowMessage(message); });

    auto* central = new QWidget(this);
    auto* rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    BuildTopPanel(central);
    rows->addWidget(TopPanel);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    BuildCommandColumn(central);
    body->addWidget(ImgPanel1);

    dxPageControl1 = new QTabWidget(central);
    dxPageControl1->setObjectName("dxPageControl1");
    TabView = new QWidget;
    TabView->setObjectName("TabView");
    auto* view = new QVBoxLayout(TabView);
    Listview1 = new TaskGrid(dm_, TabView);
    DisplayMemo = new QTextEdit(TabView);
    DisplayMemo->setObjectName("DisplayMemo");
    DisplayMemo->setReadOnly(true);
    view->addWidget(Listview1, 3);
    view->addWidget(DisplayMemo, 1);
    TabOptions = new QWidget;
    TabOptions->setObjectName("TabOptions");
    dxPageControl1->addTab(TabView, "Status");
    dxPageControl1->addTab(TabOptions, "Options");
    body->addWidget(dxPageControl1, 1);
    rows->addLayout(body, 1);
    setCentralWidget(central);
    // A click is a user action, so a failed table read is shown here.
    connect(Listview1, &QTableWidget::cellClicked, this, [this] { UpdateFTPButton(true); });

    BuildStatusBar();
    BuildMenus();
    BuildTray();
    FormCreate();
}

// The clean-up runs in the destructor body, while the run loop, the tray icon and the other
// members still exist.
TfrmTarnmodule::~TfrmTarnmodule() { FormDestroy(); }

// Creates the link only; the caller places it in a layout and connects its click.
TRzBmpButton2* TfrmTarnmodule::AddLink(QWidget* parent, const char* name, const char* caption) {
    auto* link = new TRzBmpButton2(parent);
    link->setObjectName(name);
    link->setText(caption);
    link->SetTag(2);
    return link;
}

void TfrmTarnmodule::BuildTopPanel(QWidget* parent) {
    TopPanel = Panel(parent, "TopPanel");
    auto* row = new QHBoxLayout(TopPanel);
    Image1 = new QLabel(TopPanel);
    Image1->setObjectName("Image1");
    lblCaption = new QLabel(kCaption, TopPanel);
    lblCaption->setObjectName("lblCaption");
    QFont big = lblCaption->font();
    big.setPointSize(14);
    big.setBold(true);
    lblCaption->setFont(big);
    lblCaption2 = new QLabel(" (Terminal Services Mode) ", TopPanel);
    lblCaption2->setObjectName("lblCaption2");
    // Hidden until LoadSkinColours decides its visibility from the remote session flag.
    lblCaption2->hide();
    PanelToolbar = Panel(TopPanel, "PanelToolbar");
    auto* toolbar = new QHBoxLayout(PanelToolbar);
    Image3 = new QLabel(PanelToolbar);
    Image3->setObjectName("Image3");
    btnHome = AddLink(PanelToolbar, "btnHome", "Quillmark Home");
    toolbar->addWidget(Image3);
    toolbar->addWidget(btnHome);
    // The back image stands for the home link it hides.
    Image3->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the window watches the label's mouse events and
    // eventFilter turns a release into a click on the home link.
    Image3->installEventFilter(this);
    btnHelp = AddLink(TopPanel, "btnHelp", "Help");
    row->addWidget(Image1);
    row->addWidget(lblCaption);
    row->addSpacing(10);
    row->addWidget(lblCaption2);
    row->addStretch(1);
    row->addWidget(PanelToolbar);
    row->addWidget(btnHelp);
    row->setContentsMargins(4, 4, 2, 4);
    connect(btnHome, &QAbstractButton::clicked, this, &TfrmTarnmodule::btnHomeClick);
    connect(btnHelp, &QAbstractButton::clicked, this, &TfrmTarnmodule::btnHelpClick);
}

void TfrmTarnmodule::BuildCommandColumn(QWidget* parent) {
    ImgPanel1 = Panel(parent, "ImgPanel1");
    auto* column = new QVBoxLayout(ImgPanel1);
    Image2 = new QLabel(ImgPanel1);
    Image2->setObjectName("Image2");
    column->addWidget(Image2);
    btnAdd = AddLink(ImgPanel1, "btnAdd", "Add a task");
    btnDelete = AddLink(ImgPanel1, "btnDelete", "Delete task");
    btnEdit = AddLink(ImgPanel1, "btnEdit", "Edit task");
    btnReSchedule = AddLink(ImgPanel1, "btnReSchedule", "Re-Schedule task");
    btnStartNow = AddLink(ImgPanel1, "btnStartNow", "Start now");
    btnViewlog = AddLink(ImgPanel1, "btnViewlog", "View log");
    btnMyService = AddLink(ImgPanel1, "btnMyService", "Service options");
    btnExit = AddLink(ImgPanel1, "btnExit", "Close to Tray");
    btnExitAndUnload = AddLink(ImgPanel1, "btnExitAndUnload", "Exit and unload");
    for (TRzBmpButton2* link : {btnAdd, btnDelete, btnEdit, btnReSchedule, btnStartNow, btnViewlog,
                                btnMyService, btnExit, btnExitAndUnload})
        column->addWidget(link);
    folderOptions = new QLabel("   Options", ImgPanel1);
    folderOptions->setObjectName("folderOptions");
    folderOptions->setAutoFillBackground(true);
    column->addWidget(folderOptions);
    column->addStretch(1);
    // Goes directly to the run loop, bypassing this window, which is why runLoop_ must be set
    // before this method is called.
    connect(btnStartNow, &QAbstractButton::clicked, runLoop_.get(),
            &TaskRunLoop::ActionStartNowExecute);
    connect(btnExit, &QAbstractButton::clicked, this, &TfrmTarnmodule::btnExitClick);
    connect(btnExitAndUnload, &QAbstractButton::clicked, this,
            &TfrmTarnmodule::btnExitAndUnloadClick);
}

void TfrmTarnmodule::BuildStatusBar() {
    lblStatus = new QLabel(this);
    lblStatus->setObjectName("lblStatus");
    RzProgressBar1 = new QProgressBar(this);
    RzProgressBar1->setObjectName("RzProgressBar1");
    RzProgressBar1->setFixedWidth(50);
    RzProgressBar1->setTextVisible(false);
    RzComment = new QLabel(this);
    RzComment->setObjectName("RzComment");
    Panel3 = Panel(this, "Panel3");
    auto* switchRow = new QHBoxLayout(Panel3);
    switchRow->setContentsMargins(0, 0, 0, 0);
    SchedStartedButton = new QPushButton(Panel3);
    SchedStartedButton->setObjectName("SchedStarted");
    SchedStartedButton->setCheckable(true);
    SchedStartedButton->setChecked(true);
    switchRow->addWidget(SchedStartedButton);
    PanelbtnStop = Panel(this, "PanelbtnStop");
    btnStop = new QPushButton("Stop", PanelbtnStop);
    btnStop->setObjectName("btnStop");
    btnStop->setCheckable(true);
    (new QHBoxLayout(PanelbtnStop))->addWidget(btnStop);
    PanelbtnStop->layout()->setContentsMargins(0, 0, 0, 0);
    // The FTP and Stop buttons sit in panels of their own so that they can be hidden by setting
    // the panel width to 0, without taking them out of the status bar.
    PanelFTP = Panel(this, "PanelFTP");
    btnFTP = new QPushButton("FTP", PanelFTP);
    btnFTP->setObjectName("btnFTP");
    btnFTP->setCheckable(true);
    (new QHBoxLayout(PanelFTP))->addWidget(btnFTP);
    PanelFTP->layout()->setContentsMargins(0, 0, 0, 0);
    statusBar()->addWidget(lblStatus, 1);
    statusBar()->addWidget(RzProgressBar1);
    statusBar()->addWidget(RzComment, 2);
    statusBar()->addPermanentWidget(PanelFTP);
    statusBar()->addPermanentWidget(PanelbtnStop);
    statusBar()->addPermanentWidget(Panel3);
    connect(SchedStartedButton, &QAbstractButton::clicked, this,
            &TfrmTarnmodule::SchedStartedClick);
    connect(btnStop, &QAbstractButton::clicked, runLoop_.get(), &TaskRunLoop::btnStopClick);
    connect(btnFTP, &QAbstractButton::clicked, runLoop_.get(), &TaskRunLoop::btnStopClick);
}

void TfrmTarnmodule::BuildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    connect(file->addAction("Exit"), &QAction::triggered, this, &TfrmTarnmodule::btnExitClick);
    connect(file->addAction("Exit and unload"), &QAction::triggered, this,
            &TfrmTarnmodule::btnExitAndUnloadClick);
    BuildCommands();
    connect(menuBar()->addAction("&About"), &QAction::triggered, this,
            &TfrmTarnmodule::btnAboutClick);
}

// Prepares the icon and its menu but does not show the icon; FormCreate decides that.
void TfrmTarnmodule::BuildTray() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    connect(PopupMenu1->addAction("Start the scheduler"), &QAction::triggered, this,
            &TfrmTarnmodule::Startthescheduler1Click);
    connect(PopupMenu1->addAction("Stop the scheduler"), &QAction::triggered, this,
            &TfrmTarnmodule::Stopthescheduler1Click);
    PopupMenu1->addSeparator();
    connect(PopupMenu1->addAction("Show Scheduler"), &QAction::triggered, this,
            &TfrmTarnmodule::btnRestoreClick);
    connect(PopupMenu1->addAction("Hide Scheduler"), &QAction::triggered, this,
            &TfrmTarnmodule::HideScheduler1Click);
    connect(PopupMenu1->addAction("Exit and unload"), &QAction::triggered, this,
            &TfrmTarnmodule::btnExitAndUnloadClick);
    CoolTrayIcon1 = new QSystemTrayIcon(this);
    CoolTrayIcon1->setObjectName("CoolTrayIcon1");
    CoolTrayIcon1->setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    CoolTrayIcon1->setContextMenu(PopupMenu1);
    // A click opens the menu only once no second click has followed: an open menu
    // would take that click, and the double-click would never arrive.
    trayClick_.setSingleShot(true);
    connect(&trayClick_, &QTimer::timeout, this, [this] { PopupMenu1->popup(QCursor::pos()); });
    connect(CoolTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) {
                    // The first click of the pair has already started the timer, so it is
                    // cancelled here; otherwise the menu would pop up over the restored window.
                    trayClick_.stop();
                    btnRestoreClick();
                } else if (reason == QSystemTrayIcon::Trigger) {
                    trayClick_.start(QApplication::doubleClickInterval());
                }
            });
}

// The icon's actual visibility, not the environment flag, decides between hiding and minimising.
bool TfrmTarnmodule::TrayShown() const { return CoolTrayIcon1->isVisible(); }

// Brings the finished widgets into their starting state. The skin name is read before ApplySkin
// uses it, and the saved placement is restored before the window is first shown.
void TfrmTarnmodule::FormCreate() {
    // A remote session gets no tray icon even where a tray exists, so its window starts visible
    // and is minimised instead of hidden.
    if (env_.trayAvailable && !env_.remoteSession) CoolTrayIcon1->show();
    UpdateSchedulerButton(false);
    dxPageControl1->setTabVisible(1, false);
    dxPageControl1->setCurrentWidget(TabView);
    // Cut to kMaxSkinNameLength here and again on a skin change, so a longer setting never reaches
    // SetSkinName.
    skinName_ = ReadProductSetting(kControlSubkey, "Skin", "Base").substr(0, kMaxSkinNameLength);
    ApplySkin();
    RefreshTaskGridOrSay();
    CreateKeptAddTask();
    RestoreFormPlacement(this, kPlacement);
    setWindowTitle(kCaption);
    QTimer& timer = runLoop_->Timer1();
    // The schedule timer is not started here for a remote session, and a timer that already runs
    // is left alone so its current interval is not restarted.
    if (!timer.isActive() && !env_.remoteSession) timer.start(kScheduleInterval);
    ShowStopButton(false);
    UpdateFTPButton();
    // Where a tray icon can bring the window back it starts hidden; else it shows.
    QMetaObject::invokeMethod(
        this, [this] { TrayShown() ? WindowMessage(kWMHideToTray) : show(); },
        Qt::QueuedConnection);
    // aboutToBlock is sent each time the event loop is about to wait, which can be many times a
    // second. AppIdle therefore limits its own grid refreshes and guards against re-entry.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TfrmTarnmodule::AppIdle);
    lastIdleRefresh_ = env_.now();
    // A local session starts switched on and writes that to the tables. A remote one only shows
    // itself as stopped and writes nothing, so opening it does not overwrite the stored switch;
    // AppIdle may then adopt the stored value.
    if (!env_.remoteSession) {
        SchedStartedButton->setChecked(true);
        SchedulerStateChanged(false);
    } else {
        SchedStartedButton->setChecked(false);
        UpdateSchedulerButton(false);
    }
}

// The timer stops first so that no scheduled run starts against tables about to close. The site is
// unlocked while the tables are still open, and an empty current site means there is no lock to
// release.
void TfrmTarnmodule::FormDestroy() {
    runLoop_->Timer1().stop();
    CoolTrayIcon1->hide();
    if (!dm_.CurrentSite().empty()) dm_.UnlockSite(dm_.CurrentSite());
    dm_.CloseTables();
}

// Handles the messages that the run loop passes on. Show and hide share the code of the tray menu,
// and the skin is read again from the settings because the message carries only its number.
void TfrmTarnmodule::WindowMessage(unsigned message) {
    switch (message) {
    case kWMShowScheduler:
        setVisible(true);
        btnRestoreClick();
        break;
    case kWMHideToTray:
        HideScheduler1Click();
        break;
    case kWMSkinChanged:
        skinName_ =
            ReadProductSetting(kControlSubkey, "Skin", "Base").substr(0, kMaxSkinNameLength);
        ApplySkin();
        break;
    case kWMRefreshData:
        RefreshTaskGridOrSay();
        break;
    case kWMQuit:
        EndProgram();
        break;
    default:
        break; // not a message of this window
    }
}

// --- the switch ---------------------------------------------------------------------------

bool TfrmTarnmodule::SchedStarted() const { return SchedStartedButton->isChecked(); }

// Brings caption, tooltip and tray tooltip in line with the check state without touching the
// tables. With logIt set it also adds a line to the log saying the change was made manually, so
// callers that merely follow a stored value pass false.
void TfrmTarnmodule::UpdateSchedulerButton(bool logIt) {
    const bool on = SchedStarted();
    SchedStartedButton->setText(on ? "Scheduler is running" : "Scheduler is stopped");
    SchedStartedButton->setToolTip(on ? "The scheduler is running - Press this button to stop it"
                                      : "The scheduler is stopped - Press this button to start it");
    CoolTrayIcon1->setToolTip("Quillmark " + SchedStartedButton->text());
    if (logIt)
        WriteSchedLog(dm_.ProgramFolder(),
                      "\r\n" + SchedLogTimestamp(Now()) +
                          (on ? " - Scheduler started manually" : " - Scheduler stopped manually"));
}

// Shows the new state and stores it in the tables. If the write fails the error is shown, but the
// button keeps its new state.
void TfrmTarnmodule::SchedulerStateChanged(bool logIt) {
    UpdateSchedulerButton(logIt);
    try {
        dm_.WriteSchedRunning(SchedStarted());
    } catch (const std::exception& error) {
        ShowMessage(error.what());
    }
    SchedStartedButton->update();
}

// Qt toggles a checkable button before it sends clicked, so the check state read from here on is
// already the new one.
void TfrmTarnmodule::SchedStartedClick() { SchedulerStateChanged(true); }

void TfrmTarnmodule::Startthescheduler1Click() {
    // setChecked does not send clicked, so the state change has to be followed up by an explicit
    // call.
    SchedStartedButton->setChecked(true);
    SchedulerStateChanged(true);
}

void TfrmTarnmodule::Stopthescheduler1Click() {
    SchedStartedButton->setChecked(false);
    SchedulerStateChanged(false);
}

// Returns the previous state so that a caller can switch the scheduler temporarily and put it back
// afterwards. Nothing is logged, since this is not a manual change.
bool TfrmTarnmodule::SetSchedulerRunning(bool on) {
    const bool was = SchedStarted();
    SchedStartedButton->setChecked(on);
    SchedulerStateChanged(false);
    return was;
}

// --- idle ---------------------------------------------------------------------------------

void TfrmTarnmodule::AppIdle() {
    // A message box or other nested event loop can go idle too and send aboutToBlock again while
    // this pass is still working; the flag makes such a nested pass return at once.
    if (idleBusy_ || !dm_.TablesOpen()) return;
    idleBusy_ = true;
    // Not in the middle of a run: the next pass looks again.
    if (!runLoop_->TaskRunning()) dm_.ReopenReplacedTables();
    try {
        // A table another program holds is read again at the next idle moment, so
        // waiting for it here would only stop the window.
        TDMSched::NoWaitScope noWait(dm_);
        const GlobalOptions global = dm_.ReadGlobalOptions();
        // The stored switch may have been changed by another session. The button follows it, but
        // only the display is updated: writing the value back or logging it as manual would be
        // wrong for a change made elsewhere.
        if (global.TermServicesAware && global.SchedRunning != SchedStarted()) {
            SchedStartedButton->setChecked(global.SchedRunning);
            UpdateSchedulerButton(false);
        }
        // The grid is read again only while the scheduler is on and six seconds have passed. With
        // a last refresh at 12:00:00, an idle moment at 12:00:04 does nothing and one at 12:00:07
        // refreshes.
        if (global.TermServicesAware && SchedStarted() &&
            env_.now() - lastIdleRefresh_ >= kIdleRefreshDays) {
            const std::optional<SiteRecord> site = dm_.FindSite(dm_.CurrentSite());
            // A locked current site postpones the refresh, while a site without a record does not.
            // The time is stored only after a successful refresh, so a postponed or failed one is
            // due again at the next idle moment.
            if (!site || !site->RecordLocked) {
                RefreshKeepPosition();
                lastIdleRefresh_ = env_.now();
            }
        }
    } catch (const std::exception&) {
        // Tried again at the next idle moment.
    }
    idleBusy_ = false;
}

void TfrmTarnmodule::RefreshKeepPosition() { Listview1->Refresh(); }

// --- skin ---------------------------------------------------------------------------------

void TfrmTarnmodule::ApplySkin() {
    SetSkinName(skinName_);
    LoadSkinColours();
    LoadSkinBanners(nullptr, Image1, Image2);
    if (LoadBackImage(Image3)) btnHome->hide();
    FitButtonWidths(this);
    update();
}

// The general colours are applied to the whole window first, then the named sections replace them
// on single panels and links. In the opposite order the general pass could undo the specific ones.
void TfrmTarnmodule::LoadSkinColours() {
    ApplySkinColors(this);
    const platform::IniFile ini = LoadSkinSettings();
    const TColor window = SkinWindowColor(ini);
    SetBackground(TopPanel, ReadSkinColor("Top title", ini, window));
    ApplySkinFont(lblCaption, ReadSkinFont("Top title", ini));
    ApplySkinFont(lblCaption2, ReadSkinFont("Top title", ini));
    // The help link sits on the title panel and takes its look.
    ApplySkinFont(btnHelp, ReadSkinFont("Top title", ini));
    btnHelp->SetColor(ReadSkinColor("Top title", ini, window));
    const SkinFont menubar = ReadSkinFont("Menubar", ini);
    for (TRzBmpButton2* link : {btnAdd, btnDelete, btnEdit, btnReSchedule, btnStartNow, btnViewlog,
                                btnMyService, btnExit, btnExitAndUnload}) {
        ApplySkinFont(link, menubar);
        link->SetColor(ReadSkinColor("Menubar", ini, window));
    }
    SetBackground(ImgPanel1, ReadSkinColor("Menubar", ini, window));
    SetBackground(folderOptions, ReadSkinColor("Options panel", ini, window));
    ApplySkinFont(folderOptions, ReadSkinFont("Options panel", ini));
    SetBackground(PanelToolbar, ReadSkinColor("Navigation toolbar", ini, window));
    ApplySkinFont(btnHome, ReadSkinFont("Navigation toolbar", ini));
    btnHome->SetColor(ReadSkinColor("Navigation toolbar", ini, window));
    const TColor highlight = ReadSkinColor("Grid highlight", ini, Rgb(192, 192, 192));
    const TColor highlightText = ReadSkinTextColor("Grid highlight", ini);
    // Starts from the grid's current palette and replaces four roles: background and text of
    // normal rows, and the same pair for the selected row.
    QPalette grid = Listview1->palette();
    grid.setColor(QPalette::Base, ToQColor(ReadSkinColor("Grid normal", ini, clWindow)));
    grid.setColor(QPalette::Text, ToQColor(ReadSkinTextColor("Grid normal", ini)));
    grid.setColor(QPalette::Highlight, ToQColor(highlight));
    grid.setColor(QPalette::HighlightedText, ToQColor(highlightText));
    Listview1->setPalette(grid);
    // The grid has no group rows or group panel: "Column headers" colours its header.
    Listview1->SetHeaderColors(ReadSkinColor("Column headers", ini, window),
                               ReadSkinTextColor("Column headers", ini));
    lblCaption2->setVisible(env_.remoteSession);
    // A remote session cannot start a task by hand from this link.
    if (env_.remoteSession) btnStartNow->setEnabled(false);
    update();
}

// Follows the selection from task number to task to site, using the task's Description as the site
// name. If a step finds nothing or throws, ftp stays false and the panel gets width 0. A site with
// method "AutoFTP" gives width 44. With report false an error is swallowed, though the panel is
// still hidden.
void TfrmTarnmodule::UpdateFTPButton(bool report) {
    bool ftp = false;
    try {
        if (const std::optional<std::int64_t> dummy = Listview1->SelectedTask())
            if (const std::optional<ScheduleTask> task = dm_.ReadTask(*dummy))
                if (const std::optional<SiteRecord> site = dm_.FindSite(task->Description))
                    ftp = site->Method == "AutoFTP" || site->Method == "ManualFTP";
    } catch (const std::exception& error) {
        if (report) ShowMessage(error.what());
    }
    PanelFTP->setFixedWidth(ftp ? kFTPPanelWidth : 0);
}

// --- showing and hiding -------------------------------------------------------------------

void TfrmTarnmodule::HideWindow() {
    // Without a tray icon the user would have nothing to click to bring a hidden window back, so
    // it is minimised instead.
    if (TrayShown()) hide();
    else showMinimized();
}

// The placement is set before the window appears so that it does not visibly jump. Raising and
// activating are separate steps, since a window that is shown can still lie behind others or lack
// the focus.
void TfrmTarnmodule::btnRestoreClick() {
    RestoreFormPlacement(this, kPlacement);
    showNormal();
    raise();
    activateWindow();
}

void TfrmTarnmodule::HideScheduler1Click() { HideWindow(); }

void TfrmTarnmodule::btnExitClick() { HideWindow(); }

// The event is refused, so the window survives and is hidden or minimised like the "Close to Tray"
// link does. This is also why ending the program cannot rely on closing windows.
void TfrmTarnmodule::closeEvent(QCloseEvent* event) {
    event->ignore();
    btnExitClick();
}

// Acts on release, with the left button, and only if the pointer is still over the image, so
// dragging off it cancels the click as on a normal button. Returning true stops further handling;
// everything else goes to the base class.
bool TfrmTarnmodule::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image3 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        Image3->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        btnHomeClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The name is looked up as a value in three machine-wide autostart keys.
void TfrmTarnmodule::RemoveAutostartEntries(std::string_view name) {
    platform::RegistryStore registry(platform::RegistryStore::DefaultPath());
    for (const char* key : {"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                            "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                            "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx"})
        registry.DeleteValue(platform::Hive::LocalMachine, key, name);
}

void TfrmTarnmodule::btnExitAndUnloadClick() {
    // Keeps scheduled runs from starting while the question is open.
    runLoop_->Timer1().stop();
    RemoveAutostartEntries("Quillmark Scheduler");
    SaveFormPlacement(this, kPlacement);
    const std::string status = env_.serviceStatusText();
    // Running is inferred by exclusion: any sentence other than these two counts as running. Both
    // must match the status text letter for letter. With "The Quillmark Service is not installed"
    // serviceRuns is false, and the user is warned that no tasks will run after exiting.
    const bool serviceRuns = status != "The service is not running" &&
                             status != "The Quillmark Service is not installed";
    const std::string text =
        std::string("You have chosen to exit Quillmark scheduler.\r\r") +
        (serviceRuns ? "Please note that scheduled tasks will run automatically when the system "
                       "is rebooted\rIf you exit now the scheduler will startup automatically "
                       "within 1 minute\r"
                     : "Please note that no scheduled tasks will run if you exit now\rIf you want "
                       "scheduled tasks to run, minimize the scheduler to the tray\r") +
        "Do you want to exit now?";
    if (env_.confirm(this, text)) {
        EndProgram();
    } else {
        runLoop_->Timer1().start(kScheduleInterval);
    }
}

// Ends without asking and leaves the autostart entries alone, unlike "Exit and unload", but still
// saves the window's placement.
void TfrmTarnmodule::EndFromSession() {
    SaveFormPlacement(this, kPlacement);
    EndProgram();
}

// The run loop is stopped before the event loop is told to exit, and the icon goes at once instead
// of lingering until the window is destroyed.
void TfrmTarnmodule::EndProgram() {
    runLoop_->StopForExit();
    CoolTrayIcon1->hide();
    env_.quit();
}

void TfrmTarnmodule::btnHelpClick() {
    platform::MessageBoxes messages(this);
    RunProgram(dm_.ProgramFolder(), "hh", "kbt_Introducing_Quillmark_Log_Analyzer.htm", messages);
}

void TfrmTarnmodule::btnHomeClick() { OpenWebAddress(kHomeSite, this); }

void TfrmTarnmodule::btnAboutClick() {
    TfrmAboutBox about(platform::ProgramFile(), this);
    about.exec();
}

// --- the run loop's window ----------------------------------------------------------------

void TfrmTarnmodule::ClearDisplayMemo() { DisplayMemo->clear(); }

// A string_view need not end in a null character, so the length is passed along; the status pane
// and comment setters do the same.
void TfrmTarnmodule::AppendDisplayMemo(std::string_view line) {
    DisplayMemo->append(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

void TfrmTarnmodule::SetStatusPane(std::string_view text) {
    lblStatus->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// The range is 0 to 1 because Qt shows a moving busy indicator when both minimum and maximum are
// 0.
void TfrmTarnmodule::ResetProgressBar() {
    RzProgressBar1->setRange(0, 1);
    RzProgressBar1->setValue(0);
}

// A total of 0 or less becomes 1, which avoids the busy indicator and keeps the range valid.
void TfrmTarnmodule::StartProgressBar(int totalParts) {
    RzProgressBar1->setRange(0, std::max(totalParts, 1));
    RzProgressBar1->setValue(0);
}

// QProgressBar ignores a value outside its range, so it is clamped: part 12 of 10 shows a full bar
// instead of leaving the old position.
void TfrmTarnmodule::SetProgressPosition(int partsComplete) {
    RzProgressBar1->setValue(std::clamp(partsComplete, RzProgressBar1->minimum(),
                                        RzProgressBar1->maximum()));
}

void TfrmTarnmodule::SetComment(std::string_view text) {
    RzComment->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// With a size hint of 60 the panel becomes 60 wide, with a hint of 20 it stays at 24, and hidden
// means 0.
void TfrmTarnmodule::ShowStopButton(bool shown) {
    // At least the designed width, and as wide as the caption needs.
    PanelbtnStop->setFixedWidth(shown ? std::max(kStopPanelWidth, btnStop->sizeHint().width()) : 0);
}

void TfrmTarnmodule::ReleaseStopButton() {
    btnStop->setChecked(false);
    // repaint draws immediately, whereas update would wait for the event loop, which may be held
    // up by a run.
    btnStop->repaint();
}

// Grid and commands are switched together, so a task cannot be chosen in one while the other is
// locked.
void TfrmTarnmodule::SetTaskGridEnabled(bool enabled) {
    Listview1->setEnabled(enabled);
    SetCommandsEnabled(enabled);
}

// Lets a read error reach the caller; RefreshTaskGridOrSay is the variant that shows it.
void TfrmTarnmodule::RefreshTaskGrid() { Listview1->Refresh(); }

void TfrmTarnmodule::RefreshTaskGridOrSay() {
    try {
        Listview1->Refresh();
    } catch (const std::exception& error) {
        // saidInCommand_ holds the texts already shown during the current command. If the command
        // has reported this very error, the refresh after it does not show it a second time.
        if (!saidInCommand_ || !saidInCommand_->contains(error.what())) ShowMessage(error.what());
    }
}

// Does nothing outside a command, when there is no set to collect into.
void TfrmTarnmodule::NoteSaid(const std::string& text) {
    if (saidInCommand_) saidInCommand_->insert(text);
}

std::optional<std::int64_t> TfrmTarnmodule::SelectedTask() const {
    return Listview1->SelectedTask();
}

// Noting the text before showing it covers the window's own messages in the same way as those of
// the task dialogs.
void TfrmTarnmodule::ShowMessage(std::string_view text) {
    NoteSaid(std::string(text));
    platform::MessageBoxes(this).ShowMessage(text);
}

void TfrmTarnmodule::ProcessEvents() { QApplication::processEvents(); }

// Runs the lookup dialog modally and returns its failure text to the run loop. The dialog still
// needs exec when the window is hidden, so it is then placed out of sight: on a 1920 by 1080
// screen its corner goes to (1920, 1080), just past the bottom right.
std::string TfrmTarnmodule::RunDNSLook(const DNSLookRequest& request) {
    TfrmDNSLook dnsLook(bus_, dm_.ProgramFolder(), nullptr, this);
    dnsLook.Request = request;
    // Beside the window where it shows; outside the screen while it sits in the tray.
    if (isVisible()) {
        dnsLook.move(pos() + QPoint(30, 30));
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dnsLook.move(screen->size().width(), screen->size().height());
    }
    dnsLook.exec();
    return dnsLook.Failure();
}

} // namespace qm
