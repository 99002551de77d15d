/*
 * Picks the start mode by testing the switches in order of precedence.
 */
#include "revdns/server/StartMode.h"

#include "platform/Text.h"

#include <algorithm>

namespace qm {

namespace {

bool HasSwitch(const std::vector<std::string_view>& arguments, std::string_view name) {
    return std::any_of(arguments.begin(), arguments.end(), [&](std::string_view argument) {
        // The size test guards front() against an empty argument and skips a lone "/". One prefix
        // character is removed, so "--automation" does not match.
        return argument.size() > 1 && (argument.front() == '/' || argument.front() == '-') &&
               platform::EqualsNoCase(argument.substr(1), name);
    });
}

} // namespace

StartMode StartModeOf(const std::vector<std::string_view>& arguments) {
    // Precedence counts, not position: "/automation /regserver" gives RegServer.
    if (HasSwitch(arguments, "REGSERVER")) return StartMode::RegServer;
    if (HasSwitch(arguments, "UNREGSERVER")) return StartMode::UnregServer;
    if (HasSwitch(arguments, "AUTOMATION") || HasSwitch(arguments, "EMBEDDING"))
        return StartMode::Automation;
    return StartMode::Serve;
}

} // namespace qm
