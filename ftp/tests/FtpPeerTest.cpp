// The component against real servers (pyftpdlib and vsftpd), with curl as the
// independent judge of what the server holds.
#include "ftp/tests/FtpTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qm::testing {
namespace {

using Kind = PeerFtpServer::Kind;

// Progress of a transfer of size bytes comes before every block of the data
// connection (256 KiB at most), counting up to the end.
void ExpectProgressPerBlock(const std::vector<std::int64_t>& progress, std::size_t size) {
    constexpr std::int64_t kBlock = 256 * 1024;
    ASSERT_FALSE(progress.empty());
    // Equal neighbours are allowed, a step back is not, and no step may exceed 262,144 bytes.
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i], progress[i - 1]);
        EXPECT_LE(progress[i] - progress[i - 1], kBlock) << "between reports " << i - 1 << " and " << i;
    }
    // Since a report precedes its block, the last one may trail the end by up to one block: for
    // 10,485,760 bytes it must be at least 10,223,616. An empty file passes with a single report
    // of 0.
    EXPECT_GE(progress.back() + kBlock, static_cast<std::int64_t>(size));
}

// Runs every test once per server kind, with a new server and client each time, so files and
// connection state do not carry over between tests.
class FtpPeer : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        EnsureApp();
        QM_REQUIRE_TOOL("curl");
        QM_REQUIRE_TOOL(GetParam() == Kind::Pyftpdlib ? "python3" : "vsftpd");
        server = std::make_unique<PeerFtpServer>(GetParam());
        // A fatal failure in SetUp keeps the test body from running, so no test works against a
        // server that did not start.
        ASSERT_TRUE(server->Running());
        client = std::make_unique<TFtpClient>();
        rec.Attach(*client);
        server->Configure(*client);
    }

    void Login() {
        ASSERT_TRUE(client->Connect()) << client->ErrorMessage();
        // The tests compare bytes, and the ASCII type would allow line ends to be converted on the
        // way.
        ASSERT_TRUE(client->TypeBinary()) << client->ErrorMessage();
    }

    // Members are destroyed in reverse order, so the client goes before the server it talks to,
    // and the local folder goes last.
    TempDir dir;
    std::unique_ptr<PeerFtpServer> server;
    std::unique_ptr<TFtpClient> client;
    FtpRecorder rec;
};

// Each transfer is paired with one by curl in the other direction, so an error that our upload and
// download have in common cannot cancel itself out. Both data connection modes run over the same
// login.
TEST_P(FtpPeer, RoundTripsAreByteExact) {
    // An empty file has to work too, the neighbouring sizes catch errors of one byte, and the
    // largest spans 40 blocks of 256 KiB.
    const std::size_t sizes[] = {0, 1, 1460, 1461, 4096, 4097, 10u << 20};
    Login();
    for (const bool passive : {true, false}) {
        client->SetPassive(passive);
        for (const std::size_t size : sizes) {
            const std::string tag = (passive ? "pasv-" : "port-") + std::to_string(size);
            SCOPED_TRACE(tag);
            const std::string bytes = Pattern(size, static_cast<unsigned>(size) + passive);

            // Ours up, curl down.
            WriteFile(dir / ("up-" + tag), bytes);
            client->LocalFileName = (dir / ("up-" + tag)).string();
            client->HostFileName = server->Remote("up-" + tag);
            // The recorder keeps adding to the list, and a new transfer counting from the start
            // again would look like a step backwards.
            rec.progress.clear();
            ASSERT_TRUE(client->Put()) << client->ErrorMessage();
            // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary
            // data.
            EXPECT_TRUE(CurlGet(*server, "up-" + tag, dir) == bytes);
            ExpectProgressPerBlock(rec.progress, size);

            // Curl up, ours down.
            ASSERT_TRUE(CurlPut(*server, "down-" + tag, bytes, dir));
            client->LocalFileName = (dir / ("down-" + tag)).string();
            client->HostFileName = server->Remote("down-" + tag);
            rec.progress.clear();
            ASSERT_TRUE(client->Get()) << client->ErrorMessage();
            ExpectProgressPerBlock(rec.progress, size);
            // CurlPut leaves its source in the folder under "curl-up-" and the remote name, so cmp
            // compares the download with the very file that was uploaded.
            EXPECT_EQ(RunCommand({"cmp", (dir / ("down-" + tag)).string(),
                                  (dir / ("curl-up-down-" + tag)).string()})
                          .exitCode,
                      0);
        }
    }
    // The control connection must still be usable after 28 transfers: seven sizes, two modes and
    // two directions.
    EXPECT_TRUE(client->Quit());
}

