/*
 * Checks the conversions between local time, UTC, Unix seconds and DOS dates, and the memo that
 * answers for the zone during a run. A TDateTime counts days in floating point, so times are
 * compared to within a second. The Zone guard switches the time zone of the whole process, so what
 * local time means depends on the guard alive at that moment.
 */
#include "archive/core/DateTime.h"
#include "archive/core/LocalTimeMemo.h"
#include "platform/testing/TestSupport.h"

#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace qm {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

// Runs the test in a time zone of the C library's database.
class Zone {
public:
    explicit Zone(const char* name) : env_(std::make_unique<testing::ScopedEnv>("TZ", name)) {
        ::tzset();
    }
    // The order matters: dropping env_ first puts TZ back, and tzset then reads the restored
    // value. Left to the member's own destruction, TZ would change only after this body, and the C
    // library would keep the test's zone.
    ~Zone() {
        env_.reset();
        ::tzset();
    }

private:
    std::unique_ptr<testing::ScopedEnv> env_;
};

TDateTime At(int y, int mo, int d, int h, int mi, int s = 0) {
    return EncodeDateTime(y, mo, d, h, mi, s);
}

struct ZoneRow {
    const char* zone;
    TDateTime local;
    TDateTime utc;
    bool daylight;
    const char* what;
};

TEST(LocalTime, ConversionsInTwoHemispheresWithSkippedAndRepeatedHours) {
    // In the gap 2:30 is read with the winter offset: 1:30 UTC, shown back as 3:30 and so daylight
    // time. The repeated 2:30 counts as its first, summer reading, 0:30 UTC. Sydney's gap is read
    // the same way, 2:30 less ten hours, which falls on the day before.
    const ZoneRow rows[] = {
        {"Europe/Berlin", At(2024, 1, 15, 12, 0), At(2024, 1, 15, 11, 0), false, "winter"},
        {"Europe/Berlin", At(2024, 7, 1, 12, 0), At(2024, 7, 1, 10, 0), true, "summer"},
        {"Europe/Berlin", At(2024, 3, 31, 1, 59), At(2024, 3, 31, 0, 59), false, "before gap"},
        {"Europe/Berlin", At(2024, 3, 31, 2, 30), At(2024, 3, 31, 1, 30), true, "in the gap"},
        {"Europe/Berlin", At(2024, 3, 31, 3, 0), At(2024, 3, 31, 1, 0), true, "after gap"},
        {"Europe/Berlin", At(2024, 10, 27, 2, 30), At(2024, 10, 27, 0, 30), true, "repeated"},
        {"Europe/Berlin", At(2024, 10, 27, 3, 0), At(2024, 10, 27, 2, 0), false, "after repeat"},
        {"Australia/Sydney", At(2024, 1, 15, 12, 0), At(2024, 1, 15, 1, 0), true, "summer"},
        {"Australia/Sydney", At(2024, 7, 1, 12, 0), At(2024, 7, 1, 2, 0), false, "winter"},
        {"Australia/Sydney", At(2024, 10, 6, 2, 30), At(2024, 10, 5, 16, 30), true, "in the gap"},
        {"UTC", At(2024, 7, 1, 12, 0), At(2024, 7, 1, 12, 0), false, "no zone"},
    };
    for (const ZoneRow& r : rows) {
        SCOPED_TRACE(std::string(r.zone) + " " + r.what);
        Zone zone(r.zone);
        EXPECT_NEAR(LocalToUtc(r.local), r.utc, kSecond);
        EXPECT_EQ(IsDaylightTime(r.local), r.daylight);
        // Every UTC instant has one local reading, which leads back to it.
        EXPECT_NEAR(LocalToUtc(UtcToLocal(r.utc)), r.utc, kSecond);
        EXPECT_EQ(DateTimeToUnix(r.local),
                  static_cast<std::int64_t>((r.utc - kUnixEpochDays) * 86400.0 + 0.5));
    }
}

TEST(LocalTime, UnixSeconds) {
    Zone zone("Europe/Berlin");
    // Zero gives the fallback date instead of 1970, and a negative count gives the same time as
    // its positive one.
    EXPECT_NEAR(UnixToDateTime(0), kDosDateFallback, kSecond);
    EXPECT_NEAR(UnixToDateTime(1700000000), At(2023, 11, 14, 23, 13, 20), kSecond);
    EXPECT_NEAR(UnixToDateTime(-1700000000), At(2023, 11, 14, 23, 13, 20), kSecond);
    EXPECT_EQ(DateTimeToUnix(At(2023, 11, 14, 23, 13, 20)), 1700000000);
    // Past 2100, which is no leap year.
    EXPECT_NEAR(UnixToDateTime(4107542400), At(2100, 3, 1, 1, 0), kSecond);
}

