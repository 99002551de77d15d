// The remote session without a window: the log-in and walk, browsing, the download,
// upload and delete queues, renames, folders made and removed, and Abort, against the
// scripted server and pyftpdlib; and the hostile servers, each ending in time with its
// error and no file.
#include "ftp/marlgate/RemoteSession.h"
#include "ftp/marlgate/tests/HostileServers.h"
#include "ftp/tests/FakeServerTest.h"
#include "ftp/tests/FtpTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include <QTimer>

namespace qm::marlgate::testing {
namespace {

using qm::testing::FakeFtpServer;
using qm::testing::FakeStep;
using qm::testing::ReadFile;
using qm::testing::RunUntil;
using qm::testing::TempDir;
using qm::testing::WriteFile;
using Data = FakeStep::Data;

// What the session told its window.
struct SessionRecorder {
    // Holds each session line whatever its kind; Log() joins them for a failing check's message. A
    // line of kind Error is stored here and in errors, while the text of OnError goes to errors
    // alone.
    std::vector<std::string> lines;
    std::vector<std::string> errors; // red lines and error events
    // Keyed by the path exactly as the session reports it, so "/a/" and "/a" are two entries.
    // Names add up over several walks until a test clears the map.
    std::map<std::string, std::vector<std::string>> foldersFound;
    std::vector<ListingRow> streamed; // rows handed over before the listing's end
    std::string listedFolder;
    std::vector<ListingRow> rows;    // the rows of the last listing
    std::vector<std::string> listed; // their names, sorted
    int listings = 0;
    int walkEnds = 0;
    int downloadsDone = 0;
    int renamed = 0;
    int rootReady = 0;
    std::vector<std::string> made;
    std::vector<std::string> removed;
    std::vector<std::int64_t> progress;
    // One entry for each failed request, in the order of the events, with the error code that came
    // with it.
    std::vector<std::pair<TFtpRequest, std::uint16_t>> failed;

    // The callbacks keep a pointer to this recorder, so it must stay at its address while the
    // session can still raise events. Attach it before Connect, or the first lines and folders are
    // lost.
    void Attach(RemoteSession& session) {
        session.OnLine = [this](RemoteSession&, SessionLine kind, const std::string& text) {
            lines.push_back(text);
            if (kind == SessionLine::Error) errors.push_back(text);
        };
        session.OnError = [this](RemoteSession&, const std::string& text) { errors.push_back(text); };
        session.OnRequestFailed = [this](RemoteSession&, TFtpRequest request, std::uint16_t error) {
            failed.emplace_back(request, error);
        };
        session.OnRootReady = [this](RemoteSession&) { ++rootReady; };
        session.OnFoldersFound = [this](RemoteSession&, const std::string& path,
                                        const std::vector<ListingFolder>& folders) {
            // Looking the path up creates its entry even when the folder list is empty, so a
            // folder listed without sub-folders still shows up with no names.
            auto& names = foldersFound[path];
            for (const ListingFolder& folder : folders) names.push_back(folder.text);
        };
        session.OnRowsReady = [this](RemoteSession&, std::vector<ListingRow>& rows) {
            // Copies the batch and then empties the session's own vector, which arrives by
            // reference. The rows are then held here alone until OnListed joins them with the last
            // batch.
            streamed.insert(streamed.end(), rows.begin(), rows.end());
            rows.clear();
        };
        // Batches already handed over no longer count; kept, they would stand in front of the rows
        // of the next listing.
        session.OnRowsDropped = [this](RemoteSession&) { streamed.clear(); };
        session.OnListed = [this](RemoteSession&, const std::string& folder, std::vector<ListingRow>& last) {
            // Takes the streamed batches and leaves that list empty for the next listing, then
            // adds the last batch. With two rows streamed and one in the last batch, rows ends
            // with three in server order, while only the names in listed are sorted.
            rows = std::exchange(streamed, {});
            rows.insert(rows.end(), last.begin(), last.end());
            listed.clear();
            for (const ListingRow& row : rows) listed.push_back(row.commandName);
            std::sort(listed.begin(), listed.end());
            listedFolder = folder;
            ++listings;
        };
        session.OnWalkEnd = [this](RemoteSession&) { ++walkEnds; };
        session.OnProgress = [this](RemoteSession&, std::int64_t count) { progress.push_back(count); };
        session.OnDownloadsDone = [this](RemoteSession&) { ++downloadsDone; };
        session.OnFolderMade = [this](RemoteSession&, const std::string& name) { made.push_back(name); };
        session.OnFolderRemoved = [this](RemoteSession&, const std::string& path) { removed.push_back(path); };
        session.OnRenamed = [this](RemoteSession&) { ++renamed; };
    }
    // The rows of the last listing named `names`, in that order (as a selection).
    std::vector<ListingRow> Rows(const std::vector<std::string>& names) const {
        // The outer loop runs over the names, so the result follows the caller's order and not the
        // listing's. A name that is not in the last listing adds nothing, which makes the
        // selection shorter than the request.
        std::vector<ListingRow> selected;
        for (const std::string& name : names) {
            for (const ListingRow& row : rows) {
                if (row.commandName == name) selected.push_back(row);
            }
        }
        return selected;
    }
    std::string Log() const {
        std::string log;
        for (const std::string& line : lines) log += line + "\n";
        return log;
    }
};

// The port is not part of the record; the tests hand it to Connect as text. Passive mode is set
// because the scripts answer PASV and open their data connections that way.
TMyData Site(const std::string& user, const std::string& password, const std::string& defaultDir) {
    TMyData site;
    site.SiteAddress = "127.0.0.1";
    site.UserName = user;
    site.Password = password;
    site.DefaultDir = defaultDir;
    site.PassiveMode = true;
    return site;
}

// The application comes before the session's timer.
struct App {
    App() { qm::testing::EnsureApp(); }
};

class RemoteSessionTest : public ::testing::Test {
protected:
    // Runs before each test body, so the recorder is listening before any Connect.
    void SetUp() override { rec.Attach(session); }
    bool Ready() {
        return RunUntil([this] {
            return !session.TreeWalkMode && session.Queue.Items.empty() &&
                   session.FtpClient1.State() == TFtpClientState::ftpsReady;
        });
    }

