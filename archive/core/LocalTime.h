#pragma once
// The C library's local time of an instant, with its latest answers remembered: the
// files of a tree share their times, and every conversion of a run (scan, header,
// report) asks for the same few seconds again.
#include <ctime>

namespace qm {

// As localtime_r: false when the instant has no local time.
bool LocalTime(std::time_t t, std::tm& out);

} // namespace qm
