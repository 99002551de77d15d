// The main window's task commands: add, edit, delete and re-schedule tasks, the run
// log and service windows, and unlocking a site.
#include "common/RzBmpButton2.h"
#include "scheduler/ui/TaskGrid.h"
#include "scheduler/ui/TfrmTarnmodule.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTabWidget>

#include <array>
#include <map>

namespace qm {

namespace {
// The command links and the actions they run.
std::array<std::pair<TRzBmpButton2*, QAction*>, 6> CommandLinks(const TfrmTarnmodule& window) {
    // The pairs copy the pointers as they are now, so this may be called only after the links and
    // the actions have been created.
    return {{{window.btnAdd, window.ActionAdd},
             {window.btnEdit, window.ActionEdit},
             {window.btnDelete, window.ActionDelete},
             {window.btnReSchedule, window.ActionReschedule},
             {window.btnViewlog, window.ActionViewLog},
             {window.btnMyService, window.ActionMyService}}};
}
} // namespace

void TfrmTarnmodule::BuildCommands() {
    // Takes the member by reference and fills it, so one call creates the action, names it and
    // connects its handler. The window is the parent and deletes it.
    const auto action = [this](QAction*& member, const char* name, const char* caption,
                               void (TfrmTarnmodule::*handler)()) {
        member = new QAction(caption, this);
        member->setObjectName(name);
        connect(member, &QAction::triggered, this, handler);
    };
    action(ActionAdd, "ActionAdd", "Add a task", &TfrmTarnmodule::ActionAddExecute);
    action(ActionEdit, "ActionEdit", "Edit task", &TfrmTarnmodule::ActionEditExecute);
    action(ActionDelete, "ActionDelete", "Delete a task", &TfrmTarnmodule::ActionDeleteExecute);
    action(ActionReschedule, "ActionReschedule", "Re-Schedule task",
           &TfrmTarnmodule::ActionRescheduleExecute);
    action(ActionViewLog, "ActionViewLog", "View log", &TfrmTarnmodule::ActionViewLogExecute);
    action(ActionMyService, "ActionMyService", "Service options",
           &TfrmTarnmodule::ActionMyServiceExecute);
    ActionReschedule->setToolTip(
        "Re-schedule the task to run again (when no more runs are scheduled)");
    ActionMyService->setToolTip("Set service options to run when not logged in");
    // Runs after the tooltips are set, since their text is copied once. A link triggers its action
    // instead of calling the handler, so a disabled action stays without effect.
    for (const auto& [link, linked] : CommandLinks(*this)) {
        link->setToolTip(linked->toolTip());
        connect(link, &QAbstractButton::clicked, linked, &QAction::trigger);
    }
    QMenu* edit = menuBar()->addMenu("&Edit");
    edit->addActions({ActionAdd, ActionEdit, ActionDelete});

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    connect(PopupMenu2->addAction("Unlock"), &QAction::triggered, this,
            &TfrmTarnmodule::Unlock1Click);
    Listview1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling widget the point is given in the coordinates of its viewport, so the
    // viewport has to map it to the screen.
    connect(Listview1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(Listview1->viewport()->mapToGlobal(at)); });
    // Double click and the delete key call the handlers directly and pass by the actions' enabled
    // state; the checks at the top of RunTaskCommand still hold for them.
    connect(Listview1, &QTableWidget::cellDoubleClicked, this, &TfrmTarnmodule::ActionEditExecute);
    connect(Listview1, &TaskGrid::DeletePressed, this, &TfrmTarnmodule::ActionDeleteExecute);
    SetCommandsEnabled(true);
}

// A command is enabled only if it is also available: the log and service windows need their
// callback in env_, and "Start now" is not offered in a remote session.
void TfrmTarnmodule::SetCommandsEnabled(bool enabled) {
    const std::pair<QAction*, bool> offered[] = {
        {ActionAdd, true},           {ActionEdit, true},
        {ActionDelete, true},        {ActionReschedule, true},
        {ActionViewLog, bool(env_.showLogView)}, {ActionMyService, bool(env_.showService)}};
    for (const auto& [command, available] : offered) command->setEnabled(enabled && available);
    // Must follow the loop above, because each link copies the state its action has just been
    // given.
    for (const auto& [link, linked] : CommandLinks(*this)) link->setEnabled(linked->isEnabled());
    for (QAction* unlock : PopupMenu2->actions()) unlock->setEnabled(enabled);
    btnStartNow->setEnabled(enabled && !env_.remoteSession);
}

