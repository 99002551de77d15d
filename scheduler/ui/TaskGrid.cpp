/*
 * Shows the tasks of the data module in a table and lets the keyboard switch them on or off.
 * Refresh reads the tasks and builds new cells through the column table kColumns. Each cell
 * carries the Dummy key of its task, and the selection methods and ToggleActive go from a row back
 * to its task by that key, not by row number. Toggling writes to the data module first and then
 * recolours the row in place, without reading the list again. Deletion is not done here: the
 * Delete key only emits DeletePressed.
 */
#include "scheduler/ui/TaskGrid.h"

#include "common/QtColor.h"
#include "platform/ui/MessageBoxes.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QBrush>

#include <array>
#include <string>

namespace qm {

namespace {

// A date of zero, or one at or beyond NoMoreRuns, gives an empty cell instead of a meaningless
// date.
QString DateText(DateTime value, std::string_view pattern = "dd/mm/yyyy hh:nn") {
    if (value == 0 || value >= NoMoreRuns) return {};
    return QString::fromStdString(FormatDateTime(pattern, value));
}

// One grid column: its heading and the function that turns a task into the cell's text.
struct Column {
    const char* caption;
    QString (*text)(const ScheduleTask&);
};

QString Str(const std::string& text) { return QString::fromStdString(text); }

// The order here is the column order of the grid. The array size must match the number of entries:
// with fewer entries the rest would hold null function pointers, which Refresh would call.
// ScheduleActive has no text because Refresh gives that cell a check box.
const std::array<Column, 16> kColumns{{
    {"Description", [](const ScheduleTask& t) { return Str(t.Description); }},
    {"Task Description", [](const ScheduleTask& t) { return Str(t.TaskDescription); }},
    {"ScheduleActive", [](const ScheduleTask&) { return QString(); }},
    {"Status", [](const ScheduleTask& t) { return Str(t.Status); }},
    {"NextRunAt",
     [](const ScheduleTask& t) { return DateText(t.NextRunAt, "d mmm yyyy : hh:mm AM/PM"); }},
    {"ReportFormat", [](const ScheduleTask& t) { return Str(t.ReportFormat); }},
    {"TheDate", [](const ScheduleTask& t) { return DateText(t.TheDate); }},
    {"OutputTo", [](const ScheduleTask& t) { return Str(t.OutputTo); }},
    {"ResultsTo", [](const ScheduleTask& t) { return Str(t.ResultsTo); }},
    {"RepeatEvery", [](const ScheduleTask& t) { return QString::number(t.RepeatEvery); }},
    {"Period", [](const ScheduleTask& t) { return Str(t.Period); }},
    {"LastDateRun", [](const ScheduleTask& t) { return DateText(t.LastDateRun); }},
    {"OutputSite", [](const ScheduleTask& t) { return Str(t.OutputSite); }},
    {"ChangesToData", [](const ScheduleTask& t) { return Str(t.ChangesToData); }},
    {"ReportPeriod", [](const ScheduleTask& t) { return Str(t.ReportPeriod); }},
    {"Last Day", [](const ScheduleTask& t) { return Str(t.ReportSpanDay); }},
}};
// Index of ScheduleActive in kColumns, counted from 0. It must follow when columns are inserted or
// moved before it, as the check box and the space bar depend on it.
constexpr int kActiveColumn = 2;
// Every cell of a row stores the task's key under this role, but the lookups read it from column
// 0.
constexpr int kDummyRole = Qt::UserRole;

} // namespace

TaskGrid::TaskGrid(TDMSched& dm, QWidget* parent) : QTableWidget(parent), dm_(dm) {
    setObjectName("Listview1");
    setColumnCount(static_cast<int>(kColumns.size()));
    QStringList captions;
    for (const Column& column : kColumns) captions << column.caption;
    setHorizontalHeaderLabels(captions);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    verticalHeader()->hide();
    // Wide enough for each caption; the operator may narrow a column afterwards.
    resizeColumnsToContents();
    setToolTip("Press spacebar to Activate/De-activate a task when cursor is on ScheduleActive");
}

int TaskGrid::ActiveColumn() { return kActiveColumn; }

void TaskGrid::SetHeaderColors(TColor color, TColor textColor) {
    // A style sheet, as styles paint the header's own palette colours over with shading.
    const QColor face = ToQColor(color);
    // The border is derived from the background: darker(130) divides its brightness by 1.3, so a
    // brightness of 208 becomes 160.
    horizontalHeader()->setStyleSheet(
        QString("QHeaderView::section { background-color: %1; color: %2; padding: 2px 4px; "
                "border: none; border-right: 1px solid %3; border-bottom: 1px solid %3; }")
            .arg(face.name(), ToQColor(textColor).name(), face.darker(130).name()));
}

// The key of the current task is remembered, not its row, because added or deleted tasks shift the
// rows. If no row is current afterwards, the first one becomes current.
void TaskGrid::Refresh() {
    const std::optional<std::int64_t> selected = SelectedTask();
    const int column = currentColumn();
    const std::vector<ScheduleTask> tasks = dm_.ReadTasks();
    setUpdatesEnabled(false);
    setRowCount(static_cast<int>(tasks.size()));
    for (int row = 0; row < rowCount(); ++row) {
        const ScheduleTask& task = tasks[static_cast<size_t>(row)];
        for (int c = 0; c < columnCount(); ++c) {
            auto* cell = new QTableWidgetItem(kColumns[static_cast<size_t>(c)].text(task));
            cell->setData(kDummyRole, static_cast<qlonglong>(task.Dummy));
            // Without ItemIsUserCheckable a mouse click cannot change the check box, so it does
            // not drift from the stored flag.
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // A selected row is drawn in the highlight colours whatever its task.
            if (!task.ScheduleActive) cell->setForeground(QColor(Qt::gray));
            if (c == kActiveColumn)
                cell->setCheckState(task.ScheduleActive ? Qt::Checked : Qt::Unchecked);
            // The table takes ownership of the cell and deletes the one it replaces.
            setItem(row, c, cell);
        }
    }
    // The first tasks shown size the columns; later the operator's widths stay.
    if (!columnsSized_ && rowCount() > 0) {
        resizeColumnsToContents();
        columnsSized_ = true;
    }
    setUpdatesEnabled(true);
    if (selected) SelectTask(*selected);
    // The column is -1 when no cell was current before, and then column 0 is used.
    if (!SelectedTask() && rowCount() > 0) setCurrentCell(0, column < 0 ? 0 : column);
}

// The task of the current cell, even when several rows are selected; empty when no row is current.
std::optional<std::int64_t> TaskGrid::SelectedTask() const {
    const int row = currentRow();
    if (row < 0 || !item(row, 0)) return std::nullopt;
    return item(row, 0)->data(kDummyRole).toLongLong();
}

std::vector<std::int64_t> TaskGrid::SelectedTasks() const {
    std::vector<std::int64_t> tasks;
    for (int row = 0; row < rowCount(); ++row)
        if (selectionModel()->isRowSelected(row, {}) && item(row, 0))
            tasks.push_back(item(row, 0)->data(kDummyRole).toLongLong());
    return tasks;
}

// Keeps the current column, so the space bar still works after a refresh. An unknown key leaves
// the current cell as it is.
void TaskGrid::SelectTask(std::int64_t dummy) {
    for (int row = 0; row < rowCount(); ++row)
        if (item(row, 0)->data(kDummyRole).toLongLong() == dummy) {
            setCurrentCell(row, std::max(currentColumn(), 0));
            return;
        }
}

void TaskGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && currentColumn() == kActiveColumn && currentRow() >= 0) {
        // An error from the data module is shown here, as exceptions must not leave a Qt event
        // handler.
        try {
            ToggleActive(currentRow());
        } catch (const std::exception& error) {
            platform::MessageBoxes(window()).ShowMessage(error.what());
        }
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        emit DeletePressed();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// Reads the task again by key, so the update starts from the stored fields and not from the cell
// texts. A task that no longer exists is left alone.
void TaskGrid::ToggleActive(int row) {
    std::optional<ScheduleTask> task = dm_.ReadTask(item(row, 0)->data(kDummyRole).toLongLong());
    if (!task) return;
    task->ScheduleActive = !task->ScheduleActive;
    // Written before the cells change: if this throws, the grid still shows the old state.
    dm_.UpdateTask(*task);
    // An empty brush removes the grey and brings back the default text colour.
    for (int c = 0; c < columnCount(); ++c)
        item(row, c)->setForeground(task->ScheduleActive ? QBrush() : QBrush(Qt::gray));
    item(row, kActiveColumn)->setCheckState(task->ScheduleActive ? Qt::Checked : Qt::Unchecked);
}

} // namespace qm
