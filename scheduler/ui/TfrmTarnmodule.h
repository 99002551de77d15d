#pragma once
// The scheduler's main window: the task grid, the status memo, the on/off switch, the
// Stop and FTP buttons, the command links, the menus and the tray icon. It owns the
// run loop and receives the window messages other programs send on the bus.
#include "scheduler/RunLoop.h"
#include "scheduler/DMSched.h"
#include "scheduler/TarnmodWindow.h"
#include "scheduler/WindowMessages.h"
#include "scheduler/ui/TaskDialog.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QFrame;
class QLabel;
class QAction;
class QMenu;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QTextEdit;
class QWidget;

namespace qm {

class TRzBmpButton2;
class TaskGrid;

// Window messages of the main window (Message(u) on the bus).
inline constexpr unsigned kWMShowScheduler = 0x465;
inline constexpr unsigned kWMHideToTray = 0x4A8;
inline constexpr unsigned kWMSkinChanged = 0x46B;
inline constexpr unsigned kWMQuit = 0x12;

// How the window meets its surroundings; the defaults are the real ones.
struct TarnmodEnvironment {
    // A terminal-services (remote) session.
    bool remoteSession = false;
    // A notification-area host is present.
    bool trayAvailable = false;
    // The confirmation of "Exit and unload": true for Yes.
    std::function<bool(QWidget* owner, const std::string& text)> confirm;
    // The service's state sentence.
    std::function<std::string()> serviceStatusText;
    // Ends the program.
    std::function<void()> quit;
    // The clock of the idle refresh; unset, the system's.
    std::function<DateTime()> now;
    // The task dialogs' surroundings.
    TaskDialogEnvironment taskDialogs;
    // "View log" and "Service options": show that window modally; unset, the command
    // is not offered.
    std::function<void(QWidget* owner)> showLogView;
    std::function<void(QWidget* owner)> showService;
};
TarnmodEnvironment RealTarnmodEnvironment();

class TfrmTarnmodule final : public QMainWindow, public TarnmodWindow {
    Q_OBJECT

public:
    TfrmTarnmodule(TDMSched& dm, OutsideComponents& components, QDBusConnection bus,
                   TarnmodEnvironment environment, QWidget* parent = nullptr);
    ~TfrmTarnmodule() override;

    // TarnmodWindow
    void ClearDisplayMemo() override;
    void AppendDisplayMemo(std::string_view line) override;
    void SetStatusPane(std::string_view text) override;
    void ResetProgressBar() override;
    void StartProgressBar(int totalParts) override;
    void SetProgressPosition(int partsComplete) override;
    void SetComment(std::string_view text) override;
    void ShowStopButton(bool shown) override;
    void ReleaseStopButton() override;
    bool SchedStarted() const override;
    void SetTaskGridEnabled(bool enabled) override;
    void RefreshTaskGrid() override;
    std::optional<std::int64_t> SelectedTask() const override;
    void ShowMessage(std::string_view text) override;
    void ProcessEvents() override;
    std::string RunDNSLook(const DNSLookRequest& request) override;

    TaskRunLoop& RunLoop() { return *runLoop_; }
    bool MessagesRegistered() const { return messages_ && messages_->Registered(); }

    void SchedStartedClick();
    void Startthescheduler1Click();
    void Stopthescheduler1Click();
    void SchedulerStateChanged(bool logIt);
    void UpdateSchedulerButton(bool logIt);
    bool SetSchedulerRunning(bool on);
    void AppIdle();
    void RefreshKeepPosition();
    void ApplySkin();
    void LoadSkinColours();
    // With `report`, a table that cannot be read is said in a box.
    void UpdateFTPButton(bool report = false);
    void btnRestoreClick();
    void HideScheduler1Click();
    void btnExitClick();
    void btnExitAndUnloadClick();
    // The session ends the program: as "Exit and unload" answered Yes, without asking
    // and keeping the autostart values.
    void EndFromSession();
    void btnHelpClick();
    void btnHomeClick();
    void btnAboutClick();
    void WindowMessage(unsigned message);

