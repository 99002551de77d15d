/*
 * Drives a real ostwind process through a scripted bus client and judges it by the lines the
 * client prints and by the rows left in each site's SQLite tables. The fixture lays out a program
 * folder with two small sites; a test passes command words to Client or Created and gets the
 * printed lines back in order. That order is the evidence of what happened before what, so the
 * tests cut out a stretch of lines or filter them by prefix. Files last for the whole test, so
 * registration and tables carry over from one Client call to the next.
 */
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

// These tests run inside sealed-dns with ostwind.records as the only name server. Each
// scenario runs on a session bus of its own, started with temporary XDG folders, where
// vorndns_client.py drives an ostwind copied into a temporary program folder.

using qm::testing::ReadFile;
using qm::testing::RunCommand;
using qm::testing::TempDir;
using qm::testing::WriteFile;
namespace fs = std::filesystem;

namespace {

const char* const kPython = "/usr/bin/python3";

// Text after the last newline is dropped, so "a\nb" gives only "a" and a half-written line is not
// taken for a whole one.
std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(output.substr(start, end - start));
    return lines;
}

// The client's lines from `from` to `to` (exclusive), without the keep-alive texts.
std::vector<std::string> Between(const std::vector<std::string>& lines, const std::string& from,
                                 const std::string& to) {
    // The search for `to` starts at `from`, so an equal line before it does not end the stretch. A
    // missing `from` gives an empty list, a missing `to` gives everything up to the last line.
    auto begin = std::find(lines.begin(), lines.end(), from);
    auto end = std::find(begin, lines.end(), to);
    std::vector<std::string> found;
    if (begin == lines.end()) return found;
    std::copy_if(std::next(begin), end, std::back_inserter(found), [](const std::string& line) {
        // Both ends of the line must match: a 1204 text with another ending stays in the list and
        // shows up in an exact comparison.
        return !(line.starts_with("text 1204;") && line.ends_with(";NOOP"));
    });
    return found;
}

// Keeps the order of the lines, so comparing the result with a list checks the sequence as well.
std::vector<std::string> WithPrefix(const std::vector<std::string>& lines,
                                    const std::string& prefix) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.starts_with(prefix); });
    return found;
}

// Every path under the folder.
std::set<std::string> Tree(const fs::path& folder) {
    // Only paths are collected, so comparing two sets shows entries added or removed, not contents
    // changed.
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        paths.insert(entry.path().string());
    return paths;
}