// The common frame of the task commands: it reads the selected task afresh, locks its site, stops
// the scheduler, runs work and then undoes both and refreshes the grid. It returns without doing
// anything while a task is running, or when a task is needed and none is selected. With needsTask
// false, work can get an empty task; with true it always has a value.
void TfrmTarnmodule::RunTaskCommand(
    bool needsTask, const std::function<void(std::optional<ScheduleTask>&)>& work) {
    if (RunLoop().TaskRunning()) return;
    if (needsTask && !RunLoop().HasSelectedTask()) return;
    saidInCommand_.emplace();
    // Clears saidInCommand_ on every way out, including the early returns and the catch below.
    const auto done = qScopeGuard([this] { saidInCommand_.reset(); });
    std::optional<ScheduleTask> task;
    try {
        // The row can be gone although it is still selected in the grid; task then stays empty.
        if (const std::optional<std::int64_t> dummy = SelectedTask()) task = dm_.ReadTask(*dummy);
        if (needsTask && !task) {
            ShowMessage("No task selected");
            return;
        }
        // A task whose site no longer exists has no lock to take.
        const bool lock = task && dm_.FindSite(task->Description);
        if (lock && !RunLoop().LockSelectedSite(task->Description)) return;
        // Copied before work runs, because work gets the task by reference and could change its
        // description; the unlock below must name the site that was locked.
        const std::string site = task ? task->Description : std::string();
        // The value returned here is passed back after the work, so the scheduler is not simply
        // switched on at the end.
        const bool paused = SetSchedulerRunning(false);
        // An error from work is shown here and goes no further, so the unlock and the scheduler's
        // restoring below are still reached.
        try {
            work(task);
        } catch (const std::exception& error) {
            ShowMessage(error.what());
        }
        if (lock) dm_.UnlockSite(site);
        SetSchedulerRunning(paused);
    } catch (const std::exception& error) {
        // Said once: a refresh now would wait for the same table again.
        ShowMessage(error.what());
        return;
    }
    RefreshTaskGridOrSay();
    UpdateFTPButton();
}

void TfrmTarnmodule::ActionAddExecute() {
    RunTaskCommand(false, [this](std::optional<ScheduleTask>& task) {
        TfrmAddSched dialog(dm_, env_.taskDialogs, this);
        dialog.LoadSites();
        // A selected task serves as the pattern for the new one; without a selection the dialog
        // starts from a fresh record.
        dialog.SetRecord(task ? *task : TableScheduleNewRecord());
        const DateTime now = Now();
        dialog.SetStartEdits(now, now);
        dialog.PageControl->setCurrentWidget(dialog.TabRunAt);
        // Lets added tasks appear in the grid while the dialog is still open; RunTaskCommand
        // refreshes only after it has closed.
        dialog.OnTasksAdded = [this] { RefreshTaskGridOrSay(); };
        dialog.exec();
    });
}

void TfrmTarnmodule::ActionEditExecute() {
    RunTaskCommand(true, [this](std::optional<ScheduleTask>& task) {
        TfrmEdittask dialog(dm_, env_.taskDialogs, this);
        dialog.LoadSites();
        dialog.SetRecord(*task);
        // Editing starts from the task's stored date, whereas adding and re-scheduling start from
        // now.
        dialog.SetStartEdits(task->TheDate, task->TheDate);
        dialog.ShowStoredPassword(task->OutputPassWord);
        dialog.exec();
    });
}

