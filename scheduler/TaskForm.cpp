/*
 * Holds the decisions of the task dialogs as functions of plain values, so they work without a
 * window. The pick lists supply the texts, and SpanControlsFor, OutputPagesFor and ValidateTask
 * compare the chosen text with the same constants to decide what shows and what is missing.
 * TasksFromTemplate then turns one filled-in template into a record for each site. Nothing is
 * stored here: the returned tasks are the caller's to append. The choices are matched by their
 * exact wording, so an item and its constant must change together.
 */
#include "scheduler/TaskForm.h"

#include "platform/Text.h"
#include "scheduler/ReportSpan.h"

namespace qm {

using platform::Trim;

const std::vector<std::string>& PeriodItems() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the other lists work the same way.
    static const std::vector<std::string> items{"Minute(s)", "Hour(s)", "Day(s)", "Week(s)",
                                                "Month(s)"};
    return items;
}

const std::vector<std::string>& ReportFormatItems() {
    static const std::vector<std::string> items{"HTML", "MS Word"};
    return items;
}

const std::vector<std::string>& ReportPeriodItems() {
    static const std::vector<std::string> items{std::string(kCompleteLog), "Specify Period"};
    return items;
}

const std::vector<std::string>& SpanTimeItems() {
    // The lambda runs once and yields the texts "1" to "52".
    static const std::vector<std::string> items = [] {
        std::vector<std::string> numbers;
        for (int i = 1; i <= 52; ++i) numbers.push_back(std::to_string(i));
        return numbers;
    }();
    return items;
}

const std::vector<std::string>& SpanIndItems() {
    static const std::vector<std::string> items{"day(s)", "week(s)", "month(s)"};
    return items;
}

const std::vector<std::string>& SpanDayItems() {
    static const std::vector<std::string> items{
        "the last day of last month", "the last day of the current month", "today", "yesterday",
        "2 days ago", "3 days ago", "4 days ago", "5 days ago", "6 days ago",
        std::string(kSpecifyDate)};
    return items;
}

const std::vector<std::string>& ChangesToDataItems() {
    static const std::vector<std::string> items{"Rebuild database completely",
                                                "Add changes in log files to database",
                                                "Do not process log files"};
    return items;
}

const std::vector<std::string>& OutputToItems() {
    // "Show Report on Screen" is not among the items, yet OutputPagesFor and ValidateTask handle
    // it, so a task may carry a value that this list does not offer.
    static const std::vector<std::string> items{std::string(kOutputFolder),
                                                std::string(kOutputEmail),
                                                std::string(kOutputFTP),
                                                std::string(kOutputReturn)};
    return items;
}

SpanControls SpanControlsFor(std::string_view reportPeriod, std::string_view spanDay) {
    // "Complete Log" switches both off, whatever the day. "Specify Period" with "today" gives
    // enabled without the picker, and with "specify date" both.
    const bool enabled = reportPeriod != kCompleteLog;
    return {enabled, enabled && spanDay == kSpecifyDate};
}

OutputPages OutputPagesFor(std::string_view outputTo, TaskFormKind kind) {
    // Starts from the defaults (blank page, destination shown, no user and password); a text that
    // matches no branch keeps them.
    OutputPages pages;
    if (outputTo == kOutputFolder) {
        pages.page = OutputPage::HTML;
    } else if (outputTo == kOutputEmail) {
        pages.page = OutputPage::Email;
    } else if (outputTo == kOutputFTP) {
        pages.page = OutputPage::HTML;
        pages.userPassShown = true;
    } else if (outputTo == kOutputScreen || outputTo.empty() || outputTo == kOutputReturn) {
        // The page stays blank. An empty choice shows the destination in AddSched and Addtask but
        // hides it in Edittask; "Return Control to Main Screen" hides it in all three.
        pages.destinationShown = kind != TaskFormKind::Edittask && outputTo != kOutputReturn;
    }
    return pages;
}

std::optional<std::string> ValidateTask(bool siteChosen, std::string_view destination,
                                        std::string_view outputTo, std::string_view outputSite) {
    // The order of the checks decides which message the user sees first when several entries are
    // missing.
    if (!siteChosen) return "Please select a Site";
    // A destination of blanks counts as empty. Showing on screen and returning to the main screen
    // send the report nowhere, so they need none.
    if (Trim(destination).empty() && outputTo != kOutputScreen && outputTo != kOutputReturn)
        return "Please select an Action";
    if (outputTo == kOutputFTP && Trim(outputSite).empty()) return "Please enter the FTP Site name";
    return std::nullopt;
}

std::string EarliestRunText(DateTime next) {
    return FormatDateTime("mmmm d, yyyy, hh:mm AM/PM (dddd)", next);
}

SpanPreview PreviewReportSpan(const ScheduleTask& task, DateTime givenEnd, DateTime now) {
    // The preview uses the same ComputeReportSpan call on the task's stored texts, with now passed
    // in, so a fixed time gives a repeatable result.
    DateTime start = 0, end = 0;
    ComputeReportSpan(task.ReportPeriod, task.ReportSpanTime, task.ReportSpanInd,
                      task.ReportSpanDay, givenEnd, start, end, now);
    return {FormatDateTime("dd/mm/yyyy hh:mm:ss", start), FormatDateTime("dd/mm/yyyy hh:mm:ss", end)};
}

std::vector<ScheduleTask> TasksFromTemplate(const ScheduleTask& templ,
                                            const std::vector<std::string>& sites,
                                            std::string_view destination,
                                            std::string_view storedPassword, DateTime start,
                                            DateTime now) {
    std::vector<ScheduleTask> tasks;
    for (const std::string& site : sites) {
        // Starts from a new record instead of a copy of the template, so fields not assigned
        // below, such as the key, never come from the template. No sites give no tasks, and a site
        // listed twice gives two.
        ScheduleTask task = TableScheduleNewRecord(now);
        task.Description = site;
        task.OutputTo = templ.OutputTo;
        task.TaskDescription = templ.TaskDescription;
        task.OutputSite = Trim(templ.OutputSite);
        task.OutputLogin = Trim(templ.OutputLogin);
        // Taken from the argument, not from templ.OutputPassWord, and not trimmed, since blanks
        // can be part of a password.
        task.OutputPassWord = storedPassword;
        task.Period = templ.Period;
        task.RepeatEvery = templ.RepeatEvery;
        task.RepeatPeriod = templ.RepeatPeriod;
        task.ReportFormat = templ.ReportFormat;
        task.ReportPeriod = templ.ReportPeriod;
        task.ReportSpanTime = templ.ReportSpanTime;
        task.ReportSpanInd = templ.ReportSpanInd;
        task.ReportSpanDay = templ.ReportSpanDay;
        task.ChangesToData = Trim(templ.ChangesToData);
        task.NextRunAt = templ.NextRunAt;
        task.ResultsTo = Trim(destination);
        task.TheDate = start;
        tasks.push_back(std::move(task));
    }
    return tasks;
}

} // namespace qm
