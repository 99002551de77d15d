/*
 * Runs whole look-up runs against real SQLite files and checks both results: the rows left in
 * IPMain and the exact sequence of progress texts. The fixture builds a fresh program folder per
 * test, NewRun makes a configured run, and ShowModal carries it out while a SinkPeer records the
 * texts and, in some tests, answers with a request to stop. Texts sent on stopping are seen only
 * if the run is dismissed before the peer's record is read. Traffic equals the last number of an
 * address unless a test adds more, which makes the order of look-ups predictable.
 */
#include "revdns/lookup/VornLook.h"
#include "platform/testing/TestSupport.h"
#include "revdns/protocol/ProgressText.h"
#include "revdns/protocol/tests/SinkPeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

// These tests run inside sealed-dns with lookup.records as the only name server, and
// with a session bus of their own.

using namespace qm;
using qm::testing::RunCommand;
using qm::testing::SinkPeer;
using qm::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// The expected texts are literals, so a changed code number or separator in the program makes the
// comparisons fail.
std::string Status(std::string_view text) {
    return "1180;Shop;" + std::string(text);
}
std::string Threads(int running) {
    return "1203;Shop;" + std::to_string(running);
}
// Done(3, 10) gives "1174;Shop;Done:;3;10": results stored so far, then the unresolved visitors
// found at the start.
std::string Done(int done, int total) {
    return "1174;Shop;Done:;" + std::to_string(done) + ";" + std::to_string(total);
}

// Keeps the order of arrival, so comparing the result with a list checks sequence and number at
// once.
std::vector<std::string> Only(const std::vector<std::string>& texts, std::string_view prefix) {
    std::vector<std::string> found;
    std::copy_if(texts.begin(), texts.end(), std::back_inserter(found),
                 [&](const std::string& t) { return t.starts_with(prefix); });
    return found;
}

// A program folder with a country table and the site "Shop", whose tables the sqlite3
// command makes from the schema files.
class LookupRun : public ::testing::Test {
protected:
    // QCoreApplication keeps references to argc and argv, so both are static. Only one application
    // object may exist in a process, hence the check; it is left alive for the later tests.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "revdns_lookup_run_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    // The "test" row gives hosts such as h1.quillmark.test the region Lab, which no other row of
    // this table uses.
    void SetUp() override {
        QM_REQUIRE_TOOL("sqlite3");
        qm::testing::WriteFile(program / "DataMain/Councode.txt",
                               "CountryCode\tCountryName\tRegion\r\n"
                               "uk\tUnited Kingdom\tEurope\r\n"
                               "test\tTests\tLab\r\n");
        // QM_SOURCE_DIR has to be set in the environment: a null pointer here is undefined
        // behaviour, not a test failure.
        const fs::path schema = fs::path(std::getenv("QM_SOURCE_DIR")) / "revdns/lookup/schema";
        for (const char* table : {"IPMain", "ip", "complete"})
            Sql(table, qm::testing::ReadFile(schema / (std::string(table) + ".sql")));
    }

    // Each table lives in a database file of its own, which sqlite3 creates on first use. The
    // output has one line per row with columns parted by "|", the form the expected strings below
    // use.
    std::string Sql(const std::string& table, const std::string& script) {
        fs::create_directories(data);
        const auto result = RunCommand({"sqlite3", (data / (table + ".DB")).string()}, script);
        EXPECT_EQ(result.exitCode, 0) << script;
        return result.output;
    }

    // Unresolved visitors, each with one row of traffic in `table`.
    void AddVisitors(const std::string& table, int first, int last, std::string_view prefix) {
        // The number serves as both last address part and traffic, so within one call the highest
        // address is the busiest. Both bounds are included.
        for (int i = first; i <= last; ++i) {
            const std::string ip = std::string(prefix) + std::to_string(i);
            Sql("IPMain", "INSERT INTO IPMain (IP) VALUES ('" + ip + "');");
            Sql(table,
                "INSERT INTO " + table + " VALUES ('" + ip + "', " + std::to_string(i) + ");");
        }
    }

