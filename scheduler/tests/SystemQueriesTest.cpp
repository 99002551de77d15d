/*
 * Tests the small queries about the machine: number parsing, the default route, a remote session
 * and a document converter. Routes are passed in as text, while the session and converter tests
 * change environment variables of the test process, so those settings outlive the test that made
 * them.
 */
#include "scheduler/SystemQueries.h"
#include "platform/testing/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::testing;

TEST(StrToIntSafe, GivesZeroForAnythingThatIsNoInteger) {
    // Spaces around a number are accepted, but one foreign character makes the whole text 0: "7x"
    // does not give 7. 99999999999 gives 0 because it exceeds 2147483647.
    const struct {
        const char* text;
        int value;
    } cases[] = {{"52", 52}, {" 7 ", 7}, {"-3", -3},         {"", 0},   {"-", 0},
                 {"7x", 0},  {"1.5", 0}, {"99999999999", 0}, {"   ", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntSafe(c.text), c.value) << c.text;
}

TEST(HasDefaultRoute, ReadsTheKernelRouteTables) {
    const std::string header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // The flags field is hexadecimal with 1 for a route that is up. This route is up but has a
    // destination, so it is no default.
    const std::string lanOnly =
        header + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    // Destination and mask of zero make a default route; flags 0003 mean up and through a gateway.
    const std::string withDefault =
        lanOnly + "eth0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    // The same default route with the up bit missing, which must not count.
    const std::string downDefault =
        lanOnly + "eth0\t00000000\t0100A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::string zeros(32, '0');
    // The destination is all zeros here too, but the flags 00200200 lack the up bit, so the
    // destination alone must not decide.
    const std::string v6LoopbackReject =
        zeros + " 00 " + zeros + " 00 " + zeros + " ffffffff 00000001 00000000 00200200 lo\n";
    const std::string v6Default = zeros + " 00 " + zeros +
                                  " 00 fe800000000000000000000000000001"
                                  " 00000400 00000001 00000000 00000003 eth0\n";

    EXPECT_FALSE(HasDefaultRoute(lanOnly, v6LoopbackReject));
    EXPECT_TRUE(HasDefaultRoute(withDefault, ""));
    EXPECT_FALSE(HasDefaultRoute(downDefault, ""));
    EXPECT_TRUE(HasDefaultRoute(lanOnly, v6LoopbackReject + v6Default));
    EXPECT_FALSE(HasDefaultRoute("", ""));
    // Spaces instead of tabs and fields that are no numbers must give false, not an error.
    EXPECT_FALSE(HasDefaultRoute(header + "eth0 00000000 0 zz\n", "garbage"));
}

TEST(IsRemoteSession, FollowsTheSessionEnvironment) {
    const struct {
        const char* ssh;
        const char* display;
        bool remote;
    } cases[] = {{nullptr, ":0", false},
                 {nullptr, "unix:1", false},
                 {nullptr, nullptr, false},
                 {"10.0.0.2 5122 10.0.0.1 22", ":0", true},
                 {nullptr, "localhost:10.0", true},
                 {nullptr, "buildhost:0", true}};
    for (const auto& c : cases) {
        // Cleared so that the session in which the tests run cannot decide the result.
        unsetenv("SSH_CLIENT");
        unsetenv("XRDP_SESSION");
        // Each case sets or removes both variables, so nothing carries over from the case before.
        c.ssh ? setenv("SSH_CONNECTION", c.ssh, 1) : unsetenv("SSH_CONNECTION");
        c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        EXPECT_EQ(IsRemoteSession(), c.remote)
            << (c.ssh ? c.ssh : "") << " " << (c.display ? c.display : "");
    }
}

TEST(IsWordAvailable, LooksForADocumentConverterOnPath) {
    TempDir dir;
    // Replaces the whole search path, so a converter installed on the machine is not found.
    setenv("PATH", dir.path().c_str(), 1);
    EXPECT_FALSE(IsWordAvailable());
    WriteFile(dir / "soffice", "#!/bin/sh\n");
    EXPECT_FALSE(IsWordAvailable()); // not executable
    // Only the permission changes between the two checks, so the file's name alone is not enough.
    std::filesystem::permissions(dir / "soffice", std::filesystem::perms::owner_all);
    EXPECT_TRUE(IsWordAvailable());
}