// Every conversion that asks the zone, of one instant.
struct Answers {
    std::uint32_t dos;
    TDateTime local;
    std::int64_t back;
    bool daylight;
    bool operator==(const Answers&) const = default;
};

Answers AnswersAt(std::int64_t seconds) {
    const TDateTime local = UnixToDateTime(seconds);
    return {FileTimeToDosDateTime(static_cast<std::time_t>(seconds)), local,
            DateTimeToUnix(local), IsDaylightTime(local)};
}

TEST(LocalTimeMemo, GivesTheZonesAnswersForEveryInstantOfARun) {
    Zone zone("Europe/Berlin");
    // Every 20 minutes across both clock changes of 2024, and the instants a day on
    // either side of them: far more instants than the memo has slots.
    std::vector<std::int64_t> instants;
    for (const std::int64_t change : {1711846800, 1729990800})
        for (std::int64_t at = change - 2 * 86400; at <= change + 2 * 86400; at += 1200)
            instants.push_back(at);
    // These answers must be taken before the memo exists, so that they come from the zone itself.
    std::vector<Answers> asked;
    for (const std::int64_t at : instants)
        asked.push_back(AnswersAt(at));
    const TLocalTimeMemo memo;
    // The range gives 289 instants per change, 578 in all, so the second pass asks for each one
    // again after many others have passed through the memo.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < instants.size(); ++i) {
            SCOPED_TRACE(instants[i]);
            EXPECT_EQ(AnswersAt(instants[i]), asked[i]);
        }
}

TEST(LocalTimeMemo, LastsForItsRunOnly) {
    std::unique_ptr<Zone> zone = std::make_unique<Zone>("Europe/Berlin");
    constexpr std::int64_t kSummer = 1719835200; // 2024-07-01 12:00 UTC
    {
        const TLocalTimeMemo run;
        {
            // A memo made inside a run leaves the run's in effect.
            const TLocalTimeMemo inner;
            EXPECT_EQ(TLocalTimeMemo::Active(), &run);
        }
        EXPECT_EQ(TLocalTimeMemo::Active(), &run);
        EXPECT_NEAR(UnixToDateTime(kSummer), At(2024, 7, 1, 14, 0), kSecond);
    }
    EXPECT_EQ(TLocalTimeMemo::Active(), nullptr);
    // The old guard has to go first. With a plain assignment the new Zone would be built before
    // the old one is destroyed, whose destructor would then undo the new TZ.
    zone.reset();
    zone = std::make_unique<Zone>("Australia/Sydney");
    const TLocalTimeMemo next;
    EXPECT_NEAR(UnixToDateTime(kSummer), At(2024, 7, 1, 22, 0), kSecond);
}

TEST(DosDates, ValidAndInvalidValues) {
    EXPECT_NEAR(DosDateTimeToDateTime(0), At(1980, 1, 1, 0, 1), kSecond);
    // From the top bits down come the year since 1980, month, day, hour, minute and the seconds
    // halved: 44 is 2024, and 29 in the leap-day value is 58 seconds.
    const std::uint32_t month13 = (44u << 25) | (13u << 21) | (1u << 16);
    EXPECT_NEAR(DosDateTimeToDateTime(month13), kDosDateFallback, kSecond);
    const std::uint32_t feb30 = (44u << 25) | (2u << 21) | (30u << 16);
    EXPECT_NEAR(DosDateTimeToDateTime(feb30), kDosDateFallback, kSecond);
    const std::uint32_t leapDay =
        (44u << 25) | (2u << 21) | (29u << 16) | (13u << 11) | (45u << 5) | 29u;
    EXPECT_NEAR(DosDateTimeToDateTime(leapDay), At(2024, 2, 29, 13, 45, 58), kSecond);
    EXPECT_EQ(DateTimeToDosDateTime(At(2024, 2, 29, 13, 45, 58)), leapDay);
    EXPECT_EQ(DateTimeToDosDateTime(At(1970, 5, 5, 0, 0)), (1u << 21) | (1u << 16));
}

TEST(CalendarMath, LeapYearsAndMonthSteps) {
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    struct Row {
        int months;
        TDateTime from, to;
    };
    // The day is cut to the length of the month reached, so 31 January plus one gives 29 February.
    // Going back 25 months from January 2024 passes January 2022 and ends in December 2021.
    const Row rows[] = {
        {1, At(2024, 1, 31, 8, 30), At(2024, 2, 29, 8, 30)},
        {-1, At(2024, 3, 31, 0, 0), At(2024, 2, 29, 0, 0)},
        {13, At(2023, 12, 15, 0, 0), At(2025, 1, 15, 0, 0)},
        {-12, At(2024, 2, 29, 0, 0), At(2023, 2, 28, 0, 0)},
        {-25, At(2024, 1, 10, 0, 0), At(2021, 12, 10, 0, 0)},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(IncMonth(r.months, r.from), r.to, kSecond) << r.months;
}

} // namespace
} // namespace qm