    std::string Rows(const std::string& where = "1") {
        return Sql("IPMain", "SELECT IP, ipresolved, CountryCode, RegionCode, Resolved FROM IPMain"
                             " WHERE " +
                                 where + " ORDER BY IP;");
    }

    // Site is set before Prepare because Prepare checks it. Tests that want no cap pass 999999,
    // far above the number of visitors they add.
    std::unique_ptr<TfrmVornLook> NewRun(const SinkPeer& peer, int threads, int ipsToDo,
                                         const std::string& siteType = "Fast") {
        auto run = std::make_unique<TfrmVornLook>(mdm, program.path());
        run->Site = "Shop";
        run->Prepare(threads);
        run->SetIPsToDo(ipsToDo);
        run->SetTargetWindow(peer.BusName(), peer.Handle());
        run->SiteType = siteType;
        return run;
    }

    // Stops the run and destroys it once the peer has answered its last texts.
    static void Dismiss(std::unique_ptr<TfrmVornLook>& run) {
        // Stop reports its end through the callback, and the peer's answers arrive through the
        // event loop, so events are processed here until then. The deadline turns a stop that
        // never ends into a failed expectation instead of a hang.
        bool stopped = false;
        run->Stop([&] { stopped = true; });
        const QDeadlineTimer deadline(30000);
        while (!stopped && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        EXPECT_TRUE(stopped);
        run.reset();
    }

    // The texts the peer received from the run, without the keep-alive ones.
    static std::vector<std::string> Texts(SinkPeer& peer, std::uint32_t handle) {
        const std::string sender = std::to_string(handle) + " ";
        std::vector<std::string> texts;
        for (const auto& line : peer.Received()) {
            EXPECT_TRUE(line.starts_with(sender)) << line;
            const std::string text = line.substr(sender.size());
            if (text != "1204;Shop;NOOP") texts.push_back(text);
        }
        return texts;
    }

    // The order of these members matters: data is initialised from program, and the folder object
    // is destroyed last.
    TempDir program;
    fs::path data = program / "Sites/Shop/Data";
    TMDM mdm;
};

} // namespace

TEST_F(LookupRun, CapOfThreeWithFiveWorkersUpdatesTheThreeBusiestAddresses) {
    AddVisitors("ip", 1, 10, "10.0.0.");
    // Traffic is summed per address; resolved addresses and addresses without an IPMain
    // row are not counted.
    Sql("ip", "INSERT INTO ip VALUES ('10.0.0.1', 50), ('10.0.0.99', 1000), ('10.0.0.98', 900);");
    Sql("IPMain", "INSERT INTO IPMain (IP, Resolved) VALUES ('10.0.0.98', 1);");
    const std::string untouched = Rows("IP NOT IN ('10.0.0.1', '10.0.0.10', '10.0.0.9')");

    SinkPeer peer;
    auto run = NewRun(peer, 5, 3);
    run->ShowModal();
    // The total counts all unresolved visitors with traffic, not the cap, which is why the texts
    // read 3 of 10 at the end.
    EXPECT_EQ(run->TotalCount(), 10);
    EXPECT_EQ(run->DoneCount(), 3);
    EXPECT_EQ(run->ThreadsRunning(), 0);
    EXPECT_EQ(Rows("IP IN ('10.0.0.1', '10.0.0.10', '10.0.0.9')"),
              "10.0.0.1|h1.quillmark.test|test|Lab|1\n"
              "10.0.0.10|h10.quillmark.test|test|Lab|1\n"
              "10.0.0.9|h9.quillmark.test|test|Lab|1\n");
    EXPECT_EQ(Rows("IP NOT IN ('10.0.0.1', '10.0.0.10', '10.0.0.9')"), untouched);

    // Dismiss destroys the run, so its handle is saved first for recognising its texts.
    const std::uint32_t handle = run->Handle();
    Dismiss(run); // the window goes with its automation object
    const auto texts = Texts(peer, handle);
    // Guards the iterator arithmetic below, which would leave the vector if too few texts had
    // arrived.
    ASSERT_GE(texts.size(), 18u);
    const std::vector<std::string> start(texts.begin(), texts.begin() + 7);
    EXPECT_EQ(start, (std::vector<std::string>{Status("Starting threads..."), Threads(1),
                                               Threads(2), Threads(3), Threads(4), Threads(5),
                                               Status("Reverse DNS lookup..")}));
    // Cuts off the three texts that Dismiss caused, leaving those of the run itself.
    const std::vector<std::string> run1(texts.begin(), texts.end() - 3);
    EXPECT_EQ(Only(run1, "1174;"),
              (std::vector<std::string>{Done(1, 10), Done(2, 10), Done(3, 10)}));
    // Skipping the seven start texts removes the counting up from 1 to 5, so just the counting
    // down as workers end remains.
    EXPECT_EQ(
        Only(std::vector<std::string>(run1.begin() + 7, run1.end()), "1203;"),
        (std::vector<std::string>{Threads(4), Threads(3), Threads(2), Threads(1), Threads(0)}));
    // The first two of these five end the run; the other three come from stopping the window
    // afterwards.
    EXPECT_EQ(
        std::vector<std::string>(texts.end() - 5, texts.end()),
        (std::vector<std::string>{Threads(0), Status("Ready"), Status("Closing..."),
                                  Status("Stopping threads...Please wait"), Status("Ready")}));
    // 7 at the start, 3 results, 5 ending workers, 1 "Ready" and 3 on closing make 19, so any
    // additional text fails the test.
    EXPECT_EQ(texts.size(), 7u + 3 + 5 + 1 + 3);
}

