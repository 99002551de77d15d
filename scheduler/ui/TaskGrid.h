#pragma once
// Listview1: the task list of Schedule.DB, one row per task in key order. The space
// bar on the ScheduleActive column switches the task on or off in the table; the
// Delete key asks for the selected tasks' deletion. Inactive tasks show grey.
// Qt first: moc cannot parse the standard headers the data module pulls in on their own.
#include <QTableWidget>

#include "common/Color.h"
#include "scheduler/DMSched.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

class TaskGrid final : public QTableWidget {
    Q_OBJECT

public:
    explicit TaskGrid(TDMSched& dm, QWidget* parent = nullptr);

    // Reads the tasks again; the selected task stays selected while it exists.
    void Refresh();
    std::optional<std::int64_t> SelectedTask() const;
    // Every selected task, in grid order.
    std::vector<std::int64_t> SelectedTasks() const;
    void SelectTask(std::int64_t dummy);
    // Column of ScheduleActive.
    static int ActiveColumn();
    // The header's background and caption colours.
    void SetHeaderColors(TColor color, TColor textColor);

signals:
    void DeletePressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ToggleActive(int row);
    TDMSched& dm_;
    bool columnsSized_ = false;
};

} // namespace qm