// GoogleTest makes a new fixture object for each test, so every test starts with its own folder,
// unregistered server and unresolved visitors.
class Ostwind : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_TOOL("sqlite3");
        QM_REQUIRE_TOOL("dbus-run-session");
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(fs::exists(kPython));
        // The folder has to exist first, because copy_file does not create it.
        fs::create_directories(program);
        fs::copy_file(std::getenv("OSTWIND"), ostwind);
        WriteFile(program / "DataMain/Councode.txt", "CountryCode\tCountryName\tRegion\r\n"
                                                     "uk\tUnited Kingdom\tEurope\r\n"
                                                     "test\tTests\tLab\r\n");
        AddSite("Shop", "10.1.0.", 3);
        AddSite("Slow", "10.1.1.", 2);
    }

    // Each table has a database file of its own, such as IPMain.DB, which sqlite3 creates on first
    // use. A failed script is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value.
    std::string Sql(const std::string& site, const std::string& table, const std::string& script) {
        const fs::path data = program / "Sites" / site / "Data";
        fs::create_directories(data);
        const auto result = RunCommand({"sqlite3", (data / (table + ".DB")).string()}, script);
        EXPECT_EQ(result.exitCode, 0) << script;
        return result.output;
    }

    // Unresolved visitors first to last of the prefix (prefix + i, or with a prefix of
    // two numbers prefix + (i / 250) + "." + (i % 250 + 1)), the later ones busier.
    void AddSite(const std::string& site, const std::string& prefix, int count) {
        const fs::path schema = fs::path(std::getenv("QM_SOURCE_DIR")) / "revdns/lookup/schema";
        const bool wide = std::count(prefix.begin(), prefix.end(), '.') == 2;
        std::string visitors, traffic;
        for (int i = 1; i <= count; ++i) {
            const std::string ip =
                "'" + prefix +
                (wide ? std::to_string(i / 250) + "." + std::to_string(i % 250 + 1)
                      : std::to_string(i)) +
                "'";
            visitors += "INSERT INTO IPMain (IP) VALUES (" + ip + ");\n";
            traffic += "INSERT INTO ip VALUES (" + ip + ", " + std::to_string(i) + ");\n";
        }
        // One transaction for all rows keeps sqlite3 from committing each insert by itself, which
        // would be slow for a site of 3000 visitors.
        Sql(site, "IPMain",
            ReadFile(schema / "IPMain.sql") + "BEGIN;\n" + visitors + "COMMIT;\n");
        Sql(site, "ip", ReadFile(schema / "ip.sql") + "BEGIN;\n" + traffic + "COMMIT;\n");
    }

    std::string Rows(const std::string& site) {
        return Sql(site, "IPMain",
                   "SELECT IP, ipresolved, CountryCode, RegionCode, Resolved FROM IPMain"
                   " ORDER BY IP;");
    }

    // Runs the client's commands on a fresh session bus; its lines.
    std::vector<std::string> Client(std::vector<std::string> commands) {
        const fs::path client =
            fs::path(std::getenv("QM_SOURCE_DIR")) / "revdns/server/tests/vorndns_client.py";
        // dbus-run-session runs the client as its child and ends the bus when the client exits, so
        // no bus name outlives this call.
        std::vector<std::string> argv = {"dbus-run-session", "--", kPython, client.string()};
        argv.insert(argv.end(), commands.begin(), commands.end());
        const auto result = RunCommand(argv);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return Lines(result.output);
    }

    // The client's commands after registering ostwind and creating an object.
    std::vector<std::string> Created(std::vector<std::string> commands) {
        // These words go in front of the test's own, because create can only start the server once
        // it is registered. The first two lines belong to them, and what the test's commands print
        // starts at index 2.
        commands.insert(commands.begin(), {"exec", ostwind.string(), "/regserver", "create"});
        auto lines = Client(commands);
        EXPECT_TRUE(lines.size() >= 2 && lines[0] == "exec 0" && lines[1] == "create ok");
        return lines;
    }

    // The members below are initialised in this order and build on root and program, so these two
    // must stay ahead of the members that use them.
    TempDir root;
    qm::testing::ScopedXdgDirs xdg{root.path()};
    // A path that needs quoting in the activation file.
    fs::path program = root / "Program Files/Vorn \"Ost\" \\wind";
    fs::path ostwind = program / "ostwind";
    fs::path serviceFile = root / "data/dbus-1/services/org.quillmark.Ostwind.service";
    fs::path interfaceFile = root / "data/dbus-1/interfaces/org.quillmark.Ostwind.xml";
};

} // namespace

TEST_F(Ostwind, RegisteredOnDemandResolvesAndEndsAfterTheRelease) {
    // The first create comes before the registration and must fail. After reverse come the site,
    // the site type, the thread count, the IPs to do, the client's answer to each text, and a word
    // for what it does while the run is going on, here none.
    const auto lines =
        Client({"create", "exec", ostwind.string(), "/regserver", "create", "reverse", "Shop",
                "Fast", "2", "999999", "0", "none", "release", "gone"});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "create error org.freedesktop.DBus.Error.ServiceUnknown");
    EXPECT_EQ(lines[1], "exec 0");
    EXPECT_EQ(lines[2], "create ok");

    const auto call = Between(lines, "create ok", "reverse ok");
    // Guards the iterator arithmetic below, which takes four lines from the front and two from the
    // back.
    ASSERT_GE(call.size(), 10u);
    EXPECT_EQ(
        std::vector(call.begin(), call.begin() + 4),
        (std::vector<std::string>{"text 1180;Shop;Starting threads...", "text 1203;Shop;1",
                                  "text 1203;Shop;2", "text 1180;Shop;Reverse DNS lookup.."}));
    // With two workers, other texts may fall between these lines, so they are picked out by
    // prefix. Their own count must still rise in steps of one, from 1 of 3 to 3 of 3.
    EXPECT_EQ(WithPrefix(call, "text 1174;"),
              (std::vector<std::string>{"text 1174;Shop;Done:;1;3", "text 1174;Shop;Done:;2;3",
                                        "text 1174;Shop;Done:;3;3"}));
    EXPECT_EQ(std::vector(call.end() - 2, call.end()),
              (std::vector<std::string>{"text 1203;Shop;0", "text 1180;Shop;Ready"}));
    EXPECT_EQ(Rows("Shop"), "10.1.0.1|www.shop.co.uk|uk|Europe|1\n"
                            "10.1.0.2|mail.quillmark.test|test|Lab|1\n"
                            "10.1.0.3|gw.example.net|net|Unknown|1\n");

    // Releasing destroys the look-up window, then the server started by the bus ends.
    EXPECT_EQ(Between(lines, "reverse ok", "gone"),
              (std::vector<std::string>{"release ok", "text 1180;Shop;Closing...",
                                        "text 1180;Shop;Stopping threads...Please wait",
                                        "text 1180;Shop;Ready"}));
    // The last line shows that the server process has left the bus, not only that the object was
    // released.
    EXPECT_EQ(lines.back(), "gone");
}

