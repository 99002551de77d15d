#pragma once
// The task dialog design shared by TfrmAddSched ("Add a task"), TfrmEdittask ("Edit
// task") and the hidden TfrmAddtask ("Re-Schedule task"). A dialog edits a copy of one
// task in memory; nothing reaches Schedule.DB before "&OK"/"&Go" (or, for the hidden
// dialog, before the main window writes the record it prepared).
// Qt first: moc cannot parse the standard headers the data module pulls in on their own.
#include <QDialog>

#include "scheduler/DMSched.h"
#include "scheduler/TaskForm.h"

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTimeEdit;

namespace qm {

class TRzBmpButton1;

// How a task dialog meets its surroundings; the defaults are the real ones.
struct TaskDialogEnvironment {
    std::function<DateTime()> now;
    // A word processor for "MS Word" reports is installed.
    std::function<bool()> wordAvailable;
    // An information box with an OK button.
    std::function<void(QWidget* owner, const std::string& text)> inform;
    // A folder dialog; empty when cancelled.
    std::function<std::optional<std::string>(QWidget* owner, const std::string& text)> chooseFolder;
    // The key of the scrambled FTP passwords.
    std::string passwordKey;
};
TaskDialogEnvironment RealTaskDialogEnvironment();

class TTaskDialog : public QDialog {
    Q_OBJECT

public:
    TTaskDialog(TaskFormKind kind, TDMSched& dm, TaskDialogEnvironment env,
                QWidget* parent = nullptr);

    // Puts the task into the controls; the dialog then edits a copy of it.
    void SetRecord(const ScheduleTask& task);
    const ScheduleTask& Record() const { return record_; }
    // The copy differs from the task given (the table's edit mode).
    bool Editing() const { return editing_; }
    // The date edit := the whole day of `date`, the time edit := the hour and minute of `time`.
    void SetStartEdits(DateTime date, DateTime time);
    // The password edit shows the stored password made readable.
    void ShowStoredPassword(const std::string& stored);
    // Fills the site grid (or the lookup list) from sSite.DB.
    void LoadSites();

    void btnTodayClick();
    void BtnNowClick();
    void btnRefreshClick();
    void DateEditChange();
    void TimeEditChange();
    void btnOutputToClick();
    void DBComboReportFormatChange();
    void DBDataForChange();
    void DBComboSendToChange();
    void DBChooseSiteSelectedCountChange();
    void SetEnable();
    void btnCancelClick();
    virtual void FinishClick() = 0;
    // The output notebooks for the record's OutputTo.
    void UpdateOutputPages();
    // FormActivate: first run, span preview and output pages from the controls.
    void FormActivate();

    // The controls, named as in the forms.
    QTableWidget* DBChooseSite = nullptr;   // the site grid (not in TfrmEdittask)
    QComboBox* DBChooseSiteEdit = nullptr;  // the site lookup (TfrmEdittask only)
    QLineEdit* DBTaskDescription = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* TabRunAt = nullptr;
    QDateEdit* DateEdit = nullptr;
    QTimeEdit* TimeEdit = nullptr;
    QSpinBox* DBRepeatEvery = nullptr;
    QComboBox* DBComboPeriod = nullptr;
    TRzBmpButton1* btnToday = nullptr;
    TRzBmpButton1* BtnNow = nullptr;
    TRzBmpButton1* btnRefresh = nullptr;
    QLineEdit* Edit2 = nullptr;
    QComboBox* DBComboReportFormat = nullptr;
    QComboBox* DBDataFor = nullptr;       // ReportPeriod
    QComboBox* DBSpanTime = nullptr;
    QComboBox* DBSpanInd = nullptr;
    QComboBox* DBSpanDay = nullptr;
    QDateEdit* DateTimePicker3 = nullptr;
    QLabel* lblSpanStart = nullptr;
    QLabel* lblSpanEnd = nullptr;
    QComboBox* DBChangesToData = nullptr;
    QComboBox* DBComboSendTo = nullptr;   // OutputTo
    QStackedWidget* NoteOutput = nullptr;
    QWidget* PageBlank = nullptr;
    QWidget* PageEmail = nullptr;
    QWidget* PageHTML = nullptr;
    TRzBmpButton1* btnOutputTo = nullptr;
    QWidget* Notebook4 = nullptr;
    QLineEdit* DBOutputSite = nullptr;
    QLineEdit* DBOutputLogin = nullptr;
    QLineEdit* EditPassword = nullptr;
    QLineEdit* EditResultsTo = nullptr;   // the destination edit
    TRzBmpButton1* Finish = nullptr;
    TRzBmpButton1* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // The password edit's text as stored; empty (after saying so) for a NUL byte.
    std::optional<std::string> StoredPasswordOfEdit();
    // The validation of "&OK"/"&Go"; false after showing the failed check's text.
    bool Validate(bool siteChosen, const std::string& destination);
    void Inform(const std::string& text) { env_.inform(this, text); }
    // Start := the date edit's day + the time edit's time.
    DateTime StartOfEdits() const;
    // Gives up the copy's changes (the table's Cancel).
    void CancelChanges();
    // Appends one task per selected site of the grid ("&Go"); the destination as given.
    // True when every task was added; a failure has been said.
    bool AppendTasks(const std::string& destination);

    TaskFormKind kind_;
    TDMSched& dm_;
    TaskDialogEnvironment env_;
    ScheduleTask original_;
    ScheduleTask record_;
    bool editing_ = false;

private:
    void BuildSiteArea(QWidget* parent);
    QWidget* BuildRunAtPage();
    QWidget* BuildFormatPage();
    QWidget* BuildPeriodPage();
    QWidget* BuildPostPage();
    void ConnectBoundControls();
    // Shows the record in the bound controls without running their change handlers.
    void ShowRecord();
    // A bound control changed the copy.
    void Edit(const std::function<void(ScheduleTask&)>& change);
    // The update of the first run.
    void UpdateFirstRun();
    bool loading_ = false;
};

class TfrmAddSched final : public TTaskDialog {
    Q_OBJECT
public:
    TfrmAddSched(TDMSched& dm, TaskDialogEnvironment env, QWidget* parent = nullptr);
    void FinishClick() override;
    // Called after "&Go" appended its tasks without a failure.
    std::function<void()> OnTasksAdded;
};

class TfrmEdittask final : public TTaskDialog {
    Q_OBJECT
public:
    TfrmEdittask(TDMSched& dm, TaskDialogEnvironment env, QWidget* parent = nullptr);
    void FinishClick() override;
};

// Never shown: the main window keeps it to re-schedule tasks through its "&Now".
class TfrmAddtask final : public TTaskDialog {
    Q_OBJECT
public:
    TfrmAddtask(TDMSched& dm, TaskDialogEnvironment env, QWidget* parent = nullptr);
    ~TfrmAddtask() override;
    void FinishClick() override;
};

} // namespace qm