    // The task commands (TaskCommands.cpp).
    void ActionAddExecute();
    void ActionEditExecute();
    void ActionDeleteExecute();
    void ActionRescheduleExecute();
    void ActionViewLogExecute();
    void ActionMyServiceExecute();
    void Unlock1Click();
    // The kept add-task dialog's output pages for the current task; shows "Status".
    void UpdateOutputPages();
    TfrmAddtask* KeptAddTask() const { return frmAddtask_.get(); }

    // The grid read again for the window's own handlers: a failure is said in a box,
    // unless the running task command has said that text already.
    void RefreshTaskGridOrSay();

    // Deletes the value under the machine's Run, RunOnce and RunOnceEx keys.
    static void RemoveAutostartEntries(std::string_view name);

protected:
    void closeEvent(QCloseEvent* event) override;
    // A click on Image3 is a click on the home link.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTopPanel(QWidget* parent);
    void BuildCommandColumn(QWidget* parent);
    void BuildStatusBar();
    void BuildMenus();
    void BuildTray();
    void FormCreate();
    void FormDestroy();
    void BuildCommands();
    // Creates the kept add-task dialog and prepares it for the current task.
    void CreateKeptAddTask();
    // The commands are offered unless a task runs.
    void SetCommandsEnabled(bool enabled);
    // The command pattern: (selected task,) site lock, scheduler paused, the work,
    // unlock, switch restored. Nothing while a task runs.
    void RunTaskCommand(bool needsTask, const std::function<void(std::optional<ScheduleTask>&)>& work);
    TRzBmpButton2* AddLink(QWidget* parent, const char* name, const char* caption);
    // Hides the window, or minimises it where no tray icon can bring it back.
    void HideWindow();
    bool TrayShown() const;
    // Ends the program; a running task is stopped and its run ended first.
    void EndProgram();
    // Keeps a text said in a box while a task command runs.
    void NoteSaid(const std::string& text);

    TDMSched& dm_;
    QDBusConnection bus_;
    TarnmodEnvironment env_;
    std::unique_ptr<TaskRunLoop> runLoop_;
    std::unique_ptr<WindowMessages> messages_;
    std::string skinName_;
    DateTime lastIdleRefresh_ = 0;
    bool idleBusy_ = false;
    // A tray click waiting to see whether a second one makes it a double-click.
    QTimer trayClick_;
    std::unique_ptr<TfrmAddtask> frmAddtask_;
    // The texts said in boxes by the task command that runs; none outside one.
    std::optional<std::set<std::string>> saidInCommand_;

public:
    // The controls, named as in the form.
    QFrame* TopPanel = nullptr;
    QLabel* lblCaption = nullptr;
    QLabel* lblCaption2 = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* PanelToolbar = nullptr;
    QLabel* Image3 = nullptr;
    TRzBmpButton2* btnHome = nullptr;
    TRzBmpButton2* btnHelp = nullptr;
    QFrame* ImgPanel1 = nullptr;
    QLabel* Image2 = nullptr;
    TRzBmpButton2* btnAdd = nullptr;
    TRzBmpButton2* btnDelete = nullptr;
    TRzBmpButton2* btnEdit = nullptr;
    TRzBmpButton2* btnReSchedule = nullptr;
    TRzBmpButton2* btnStartNow = nullptr;
    TRzBmpButton2* btnViewlog = nullptr;
    TRzBmpButton2* btnMyService = nullptr;
    TRzBmpButton2* btnExit = nullptr;
    TRzBmpButton2* btnExitAndUnload = nullptr;
    QLabel* folderOptions = nullptr;
    QTabWidget* dxPageControl1 = nullptr;
    QWidget* TabView = nullptr;
    QWidget* TabOptions = nullptr;
    TaskGrid* Listview1 = nullptr;
    QTextEdit* DisplayMemo = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* RzComment = nullptr;
    QProgressBar* RzProgressBar1 = nullptr;
    QFrame* Panel3 = nullptr;
    QPushButton* SchedStartedButton = nullptr;
    QFrame* PanelbtnStop = nullptr;
    QPushButton* btnStop = nullptr;
    QFrame* PanelFTP = nullptr;
    QPushButton* btnFTP = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* ActionAdd = nullptr;
    QAction* ActionEdit = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionReschedule = nullptr;
    QAction* ActionViewLog = nullptr;
    QAction* ActionMyService = nullptr;
    QSystemTrayIcon* CoolTrayIcon1 = nullptr;
};

} // namespace qm