// With no workers there is no counting up, but a single count of 0 is still sent before "Ready".
// All visitors stay unresolved for the second run.
TEST_F(LookupRun, NoWorkersEndsAtOnceAndTheNextRunOnTheSameWindowStartsAfresh) {
    AddVisitors("ip", 1, 3, "10.0.0.");
    SinkPeer peer;
    auto run = NewRun(peer, 0, 999999);
    run->ShowModal();
    EXPECT_EQ(Rows("Resolved = 1"), "");

    // The same object is prepared again with a new worker count; site, cap and target window are
    // kept from the first run.
    run->Prepare(2);
    run->ShowModal();
    EXPECT_EQ(run->DoneCount(), 3);
    EXPECT_EQ(Rows("Resolved = 0"), "");

    const auto texts = Texts(peer, run->Handle());
    const std::vector<std::string> first{
        Status("Starting threads..."), Status("Reverse DNS lookup.."), Threads(0), Status("Ready")};
    ASSERT_GT(texts.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4), first);
    EXPECT_EQ(texts[4], Status("Starting threads..."));
    // The first run sent no result texts, so a counter that was not reset would show up here as
    // numbers other than 1 to 3.
    EXPECT_EQ(Only(texts, "1174;"), (std::vector<std::string>{Done(1, 3), Done(2, 3), Done(3, 3)}));
    EXPECT_EQ(texts.back(), Status("Ready"));
}

// Each address has traffic in one table only, so the address that ends up resolved tells which
// table was read. The comparison is case-sensitive, and the empty type falls back to the ip table.
TEST_F(LookupRun, SiteTypeInteractiveExactlyReadsTheCompleteTable) {
    AddVisitors("ip", 1, 1, "10.0.0.");
    AddVisitors("complete", 2, 2, "10.0.0.");
    struct Case {
        const char* siteType;
        const char* resolved;
    } cases[] = {
        {"Interactive", "10.0.0.2"},
        {"interactive", "10.0.0.1"},
        {"", "10.0.0.1"},
    };
    for (const auto& c : cases) {
        // An address resolved by an earlier case would no longer be looked up, so the marks are
        // cleared first.
        Sql("IPMain", "UPDATE IPMain SET Resolved = 0;");
        SinkPeer peer;
        // The temporary run is destroyed at the end of this statement, while the peer it sends to
        // still exists.
        NewRun(peer, 2, 999999, c.siteType)->ShowModal();
        EXPECT_EQ(Sql("IPMain", "SELECT IP FROM IPMain WHERE Resolved = 1;"),
                  std::string(c.resolved) + "\n")
            << c.siteType;
    }
}

