/*
 * Checks with a table of argument lists which start mode each one gives. Only a whole word after a
 * single / or - counts as a switch, and anything else leaves the mode at Serve.
 */
#include "revdns/server/StartMode.h"

#include <gtest/gtest.h>

using qm::StartMode;

TEST(StartMode, SwitchesWithEitherPrefixInAnyCase) {
    const struct {
        std::vector<std::string_view> arguments;
        StartMode mode;
    } cases[] = {
        {{"/regserver"}, StartMode::RegServer},
        {{"-RegServer"}, StartMode::RegServer},
        {{"-unregserver"}, StartMode::UnregServer},
        {{"/UNREGSERVER"}, StartMode::UnregServer},
        {{"/Automation"}, StartMode::Automation},
        {{"-embedding"}, StartMode::Automation},
        {{"x", "/embedding", "-regserver"}, StartMode::RegServer},
        {{"-unregserver", "/regserver"}, StartMode::RegServer},
        {{}, StartMode::Serve},
        {{"regserver"}, StartMode::Serve},
        {{"--regserver"}, StartMode::Serve},
        {{"/regserverx"}, StartMode::Serve},
        {{"/"}, StartMode::Serve},
    };
    // In both lists with two switches RegServer is expected, though the other switch comes first.
    // The joined arguments name the failing case in the output.
    for (const auto& c : cases) {
        std::string shown;
        for (const auto argument : c.arguments)
            shown += std::string(argument) + " ";
        EXPECT_EQ(qm::StartModeOf(c.arguments), c.mode) << shown;
    }
}
