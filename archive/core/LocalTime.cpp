/*
 * Converts times to local time, keeping the last eight distinct answers per thread so repeated
 * times skip the conversion. Each call first compares TZ with the remembered one.
 */
#include "archive/core/LocalTime.h"

#include <array>
#include <cstdlib>
#include <string>

namespace qm {

namespace {

struct Remembered {
    std::time_t t = 0;
    std::tm local{};
    bool valid = false;
};

struct LocalTimes {
    // The TZ the answers were given under; a new one forgets them.
    std::string zone;
    // Tells an unset TZ from an empty one, which zone alone cannot.
    bool zoneSet = false;
    std::array<Remembered, 8> answers{};
    std::size_t next = 0;
};

} // namespace

bool LocalTime(std::time_t t, std::tm& out) {
    thread_local LocalTimes times;
    const char* zone = std::getenv("TZ");
    if (times.zoneSet != (zone != nullptr) || (zone && times.zone != zone)) {
        times.zoneSet = zone != nullptr;
        times.zone = zone ? zone : "";
        times.answers = {};
    }
    for (const Remembered& answer : times.answers) {
        if (answer.valid && answer.t == t) {
            out = answer.local;
            return true;
        }
    }
    if (!::localtime_r(&t, &out)) return false;
    times.answers[times.next] = {t, out, true};
    // Wraps from 7 to 0, so the oldest answer is replaced; failed conversions are not remembered.
    times.next = (times.next + 1) % times.answers.size();
    return true;
}

} // namespace qm