// The refusal comes only after the request has started, so the client must not empty the local
// file before the server has agreed to send.
TEST_P(FtpPeer, FailedDownloadLeavesTheLocalFileAlone) {
    Login();
    WriteFile(dir / "local", "precious");
    client->LocalFileName = (dir / "local").string();
    client->HostFileName = server->Remote("missing");
    client->SetPassive(true);
    EXPECT_FALSE(client->Get());
    EXPECT_EQ(client->ErrorMessage().substr(0, 3), "550");
    EXPECT_EQ(ReadFile(dir / "local"), "precious");
    // One entry means only "local" is there: the failed download left no temporary or partial file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// No Login here, because RestartGet connects by itself. The 1,000 bytes on disk set the offset and
// the remaining 4,000 are appended; the comparison of the whole file would show a gap or a
// repeated part.
TEST_P(FtpPeer, RestartGetAppendsAfterTheLocalFile) {
    const std::string remote = Pattern(5000, 7);
    server->PutFile("resume", remote);
    WriteFile(dir / "resume", remote.substr(0, 1000));
    // Remote("") can be empty or name a folder, and either way the result has to be an absolute
    // path.
    client->HostDirName = server->Remote("").empty() ? "/" : "/" + server->Remote("");
    client->HostFileName = "resume";
    client->LocalFileName = (dir / "resume").string();
    client->SetPassive(true);
    ASSERT_TRUE(client->RestartGet()) << client->ErrorMessage();
    EXPECT_TRUE(ReadFile(dir / "resume") == remote);
    ASSERT_FALSE(rec.progress.empty());
    // Progress counts from the start of the file and not of this transfer, so the first report is
    // the resume offset.
    EXPECT_EQ(rec.progress.front(), 1000);
}

TEST_P(FtpPeer, RestGetAtAnExplicitOffsetReplacesWhatLiesBeyondIt) {
    Login();
    client->SetPassive(true);
    // Makes the client use ResumeAt as set below; the local file is 2,500 bytes long, so its
    // length would be the wrong offset. The other options are kept.
    client->Options |= static_cast<unsigned>(TFtpOption::ftpNoAutoResumeAt);
    for (const std::size_t remoteSize : {5000u, 2000u}) { // longer and shorter than the local file
        SCOPED_TRACE(remoteSize);
        const std::string remote = Pattern(remoteSize, 9);
        server->PutFile("resume", remote);
        // 1,000 good bytes, then 1,500 stale ones.
        WriteFile(dir / "resume", remote.substr(0, 1000) + std::string(1500, 'x'));
        client->HostFileName = server->Remote("resume");
        client->LocalFileName = (dir / "resume").string();
        client->ResumeAt = 1000;
        // With 5,000 remote bytes the 4,000 received cover all stale ones. With 2,000 only 1,000
        // arrive, and the last 500 stale bytes must be cut off, or the file would stay 2,500 bytes
        // long.
        ASSERT_TRUE(client->RestGet()) << client->ErrorMessage();
        EXPECT_TRUE(ReadFile(dir / "resume") == remote); // binary: not printed
    }
}

// The names alone come to over 500,000 bytes, so the listing cannot fit in one 256 KiB block and
// lines have to be put together across block borders.
TEST_P(FtpPeer, ListingOfManyFilesEqualsCurlsLineForLine) {
    constexpr int kFiles = 20000;
    for (int i = 0; i < kFiles; ++i) {
        // The unnamed stream creates an empty file and closes it at the end of the statement, so
        // no handles pile up.
        std::ofstream(server->Folder() / ("file-with-a-longish-name-" + std::to_string(i)));
    }
    const auto curl = RunCommand(
        {"curl", "-s", "-S", "--fail", "-u", server->User() + ":" + server->Pass(), server->Url("")});
    ASSERT_EQ(curl.exitCode, 0);
    std::vector<std::string> expected;
    std::istringstream in(curl.output);
    for (std::string line; std::getline(in, line);) {
        // getline cuts at LF and leaves the CR, which the recorded lines do not have.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) expected.push_back(line);
    }
    // Makes sure curl really saw all the files; otherwise two equally short listings could agree.
    ASSERT_GE(expected.size(), static_cast<std::size_t>(kFiles));

    Login();
    client->SetPassive(true);
    // Delivers the listing line by line to the recorder, so no LocalFileName is needed.
    client->DisplayFileFlag = true;
    client->HostFileName = server->Remote("");
    ASSERT_TRUE(client->Dir()) << client->ErrorMessage();
    EXPECT_EQ(rec.fileLines.size(), expected.size());
    EXPECT_TRUE(rec.fileLines == expected); // 20,000 lines: not printed
}

TEST_P(FtpPeer, RestPutContinuesAnUpload) {
    Login();
    client->SetPassive(true);
    ASSERT_TRUE(CurlPut(*server, "half", "0123", dir));
    WriteFile(dir / "whole", "0123456789");
    client->HostFileName = server->Remote("half");
    client->LocalFileName = (dir / "whole").string();
    // The offset applies to both sides: the first four local bytes are skipped and "456789" goes
    // after the "0123" already on the server.
    client->ResumeAt = 4;
    ASSERT_TRUE(client->RestPut()) << client->ErrorMessage();
    EXPECT_EQ(CurlGet(*server, "half", dir), "0123456789");
}

// DirectoryAsync connects, lists and quits under one completion. The last response must remain the
// 226 of the listing, since the reply to QUIT would hide how the transfer ended.
TEST_P(FtpPeer, DirectoryReportsTheListingNotTheQuit) {
    server->PutFile("listed.txt", "x");
    client->HostDirName = "/" + server->Remote("");
    client->LocalFileName = (dir / "FTPDIR.TXT").string();
    // One server is listed in passive mode and the other in active mode, so the sequence is run
    // both ways.
    client->SetPassive(GetParam() == Kind::Vsftpd);
    client->DirectoryAsync();
    ASSERT_TRUE(rec.WaitDone());
    FtpRecorder::Settle();
    ASSERT_EQ(rec.done.size(), 1u);
    EXPECT_EQ(rec.done[0].error, 0) << client->ErrorMessage();
    EXPECT_EQ(client->LastResponse().substr(0, 3), "226");
    EXPECT_NE(ReadFile(dir / "FTPDIR.TXT").find("listed.txt"), std::string::npos);
    EXPECT_FALSE(client->Connected());
}

// Each step builds on the one before: the folder is made and entered, a file is written, extended,
// listed, renamed and deleted, and then the folder is removed. Most steps are therefore asserted,
// as the later ones make no sense without them.
TEST_P(FtpPeer, FolderAndFileCommands) {
    Login();
    client->SetPassive(true);
    // An absolute path, so that it can be compared with the PWD result and still works after the
    // current folder changes.
    const std::string folder = "/" + server->Remote("sub");
    client->HostFileName = folder;
    ASSERT_TRUE(client->Mkd()) << client->ErrorMessage();
    client->HostDirName = folder;
    ASSERT_TRUE(client->Cwd()) << client->ErrorMessage();
    ASSERT_TRUE(client->Pwd());
    EXPECT_EQ(client->DirResult(), folder);

    WriteFile(dir / "a", "abc");
    WriteFile(dir / "b", "def");
    client->HostFileName = "a.txt";
    client->LocalFileName = (dir / "a").string();
    ASSERT_TRUE(client->Put()) << client->ErrorMessage();
    client->LocalFileName = (dir / "b").string();
    ASSERT_TRUE(client->Append()) << client->ErrorMessage();
    ASSERT_TRUE(client->Size()) << client->ErrorMessage();
    // Three bytes from each file: a size of 3 would mean that Append replaced the file.
    EXPECT_EQ(client->SizeResult(), 6);

    client->DisplayFileFlag = true;
    // With no remote name the current folder is listed, and with the lines going to the recorder
    // an empty local name is no misuse.
    client->HostFileName.clear();
    client->LocalFileName.clear();
    ASSERT_TRUE(client->Ls()) << client->ErrorMessage();
    EXPECT_EQ(rec.fileLines, std::vector<std::string>{"a.txt"});
    client->DisplayFileFlag = false;

    client->HostFileName = "a.txt";
    // Ren takes the new remote name from LocalFileName; no local file is involved.
    client->LocalFileName = "b.txt";
    ASSERT_TRUE(client->Ren()) << client->ErrorMessage();
    EXPECT_EQ(CurlGet(*server, "sub/b.txt", dir), "abcdef");
    client->HostFileName = "b.txt";
    ASSERT_TRUE(client->Dele()) << client->ErrorMessage();
    // The second delete has to fail, which shows that the first really removed the file.
    EXPECT_FALSE(client->Dele());
    EXPECT_EQ(client->StatusCode(), 550);

    // Moves out of the folder before it is removed; the absolute name stays valid from the parent.
    ASSERT_TRUE(client->CDup()) << client->ErrorMessage();
    client->HostFileName = folder;
    ASSERT_TRUE(client->Rmd()) << client->ErrorMessage();
    EXPECT_FALSE(std::filesystem::exists(server->Folder() / "sub"));
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpPeer, ::testing::Values(Kind::Pyftpdlib, Kind::Vsftpd),
                         [](const auto& info) {
                             return info.param == Kind::Pyftpdlib ? "pyftpdlib" : "vsftpd";
                         });

// The server is made in each test and not in SetUp, because each one needs different options.
class FtpPyftpdlib : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        QM_REQUIRE_TOOL("python3");
        client = std::make_unique<TFtpClient>();
        rec.Attach(*client);
    }

    TempDir dir;
    std::unique_ptr<TFtpClient> client;
    FtpRecorder rec;
};