    // Members are built in the order they are declared, so app has to stay above session.
    App app;
    TempDir dir;
    RemoteSession session;
    SessionRecorder rec;
};

TEST_F(RemoteSessionTest, WalkListAndAbortAgainstTheScriptedServer) {
    const char* const kPasv = "227 (127,0,0,1,%PORT%)\r\n";
    // The steps stand in the order in which the session sends its commands. The walk from the
    // log-in takes the first two rounds of CWD, PASV and LIST, for "/" and "/d"; Browse takes the
    // third, and the download takes SIZE, PASV and RETR. A change to the session's command order
    // has to be made here too.
    FakeFtpServer server(qm::testing::LoginScript({
        {"TYPE I", "200 binary\r\n"},
        {"PWD", "257 \"/\"\r\n"},
        {"CWD /", "250 ok\r\n"},
        {"PASV", kPasv, Data::Passive},
        {"LIST", "150 listing\r\n", Data::SendThenReply,
         "drwxr-xr-x   2 u g 4096 Jan 01  2020 d\r\ndrwxr-xr-x   2 u g 4096 Jan 01  2020 e\r\n", "226 done\r\n"},
        {"CWD /d", "250 ok\r\n"},
        {"PASV", kPasv, Data::Passive},
        {"LIST", "150 listing\r\n", Data::SendThenReply,
         "drwxr-xr-x   2 u g 4096 Jan 01  2020 sub\r\n-rw-r--r--   1 u g 5 Jan 01  2020 f.txt\r\n",
         "226 done\r\n"},
        {"CWD /d", "250 ok\r\n"},
        {"PASV", kPasv, Data::Passive},
        {"LIST", "150 listing\r\n", Data::SendThenReply,
         "drwxr-xr-x   2 u g 4096 Jan 01  2020 sub\r\n-rw-r--r--   1 u g 5 Jan 01  2020 f.txt\r\n",
         "226 done\r\n"},
        {"SIZE /d/f.txt", "213 1000000000\r\n"},
        {"PASV", kPasv, Data::Passive},
        {"RETR /d/f.txt", "150 here\r\n", Data::SendForever, qm::testing::Pattern(65536)},
    }));
    // Connect only starts the work; log-in and walk go on while RunUntil waits for the walk's end.
    ASSERT_TRUE(session.Connect(Site("u", "p", "/d"), std::to_string(server.Port())));
    ASSERT_TRUE(RunUntil([this] { return rec.walkEnds == 1; })) << rec.Log();
    EXPECT_EQ(rec.rootReady, 1);
    // The walk reports folders only: the listing of "/d" also holds f.txt, which must not appear
    // here.
    EXPECT_EQ(rec.foldersFound,
              (std::map<std::string, std::vector<std::string>>{{"/", {"d", "e"}}, {"/d", {"sub"}}}));
    // The layout is taken from the listing's lines, which here have the Unix form with the mode
    // first and the name last.
    EXPECT_EQ(session.NameColumn, kLayoutUnix);

    // The walk has already listed "/d", yet Browse asks the server again; that is why the script
    // holds the same listing twice.
    session.Browse("/d");
    ASSERT_TRUE(RunUntil([this] { return rec.listings == 1; })) << rec.Log();
    EXPECT_EQ(rec.listedFolder, "/d");
    EXPECT_EQ(rec.listed, (std::vector<std::string>{"f.txt", "sub"}));

    // Abort clicked in the middle of an endless download: the request fails and no file
    // stays.
    const auto target = dir / "target";
    std::filesystem::create_directories(target);
    // Progress left from the listings would set off the Abort below before the download has
    // brought any data.
    rec.progress.clear();
    session.Download("/d", rec.Rows({"f.txt"}), target.string());
    // RunUntil tests its condition again and again, so the flag keeps Abort to a single call.
    // Waiting for the first progress makes sure that the transfer is under way when it is stopped.
    bool aborted = false;
    ASSERT_TRUE(RunUntil([&] {
        if (!aborted && !rec.progress.empty()) {
            aborted = true;
            session.Abort();
        }
        return !rec.failed.empty();
    })) << rec.Log();
    // None of the steps above replies with 426, so this code for a broken-off transfer does not
    // come from the script.
    EXPECT_EQ(rec.failed[0].first, TFtpRequest::ftpReqGet);
    EXPECT_EQ(rec.failed[0].second, 426);
    EXPECT_TRUE(session.Queue.Items.empty());
    EXPECT_TRUE(std::filesystem::is_empty(target));
    // An aborted queue must not be reported as a finished one as well.
    EXPECT_EQ(rec.downloadsDone, 0);
}

TEST_F(RemoteSessionTest, ConversationAgainstPyftpdlib) {
    QM_REQUIRE_TOOL("python3");
    qm::testing::PeerFtpServer server(qm::testing::PeerFtpServer::Kind::Pyftpdlib);
    ASSERT_TRUE(server.Running());
    // The folder c stays empty because it is deleted further down, and RMD works on an empty
    // folder. The folder x lies beside the path to the default folder, so the walk must name it
    // without listing it.
    std::filesystem::create_directories(server.Folder() / "a" / "b" / "c");
    std::filesystem::create_directories(server.Folder() / "a" / "x");
    const std::string bytes = qm::testing::Pattern(300000);
    server.PutFile("a/b/f1.txt", bytes);

    ASSERT_TRUE(session.Connect(Site(server.User(), server.Pass(), "/a/b"), std::to_string(server.Port())));
    ASSERT_TRUE(RunUntil([this] { return rec.walkEnds == 1; })) << rec.Log();
    // The walk from the log-in lists each folder from the root down to the default folder.
    EXPECT_EQ(rec.foldersFound, (std::map<std::string, std::vector<std::string>>{
                                    {"/", {"a"}}, {"/a/", {"b", "x"}}, {"/a/b", {"c"}}}));

    // A walk from "/a" lists that folder.
    rec.foldersFound.clear();
    // This walk starts at the new default folder, so it has nothing further down to reach.
    session.SetDefaultDir("/a");
    session.WalkFrom("/a");
    ASSERT_TRUE(RunUntil([this] { return rec.walkEnds == 2; })) << rec.Log();
    // Here the folder is reported as "/a", as WalkFrom was given it, whereas the walk from the
    // log-in reported it as "/a/" on its way down.
    EXPECT_EQ(rec.foldersFound["/a"], (std::vector<std::string>{"b", "x"})) << rec.Log();

    session.Browse("/a/b");
    // Walks end in OnWalkEnd and do not count as listings, so the first one counted is that of
    // Browse. The counters run on through the whole test, which is why later steps wait for 2 and
    // 3.
    ASSERT_TRUE(RunUntil([this] { return rec.listings == 1; })) << rec.Log();
    EXPECT_EQ(rec.listedFolder, "/a/b");
    EXPECT_EQ(rec.listed, (std::vector<std::string>{"c", "f1.txt"}));

    const auto target = dir / "target";
    std::filesystem::create_directories(target);
    // The rows come from the listing just received, so Download must follow a Browse of the same
    // folder.
    session.Download("/a/b", rec.Rows({"f1.txt"}), target.string());
    ASSERT_TRUE(RunUntil([this] { return rec.downloadsDone == 1; })) << rec.Log();
    EXPECT_EQ(ReadFile(target / "f1.txt"), bytes);
    EXPECT_FALSE(rec.progress.empty());

    // An upload ends by listing the folder it went to.
    WriteFile(dir / "up.bin", bytes.substr(0, 12345));
    session.Upload({(dir / "up.bin").string()}, "/a/b");
    ASSERT_TRUE(RunUntil([this] { return rec.listings == 2; })) << rec.Log();
    EXPECT_EQ(ReadFile(server.Folder() / "a" / "b" / "up.bin"), bytes.substr(0, 12345));
    EXPECT_EQ(rec.listed, (std::vector<std::string>{"c", "f1.txt", "up.bin"}));

    // Both paths are full remote paths. A rename ends in OnRenamed without a new listing, so the
    // recorder's rows still say up.bin afterwards.
    session.Rename("/a/b/up.bin", "/a/b/renamed.bin");
    ASSERT_TRUE(RunUntil([this] { return rec.renamed == 1; })) << rec.Log();
    EXPECT_TRUE(std::filesystem::exists(server.Folder() / "a" / "b" / "renamed.bin"));

    // MakeFolder gets a bare name and creates it in the default folder, so that has to be set
    // first; it was still "/a" from the walk above.
    session.SetDefaultDir("/a/b");
    session.MakeFolder("new");
    ASSERT_TRUE(RunUntil([this] { return rec.made.size() == 1; })) << rec.Log();
    EXPECT_EQ(rec.made[0], "new");
    EXPECT_TRUE(std::filesystem::is_directory(server.Folder() / "a" / "b" / "new"));

    // A folder row of the listing goes with RMD, a file with DELE; the folder is listed
    // again afterwards.
    std::vector<ListingRow> doomed = rec.Rows({"up.bin", "c"});
    // Index 0 is the file because Rows keeps the order of the names asked for. Without the new
    // name, the delete would ask for up.bin, which the server no longer has.
    doomed[0].name = doomed[0].commandName = "renamed.bin"; // as the list's row after the rename
    session.Delete("/a/b", doomed);
    ASSERT_TRUE(RunUntil([this] { return rec.listings == 3; })) << rec.Log();
    EXPECT_FALSE(std::filesystem::exists(server.Folder() / "a" / "b" / "renamed.bin"));
    EXPECT_FALSE(std::filesystem::exists(server.Folder() / "a" / "b" / "c"));
    // Only the folder is reported as removed; the file that went in the same call raises no such
    // event.
    EXPECT_EQ(rec.removed, (std::vector<std::string>{"/a/b/c"}));
    EXPECT_EQ(rec.listed, (std::vector<std::string>{"f1.txt", "new"}));

    // RemoveFolder takes no argument and removes the default folder itself, so this line decides
    // what is deleted.
    session.SetDefaultDir("/a/b/new");
    session.RemoveFolder();
    // The first entry is "/a/b/c" from the Delete above, so the second one belongs to this call.
    ASSERT_TRUE(RunUntil([this] { return rec.removed.size() == 2; })) << rec.Log();
    EXPECT_EQ(rec.removed[1], "/a/b/new");
    EXPECT_FALSE(std::filesystem::exists(server.Folder() / "a" / "b" / "new"));
    // Checked last, so it covers each step of the conversation since the log-in.
    EXPECT_TRUE(rec.errors.empty()) << rec.Log();
    EXPECT_TRUE(rec.failed.empty());
}

// Each hostile server ends (a silent one by the time-out) with its error line and no
// file in the download folder, or brings the whole file in spite of its odd replies.
TEST_F(RemoteSessionTest, HostileServersEndWithTheErrorAndNoFile) {
    using Action = HostileCase::Action;
    // Each case gets its own session, recorder and server, so a failed request or a broken
    // connection cannot reach the next case.
    for (const HostileCase& c : HostileServerCases()) {
        SCOPED_TRACE(c.name);
        RemoteSession s;
        SessionRecorder r;
        r.Attach(s);
        // Set before Connect, so that a server silent from the start is also given up after the
        // short time.
        s.FtpClient1.Timeout = kHostileTimeout;
        FakeFtpServer server(c.script);
        ASSERT_TRUE(s.Connect(Site("u", "p", ""), std::to_string(server.Port())));
        const auto target = dir / c.name;
        std::filesystem::create_directories(target);
        // A Connect case has to fail during log-in or walk, so nothing is asked of it here. The
        // others need a finished walk first.
        if (c.action != Action::Connect) {
            ASSERT_TRUE(RunUntil([&] { return r.walkEnds == 1; })) << r.Log();
            // The low bounds are set after the walk, so they apply to the listing that Browse asks
            // for.
            if (c.action == Action::Browse)
                s.SetListingBounds(kHostileListingEntries, kHostileListingBytes);
            s.Browse("/");
        }
        // Declared outside the block that fills it, because the upload runs later, inside
        // RunUntil, and its source must exist until then.
        std::optional<UploadSource> source;
        // Downloads pick their row from this listing, so it must have arrived; it holds the one
        // file of the case.
        if (c.action != Action::Connect && c.action != Action::Browse) {
            ASSERT_TRUE(RunUntil([&] { return r.listings == 1; })) << r.Log();
            EXPECT_EQ(r.listed, std::vector<std::string>{c.file});
        }
        if (c.action == Action::Download) s.Download("/", r.Rows({c.file}), target.string());
        if (c.action == Action::UploadFolder || c.action == Action::UploadFifo) {
            source.emplace(c.action, dir / (std::string(c.name) + " source"));
            s.Upload({source->Path().string()}, "/");
        }
        if (c.error.empty()) {
            // A failure ends the wait too, so a broken case is reported at once; the next check
            // then tells the two outcomes apart.
            ASSERT_TRUE(RunUntil([&] { return r.downloadsDone == 1 || !r.failed.empty(); })) << r.Log();
            EXPECT_EQ(r.downloadsDone, 1) << r.Log();
            EXPECT_TRUE(r.errors.empty()) << r.Log();
            EXPECT_EQ(ReadFile(target / c.file), c.bytes);
            continue;
        }
        // An upload's error names the local source path, which is known only now; the other cases
        // pass an empty path.
        const std::string error = ExpectedError(c, source ? source->Path().string() : "");
        // Waits for both the error text and the failed request, so the checks below do not depend
        // on which comes first.
        const auto ended = [&] {
            return std::find(r.errors.begin(), r.errors.end(), error) != r.errors.end() && !r.failed.empty();
        };
        ASSERT_TRUE(RunUntil(ended)) << r.Log();
        EXPECT_EQ(r.failed.back().second, 426);
        EXPECT_EQ(r.downloadsDone, 0);
        EXPECT_TRUE(s.Queue.Items.empty());
        EXPECT_TRUE(std::filesystem::is_empty(target));
        // The empty download folder says nothing about an upload, so those cases are judged by
        // what the server received.
        EXPECT_FALSE(StoreSent(server.Received()));
    }
}

} // namespace
} // namespace qm::marlgate::testing
