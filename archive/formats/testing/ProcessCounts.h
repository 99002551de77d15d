#pragma once
// What this process has done so far, for tests of per-entry costs: its write calls
// (from /proc/self/io) and its minor page faults.
#include <sys/resource.h>

#include <fstream>
#include <string>

namespace qm::testing {

struct ProcessCounts {
    long writes = -1; // -1: the system does not count them
    long faults = 0;
};

inline ProcessCounts CountsNow() {
    ProcessCounts counts;
    std::ifstream io("/proc/self/io");
    for (std::string key; io >> key;) {
        long value = 0;
        io >> value;
        if (key == "syscw:") counts.writes = value;
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    counts.faults = usage.ru_minflt;
    return counts;
}

} // namespace qm::testing
