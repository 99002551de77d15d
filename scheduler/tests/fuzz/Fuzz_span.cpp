// The report span over any words, span lengths and dates.
#include "scheduler/ReportSpan.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    double dates[3] = {};
    if (size < sizeof dates) return 0;
    std::memcpy(dates, data, sizeof dates);
    // The rest: ReportPeriod, SpanTime, SpanInd and SpanDay separated by zero bytes.
    std::string words[4];
    std::size_t word = 0;
    for (std::size_t i = sizeof dates; i < size && word < 4; ++i) {
        if (data[i] == 0)
            ++word;
        else
            words[word] += static_cast<char>(data[i]);
    }
    qm::ScheduleTask task;
    task.ReportPeriod = words[0];
    task.ReportSpanTime = words[1];
    task.ReportSpanInd = words[2];
    task.ReportSpanDay = words[3];
    double start = dates[0], end = dates[1];
    const double now = dates[2];
    qm::ApplyReportSpan(task, start, end, now);
    // With a real now every bound is a real date unless the task keeps the given ones.
    if (qm::DecodeDate(now) && task.ReportPeriod != "Complete Log" &&
        (!qm::DecodeDate(start) || !qm::DecodeDate(end)))
        __builtin_trap();
    return 0;
}