// Only definite answers are stored: found, not found and no data. A server failure says
// nothing about the address, which stays for the next run.
TEST_F(LookupRun, TemporaryFailuresLeaveTheAddressUnresolved) {
    AddVisitors("ip", 1, 4, "10.0.1.");
    SinkPeer peer;
    auto run = NewRun(peer, 2, 999999);
    run->ShowModal();
    // An address without a name is stored with a space in front. Its last label starts with a
    // digit, so the country is Unknown. The found name keeps its capitals, while its code is
    // lower-cased to "uk".
    EXPECT_EQ(Rows(), "10.0.1.1|WWW.Example.CO.UK|uk|Europe|1\n"
                      "10.0.1.2| 10.0.1.2|Unknown|Unknown|1\n"
                      "10.0.1.3||||0\n"
                      "10.0.1.4| 10.0.1.4|Unknown|Unknown|1\n");
    EXPECT_EQ(run->DoneCount(), 3);
    EXPECT_EQ(Only(Texts(peer, run->Handle()), "1174;").back(), Done(3, 4));
}

TEST_F(LookupRun, ResultsSpanningSeveralBatchesAreAllStored) {
    const std::string numbers =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 450) ";
    const std::string address = "'10.9.' || (i / 200) || '.' || (i % 200 + 1)";
    Sql("IPMain", numbers + "INSERT INTO IPMain (IP) SELECT " + address + " FROM n;");
    Sql("ip", numbers + "INSERT INTO ip SELECT " + address + ", 1 FROM n;");
    SinkPeer peer;
    auto run = NewRun(peer, 20, 999999);
    run->ShowModal();
    // A name equal to a space plus the address is what a look-up without a name stores, so the
    // count checks the content of the rows as well as the mark.
    EXPECT_EQ(Sql("IPMain", "SELECT count(*) FROM IPMain WHERE Resolved = 1 AND ipresolved = ' ' "
                            "|| IP;"),
              "450\n");
    EXPECT_EQ(Only(Texts(peer, run->Handle()), "1174;").back(), Done(450, 450));
}

TEST_F(LookupRun, InterruptStoresTheLookUpsUnderWay) {
    AddVisitors("ip", 1, 6, "10.0.2.");
    // The sixth text is "Reverse DNS lookup..": every worker is resolving by then.
    SinkPeer peer({"--interrupt-at", "6"});
    auto run = NewRun(peer, 4, 999999);
    run->ShowModal();
    EXPECT_TRUE(run->Interrupted());
    // An interruption asked for by the receiver still stores what the workers were resolving,
    // unlike Stop, which drops those results.
    EXPECT_EQ(Sql("IPMain", "SELECT count(*) FROM IPMain WHERE Resolved = 1;"), "4\n");
    EXPECT_EQ(Rows("IP IN ('10.0.2.1', '10.0.2.2')"), "10.0.2.1||||0\n10.0.2.2||||0\n");

    const auto texts = Texts(peer, run->Handle());
    ASSERT_GE(texts.size(), 7u);
    EXPECT_EQ(texts[5], Status("Reverse DNS lookup.."));
    EXPECT_EQ(texts[6], Status("Closing..."));
    // Index 5 is the text answered with the stop and index 6 the reaction to it, so everything
    // from index 7 on happened after the interruption.
    const std::vector<std::string> after(texts.begin() + 7, texts.end());
    EXPECT_EQ(Only(after, "1174;"),
              (std::vector<std::string>{Done(1, 6), Done(2, 6), Done(3, 6), Done(4, 6)}));
    EXPECT_EQ(Only(after, "1203;"),
              (std::vector<std::string>{Threads(3), Threads(2), Threads(1), Threads(0)}));
    EXPECT_EQ(Only(texts, "1180;Shop;Closing").size(), 1u);
    EXPECT_EQ(texts.back(), Status("Ready"));
}

