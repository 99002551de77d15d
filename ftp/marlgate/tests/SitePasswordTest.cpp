// The password scrambler of the data file.
#include "ftp/marlgate/SitePassword.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::marlgate {
namespace {

// A clock that stands still until a test moves `tick`, so texts that draw on the time can be
// repeated exactly.
class HandClock : public platform::Clock {
public:
    std::uint64_t TickMs() override { return tick; }
    std::uint64_t tick = 0;
};

TEST(SitePassword, GroupCountsAndRoundTrips) {
    // A group is five digits. The number of groups is length / 2 + 1 in whole numbers, but at
    // least 5: 8 gives 5, 10 gives 6, and 254 and 255 both give 128.
    const struct {
        std::size_t length;
        std::size_t groups;
    } cases[] = {{0, 5}, {1, 5}, {8, 5}, {9, 5}, {10, 6}, {254, 128}, {255, 128}};
    HandClock clock;
    clock.tick = 1234567;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string password;
        // The characters run from '!' to 'z' and start over after 90, so a lost or displaced one
        // shows.
        for (std::size_t i = 0; i < c.length; ++i) password += static_cast<char>('!' + i % 90);
        const std::string text = ScrambleSitePassword(password, clock);
        EXPECT_EQ(text.size(), c.groups * 5);
        EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos);
        // The first group carries the length in its low byte.
        EXPECT_EQ((std::stoi(text.substr(0, 5)) - kSitePasswordAddend) & 0xFF,
                  static_cast<int>(c.length));
        EXPECT_EQ(UnscrambleSitePassword(text), password);
    }
}

TEST(SitePassword, LongPasswordsAreCutAtWholeCharacters) {
    std::string password(254, 'a');
    // At most 255 bytes fit. A plain cut there would keep the first half of a two-byte character,
    // so that character goes entirely and 254 bytes remain.
    password += "\xC3\xA4\xC3\xA4"; // two two-byte characters: 258 bytes
    const std::string back = UnscrambleSitePassword(ScrambleSitePassword(password));
    EXPECT_EQ(back, std::string(254, 'a'));
}

TEST(SitePassword, FillerIsThePasswordOrTheTick) {
    HandClock clock;
    EXPECT_EQ(ScrambleSitePassword("abc", clock), ScrambleSitePassword("abc", clock));
    clock.tick = 1000;
    // An empty password offers nothing to fill the groups with, so the tick decides the text.
    const std::string first = ScrambleSitePassword("", clock);
    clock.tick = 98765;
    const std::string second = ScrambleSitePassword("", clock);
    EXPECT_NE(first, second);
    EXPECT_EQ(UnscrambleSitePassword(first), "");
    EXPECT_EQ(UnscrambleSitePassword(second), "");
}

TEST(SitePassword, DamagedTextsGiveWhatTheyCan) {
    // Six characters make five groups. The first group carries the length 6 and the "s", so on its
    // own it gives the "s" and five blanks.
    const std::string good = ScrambleSitePassword("s3cret");
    const struct {
        const char* name;
        std::string text;
        std::string password;
    } cases[] = {
        {"empty line", "", ""},
        {"letters in a group", "53563x9512500875367349512", ""},
        {"a blank in a group", good.substr(0, 10) + " " + good.substr(11), ""},
        {"a sign", "+" + good.substr(1), ""},
        // Fewer groups than the length asks for: the rest of the blanks show.
        {"one group", good.substr(0, 5), "s     "},
        {"more than 128 groups", good + std::string(5000, '0'), "s3cret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnscrambleSitePassword(c.text), c.password);
    }
}

} // namespace
} // namespace qm::marlgate
