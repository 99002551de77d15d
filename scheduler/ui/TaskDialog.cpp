/*
 * Builds and runs the dialogs that create and edit scheduled report tasks: one shared base form
 * and three thin variants that differ in how sites are chosen, where the destination is kept and
 * what the Finish button does. The controls edit a working copy, record_, while original_ keeps
 * the state to return to on cancel. User input passes from a control's signal through Edit into
 * record_, and follow-up handlers then recompute the first run, the period preview and the visible
 * output fields. The loading_ flag stops values set by code from being taken as user input. Clock,
 * message boxes, folder picker, Word detection and password key come through an environment that
 * callers can replace.
 */
#include "scheduler/ui/TaskDialog.h"

#include "common/FormPlacement.h"
#include "common/Settings.h"
#include "common/SkinForm.h"
#include "platform/Text.h"
#include "platform/ui/MessageBoxes.h"
#include "scheduler/FirstRun.h"
#include "scheduler/PasswordScrambler.h"
#include "scheduler/SystemQueries.h"
#include "scheduler/ui/DialogButton.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <set>

namespace qm {

namespace {

// Counted in UTF-8 bytes, not characters: 40 ASCII letters fit, but only 20 letters that take two
// bytes each. The other edits use setMaxLength, which counts QString units instead.
constexpr int kPasswordBytes = 40;

QString Q(std::string_view text) {
    // The length is passed explicitly because a string_view need not end in a NUL, and text
    // holding one must not be cut there.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string S(const QString& text) { return text.toStdString(); }

QComboBox* PickList(QWidget* parent, const char* name, const std::vector<std::string>& items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const std::string& item : items) combo->addItem(Q(item));
    return combo;
}

// Shows a field's value in a pick list, also one the list does not hold.
void ShowValue(QComboBox* combo, const std::string& value) {
    // findText matches the whole text and its case, so a value spelled differently from a list
    // item is appended as a new one. An appended item stays in the list afterwards.
    int index = combo->findText(Q(value));
    if (index < 0) {
        combo->addItem(Q(value));
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

QLabel* Note(const char* text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

DateTime DayOf(const QDate& date) {
    // A date that cannot be encoded becomes 0 instead of raising an error.
    return EncodeDate(date.year(), date.month(), date.day()).value_or(0);
}

QDate QDateOf(DateTime value) {
    const auto date = DecodeDate(value);
    // A value that cannot be decoded gives a null QDate, so callers can test the result with
    // isValid().
    return date ? QDate(date->year, date->month, date->day) : QDate();
}

QTime QTimeOf(DateTime value) {
    const TimeOfDay time = DecodeTime(value);
    // Seconds are dropped, in line with the HH:mm display of the time edit.
    return QTime(time.hour, time.minute);
}

// The longest start of the UTF-8 text that fits in `bytes` without cutting a character.
QString CutToBytes(const QString& text, int bytes) {
    // A QString holds UTF-16, where a character outside the basic plane takes two units and four
    // UTF-8 bytes. With a limit of 40, 39 ASCII letters plus one emoji make 43 bytes; the last
    // unit is a low surrogate, so both halves go and 39 bytes remain. Removing one unit would
    // leave half a character behind.
    QString cut = text;
    while (cut.toUtf8().size() > bytes) cut.chop(cut.back().isLowSurrogate() ? 2 : 1);
    return cut;
}

} // namespace

TaskDialogEnvironment RealTaskDialogEnvironment() {
    TaskDialogEnvironment env;
    env.now = [] { return Now(); };
    env.wordAvailable = [] { return IsWordAvailable(); };
    // The owner arrives with each call and is not captured, so one environment can serve several
    // dialogs.
    env.inform = [](QWidget* owner, const std::string& text) {
        platform::MessageBoxes(owner).ShowMessage(text);
    };
    env.chooseFolder = [](QWidget* owner,
                          const std::string& text) -> std::optional<std::string> {
        const QString folder = QFileDialog::getExistingDirectory(owner, Q(text));
        // Qt returns an empty string when the user cancels the picker; callers see that as nullopt
        // and leave the destination alone.
        if (folder.isEmpty()) return std::nullopt;
        return S(folder);
    };
    // An empty key would store passwords as typed.
    env.passwordKey = ReadProductSetting(kControlSubkey, "PasswordKey", kDefaultPasswordKey);
    if (env.passwordKey.empty()) env.passwordKey = kDefaultPasswordKey;
    return env;
}

TTaskDialog::TTaskDialog(TaskFormKind kind, TDMSched& dm, TaskDialogEnvironment env,
                         QWidget* parent)
    : QDialog(parent), kind_(kind), dm_(dm), env_(std::move(env)) {
    // Whatever the caller left unset is filled from the real environment, so a caller can replace
    // just the clock, for instance. This has to happen before SetRecord below, which already calls
    // env_.now.
    const TaskDialogEnvironment real = RealTaskDialogEnvironment();
    if (!env_.now) env_.now = real.now;
    if (!env_.wordAvailable) env_.wordAvailable = real.wordAvailable;
    if (!env_.inform) env_.inform = real.inform;
    if (!env_.chooseFolder) env_.chooseFolder = real.chooseFolder;
    if (env_.passwordKey.empty()) env_.passwordKey = real.passwordKey;
    auto* rows = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    BuildSiteArea(top);
    rows->addWidget(top);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    PageControl->addTab(BuildRunAtPage(), "Run schedule at");
    PageControl->addTab(BuildFormatPage(), "Report Format");
    PageControl->addTab(BuildPeriodPage(), "Period");
    PageControl->addTab(BuildPostPage(), "Post processing");
    rows->addWidget(PageControl, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Finish = DialogButton(this, "Finish", kind == TaskFormKind::Edittask ? "&OK" : "&Go");
    btnCancel = DialogButton(this, "btnCancel", "&Cancel");
    buttons->addWidget(Finish);
    buttons->addWidget(btnCancel);
    rows->addLayout(buttons);
    // Needs all controls to exist, so it follows the page builders. SetRecord comes after it and
    // fires the connected signals, but loading_ makes those handlers return at once.
    ConnectBoundControls();
    SetRecord(TableScheduleNewRecord(env_.now()));
}

void TTaskDialog::BuildSiteArea(QWidget* parent) {
    auto* form = new QFormLayout(parent);
    form->setContentsMargins(0, 0, 0, 0);
    if (kind_ == TaskFormKind::Edittask) {
        // Exactly one of the two site controls is created, and other methods test the pointers to
        // tell the forms apart. Both carry the same object name, so a lookup by name finds the
        // site control in either form.
        DBChooseSiteEdit = new QComboBox(parent);
        DBChooseSiteEdit->setObjectName("DBChooseSite");
        DBChooseSiteEdit->setEditable(true);
        form->addRow("Schedule task for ", DBChooseSiteEdit);
    } else {
        DBChooseSite = new QTableWidget(0, 1, parent);
        DBChooseSite->setObjectName("DBChooseSite");
        DBChooseSite->setHorizontalHeaderLabels({"Schedule tasks for"});
        DBChooseSite->horizontalHeader()->setStretchLastSection(true);
        DBChooseSite->verticalHeader()->hide();
        DBChooseSite->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Each selected row later becomes a site for AppendTasks, so one pass through the dialog
        // can create tasks for several sites.
        DBChooseSite->setSelectionMode(QAbstractItemView::MultiSelection);
        DBChooseSite->setEditTriggers(QAbstractItemView::NoEditTriggers);
        DBChooseSite->setMaximumHeight(110);
        form->addRow(DBChooseSite);
    }
    DBTaskDescription = new QLineEdit(parent);
    DBTaskDescription->setObjectName("DBTaskDescription");
    DBTaskDescription->setMaxLength(40);
    form->addRow("Task Description ", DBTaskDescription);
}

QWidget* TTaskDialog::BuildRunAtPage() {
    // Created without a parent because addTab hands the page to the tab widget, which then owns
    // it. The other page builders do the same.
    TabRunAt = new QWidget;
    TabRunAt->setObjectName("TabRunAt");
    auto* form = new QFormLayout(TabRunAt);
    DateEdit = new QDateEdit(TabRunAt);
    DateEdit->setObjectName("DateEdit");
    DateEdit->setCalendarPopup(true);
    DateEdit->setDisplayFormat("dd/MM/yyyy");
    btnToday = DialogButton(TabRunAt, "btnToday", "&Today");
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(DateEdit, 1);
    dateRow->addWidget(btnToday);
    form->addRow("Enter start date", dateRow);
    TimeEdit = new QTimeEdit(TabRunAt);
    TimeEdit->setObjectName("TimeEdit");
    TimeEdit->setDisplayFormat("HH:mm");
    BtnNow = DialogButton(TabRunAt, "BtnNow", "&Now");
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(TimeEdit, 1);
    timeRow->addWidget(BtnNow);
    form->addRow("Enter start time", timeRow);
    DBRepeatEvery = new QSpinBox(TabRunAt);
    DBRepeatEvery->setObjectName("DBRepeatEvery");
    DBRepeatEvery->setRange(0, 9999);
    DBComboPeriod = PickList(TabRunAt, "DBComboPeriod", PeriodItems());
    auto* repeatRow = new QHBoxLayout;
    repeatRow->addWidget(DBRepeatEvery);
    repeatRow->addWidget(DBComboPeriod, 1);
    form->addRow("Repeat every ", repeatRow);
    form->addRow(Note("Enter a repeat value of 0 (zero) to run this schedule only once", TabRunAt));
    Edit2 = new QLineEdit(TabRunAt);
    Edit2->setObjectName("Edit2");
    Edit2->setReadOnly(true);
    btnRefresh = DialogButton(TabRunAt, "btnRefresh", "Refresh");
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(Edit2, 1);
    runRow->addWidget(btnRefresh);
    form->addRow("Earliest possible run", runRow);
    form->addRow(Note("To re-schedule a task which has no more runs, click on  \"Today\" and \"Now\"",
                      TabRunAt));
    return TabRunAt;
}

QWidget* TTaskDialog::BuildFormatPage() {
    auto* page = new QWidget;
    page->setObjectName("TabReportFormat");
    auto* form = new QFormLayout(page);
    DBComboReportFormat = PickList(page, "DBComboReportFormat", ReportFormatItems());
    form->addRow("Report output format", DBComboReportFormat);
    return page;
}

QWidget* TTaskDialog::BuildPeriodPage() {
    auto* page = new QWidget;
    page->setObjectName("TabPeriod");
    auto* form = new QFormLayout(page);
    DBDataFor = PickList(page, "DBDataFor", ReportPeriodItems());
    form->addRow("The report should contain data for", DBDataFor);
    DBSpanTime = PickList(page, "DBSpanTime", SpanTimeItems());
    DBSpanInd = PickList(page, "DBSpanInd", SpanIndItems());
    auto* spanRow = new QHBoxLayout;
    spanRow->addWidget(DBSpanTime);
    spanRow->addWidget(DBSpanInd, 1);
    form->addRow("The period should span", spanRow);
    DBSpanDay = PickList(page, "DBSpanDay", SpanDayItems());
    DateTimePicker3 = new QDateEdit(page);
    DateTimePicker3->setObjectName("DateTimePicker3");
    DateTimePicker3->setCalendarPopup(true);
    DateTimePicker3->setDisplayFormat("dd/MM/yyyy");
    auto* dayRow = new QHBoxLayout;
    dayRow->addWidget(DBSpanDay, 1);
    dayRow->addWidget(DateTimePicker3);
    form->addRow("The last day of the report should be", dayRow);
    lblSpanStart = new QLabel(page);
    lblSpanStart->setObjectName("lblSpanStart");
    lblSpanEnd = new QLabel(page);
    lblSpanEnd->setObjectName("lblSpanEnd");
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(lblSpanStart);
    previewRow->addWidget(new QLabel("To ", page));
    previewRow->addWidget(lblSpanEnd);
    previewRow->addStretch(1);
    form->addRow("If run now, the report should contain data from", previewRow);
    form->addRow(Note("(These will vary depending on when the report is run)", page));
    return page;
}

QWidget* TTaskDialog::BuildPostPage() {
    auto* page = new QWidget;
    page->setObjectName("TabPostProcessing");
    auto* form = new QFormLayout(page);
    DBChangesToData = PickList(page, "DBChangesToData", ChangesToDataItems());
    form->addRow("When running a task", DBChangesToData);
    DBComboSendTo = PickList(page, "DBComboSendTo", OutputToItems());
    form->addRow("After processing log files", DBComboSendTo);
    NoteOutput = new QStackedWidget(page);
    NoteOutput->setObjectName("NoteOutput");
    PageBlank = new QWidget;
    PageBlank->setObjectName("PageBlank");
    PageEmail = new QWidget;
    PageEmail->setObjectName("PageEmail");
    (new QHBoxLayout(PageEmail))->addWidget(new QLabel("E-mail address (e.g. reports@example.com)"));
    PageHTML = new QWidget;
    PageHTML->setObjectName("PageHTML");
    auto* html = new QHBoxLayout(PageHTML);
    html->addWidget(new QLabel("Output Folder (e.g. C:\\TEMP\\%site%)"), 1);
    btnOutputTo = DialogButton(PageHTML, "btnOutputTo", "&Browse");
    html->addWidget(btnOutputTo);
    html->setContentsMargins(0, 0, 0, 0);
    PageEmail->layout()->setContentsMargins(0, 0, 0, 0);
    // addWidget gives the stacked widget ownership of the three pages. UpdateOutputPages later
    // picks the one that explains the destination line.
    for (QWidget* notebookPage : {PageBlank, PageEmail, PageHTML}) NoteOutput->addWidget(notebookPage);
    form->addRow(NoteOutput);
    // One line edit serves both as e-mail address and as output folder, so it sits below the
    // stacked pages and not inside one of them. The page above it only tells the user what to
    // type.
    EditResultsTo = new QLineEdit(page);
    // In the AddSched form this edit is not tied to the record: its text is read when Finish is
    // clicked. The other forms copy it into ResultsTo as the user types.
    EditResultsTo->setObjectName(kind_ == TaskFormKind::AddSched ? "EditResultsTo" : "DBResultsTo");
    EditResultsTo->setMaxLength(80);
    form->addRow(EditResultsTo);
    Notebook4 = new QWidget(page);
    Notebook4->setObjectName("Notebook4");
    auto* userPass = new QFormLayout(Notebook4);
    userPass->setContentsMargins(0, 0, 0, 0);
    DBOutputSite = new QLineEdit(Notebook4);
    DBOutputSite->setObjectName("DBOutputSite");
    DBOutputSite->setMaxLength(40);
    DBOutputLogin = new QLineEdit(Notebook4);
    DBOutputLogin->setObjectName("DBOutputLogin");
    DBOutputLogin->setMaxLength(40);
    EditPassword = new QLineEdit(Notebook4);
    EditPassword->setObjectName("EditPassword");
    EditPassword->setEchoMode(QLineEdit::Password);
    userPass->addRow("FTP Site", DBOutputSite);
    userPass->addRow("User Name", DBOutputLogin);
    userPass->addRow("Password", EditPassword);
    form->addRow(Notebook4);
    return page;
}

void TTaskDialog::ConnectBoundControls() {
    // textEdited fires only for typing, not for setText, so filling the edits in ShowRecord does
    // not write back into the record.
    const auto text = [this](QLineEdit* edit, std::string ScheduleTask::*field) {
        connect(edit, &QLineEdit::textEdited, this,
                [this, edit, field] { Edit([&](ScheduleTask& t) { t.*field = S(edit->text()); }); });
    };
    text(DBTaskDescription, &ScheduleTask::TaskDescription);
    text(DBOutputSite, &ScheduleTask::OutputSite);
    text(DBOutputLogin, &ScheduleTask::OutputLogin);
    if (kind_ != TaskFormKind::AddSched) text(EditResultsTo, &ScheduleTask::ResultsTo);
    // Binds a pick list to a record field, with an optional follow-up that runs once the field is
    // stored. The order matters, because the follow-ups read record_ and not the combo box.
    const auto pick = [this](QComboBox* combo, std::string ScheduleTask::*field,
                             void (TTaskDialog::*after)()) {
        connect(combo, &QComboBox::currentTextChanged, this, [this, combo, field, after] {
            // currentTextChanged also fires when code changes the selection. The early return
            // skips the follow-up as well as the store; Edit's own check would stop only the
            // store.
            if (loading_) return;
            Edit([&](ScheduleTask& t) { t.*field = S(combo->currentText()); });
            if (after) (this->*after)();
        });
    };
    pick(DBComboPeriod, &ScheduleTask::Period, &TTaskDialog::UpdateFirstRun);
    pick(DBComboReportFormat, &ScheduleTask::ReportFormat,
         &TTaskDialog::DBComboReportFormatChange);
    pick(DBDataFor, &ScheduleTask::ReportPeriod, &TTaskDialog::DBDataForChange);
    pick(DBSpanTime, &ScheduleTask::ReportSpanTime, &TTaskDialog::DBDataForChange);
    pick(DBSpanInd, &ScheduleTask::ReportSpanInd, &TTaskDialog::DBDataForChange);
    pick(DBSpanDay, &ScheduleTask::ReportSpanDay, &TTaskDialog::DBDataForChange);
    pick(DBChangesToData, &ScheduleTask::ChangesToData, nullptr);
    pick(DBComboSendTo, &ScheduleTask::OutputTo, &TTaskDialog::DBComboSendToChange);
    connect(DBRepeatEvery, &QSpinBox::valueChanged, this, [this](int value) {
        if (loading_) return;
        Edit([&](ScheduleTask& t) { t.RepeatEvery = value; });
        UpdateFirstRun();
    });
    connect(DateTimePicker3, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (loading_) return;
        Edit([&](ScheduleTask& t) { t.ReportEndDate = DayOf(date); });
        DBDataForChange();
    });
    connect(EditPassword, &QLineEdit::textEdited, this, [this](const QString& typed) {
        // setText does not emit textEdited, so putting the shortened text back does not call this
        // handler again. For the same reason a password set by ShowStoredPassword is not cut here.
        const QString cut = CutToBytes(typed, kPasswordBytes);
        if (cut != typed) EditPassword->setText(cut);
    });
    connect(DateEdit, &QDateEdit::dateChanged, this, [this] { if (!loading_) DateEditChange(); });
    connect(TimeEdit, &QTimeEdit::timeChanged, this, [this] { if (!loading_) TimeEditChange(); });
    connect(btnToday, &QAbstractButton::clicked, this, &TTaskDialog::btnTodayClick);
    connect(BtnNow, &QAbstractButton::clicked, this, &TTaskDialog::BtnNowClick);
    connect(btnRefresh, &QAbstractButton::clicked, this, &TTaskDialog::btnRefreshClick);
    connect(btnOutputTo, &QAbstractButton::clicked, this, &TTaskDialog::btnOutputToClick);
    // Calls the FinishClick of the actual dialog class; each of the three variants defines its
    // own.
    connect(Finish, &QAbstractButton::clicked, this, [this] { FinishClick(); });
    connect(btnCancel, &QAbstractButton::clicked, this, &TTaskDialog::btnCancelClick);
    if (DBChooseSite)
        connect(DBChooseSite, &QTableWidget::itemSelectionChanged, this,
                &TTaskDialog::DBChooseSiteSelectedCountChange);
}

// The usual way for a control to change record_: the change is dropped while a record is being
// shown, otherwise it is applied and the record marked as edited. Code that writes record_
// directly, as the Word fallback does, bypasses both steps.
void TTaskDialog::Edit(const std::function<void(ScheduleTask&)>& change) {
    if (loading_) return;
    change(record_);
    editing_ = true;
}

// Makes the task both the working copy and the state that CancelChanges returns to. The start
// date, start time and password edits are not filled from it; SetStartEdits and ShowStoredPassword
// do that.
void TTaskDialog::SetRecord(const ScheduleTask& task) {
    original_ = task;
    record_ = task;
    editing_ = false;
    ShowRecord();
}

void TTaskDialog::ShowRecord() {
    // The flag is a plain bool, not a counter. A method that also clears it, such as SetEnable,
    // must not run before the end of this block, or the remaining assignments would count as user
    // edits.
    loading_ = true;
    DBTaskDescription->setText(Q(record_.TaskDescription));
    if (DBChooseSiteEdit) DBChooseSiteEdit->setCurrentText(Q(record_.Description));
    DBRepeatEvery->setValue(record_.RepeatEvery);
    ShowValue(DBComboPeriod, record_.Period);
    ShowValue(DBComboReportFormat, record_.ReportFormat);
    ShowValue(DBDataFor, record_.ReportPeriod);
    ShowValue(DBSpanTime, record_.ReportSpanTime);
    ShowValue(DBSpanInd, record_.ReportSpanInd);
    ShowValue(DBSpanDay, record_.ReportSpanDay);
    // QDateEdit ignores an invalid date, so a record without a usable end date leaves the picker
    // as it was.
    DateTimePicker3->setDate(QDateOf(record_.ReportEndDate));
    ShowValue(DBChangesToData, record_.ChangesToData);
    ShowValue(DBComboSendTo, record_.OutputTo);
    DBOutputSite->setText(Q(record_.OutputSite));
    DBOutputLogin->setText(Q(record_.OutputLogin));
    if (kind_ != TaskFormKind::AddSched) EditResultsTo->setText(Q(record_.ResultsTo));
    loading_ = false;
}

void TTaskDialog::SetStartEdits(DateTime date, DateTime time) {
    // loading_ is not set here, so each edit whose value changes triggers UpdateFirstRun. The
    // first pass may combine the new date with the old time; the second corrects that once the
    // time is set. The record should be loaded before, since the calculation uses its repeat
    // settings.
    DateEdit->setDate(QDateOf(date));
    TimeEdit->setTime(QTimeOf(time));
}

void TTaskDialog::ShowStoredPassword(const std::string& stored) {
    EditPassword->setText(Q(ReadablePassword(stored, env_.passwordKey)));
}

void TTaskDialog::LoadSites() {
    const std::vector<std::string> sites = dm_.ReadSiteNames();
    if (DBChooseSiteEdit) {
        // clear() and the first addItem both change the current text, so what the user sees is
        // saved and put back, even if it is not among the names read.
        const QString shown = DBChooseSiteEdit->currentText();
        DBChooseSiteEdit->clear();
        for (const std::string& site : sites) DBChooseSiteEdit->addItem(Q(site));
        DBChooseSiteEdit->setCurrentText(shown);
        return;
    }
    DBChooseSite->setRowCount(static_cast<int>(sites.size()));
    for (int row = 0; row < DBChooseSite->rowCount(); ++row)
        DBChooseSite->setItem(row, 0, new QTableWidgetItem(Q(sites[static_cast<size_t>(row)])));
    // Resizing the table can drop selected rows, so the Finish button is brought up to date here
    // without relying on a selection signal.
    DBChooseSiteSelectedCountChange();
}

DateTime TTaskDialog::StartOfEdits() const {
    // Date and time are kept in one DateTime, the day plus the time of day, with seconds fixed at
    // 0.
    return DayOf(DateEdit->date()) + EncodeTime(TimeEdit->time().hour(), TimeEdit->time().minute(), 0);
}

void TTaskDialog::UpdateFirstRun() {
    const DateTime start = StartOfEdits();
    // Subtracting the day from the start leaves just the time of day, so the two parts go in
    // separately. The results are stored in the record too, not only displayed, so a task built
    // from it carries the run times calculated last.
    const FirstRun run = ComputeNextRun(record_.Period, record_.RepeatEvery, start - DateOf(start),
                                        DateOf(start), env_.now());
    Edit([&](ScheduleTask& t) {
        t.RepeatPeriod = run.repeatPeriod;
        t.NextRunAt = run.next;
        t.TheDate = run.start;
    });
    Edit2->setText(Q(EarliestRunText(run.next)));
}

void TTaskDialog::btnTodayClick() {
    DateEdit->setDate(QDateOf(env_.now()));
    // setDate signals only a real change. When the edit already shows today, this explicit call is
    // what recalculates the run against the current clock. BtnNowClick does the same for the time.
    UpdateFirstRun();
}

void TTaskDialog::BtnNowClick() {
    TimeEdit->setTime(QTimeOf(env_.now()));
    UpdateFirstRun();
}

void TTaskDialog::btnRefreshClick() { UpdateFirstRun(); }
void TTaskDialog::DateEditChange() { UpdateFirstRun(); }
void TTaskDialog::TimeEditChange() { UpdateFirstRun(); }

void TTaskDialog::btnOutputToClick() {
    const auto folder = env_.chooseFolder(this, "Choose a destination folder. ");
    if (!folder) return;
    // Text set by code emits no textEdited, so the bound forms must store the folder in the record
    // themselves below.
    EditResultsTo->setText(Q(*folder));
    if (kind_ != TaskFormKind::AddSched)
        Edit([&](ScheduleTask& t) { t.ResultsTo = *folder; });
}

void TTaskDialog::DBComboReportFormatChange() {
    // The comparison ignores ASCII case, and Word is looked for only when its format has been
    // chosen.
    if (platform::ToUpperAscii(record_.ReportFormat) != "MS WORD" || env_.wordAvailable()) return;
    Inform("Microsoft Word 2000 could not be detected on your system.");
    record_.ReportFormat = "HTML";
    // Without the flag, switching the list back would emit currentTextChanged and run the pick
    // handler a second time from inside itself.
    loading_ = true;
    ShowValue(DBComboReportFormat, record_.ReportFormat);
    loading_ = false;
}

void TTaskDialog::SetEnable() {
    const SpanControls controls = SpanControlsFor(record_.ReportPeriod, record_.ReportSpanDay);
    // The casts give the list one element type; the controls belong to different widget classes
    // and could not form an initializer list otherwise.
    for (QWidget* control : {static_cast<QWidget*>(DBSpanTime), static_cast<QWidget*>(DBSpanInd),
                             static_cast<QWidget*>(DBSpanDay), static_cast<QWidget*>(lblSpanStart),
                             static_cast<QWidget*>(lblSpanEnd)})
        control->setEnabled(controls.enabled);
    DateTimePicker3->setVisible(controls.pickerShown);
    if (controls.pickerShown && QDateOf(record_.ReportEndDate).isValid()) {
        // Showing the stored end date must not count as a user edit: the dateChanged handler would
        // write it back and call DBDataForChange, which is what called this method.
        loading_ = true;
        DateTimePicker3->setDate(QDateOf(record_.ReportEndDate));
        loading_ = false;
    }
}

void TTaskDialog::DBDataForChange() {
    // Comes first because it may load the stored end date into the picker, and the preview below
    // reads the date from there.
    SetEnable();
    const SpanPreview span = PreviewReportSpan(record_, DayOf(DateTimePicker3->date()), env_.now());
    lblSpanStart->setText(Q(span.start));
    lblSpanEnd->setText(Q(span.end));
}

void TTaskDialog::DBComboSendToChange() { UpdateOutputPages(); }

void TTaskDialog::UpdateOutputPages() {
    const OutputPages pages = OutputPagesFor(record_.OutputTo, kind_);
    NoteOutput->setCurrentWidget(pages.page == OutputPage::HTML    ? PageHTML
                                 : pages.page == OutputPage::Email ? PageEmail
                                                                   : PageBlank);
    EditResultsTo->setVisible(pages.destinationShown);
    Notebook4->setVisible(pages.userPassShown);
}

void TTaskDialog::DBChooseSiteSelectedCountChange() {
    // The form with the editable site box has no table, so its button is left alone here and an
    // empty site is caught in its FinishClick.
    if (DBChooseSite) Finish->setEnabled(!DBChooseSite->selectionModel()->selectedRows().isEmpty());
}

void TTaskDialog::FormActivate() {
    // Loading a record suppresses the follow-up handlers, so the values and visibility derived
    // from it are worked out here on every show. The run time and preview depend on the clock, so
    // a dialog shown again gets fresh ones.
    UpdateFirstRun();
    DBDataForChange();
    UpdateOutputPages();
    DBChooseSiteSelectedCountChange();
}

void TTaskDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TTaskDialog::CancelChanges() {
    // Restores the record and the controls bound to it. The password and start edits keep their
    // contents, as does the AddSched destination.
    record_ = original_;
    editing_ = false;
    ShowRecord();
}

void TTaskDialog::btnCancelClick() {
    CancelChanges();
    reject();
}

// Returns the password in the form in which it is stored, or nullopt after telling the user why it
// was refused. Callers must stop on nullopt.
std::optional<std::string> TTaskDialog::StoredPasswordOfEdit() {
    const auto stored = StoredPassword(S(EditPassword->text()), env_.passwordKey);
    if (!stored) Inform("A password cannot hold a NUL character");
    return stored;
}

// Shows the failure itself, so callers just return on false. The destination is a parameter
// because the AddSched form keeps it in the line edit and not in record_.
bool TTaskDialog::Validate(bool siteChosen, const std::string& destination) {
    const auto failure = ValidateTask(siteChosen, destination, record_.OutputTo, record_.OutputSite);
    if (failure) Inform(*failure);
    return !failure;
}

bool TTaskDialog::AppendTasks(const std::string& destination) {
    // Brings the run times in the record up to the current clock before the record is used as the
    // template, since the dialog may have been open for a while.
    UpdateFirstRun();
    QList<QModelIndex> rows = DBChooseSite->selectionModel()->selectedRows();
    if (!Validate(!rows.isEmpty(), destination)) return false;
    const auto password = StoredPasswordOfEdit();
    if (!password) return false;
    // selectedRows follows the selection and promises no row order. After sorting, clicking row 4
    // and then row 1 still adds the task for row 1 first.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.row() < b.row();
    });
    std::vector<std::string> sites;
    for (const QModelIndex& row : rows) sites.push_back(S(DBChooseSite->item(row.row(), 0)->text()));
    // Must come before CancelChanges, which overwrites record_. The Addtask form passes
    // record_.ResultsTo by reference, so the destination changes with it; the finished tasks hold
    // what the user entered.
    const std::vector<ScheduleTask> tasks =
        TasksFromTemplate(record_, sites, destination, *password, StartOfEdits(), env_.now());
    CancelChanges();
    std::size_t added = 0;
    try {
        for (const ScheduleTask& task : tasks) {
            dm_.InsertTask(task);
            // Counts only inserts that returned. If the third of three fails, the box shows the
            // error followed by "2 task(s) added".
            ++added;
        }
    } catch (const std::exception& error) {
        // One box: the failure, and the tasks added before it when there are any.
        Inform(std::string(error.what()) +
               (added > 0 ? "\n" + std::to_string(added) + " task(s) added" : ""));
        return false;
    }
    Inform(std::to_string(added) + " task(s) added");
    return true;
}

TfrmAddSched::TfrmAddSched(TDMSched& dm, TaskDialogEnvironment env, QWidget* parent)
    : TTaskDialog(TaskFormKind::AddSched, dm, std::move(env), parent) {
    setObjectName("frmAddSched");
    setWindowTitle("New task");
    // Adding tasks does not close the dialog, so this button ends the session and does not undo
    // tasks already added.
    btnCancel->setText("&Close");
    // ShowRecord leaves this edit alone in the AddSched form, so the starting folder is set here
    // and survives the reset after each add.
    EditResultsTo->setText("c:\\temp");
    EditPassword->clear();
}

void TfrmAddSched::FinishClick() {
    // The callback is optional and runs only when AppendTasks returns true.
    if (AppendTasks(S(EditResultsTo->text())) && OnTasksAdded) OnTasksAdded();
}

TfrmEdittask::TfrmEdittask(TDMSched& dm, TaskDialogEnvironment env, QWidget* parent)
    : TTaskDialog(TaskFormKind::Edittask, dm, std::move(env), parent) {
    setObjectName("frmEdittask");
    setWindowTitle("Edit task");
    ApplySkin(this);
}

void TfrmEdittask::FinishClick() {
    // The site box is not bound to the record, so its text is read here. Trimming makes a name of
    // blanks count as no site.
    const std::string site = platform::Trim(S(DBChooseSiteEdit->currentText()));
    if (!Validate(!site.empty(), record_.ResultsTo)) return;
    // The password is encoded and replaced only for FTP output; for other outputs the record keeps
    // the one it was loaded with.
    if (record_.OutputTo == kOutputFTP) {
        const auto password = StoredPasswordOfEdit();
        if (!password) return;
        record_.OutputPassWord = *password;
    }
    record_.Description = S(DBChooseSiteEdit->currentText());
    try {
        dm_.UpdateTask(record_);
    } catch (const std::exception& error) {
        // On failure the dialog stays open with the user's changes still in the record, so Finish
        // can be tried again.
        Inform(error.what());
        return;
    }
    // The saved state becomes the new original, so a later CancelChanges returns to what was
    // stored and not to the values from before the edit.
    original_ = record_;
    editing_ = false;
    accept();
}

TfrmAddtask::TfrmAddtask(TDMSched& dm, TaskDialogEnvironment env, QWidget* parent)
    : TTaskDialog(TaskFormKind::Addtask, dm, std::move(env), parent) {
    setObjectName("frmAddtask");
    setWindowTitle("New task");
    ApplySkin(this);
}

// Runs in the derived destructor, while the QWidget base and its geometry still exist.
TfrmAddtask::~TfrmAddtask() { SaveFormPlacement(this, "VornAddTask"); }

// ResultsTo follows the edit as the user types, so the record is current here. The result can be
// ignored because AppendTasks reports success and failure itself, and the dialog stays open either
// way.
void TfrmAddtask::FinishClick() { AppendTasks(record_.ResultsTo); }

} // namespace qm