TEST_F(Ostwind, AnAnswerOfOneInterruptsTheRunOnce) {
    // The answer is 1 here instead of 0. The client gives it to more than one text, yet the
    // closing text may appear only once.
    const auto lines = Created({"reverse", "Shop", "Fast", "2", "999999", "1", "none"});
    const auto call = Between(lines, "create ok", "reverse ok");
    ASSERT_FALSE(call.empty());
    EXPECT_EQ(call.front(), "text 1180;Shop;Starting threads...");
    EXPECT_EQ(std::count(call.begin(), call.end(), "text 1180;Shop;Closing..."), 1);
    EXPECT_TRUE(WithPrefix(call, "text 1174;").empty());
    EXPECT_EQ(call.back(), "text 1180;Shop;Ready");
    // An interrupted run is still answered as a success, not as an error.
    EXPECT_EQ(lines.back(), "reverse ok");
    EXPECT_EQ(Rows("Shop"), "10.1.0.1||||0\n10.1.0.2||||0\n10.1.0.3||||0\n") << "nothing stored";
}

TEST_F(Ostwind, RefusedCallsTouchNothing) {
    // Taken before the server is registered, so neither the registration nor the refused calls may
    // add or remove anything in the program folder.
    const auto before = Tree(root / "Program Files");
    const auto lines = Created({"reverse", "../x",    "Fast", "2",  "10", "0", "none", //
                                "reverse", "Nowhere", "Fast", "2",  "10", "0", "none", //
                                "foreign",                                             //
                                "reverse", "Shop",    "Fast", "-1", "10", "0", "none"});
    // The comparison covers text lines too, so it also shows that a refused call sends the client
    // no text. The four cases are a site name that leads out of the folder, a site that does not
    // exist, a caller other than the creator, and a negative thread count.
    EXPECT_EQ(std::vector(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"reverse error org.freedesktop.DBus.Error.InvalidArgs",
                                        "reverse error org.quillmark.Ostwind.Error.Failed",
                                        "foreign error org.freedesktop.DBus.Error.AccessDenied",
                                        "reverse error org.quillmark.Ostwind.Error.Failed"}));
    EXPECT_EQ(Tree(root / "Program Files"), before);
}

TEST_F(Ostwind, ACallOnABusyObjectIsRefusedAndTheRunGoesOn) {
    // The word again makes the client call the same object a second time while its first run is
    // under way.
    const auto lines = Created({"reverse", "Slow", "Fast", "2", "999999", "0", "again"});
    EXPECT_EQ(WithPrefix(lines, "again"),
              (std::vector<std::string>{"again error org.quillmark.Ostwind.Error.Busy"}));
    // Slow has two visitors, so two lines mean that the refused call cost the first run nothing.
    EXPECT_EQ(WithPrefix(lines, "text 1174;").size(), 2u);
    EXPECT_EQ(lines.back(), "reverse ok");
}

