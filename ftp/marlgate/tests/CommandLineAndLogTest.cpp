// The site of the command line, the log pane's routing and the keep-alive rule.
#include "ftp/marlgate/CommandLineSite.h"
#include "ftp/marlgate/KeepAlive.h"
#include "ftp/marlgate/LogRouting.h"

#include <gtest/gtest.h>

namespace qm::marlgate {
namespace {

// Eight strings make seven parameters, as args[0] is the program's path. Counting back from the
// last, which no field takes, gives passive mode (6), folder (5), password (4), user (3) and
// address (2). The description is parameter 1.
TEST(CommandLineSite, SevenParametersKeepDescriptionAndAddressApart) {
    const std::vector<std::string> args = {"/opt/q/marlgate", "My server", "ftp.example.org",
                                           "bob", "pw", "/pub", "False", "unused"};
    ASSERT_TRUE(HasCommandLineSite(args));
    const TMyData site = CommandLineSite(args);
    EXPECT_EQ(site.Description, "My server");
    EXPECT_EQ(site.SiteAddress, "ftp.example.org");
    EXPECT_EQ(site.UserName, "bob");
    EXPECT_EQ(site.Password, "pw");
    EXPECT_EQ(site.DefaultDir, "/pub");
    EXPECT_FALSE(site.PassiveMode);
    EXPECT_FALSE(site.Anonymous);
}

// With two parameters the count runs off the front: passive mode is parameter 1, the folder
// parameter 0, and password, user and address would be -1, -2 and -3, so they stay empty. The
// description is parameter 1 in every case.
TEST(CommandLineSite, CountsFromTheLastParameter) {
    const struct {
        std::vector<std::string> args;
        TMyData expected;
    } cases[] = {
        // Six parameters: parameter 1 is both the description and the address.
        {{"/p/marlgate", "host", "user", "pass", "/dir", "True", "x"},
         {"", "host", "host", "/dir", false, "user", "pass", true}},
        // Only "False" exactly turns passive mode off.
        {{"/p/marlgate", "host", "user", "pass", "/dir", "false", "x"},
         {"", "host", "host", "/dir", false, "user", "pass", true}},
        // Two: numbers below 1 are empty, and parameter 0 is the program's path.
        {{"/p/marlgate", "desc", "last"}, {"", "desc", "", "/p/marlgate", false, "", "", true}},
        {{"/p/marlgate", "False", "last"}, {"", "False", "", "/p/marlgate", false, "", "", false}},
    };
    for (const auto& c : cases) {
        // The size includes the program's path: 7 marks the six-parameter cases, 3 the
        // two-parameter ones.
        SCOPED_TRACE(c.args.size());
        // TMyData compares all its fields, so this also checks that SiteName stays empty and
        // Anonymous false.
        EXPECT_EQ(CommandLineSite(c.args), c.expected);
    }
    EXPECT_FALSE(HasCommandLineSite({"/p/marlgate", "one"}));
    EXPECT_FALSE(HasCommandLineSite({"/p/marlgate"}));
}

// A "< 150" line keeps its text, while other replies get five blanks in place of the "<". A total
// needs a plain number between the bracket and "bytes", blanks before it allowed: "(12x bytes)"
// and "(10)" give none, and 9876543210 needs more than 32 bits.
TEST(LogRouting, DisplayLines) {
    const struct {
        const char* line;
        LogRoute route;
        bool idleFirst;
        std::string text;
        std::optional<std::int64_t> total;
    } cases[] = {
        {"> USER bob", LogRoute::Command, false, "> USER bob", {}},
        {"> PASS x", LogRoute::Command, false, "> PASS x", {}},
        {"< 226 Transfer complete", LogRoute::Reply, true, "      226 Transfer complete", {}},
        {"< 230 Login successful", LogRoute::Reply, false, "      230 Login successful", {}},
        {"<  text line of a multi-line reply", LogRoute::Reply, false,
         "       text line of a multi-line reply", {}},
        {"< 150 Opening data connection for f (123456 bytes)", LogRoute::TransferStart, false,
         "< 150 Opening data connection for f (123456 bytes)", 123456},
        {"< 150 Opening (12x bytes)", LogRoute::TransferStart, false, "< 150 Opening (12x bytes)", {}},
        {"< 150 Here comes the listing", LogRoute::TransferStart, false,
         "< 150 Here comes the listing", {}},
        {"< 150 bytes before (10)", LogRoute::TransferStart, false, "< 150 bytes before (10)", {}},
        {"< 150 ( 9876543210 bytes)", LogRoute::TransferStart, false, "< 150 ( 9876543210 bytes)",
         9876543210},
        {"Connected to 127.0.0.1", LogRoute::Information, false, "Connected to 127.0.0.1", {}},
        {"", LogRoute::Information, false, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const DisplayAction action = RouteDisplayLine(c.line);
        EXPECT_EQ(action.route, c.route);
        EXPECT_EQ(action.idleFirst, c.idleFirst);
        EXPECT_EQ(action.text, c.text);
        EXPECT_EQ(action.total, c.total);
    }
    // Without its "<" the line has 405 characters; 300 of them are kept behind the five blanks, so
    // the text is 305 long, not 410.
    EXPECT_EQ(RouteDisplayLine("< 200 " + std::string(400, 'x')).text.size(), 5u + 300u);
}

// The mask has one fixed length, whether the password has one character or six, so the log does
// not give the length away. "> PAS" is too short to match and passes unchanged.
TEST(LogRouting, CommandsResponsesAndInformation) {
    EXPECT_EQ(CommandLogText("> PASS x"), "COMMAND: > PASS *********");
    EXPECT_EQ(CommandLogText("> PASS ******"), "COMMAND: > PASS *********");
    EXPECT_EQ(CommandLogText("> USER bob"), "COMMAND: > USER bob");
    EXPECT_EQ(CommandLogText("> PAS"), "COMMAND: > PAS");
    EXPECT_EQ(InfoLogText("Session Connected"), "     Session Connected");

    // The pairs 150/200 and 799/800 bracket the codes that count as responses; text without a
    // leading code, or no text, is information.
    const struct {
        const char* reply;
        bool information;
    } replies[] = {{"", true},          {"150 Opening", true}, {"200 OK", false},
                   {"550 No", false},   {"799 odd", false},   {"800 odd", true},
                   {" text line", true}, {"abc", true}};
    for (const auto& r : replies) EXPECT_EQ(ResponseIsInformation(r.reply), r.information) << r.reply;
}

// A component that is not connected is sent the NOOP as well as a ready one. In the states
// between, where a connection is being made or a reply is due, only the timer starts again.
TEST(KeepAlive, OnlyAReadyOrClosedComponentIsAsked) {
    using S = TFtpClientState;
    const struct {
        S state;
        KeepAliveAction action;
    } cases[] = {
        {S::ftpsReady, KeepAliveAction::SendNoop},
        {S::ftpsNotConnected, KeepAliveAction::SendNoop},
        {S::ftpsInternalReady, KeepAliveAction::RestartOnly},
        {S::ftpsWaitingReply, KeepAliveAction::RestartOnly},
        {S::ftpsConnected, KeepAliveAction::RestartOnly},
        {S::ftpsDnsLookup, KeepAliveAction::RestartOnly},
        {S::ftpsWaitingGreeting, KeepAliveAction::RestartOnly},
        {S::ftpsAborting, KeepAliveAction::RestartOnly},
    };
    for (const auto& c : cases) EXPECT_EQ(KeepAliveActionFor(c.state), c.action);
}

} // namespace
} // namespace qm::marlgate
