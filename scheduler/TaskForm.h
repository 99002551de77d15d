#pragma once
// What the task dialogs decide without their widgets: the pick lists, which controls
// show, the validation, the previews and the tasks that the add dialog appends.
#include "scheduler/DMSched.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The three forms of the one task dialog design.
enum class TaskFormKind { AddSched, Edittask, Addtask };

inline constexpr std::string_view kOutputFolder = "Send Report to a Folder";
inline constexpr std::string_view kOutputEmail = "EMail Report";
inline constexpr std::string_view kOutputFTP = "Send Report via FTP";
inline constexpr std::string_view kOutputReturn = "Return Control to Main Screen";
inline constexpr std::string_view kOutputScreen = "Show Report on Screen";
inline constexpr std::string_view kCompleteLog = "Complete Log";
inline constexpr std::string_view kSpecifyDate = "specify date";

const std::vector<std::string>& PeriodItems();
const std::vector<std::string>& ReportFormatItems();
const std::vector<std::string>& ReportPeriodItems();
const std::vector<std::string>& SpanTimeItems();
const std::vector<std::string>& SpanIndItems();
const std::vector<std::string>& SpanDayItems();
const std::vector<std::string>& ChangesToDataItems();
const std::vector<std::string>& OutputToItems();

// SetEnable: the span controls and the date picker.
struct SpanControls {
    bool enabled = false;       // span pick lists and their labels
    bool pickerShown = false;   // DateTimePicker3
};
SpanControls SpanControlsFor(std::string_view reportPeriod, std::string_view spanDay);

// The output notebooks for an OutputTo value.
enum class OutputPage { Blank, Email, HTML };
struct OutputPages {
    OutputPage page = OutputPage::Blank;
    bool destinationShown = true;
    bool userPassShown = false; // Notebook4's "pageUserPass"
};
OutputPages OutputPagesFor(std::string_view outputTo, TaskFormKind kind);

// The first failed check of "&OK"/"&Go" as its message, or none.
std::optional<std::string> ValidateTask(bool siteChosen, std::string_view destination,
                                        std::string_view outputTo, std::string_view outputSite);

// Edit2's text, "mmmm d, yyyy, hh:mm AM/PM (dddd)".
std::string EarliestRunText(DateTime next);

// The span preview of the record's span fields, as "dd/mm/yyyy hh:mm:ss" texts.
struct SpanPreview {
    std::string start, end;
};
SpanPreview PreviewReportSpan(const ScheduleTask& task, DateTime givenEnd, DateTime now);

// The tasks "&Go" appends, one per site in the given order: new records carrying the
// template's choices, the destination, the start and the template's first run.
std::vector<ScheduleTask> TasksFromTemplate(const ScheduleTask& templ,
                                            const std::vector<std::string>& sites,
                                            std::string_view destination,
                                            std::string_view storedPassword, DateTime start,
                                            DateTime now);

} // namespace qm