// A run on one object is answered when it ends, even while a slower run of another
// object, started during it, is still going.
TEST_F(Ostwind, ARunIsAnsweredWhileAnotherObjectsRunGoesOn) {
    AddSite("Slower", "10.1.2.", 1);
    // The word other creates a second object, and other:Slower starts a run on it during the run
    // on Slow.
    const auto lines =
        Created({"other", "reverse", "Slow", "Fast", "2", "999999", "0", "other:Slower"});
    std::vector<std::string> events;
    std::copy_if(
        lines.begin(), lines.end(), std::back_inserter(events), [](const std::string& line) {
            // Of the texts, only the start of the Slower run is kept. It must come before "reverse
            // ok", which proves that the two runs overlapped.
            return !line.starts_with("text ") || line.starts_with("text 1180;Slower;Starting");
        });
    EXPECT_EQ(events, (std::vector<std::string>{"exec 0", "create ok", "other ok",
                                                "text 1180;Slower;Starting threads...",
                                                "reverse ok", "other reverse ok"}));
    EXPECT_EQ(Rows("Slow"), "10.1.1.1|s1.quillmark.test|test|Lab|1\n"
                            "10.1.1.2|s2.quillmark.test|test|Lab|1\n");
    EXPECT_EQ(Rows("Slower"), "10.1.2.1|s3.quillmark.test|test|Lab|1\n");
}

TEST_F(Ostwind, AReleaseDuringTheRunTakesEffectWhenItHasReturned) {
    const auto lines = Created({"reverse", "Slow", "Fast", "2", "999999", "0", "release", "gone"});
    const auto call = Between(lines, "create ok", "reverse ok");
    // The release is answered at once, inside the stretch that ends with the reply to the run.
    EXPECT_EQ(WithPrefix(call, "release"), (std::vector<std::string>{"release ok"}));
    EXPECT_EQ(WithPrefix(call, "text 1174;").size(), 2u);
    // No closing texts are expected before the reply: the run ends as usual, and the window is
    // stopped only afterwards.
    EXPECT_EQ(call.back(), "text 1180;Slow;Ready");
    EXPECT_EQ(Rows("Slow"), "10.1.1.1|s1.quillmark.test|test|Lab|1\n"
                            "10.1.1.2|s2.quillmark.test|test|Lab|1\n");
    EXPECT_EQ(lines.back(), "gone");
}

TEST_F(Ostwind, ACreatorLeavingTheBusReleasesItsObject) {
    // Client is used here because Created would add an object whose creator stays on the bus.
    const auto lines = Client({"exec", ostwind.string(), "/regserver", "orphan", "gone"});
    EXPECT_EQ(lines, (std::vector<std::string>{"exec 0", "gone"}));
}