// The interruption's own "Closing..." is answered with a stop as well: that changes
// nothing, so the run neither loops nor stops twice.
TEST_F(LookupRun, ReceiverThatAlwaysAsksToStopInterruptsOnce) {
    AddVisitors("ip", 1, 3, "10.0.0.");
    SinkPeer peer({"--interrupt-from", "1"});
    auto run = NewRun(peer, 2, 999999);
    run->ShowModal();
    // The stop comes with the reply to the first text, before any address is handed out, so
    // nothing is resolved.
    EXPECT_EQ(Rows("Resolved = 1"), "");
    // The workers are still started and counted after "Closing...", then end without a single 1174
    // text. Each of these texts is answered with a stop too, yet "Closing..." appears once.
    EXPECT_EQ(Texts(peer, run->Handle()),
              (std::vector<std::string>{Status("Starting threads..."), Status("Closing..."),
                                        Threads(1), Threads(2), Status("Reverse DNS lookup.."),
                                        Threads(1), Threads(0), Status("Ready")}));
}

TEST_F(LookupRun, LockedTableFailsTheRunAfterTheWorkersEnd) {
    AddVisitors("ip", 1, 4, "10.0.0.");
    // The uncommitted UPDATE holds SQLite's write lock on IPMain.DB, so the run cannot store its
    // results until the commit further down.
    auto holder = platform::Database::Open(data / "IPMain.DB");
    platform::Transaction lock(holder);
    holder.Execute("UPDATE IPMain SET ipresolved = 'held' WHERE IP = '10.0.0.1'");

    SinkPeer peer;
    auto run = NewRun(peer, 2, 999999);
    // A short wait for the lock makes the run give up quickly; it has to be set before ShowModal.
    run->BusyTimeout = std::chrono::milliseconds(100);
    try {
        run->ShowModal();
        ADD_FAILURE() << "the run reported success";
    } catch (const platform::DatabaseError& e) {
        EXPECT_TRUE(e.IsBusy()) << e.what();
    }
    // The error leaves ShowModal only when the workers have ended and the run is closed, so the
    // object is not left half running.
    EXPECT_EQ(run->ThreadsRunning(), 0);
    EXPECT_FALSE(run->Running());
    EXPECT_EQ(run->DoneCount(), 0);

    const auto texts = Texts(peer, run->Handle());
    // Done counts stored results, not finished look-ups, so a failed write yields no such text.
    EXPECT_EQ(Only(texts, "1174;"), std::vector<std::string>{});
    EXPECT_EQ(Only(texts, "1180;Shop;Closing").size(), 1u);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], Threads(0));
    EXPECT_EQ(texts.back(), Status("Ready"));

    // The lock is released before the table is read. The held UPDATE changes ipresolved but not
    // Resolved, so the condition still matches no row.
    lock.Commit();
    EXPECT_EQ(Rows("Resolved = 1"), "");
}