TEST_F(FtpPyftpdlib, RestRefusedEndsTheRequestWithoutDownloading) {
    PeerFtpServer server(PeerFtpServer::Kind::Pyftpdlib, PeerOptions{true, "", ""});
    ASSERT_TRUE(server.Running());
    server.Configure(*client);
    server.PutFile("resume", Pattern(5000));
    WriteFile(dir / "resume", "0123456789");
    client->HostFileName = "resume";
    client->LocalFileName = (dir / "resume").string();
    // The login succeeds and REST is answered with 502. Going on with the download would append
    // all 5,000 bytes to the ten already there, so the request has to stop at that point.
    EXPECT_FALSE(client->RestartGet());
    EXPECT_EQ(client->StatusCode(), 502);
    EXPECT_EQ(ReadFile(dir / "resume"), "0123456789");
}

TEST_F(FtpPyftpdlib, MultiLineBannerAndMasqueradedPassiveAddress) {
    const std::string banner = "Welcome to a test server whose banner is long enough to "
                               "take several lines.\r\nSecond line of the banner.";
    // The server listens locally but announces the masqueraded address in its PASV replies. The
    // download can succeed only if the client connects to the host of the control connection and
    // ignores the announced one.
    PeerFtpServer server(PeerFtpServer::Kind::Pyftpdlib, PeerOptions{false, banner, "10.20.30.40"});
    ASSERT_TRUE(server.Running());
    server.Configure(*client);
    server.PutFile("file", Pattern(3000));
    ASSERT_TRUE(client->Connect()) << client->ErrorMessage();
    EXPECT_GE(rec.responses.size(), 3u);
    ASSERT_TRUE(client->TypeBinary());
    client->SetPassive(true);
    client->HostFileName = "file";
    client->LocalFileName = (dir / "file").string();
    ASSERT_TRUE(client->Get()) << client->ErrorMessage();
    EXPECT_TRUE(ReadFile(dir / "file") == Pattern(3000)); // not printed: binary
    // Confirms that the masqueraded address was in a reply; without it the successful download
    // would prove nothing about ignoring it.
    EXPECT_TRUE(std::any_of(rec.responses.begin(), rec.responses.end(), [](const std::string& l) {
        return l.find("(10,20,30,40,") != std::string::npos;
    }));
}

} // namespace
} // namespace qm::testing