TEST_F(Ostwind, RegistrationSwitches) {
    for (const char* registering : {"/regserver", "-REGSERVER", "/RegServer"}) {
        // Removed on each pass, so that every spelling has to write the file anew. On the first
        // pass there is none, and remove then just returns false.
        fs::remove(serviceFile);
        EXPECT_EQ(RunCommand({ostwind.string(), registering}).exitCode, 0) << registering;
        // The path is escaped twice, once inside the quoted argument and once as a value of the
        // file. A quote becomes \" and then \\", and a single backslash becomes two and then four.
        EXPECT_EQ(ReadFile(serviceFile), "[D-BUS Service]\n"
                                         "Name=org.quillmark.Ostwind\n"
                                         "Exec=\"" +
                                             root.path().string() +
                                             "/Program Files/Vorn \\\\\"Ost\\\\\" "
                                             "\\\\\\\\wind/ostwind\" /automation\n")
            << registering;
        EXPECT_NE(ReadFile(interfaceFile).find("<method name=\"ReverseDNS\">"), std::string::npos);
    }
    EXPECT_EQ(RunCommand({ostwind.string(), "-unregserver"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(serviceFile));
    EXPECT_FALSE(fs::exists(interfaceFile));

    // A data folder that cannot hold the files.
    WriteFile(root / "file", "");
    // The data folder is a plain file here, so no folder can be made beneath it and the command
    // must report failure.
    qm::testing::ScopedEnv data("XDG_DATA_HOME", (root / "file").string());
    EXPECT_NE(RunCommand({ostwind.string(), "/regserver"}).exitCode, 0);
}

TEST_F(Ostwind, TheThreadCountIsCapped) {
    const auto lines = Created({"reverse", "Shop", "Fast", "100000", "999999", "0", "none"});
    const auto threads = WithPrefix(lines, "text 1203;Shop;");
    // max_element of an empty list returns its end, which must not be dereferenced.
    ASSERT_FALSE(threads.empty());
    EXPECT_EQ(*std::max_element(threads.begin(), threads.end(),
                                [](const std::string& a, const std::string& b) {
                                    // "text 1203;Shop;" is 15 characters long, and the count
                                    // follows it. The counts are compared as numbers, because as
                                    // text "99" would come after "256".
                                    return std::stoi(a.substr(15)) < std::stoi(b.substr(15));
                                }),
              "text 1203;Shop;256");
    EXPECT_EQ(lines.back(), "reverse ok");
}

// A second run on a site whose run is under way is refused at once, without waiting for
// the first run's hold on the site's tables; the first run goes on.
TEST_F(Ostwind, ASecondRunOnOneSiteIsRefusedAtOnce) {
    const auto lines =
        Created({"other", "reverse", "Slow", "Fast", "2", "999999", "0", "other:Slow"});
    std::vector<std::string> events;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(events),
                 [](const std::string& line) { return !line.starts_with("text "); });
    // The refusal comes before "reverse ok", so the second object did not wait for the first run
    // to end.
    EXPECT_EQ(events, (std::vector<std::string>{"exec 0", "create ok", "other ok",
                                                "other reverse error org.quillmark.Ostwind.Error.Busy",
                                                "reverse ok"}));
    EXPECT_EQ(Rows("Slow"), "10.1.1.1|s1.quillmark.test|test|Lab|1\n"
                            "10.1.1.2|s2.quillmark.test|test|Lab|1\n");
}

// The client cannot answer texts while it waits for CreateVornDNS: the server must not
// wait for those answers to serve it.
TEST_F(Ostwind, ReleaseThenABlockingCreateFromTheSameClient) {
    // The client releases its object during the run and then blocks in a new create call.
    // "recreate ok" shows that this call was served.
    const auto lines = Created({"reverse", "Slow", "Fast", "2", "999999", "0", "release-create"});
    EXPECT_EQ(WithPrefix(lines, "recreate"), std::vector<std::string>{"recreate ok"});
    EXPECT_EQ(WithPrefix(lines, "release"), std::vector<std::string>{"release ok"});
    EXPECT_EQ(lines.back(), "reverse ok");
}

// A client that answers no text, because its process is stopped or its window is
// silent, holds up only its own run: another client is served as fast as it would be
// alone (a stalled server would wait 30 s for each answer), and the stalled run ends
// once its client answers again.
TEST_F(Ostwind, AClientThatDoesNotAnswerHoldsUpOnlyItsOwnRun) {
    // The two-number prefix spreads 3000 visitors over several networks, which keeps this run busy
    // while the small site is served.
    AddSite("Big", "10.2.", 3000);
    AddSite("Ten", "10.1.3.", 10);
    for (const char* mode : {"stop", "silent"}) {
        SCOPED_TRACE(mode);
        // The files outlast a pass of the loop, so without this the second mode would find nothing
        // left to resolve.
        Sql("Ten", "IPMain", "UPDATE IPMain SET Resolved = 0;");
        const auto lines = Client({"exec", ostwind.string(), "/regserver", //
                                   "background", "Big", mode, "mark", "create", "reverse", "Ten",
                                   "Fast", "2", "999999", "0", "none", "release", "elapsed",
                                   "foreground"});
        // The prefix "re" takes in reverse and release, but not the "background reverse ok" line
        // of the other client.
        EXPECT_EQ(WithPrefix(lines, "re"),
                  (std::vector<std::string>{"reverse ok", "release ok"}));
        const auto elapsed = WithPrefix(lines, "elapsed ");
        // Makes sure that elapsed[0] exists before it is read. "elapsed " is 8 characters long,
        // and the number starts after it.
        ASSERT_EQ(elapsed.size(), 1u);
        // A bound against waiting for the silent client, far above the usual second.
        EXPECT_LT(std::stoi(elapsed[0].substr(8)), 20000);
        EXPECT_EQ(Sql("Ten", "IPMain", "SELECT count(*) FROM IPMain WHERE Resolved = 1;"),
                  "10\n");
        EXPECT_EQ(lines.back(), "background reverse ok");
        EXPECT_EQ(Sql("Big", "IPMain", "SELECT count(*) FROM IPMain WHERE Resolved = 0;"), "0\n");
        // Gives the next mode a full site to work on again.
        Sql("Big", "IPMain", "UPDATE IPMain SET Resolved = 0;");
    }
}