TEST_F(LookupRun, FailedStartWritesAndSendsNothing) {
    AddVisitors("ip", 1, 2, "10.0.0.");
    const std::string before = Rows();
    SinkPeer peer;
    // Returns the set-up step instead of doing it, so that the damage happens just before its own
    // case. The inner lambda copies the table pointer because it runs after this call has
    // returned.
    const auto damage = [&](const char* table) {
        return [this, table] {
            fs::copy_file(data / table, data / (std::string(table) + ".good"));
            qm::testing::WriteFile(data / table, std::string(4096, 'x'));
        };
    };
    // The rename replaces the damaged file with the good copy, so the following cases start from
    // intact tables.
    const auto mend = [&](const char* table) {
        fs::rename(data / (std::string(table) + ".good"), data / table);
    };
    // A null name means that just the error itself is expected. The case that removes the country
    // table has no step to restore it and therefore has to stay last.
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::string site;
        std::string siteType;
        const char* named = nullptr; // the file whose name the error carries
        std::function<void()> tearDown = [] {};
    } cases[] = {
        {"no site folder", [] {}, "Nowhere", "Fast"},
        {"no traffic table", [] {}, "Shop", "Interactive"},
        {"damaged IPMain.DB", damage("IPMain.DB"), "Shop", "Fast", "IPMain.DB",
         [&] { mend("IPMain.DB"); }},
        {"damaged ip.DB", damage("ip.DB"), "Shop", "Fast", "ip.DB", [&] { mend("ip.DB"); }},
        {"no country table", [&] { fs::remove(program / "DataMain/Councode.txt"); }, "Shop",
         "Fast"},
    };
    // Gives the "Interactive" case its missing table; the check after the loop shows that the run
    // did not create the file.
    fs::remove(data / "complete.DB");
    for (const auto& c : cases) {
        c.setUp();
        TfrmVornLook run(mdm, program.path());
        run.Site = c.site;
        run.SiteType = c.siteType;
        run.Prepare(2);
        run.SetIPsToDo(10);
        run.SetTargetWindow(peer.BusName(), peer.Handle());
        try {
            run.ShowModal();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::exception& e) {
            if (c.named) {
                // The message must carry the path of the damaged file and not that of the intact
                // one, so that the error points at the right table.
                const std::string other = c.named == std::string("ip.DB") ? "IPMain.DB" : "ip.DB";
                EXPECT_NE(std::string(e.what()).find((data / c.named).string()), std::string::npos)
                    << e.what();
                EXPECT_EQ(std::string(e.what()).find((data / other).string()), std::string::npos)
                    << e.what();
            }
        }
        c.tearDown();
        EXPECT_FALSE(run.Running()) << c.what;
        run.SetTargetWindow({}, 0); // keep the texts of its destruction from the peer
    }
    // Opening a SQLite database can create it, so a failed start is also checked for leaving no
    // new folder or file behind.
    EXPECT_FALSE(fs::exists(program / "Sites/Nowhere"));
    EXPECT_FALSE(fs::exists(data / "complete.DB"));
    EXPECT_EQ(Rows(), before);
    // One peer serves all cases, so the empty list covers each of them.
    EXPECT_EQ(peer.Received(), std::vector<std::string>{});
}

// A program folder without a country table of its own gets the default one that the
// build makes from the ISO 3166-1 list; it names countries and generic labels but gives
// no regions.
TEST_F(LookupRun, RunsWithTheDefaultCountryTable) {
    const fs::path table = program / "DataMain/Councode.txt";
    // SetUp has already written a country table, which would keep InstallIfMissing from putting
    // the default one in place.
    fs::remove(table);
    const auto installed = RunCommand(
        {std::getenv("CMAKE"), "-DSOURCE=" + std::string(std::getenv("DEFAULT_COUNTRY_TABLE")),
         "-DDESTINATION=" + table.string(), "-P",
         std::string(std::getenv("QM_SOURCE_DIR")) + "/cmake/InstallIfMissing.cmake"});
    ASSERT_EQ(installed.exitCode, 0);
    const std::string text = qm::testing::ReadFile(table);
    // The line ends on both sides make this match a whole row whose region column is empty.
    EXPECT_NE(text.find("\r\nde\tGermany\t\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\ncom\tCommercial\t\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\r\nzz\t"), std::string::npos);

    AddVisitors("ip", 1, 3, "10.0.3.");
    SinkPeer peer;
    NewRun(peer, 2, 999999)->ShowModal();
    // The country code comes from the host name, so "zz" is stored although the table lacks it. An
    // empty region and a missing row both end up as Unknown.
    EXPECT_EQ(Rows(), "10.0.3.1|www.example.de|de|Unknown|1\n"
                      "10.0.3.2|mail.example.com|com|Unknown|1\n"
                      "10.0.3.3|host.example.zz|zz|Unknown|1\n");
}