void TfrmTarnmodule::ActionDeleteExecute() {
    RunTaskCommand(true, [this](std::optional<ScheduleTask>& current) {
        // Every site of a selected task is locked while the question is open and its
        // tasks go; a site that no longer exists needs no lock, one that cannot be
        // locked keeps its tasks.
        std::map<std::string, bool> deletable{{current->Description, true}};
        // Holds only the sites locked in this function. The current task's site is missing on
        // purpose: RunTaskCommand locked it and unlocks it itself.
        std::vector<std::string> locked;
        std::vector<ScheduleTask> tasks;
        for (std::int64_t dummy : Listview1->SelectedTasks()) {
            const std::optional<ScheduleTask> task = dm_.ReadTask(dummy);
            if (!task) continue;
            tasks.push_back(*task);
            // Asks for each site's lock once. With Shop current and tasks of Shop, Blog and Blog
            // selected, Shop is already in the map, the first Blog task takes the lock and the
            // second finds the entry.
            if (deletable.contains(task->Description)) continue;
            const bool exists = dm_.FindSite(task->Description).has_value();
            const bool lock = exists && dm_.LockSite(task->Description);
            if (lock) locked.push_back(task->Description);
            deletable[task->Description] = !exists || lock;
        }
        // The rows were read before the question, so a yes deletes exactly those tasks, less the
        // ones whose site could not be locked. After a no, just the unlocking below remains.
        if (env_.confirm(this, "Delete selected task(s)?"))
            for (const ScheduleTask& task : tasks)
                if (deletable[task.Description]) dm_.DeleteTask(task.Dummy);
        for (const std::string& site : locked) dm_.UnlockSite(site);
    });
}

void TfrmTarnmodule::UpdateOutputPages() {
    frmAddtask_->UpdateOutputPages();
    dxPageControl1->setCurrentWidget(TabView);
}

// Creates the dialog that ActionRescheduleExecute uses without a null check, so this has to run
// before that command can. Having no selection is fine; the dialog is then left without a record.
void TfrmTarnmodule::CreateKeptAddTask() {
    frmAddtask_ = std::make_unique<TfrmAddtask>(dm_, env_.taskDialogs);
    try {
        if (const std::optional<std::int64_t> dummy = SelectedTask())
            if (const std::optional<ScheduleTask> task = dm_.ReadTask(*dummy)) {
                frmAddtask_->SetRecord(*task);
                frmAddtask_->SetStartEdits(task->TheDate, task->TheDate);
            }
    } catch (const std::exception&) {
        // The dialog is prepared again for the task each re-scheduling is for.
    }
    UpdateOutputPages();
}

// Works through the kept dialog without showing it: the task is loaded, its start is set to now,
// BtnNowClick is run as if pressed, and the resulting record is written back. The loading must
// come first, or the record of an earlier task would be saved.
void TfrmTarnmodule::ActionRescheduleExecute() {
    RunTaskCommand(true, [this](std::optional<ScheduleTask>& task) {
        frmAddtask_->SetRecord(*task);
        const DateTime now = Now();
        frmAddtask_->SetStartEdits(now, now);
        UpdateOutputPages();
        frmAddtask_->BtnNowClick();
        dm_.UpdateTask(frmAddtask_->Record());
    });
}

void TfrmTarnmodule::ActionViewLogExecute() {
    // Tested before RunTaskCommand, so that without a log window no site is locked and the
    // scheduler is not stopped. While the window is open, the selected task's site stays locked.
    if (env_.showLogView) RunTaskCommand(false, [this](auto&) { env_.showLogView(this); });
}

void TfrmTarnmodule::ActionMyServiceExecute() {
    if (env_.showService) RunTaskCommand(false, [this](auto&) { env_.showService(this); });
}

// Does not go through RunTaskCommand, which would first have to take the very lock this command is
// there to remove. A running task still keeps its lock, because of the check at the start.
void TfrmTarnmodule::Unlock1Click() {
    if (RunLoop().TaskRunning()) return;
    try {
        if (const std::optional<std::int64_t> dummy = SelectedTask())
            if (const std::optional<ScheduleTask> task = dm_.ReadTask(*dummy))
                dm_.UnlockSite(task->Description);
    } catch (const std::exception& error) {
        ShowMessage(error.what());
    }
}

} // namespace qm
