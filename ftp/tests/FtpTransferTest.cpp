// Data connections against a scripted server: reply orders, foreign and malformed
// passive addresses, intruders in active mode, local file failures and aborts.
#include "ftp/tests/FakeServerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace qm::testing {
namespace {

using Step = FakeStep;
using Data = FakeStep::Data;

// Sets up a passive transfer between the remote file "f" and dir / "local". Tests with several
// cases call SetUp again for each one, on top of the call that gtest makes before the test body,
// so it has to work repeatedly.
class FtpTransfer : public FakeServerTest {
protected:
    void SetUp() override {
        // Has to run first, because the settings below go on the client that it provides.
        FakeServerTest::SetUp();
        client->SetPassive(true);
        client->HostFileName = "f";
        client->LocalFileName = (dir / "local").string();
    }
};

// The end of a download is known from two connections: the data connection closes and the control
// connection brings 226. They can arrive in either order, and the client has to wait for both yet
// report the request once.
TEST_F(FtpTransfer, DownloadCompletesOnceWhicheverOfReplyAndCloseComesFirst) {
    const char* const kPasv = "227 Entering Passive Mode (127,0,0,1,%PORT%)\r\n";
    const char* const kFirst = "150 here it comes\r\n";
    struct Case {
        const char* name;
        Data order;
        const char* pasv;
        const char* first;
    } cases[] = {
        {"close then 226", Data::SendThenReply, kPasv, kFirst},
        {"226 then close", Data::ReplyThenSend, kPasv, kFirst},
        // The address in the reply is not used: the data goes to the control server.
        {"foreign address", Data::SendThenReply, "227 Entering Passive Mode (10,9,8,7,%PORT%)\r\n",
         kFirst},
        {"227 without parentheses", Data::SendThenReply,
         "227 Entering Passive Mode 127,0,0,1,%PORT%\r\n", kFirst},
        {"227 with the numbers after =", Data::SendThenReply, "227 =127,0,0,1,%PORT%\r\n", kFirst},
        {"multi-line first reply", Data::SendThenReply, kPasv,
         "150-Opening\r\n150 here it comes\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks below count completions from zero, so each case needs an empty recorder as
        // well as a new script.
        SetUp();
        const std::string payload = Pattern(100000);
        StartConnected({{"PASV", c.pasv, Data::Passive},
                        {"RETR f", c.first, c.order, payload, "226 done\r\n"}});
        client->GetAsync();
        ASSERT_TRUE(rec.WaitDone());
        // WaitDone returns at the first completion. Only by running the loop further can a second
        // one, set off by whichever of close and 226 came last, be noticed.
        FtpRecorder::Settle();
        ASSERT_EQ(rec.done.size(), 1u);
        EXPECT_EQ(rec.done[0].request, TFtpRequest::ftpReqGet);
        EXPECT_EQ(rec.done[0].error, 0) << client->ErrorMessage();
        EXPECT_TRUE(ReadFile(dir / "local") == payload); // binary: not printed
        EXPECT_EQ(client->LastResponse(), "226 done");
        // Progress reports the running total, not the size of a block, so the last value equals
        // the payload size.
        EXPECT_EQ(rec.progress.back(), 100000);
        // Only the start of the line is compared, because the measured time follows it.
        EXPECT_TRUE(std::any_of(rec.display.begin(), rec.display.end(), [](const std::string& l) {
            return l.rfind("! 100000 bytes received/sent in ", 0) == 0;
        }));
    }
}

// Each hostile server ends the request with 426 within the time-out (plus a margin),
// and leaves neither the file nor a partial file behind; a resumed file keeps what it
// held and grows no further than the announced size.
TEST_F(FtpTransfer, HostileServersEndTheRequestWithinTheTimeoutLeavingNoFile) {
    // In seconds. It must stay well below kPatienceMs, or WaitDone would give up before the
    // client's own time-out ends the silent and stalled cases.
    constexpr int kTimeout = 2;
    const char* const kPasv = "227 Entering Passive Mode (127,0,0,1,%PORT%)\r\n";
    // Selects the calls a case makes: log in only, download, ask for the size and then download,
    // or resume a download.
    enum class Run { Connect, Get, SizeThenGet, RestGet };
    struct Case {
        const char* name;
        std::vector<Step> script; // after the greeting when Run::Connect, else after log-in
        Run run;
        const char* error;
    };
    // Lies between the sizes announced in the cases: too short for 1000000 and too long for 1000.
    const std::string big = Pattern(400000);
    // A resume offset well past the largest block a receive takes and the bytes the
    // local file buffers, so that counting without it overruns the file whatever the
    // blocks are.
    constexpr std::int64_t kResumed = 1000000, kAnnounced = 1100000;
    // Uses another seed than the bytes the server sends, so a resume that writes over the start of
    // the file shows up in the comparison below.
    const std::string resumed = Pattern(kResumed, 3);
    // In the resumed case the 150 reply announces the whole file, so only 1100000 - 1000000 =
    // 100000 more bytes fit. A client that counted received bytes alone would let the file grow to
    // 2100000. The cases that end with "Timeout" have no complete reply or no end of data to act
    // on: "230 in\r" lacks its line feed, for example, so the log-in is never finished.
    const Case cases[] = {
        {"shorter than the 150 reply says",
         {{"PASV", kPasv, Data::Passive},
          {"RETR f", "150 Opening (1000000 bytes)\r\n", Data::SendThenReply, big, "226 ok\r\n"}},
         Run::Get, "426 Transfer size mismatch: 400000 bytes received, 1000000 announced"},
        {"longer than the 150 reply says",
         {{"PASV", kPasv, Data::Passive},
          {"RETR f", "150 Opening (1000 bytes)\r\n", Data::SendForever, big, "226 ok\r\n"}},
         Run::Get, "426 Transfer size mismatch: more than 1000 bytes received, 1000 announced"},
        {"shorter than SIZE says",
         {{"SIZE f", "213 1000000\r\n"},
          {"PASV", kPasv, Data::Passive},
          {"RETR f", "150 Opening\r\n", Data::SendThenReply, big, "226 ok\r\n"}},
         Run::SizeThenGet, "426 Transfer size mismatch: 400000 bytes received, 1000000 announced"},
        {"silent greeting", {}, Run::Connect, "426 Timeout"},
        {"reply ended by CR alone",
         {{"", "220 hello\r\n"}, {"USER u", "331 more\r\n"}, {"PASS p", "230 in\r"}},
         Run::Connect, "426 Timeout"},
        {"stalled data connection",
         {{"PASV", kPasv, Data::Passive},
          {"RETR f", "150 Opening (1000000 bytes)\r\n", Data::Stall, Pattern(1000)}},
         Run::Get, "426 Timeout"},
        {"resumed, then longer than the 150 reply says",
         {{"PASV", kPasv, Data::Passive},
          {"REST 1000000", "350 Restarting at 1000000\r\n"},
          {"RETR f", "150 Opening (1100000 bytes)\r\n", Data::SendForever, Pattern(1000),
           "226 ok\r\n"}},
         Run::RestGet,
         "426 Transfer size mismatch: more than 1100000 bytes received, 1100000 announced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        client->SetPassive(true);
        client->HostFileName = "f";
        client->LocalFileName = (dir / "local").string();
        // Set in each round, after SetUp, because it belongs to that round's client.
        client->Timeout = kTimeout;
        // Connect cases script the greeting and the log-in themselves, so the log-in must not be
        // done beforehand.
        if (c.run == Run::Connect) {
            Start(c.script);
        } else {
            StartConnected(c.script);
        }
        if (c.run == Run::SizeThenGet) {
            ASSERT_TRUE(client->Size()) << client->ErrorMessage();
            FtpRecorder::Settle(); // its completion is delivered after the wait
            // Drops the completion of Size(). If it stayed in the recorder, WaitDone below would
            // return on it before the download had ended, and done[0] would describe the wrong
            // request.
            rec = FtpRecorder();
            rec.Attach(*client);
        }
        // The length of the local file is the resume offset, so the file must be there before
        // RestGetAsync; its 1000000 bytes lead to the scripted "REST 1000000".
        if (c.run == Run::RestGet) WriteFile(dir / "local", resumed);
        if (c.run == Run::Connect) {
            client->ConnectAsync();
        } else if (c.run == Run::RestGet) {
            client->RestGetAsync();
        } else {
            client->GetAsync();
        }
        ASSERT_TRUE(rec.WaitDone());
        EXPECT_EQ(rec.done[0].error, 426);
        EXPECT_EQ(client->ErrorMessage(), c.error);
        if (c.run == Run::RestGet) {
            // Cut as soon as the offset and the bytes received pass the size.
            ASSERT_FALSE(rec.progress.empty());
            EXPECT_LE(*std::max_element(rec.progress.begin(), rec.progress.end()), kAnnounced);
            EXPECT_LE(std::filesystem::file_size(dir / "local"), kAnnounced);
            EXPECT_TRUE(ReadFile(dir / "local").substr(0, kResumed) == resumed); // not printed
            // The resumed file is meant to remain. It is removed by hand so that the checks below,
            // which expect an empty folder, hold for this case too.
            std::filesystem::remove(dir / "local");
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "local"));
        // Looks at the whole folder rather than at one name, so a partial file is found whatever
        // it is called.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            ADD_FAILURE() << "left behind: " << entry.path();
        }
        // Ends this round's server before the next SetUp, since some scripts send without end or
        // leave a connection hanging.
        server.reset();
    }
}

TEST_F(FtpTransfer, ActiveModeTakesTheDataConnectionOnlyFromTheServer) {
    const std::string payload = Pattern(5000);
    StartConnected({{"PORT", "200 ok\r\n", Data::Active},
                    {"RETR f", "150 here\r\n", Data::SendThenReply, payload, "226 done\r\n"}});
    // Must be set before Get(), which sends the PORT command that starts the active transfer.
    server->intrudeOnActive = true;
    client->SetPassive(false);
    ASSERT_TRUE(client->Get()) << client->ErrorMessage();
    EXPECT_TRUE(ReadFile(dir / "local") == payload); // binary: not printed
    // Stops after the address because the port differs from run to run. It follows as two numbers,
    // high byte first: port 40123 would be sent as 156,187.
    EXPECT_TRUE(Sent("PORT 127,0,0,1,"));
    // Proves that the intruder did connect. Without this check the test would also pass if no
    // foreign connection had been made.
    EXPECT_NE(std::find(rec.display.begin(), rec.display.end(),
                        "! Data connection from 127.0.0.2 refused"),
              rec.display.end());
}

// A usable reply holds six numbers of one byte each. The replies here have too few, empty or
// non-numeric fields, a space inside, or values above 255: 300,1 would mean port 300 * 256 + 1 =
// 76801, beyond 65535.
TEST_F(FtpTransfer, MalformedPassiveReplyFailsCleanly) {
    const char* replies[] = {
        "227 Entering Passive Mode\r\n",
        "227 Entering Passive Mode (127,0,0,1,4\r\n",
        "227 Entering Passive Mode (127,0,0,1,999,1)\r\n",
        "227 Entering Passive Mode (127,0,0,1,x,y)\r\n",
        "227 (,,,,,)\r\n",
        "227 Entering Passive Mode 127,0,0,1,4\r\n",
        "227 Entering Passive Mode 127,0,0,1,300,1\r\n",
        "227 Entering Passive Mode 127,0,0,1, 4,1\r\n",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        SetUp();
        // Existing content shows whether the client opens or truncates the local file before it
        // has a data connection.
        WriteFile(dir / "local", "keep me");
        StartConnected({{"PASV", reply}});
        client->GetAsync();
        ASSERT_TRUE(rec.WaitDone());
        EXPECT_EQ(rec.done[0].error, 550);
        EXPECT_FALSE(Sent("RETR"));
        EXPECT_EQ(ReadFile(dir / "local"), "keep me");
        // Only the request fails. The control connection stays logged in and ready for the next
        // command.
        EXPECT_EQ(client->State(), TFtpClientState::ftpsReady);
    }
}

// Lines may end in CR LF or LF alone, the last may have no line end, and the empty line in two of
// the payloads is not reported; so all cases expect the same three lines.
TEST_F(FtpTransfer, ListingGoesToDisplayFileInWholeLinesWithoutAFile) {
    const std::vector<std::string> lines{
        "-rw-r--r--   1 owner    group        1234 Jan 02 03:04 first file.txt",
        "drwxr-xr-x   2 owner    group        4096 Feb 03 04:05 folder", "c"};
    // Small chunks split lines and line ends. The first line has 69 characters, so when cut every
    // 7 bytes its CR ends the tenth chunk and its LF opens the eleventh.
    const struct {
        const char* name;
        Data delivery;
        std::string payload;
    } cases[] = {
        {"one block", Data::SendThenReply, lines[0] + "\r\n" + lines[1] + "\r\n\r\n" + lines[2] + "\n"},
        {"7-byte reads", Data::SendInChunks, lines[0] + "\r\n" + lines[1] + "\r\n\r\n" + lines[2] + "\n"},
        {"last line without line end", Data::SendInChunks,
         lines[0] + "\n" + lines[1] + "\r\n" + lines[2]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StartConnected({{"PASV", "227 (127,0,0,1,%PORT%)\r\n", Data::Passive},
                        {"LIST", "150 listing\r\n", c.delivery, c.payload, "226 done\r\n"}});
        client->DisplayFileFlag = true;
        // With the display flag set no local file name is needed, and the check for an empty
        // folder confirms that none is written. Clearing the host name asks for the current
        // folder.
        client->LocalFileName.clear();
        client->HostFileName.clear();
        ASSERT_TRUE(client->Dir()) << client->ErrorMessage();
        EXPECT_EQ(rec.fileLines, lines);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
        EXPECT_TRUE(Sent("LIST"));
    }
}

// A 213 reply without a usable number sets no size: the download is not held to one.
TEST_F(FtpTransfer, SizeReplyWithoutANumberHoldsTheDownloadToNoSize) {
    for (const char* reply : {"213 \r\n", "213 unknown\r\n", "213 -5\r\n"}) {
        SCOPED_TRACE(reply);
        SetUp();
        const std::string payload = Pattern(5000);
        StartConnected({{"SIZE f", reply},
                        {"PASV", "227 (127,0,0,1,%PORT%)\r\n", Data::Passive},
                        {"RETR f", "150 here\r\n", Data::SendThenReply, payload, "226 done\r\n"}});
        // The reply code is 213, so the request itself succeeds even though no size can be read
        // from it.
        ASSERT_TRUE(client->Size());
        // Had "-5" or a missing number been taken as an announced size, the 5000 bytes received
        // would end in a size mismatch with 426.
        EXPECT_TRUE(client->Get()) << client->ErrorMessage();
        EXPECT_TRUE(ReadFile(dir / "local") == payload);
    }
}

TEST_F(FtpTransfer, UploadCancelledBeforeStart) {
    StartConnected({{"PASV", "227 (127,0,0,1,%PORT%)\r\n", Data::Passive}});
    // The file must exist: a local file that cannot be opened also ends in 426, and then only the
    // message would tell the two apart.
    WriteFile(dir / "local", "data");
    client->OnReadyToTransmit = [](TCustomFtpClient&, bool& cancel) { cancel = true; };
    client->PutAsync();
    ASSERT_TRUE(rec.WaitDone());
    EXPECT_EQ(rec.done[0].error, 426);
    EXPECT_EQ(client->ErrorMessage(), "426 Transmit cancelled by application");
    // The cancel comes before STOR, which could already have replaced the remote file.
    EXPECT_FALSE(Sent("STOR"));
}

// The server sees an ordinary, empty upload and confirms it with 226. The client's own read error
// has to outweigh that reply, or a truncated remote file would pass as stored.
TEST_F(FtpTransfer, LocalReadFailureFailsTheUploadDespite226) {
    StartConnected({{"PASV", "227 (127,0,0,1,%PORT%)\r\n", Data::Passive},
                    {"STOR f", "150 go\r\n", Data::Receive, "", "226 stored\r\n"}});
    client->LocalFileName = "/proc/self/mem"; // a regular file that opens, but cannot be read at 0
    client->PutAsync();
    ASSERT_TRUE(rec.WaitDone());
    EXPECT_EQ(rec.done[0].error, 426);
    EXPECT_EQ(client->ErrorMessage(), "426 Error reading file");
}

// A folder or FIFO to upload is refused before anything is sent, at once (a FIFO
// without a writer would block its open), so the remote file stays as it was.
TEST_F(FtpTransfer, UploadFromAFolderOrFifoIsRefusedBeforeAnythingIsSent) {
    // Made once, before the loop calls SetUp, so the FIFO has to be still in place in the second
    // round. If the client did block on opening it, the open would return after about 3 seconds
    // and the checks below would fail.
    const LoneFifo fifo(dir / "fifo");
    for (const std::string& local : {dir.path().string(), fifo.Path().string()}) {
        SCOPED_TRACE(local);
        SetUp();
        // The script could serve a complete upload. A client that wrongly goes on is therefore
        // caught by the checks on PASV and STOR instead of getting stuck.
        StartConnected({{"PASV", "227 (127,0,0,1,%PORT%)\r\n", Data::Passive},
                        {"STOR f", "150 go\r\n", Data::Receive, "", "226 stored\r\n"}});
        client->LocalFileName = local;
        client->HostFileName = "f";
        client->PutAsync();
        ASSERT_TRUE(rec.WaitDone());
        EXPECT_EQ(rec.done[0].error, 426);
        EXPECT_EQ(client->ErrorMessage(), "426 Unable to open local file " + local);
        EXPECT_FALSE(Sent("PASV"));
        EXPECT_FALSE(Sent("STOR"));
    }
}

// The local write fails first and the server's 426 comes after it. The client has to report the
// cause, its own 550, and must not have touched the existing file while receiving.
TEST_F(FtpTransfer, LocalWriteFailureFailsTheDownloadAndKeepsTheOldFile) {
    WriteFile(dir / "local", "old content");
    StartConnected(
        {{"PASV", "227 (127,0,0,1,%PORT%)\r\n", Data::Passive},
         {"RETR f", "150 here\r\n", Data::SendThenReply, Pattern(50000),
          "426 Connection closed; transfer aborted\r\n"}});
    // Files of this process may not grow past 10000 bytes for the moment.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with EFBIG, the "File too large" in the message below.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again without privileges. The
    // 50000 bytes of the download do not fit into 10000.
    small.rlim_cur = 10000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    client->GetAsync();
    // Kept in a variable instead of asserted here, because a failing ASSERT leaves the test at
    // once and the limit and the signal handler would not be restored.
    const bool finished = rec.WaitDone();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(finished);
    // The server's 426 only follows from the client's own failure.
    EXPECT_EQ(rec.done[0].error, 550);
    EXPECT_EQ(client->ErrorMessage(),
              "550 Error writing local file " + (dir / "local").string() + ": File too large");
    EXPECT_EQ(ReadFile(dir / "local"), "old content");
    // The single entry is the old file, so no partial download is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(FtpTransfer, AbortFromProgressFailsTheDownload) {
    StartConnected(
        {{"PASV", "227 (127,0,0,1,%PORT%)\r\n", Data::Passive},
         {"RETR f", "150 here\r\n", Data::SendThenReply, Pattern(200000), "226 done\r\n"}});
    // Replaces the recorder's handler, so rec.progress stays empty in this test. The abort is
    // requested as soon as some bytes have been counted, in the middle of the transfer.
    client->OnProgress = [](TCustomFtpClient&, std::int64_t count, bool& abort) {
        abort = count > 0;
    };
    client->GetAsync();
    ASSERT_TRUE(rec.WaitDone());
    // After the abort the server may still close the data connection or send 226; neither may
    // produce a second completion.
    FtpRecorder::Settle();
    ASSERT_EQ(rec.done.size(), 1u);
    EXPECT_EQ(rec.done[0].error, 426);
    EXPECT_FALSE(std::filesystem::exists(dir / "local"));
    EXPECT_NE(std::find(rec.display.begin(), rec.display.end(), "! Abort requested"),
              rec.display.end());
}

// The time-out measures how long nothing moves, not the length of the transfer. If it ran from the
// start of the request, this download would be cut off after 2 seconds with 426.
TEST_F(FtpTransfer, TransferThatKeepsMovingNeverTimesOut) {
    const std::string payload = Pattern(80000);
    StartConnected({{"PASV", "227 (127,0,0,1,%PORT%)\r\n", Data::Passive},
                    {"RETR f", "150 here\r\n", Data::SendSlowly, payload, "226 done\r\n"}});
    client->Timeout = 2; // the whole transfer takes over three seconds
    ASSERT_TRUE(client->Get()) << client->ErrorMessage();
    EXPECT_TRUE(ReadFile(dir / "local") == payload); // binary: not printed
}

} // namespace
} // namespace qm::testing