// Separators, a line break and an empty name are refused as sites. A count of -1 is out of range,
// while 0 is accepted elsewhere in these tests.
TEST_F(LookupRun, PrepareRefusesBadSiteNamesAndNegativeThreadCounts) {
    TfrmVornLook run(mdm, program.path());
    for (const char* site : {"../Shop", "Sh/op", "Sh\\op", "Sh\nop", ""}) {
        run.Site = site;
        EXPECT_THROW(run.Prepare(1), std::invalid_argument) << site;
    }
    run.Site = "Shop";
    EXPECT_THROW(run.Prepare(-1), std::out_of_range);
    // Refused calls do not count as preparation, so the run still cannot start.
    EXPECT_THROW(run.ShowModal(), std::logic_error); // never prepared
}

// Leaving the run's loop early (the program is quitting) and stopping the run: the
// look-ups under way are waited for, their results dropped.
TEST_F(LookupRun, StoppingARunWaitsForItsLookUpsAndStoresNothingMore) {
    AddVisitors("ip", 1, 6, "10.0.2.");
    SinkPeer peer;
    auto run = NewRun(peer, 3, 999999);
    QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
    run->ShowModal();
    // ShowModal has returned because its event loop was ended, not because the run was, so the
    // workers still have look-ups under way.
    EXPECT_TRUE(run->Running());
    const std::uint32_t handle = run->Handle();
    Dismiss(run);
    // Results that come in while Stop waits are neither stored nor reported, so no row is marked
    // and no 1174 text is sent.
    EXPECT_EQ(Rows("Resolved = 1"), "");

    const auto texts = Texts(peer, handle);
    EXPECT_EQ(Only(texts, "1174;"), std::vector<std::string>{});
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(
        std::vector<std::string>(texts.end() - 3, texts.end()),
        (std::vector<std::string>{Status("Closing..."), Status("Stopping threads...Please wait"),
                                  Status("Ready")}));

    // exit() makes every later event loop return at once until the application loop
    // has run again.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

// A receiver slower than the look-ups: texts pile up unanswered when it asks to stop.
// The stop still interrupts once, no address is handed out after "Closing..." (only the
// workers' look-ups under way are stored), and the run's last texts have all been
// received when ShowModal returns.
TEST_F(LookupRun, StopReplyBehindUnansweredTextsInterruptsOnceAndEndsAnswered) {
    const int total = 300;
    const std::string numbers =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) ";
    Sql("IPMain", numbers + "INSERT INTO IPMain (IP) SELECT '10.9.0.' || i FROM n;");
    Sql("ip", numbers + "INSERT INTO ip SELECT '10.9.0.' || i, 1 FROM n;");
    // Each answer takes 2 ms and the stop is tied to the fifth result, so further texts can
    // already be waiting when it is given.
    SinkPeer peer({"--answer-ms", "2", "--interrupt-on", QString::fromStdString(Done(5, total))});
    const int workers = 4;
    auto run = NewRun(peer, workers, 999999);
    run->ShowModal();
    // Read without Dismiss: this shows that the last texts had arrived when ShowModal returned,
    // and it keeps closing texts out of the list.
    const auto texts = Texts(peer, run->Handle()); // before the run goes

    EXPECT_TRUE(run->Interrupted());
    EXPECT_LT(run->DoneCount(), total);
    // The rows marked in the table have to match the reported count exactly, also after an
    // interruption.
    EXPECT_EQ(Sql("IPMain", "SELECT count(*) FROM IPMain WHERE Resolved = 1;"),
              std::to_string(run->DoneCount()) + "\n");
    EXPECT_EQ(Only(texts, "1180;Shop;Closing").size(), 1u);
    const auto closing = std::find(texts.begin(), texts.end(), Status("Closing..."));
    ASSERT_NE(closing, texts.end());
    EXPECT_GT(closing - std::find(texts.begin(), texts.end(), Done(5, total)), 0);
    // Each of the four workers can finish one look-up after "Closing...", so more than four result
    // texts would mean that new addresses were handed out.
    EXPECT_LE(Only(std::vector<std::string>(closing, texts.end()), "1174;").size(),
              std::size_t(workers));

    const auto done = Only(texts, "1174;");
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back(), Done(static_cast<int>(run->DoneCount()), total));
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
              (std::vector<std::string>{Threads(0), Status("Ready")}));
}
