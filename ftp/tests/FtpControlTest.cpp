// The component against a scripted server: replies, code lists, misuse, failures
// of the control connection and the blocking twins' time-out.
#include "ftp/socket/NameResolver.h"
#include "platform/WinSockErrors.h"
#include "ftp/tests/FakeServerTest.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qm::testing {
namespace {

using Step = FakeStep;

using FtpControl = FakeServerTest;

// The three lines of the USER reply all carry 230, but only the last has a blank after the code
// and ends the reply. Ending it at the first line would complete the request early or take the
// later lines for further replies.
TEST_F(FtpControl, MultiLineReplyFiresEveryLineAndCompletesOnce) {
    Start({{"", "220 fake server\r\n"}, {"USER u", "230-Welcome\r\n230-second line\r\n230 \r\n"}});
    client->ConnectAsync();
    ASSERT_TRUE(rec.WaitDone());
    FtpRecorder::Settle();
    // WaitDone is content with one completion, so the count is checked separately to catch a
    // second one.
    ASSERT_EQ(rec.done.size(), 1u);
    EXPECT_EQ(rec.done[0].request, TFtpRequest::ftpReqConnect);
    EXPECT_EQ(rec.done[0].error, 0);
    EXPECT_EQ(rec.responses, (std::vector<std::string>{"220 fake server", "230-Welcome",
                                                       "230-second line", "230 "}));
    // The user was accepted without a password: no PASS goes out.
    EXPECT_EQ(Commands(), std::vector<std::string>{"USER u"});
    EXPECT_EQ(client->State(), TFtpClientState::ftpsReady);
}

// In the first case "100 files are available" looks like a final line but has a code other than
// the opening 220. In the second, "220 is only text" would pass for a good greeting if it ended
// the reply, and the error would be 0 instead of 421.
TEST_F(FtpControl, MultiLineGreetingEndsOnlyAtItsOwnCode) {
    const struct {
        const char* name;
        const char* greeting;
        int error;
    } cases[] = {
        {"inner digits", "220-Welcome\r\n100 files are available\r\n220-\r\n220 ready\r\n", 0},
        {"inner 220 in a refusal", "421-Busy\r\n220 is only text\r\n421 try later\r\n", 421},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Start({{"", c.greeting}, {"USER u", "230 in\r\n"}});
        client->ConnectAsync();
        ASSERT_TRUE(rec.WaitDone());
        FtpRecorder::Settle();
        ASSERT_EQ(rec.done.size(), 1u);
        EXPECT_EQ(rec.done[0].error, c.error);
        // A refused greeting must also leave the client unconnected, not just report an error.
        EXPECT_EQ(client->Connected(), c.error == 0);
    }
}

// The same server text is used twice. With no options the greeting never becomes a complete line
// and the connect stays pending; with ftpAcceptLF it goes through.
TEST_F(FtpControl, BareLineFeedsEndLinesOnlyWithAcceptLF) {
    Start({{"", "220 fake server\n"}, {"USER u", "230 in\n"}});
    client->Options = 0;
    client->ConnectAsync();
    EXPECT_FALSE(rec.WaitDone(1, 1000)); // CR LF awaited, never comes
    // The request is still open after the failed wait, and the abort is what completes it, with
    // 426.
    client->AbortAsync();
    ASSERT_TRUE(rec.WaitDone(1));
    EXPECT_EQ(rec.done[0].error, 426);

    client->Options = static_cast<unsigned>(TFtpOption::ftpAcceptLF);
    Start({{"", "220 fake server\n"}, {"USER u", "230 in\n"}});
    client->ConnectAsync();
    // The recorder is not emptied between the halves, so the second connect is completion number
    // two and sits in done[1].
    ASSERT_TRUE(rec.WaitDone(2));
    EXPECT_EQ(rec.done[1].error, 0);
}

// One request sent after the login, with the reply given without its line end. An error of 0 means
// the code counts as success; otherwise the error equals the reply code. An empty dirResult is
// compared too, while a sizeResult of 0 means the size is not checked.
struct ReplyCase {
    const char* name;
    void (TCustomFtpClient::*request)();
    const char* command; // what the server expects
    const char* reply;
    int error;
    const char* dirResult;
    std::int64_t sizeResult;
};

// Success depends on the command, not just on the first digit: 200 is good for a quoted command
// but makes SYST fail with error 200, and 250 fails RNFR, which needs 350. A quoted command passes
// with 499 and fails from 500. The PWD case turns each doubled quote inside the path into a single
// one, and the SIZE value does not fit in 32 bits.
TEST_F(FtpControl, SingleCommandsCheckTheirCodes) {
    const ReplyCase cases[] = {
        {"cwd ok", &TCustomFtpClient::CwdAsync, "CWD /d", "250 ok", 0, "", 0},
        {"cwd refused", &TCustomFtpClient::CwdAsync, "CWD /d", "550 No such folder", 550, "", 0},
        {"quote 200", &TCustomFtpClient::QuoteAsync, "noop", "200 NOOP ok", 0, "", 0},
        {"quote 499", &TCustomFtpClient::QuoteAsync, "noop", "499 odd but fine", 0, "", 0},
        {"quote 500", &TCustomFtpClient::QuoteAsync, "noop", "500 unknown", 500, "", 0},
        {"syst 215", &TCustomFtpClient::SystAsync, "SYST", "215 UNIX Type: L8", 0, "", 0},
        {"syst 200", &TCustomFtpClient::SystAsync, "SYST", "200 not the code", 200, "", 0},
        {"rnfr 350", &TCustomFtpClient::RenFromAsync, "RNFR f", "350 go on", 0, "", 0},
        {"rnfr 250", &TCustomFtpClient::RenFromAsync, "RNFR f", "250 not the code", 250, "", 0},
        {"size", &TCustomFtpClient::SizeAsync, "SIZE f", "213 12345678901", 0, "", 12345678901},
        {"pwd quoted", &TCustomFtpClient::PwdAsync, "PWD", "257 \"/a \"\"q\"\" b\" is current", 0,
         "/a \"q\" b", 0},
        {"mkd", &TCustomFtpClient::MkdAsync, "MKD f", "257 \"/new\" created", 0, "/new", 0},
        {"cdup 250", &TCustomFtpClient::CDupAsync, "CDUP", "250 up", 0, "", 0},
        {"rmd refused", &TCustomFtpClient::RmdAsync, "RMD f", "550 not empty", 550, "", 0},
        {"dele", &TCustomFtpClient::DeleAsync, "DELE f", "250 gone", 0, "", 0},
        {"type", &TCustomFtpClient::TypeSetAsync, "TYPE I", "200 binary", 0, "", 0},
        {"rnto", &TCustomFtpClient::RenToAsync, "RNTO noop", "250 renamed", 0, "", 0},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StartConnected({{c.command, std::string(c.reply) + "\r\n"}});
        // All three names are set for every case and each request picks its own. Quote sends
        // LocalFileName as the command itself, and RenTo takes it as the new name, hence "RNTO
        // noop".
        client->HostDirName = "/d";
        client->HostFileName = "f";
        client->LocalFileName = "noop";
        (client.get()->*c.request)();
        ASSERT_TRUE(rec.WaitDone());
        ASSERT_EQ(rec.done.size(), 1u);
        EXPECT_EQ(rec.done[0].error, c.error);
        // atoi stops at the blank after the code, so "213 12345678901" gives 213.
        EXPECT_EQ(client->StatusCode(), std::atoi(c.reply));
        // A failure keeps the whole reply line as the message; a success leaves the message empty.
        EXPECT_EQ(client->ErrorMessage(), c.error ? c.reply : "");
        EXPECT_EQ(client->DirResult(), c.dirResult);
        if (c.sizeResult) {
            EXPECT_EQ(client->SizeResult(), c.sizeResult);
        }
        // The command under test follows USER and PASS, so it is the last line the server
        // received.
        EXPECT_EQ(Commands().back(), c.command);
        EXPECT_EQ(client->State(), TFtpClientState::ftpsReady);
    }
}

// Malformed replies must still end the request with a definite result. The 5000 characters without
// a line end give 500 instead of waiting for more, and so does an over-long line that starts with
// a good 250. Of "99999999" only the first three digits count, giving 999. "5500 text" does not
// end a 550 reply, because a digit follows the code.
TEST_F(FtpControl, OddRepliesAreReadSafely) {
    const struct {
        const char* name;
        // A std::string and not a plain pointer, because one reply contains a NUL; its length of 9
        // is passed explicitly so that the text after the NUL is kept.
        std::string reply;
        int error;
    } cases[] = {
        {"over-long line", std::string(5000, 'x'), 500},
        {"over-long reply", "250 " + std::string(5000, 'y') + "\r\n", 500},
        {"text before the reply", "hello there\r\n250 ok\r\n", 0},
        {"bare dash continuation", "250-\r\n250 ok\r\n", 0},
        {"NUL inside", std::string("250 o\0k\r\n", 9), 0},
        {"long number", "99999999 odd\r\n", 999},
        {"code alone", "550\r\n", 550},
        {"bare CR inside", "250 a\rb\r\n", 0},
        // Inside a multi-line reply only the same code and a blank end it.
        {"other code inside", "250-first\r\n100 files are available\r\n250 ok\r\n", 0},
        {"failing code inside", "250-first\r\n550 is text here\r\n250 ok\r\n", 0},
        {"longer number inside", "550-first\r\n5500 text\r\n550-more\r\n550 no\r\n", 550},
        {"code alone ends it", "550-first\r\n550\r\n", 550},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StartConnected({{"CWD /d", c.reply}});
        client->HostDirName = "/d";
        client->CwdAsync();
        ASSERT_TRUE(rec.WaitDone());
        EXPECT_EQ(rec.done[0].error, c.error);
        // Checked for good and bad replies alike: the client must be ready for another request
        // after either.
        EXPECT_EQ(client->State(), TFtpClientState::ftpsReady);
    }
}

TEST_F(FtpControl, PasswordIsMaskedInTheLogOnly) {
    Start(LoginScript());
    client->PassWord = "p";
    client->ConnectAsync();
    ASSERT_TRUE(rec.WaitDone());
    // The log line shows an asterisk in place of the password, while the server must still receive
    // the real one, which the next check confirms.
    EXPECT_NE(std::find(rec.display.begin(), rec.display.end(), "> PASS *"), rec.display.end());
    EXPECT_EQ(Commands().back(), "PASS p");
}

// A call made in a state or with a field that does not allow it. If connect is true the login is
// completed first, otherwise the server is only started. The text must match the reported message
// exactly.
struct MisuseCase {
    const char* name;
    bool connect;
    std::function<void(TFtpClient&)> act;
    const char* text;
};

// Misuse is reported inside the call, so the errors are checked without waiting. It produces
// neither a completion nor a command, and the state stays as it was. The cases with CR, LF or NUL
// matter because a name such as "x\r\nDELE y" would otherwise reach the server as two commands.
TEST_F(FtpControl, MisuseIsReportedAndNothingIsSent) {
    const MisuseCase cases[] = {
        {"not connected", false, [](TFtpClient& c) { c.CwdAsync(); },
         "FTP component not connected"},
        {"user empty", true,
         [](TFtpClient& c) {
             c.UserName.clear();
             c.UserAsync();
         },
         "UserName emtpy"},
        {"password empty", true,
         [](TFtpClient& c) {
             c.PassWord.clear();
             c.PassAsync();
         },
         "Password emtpy"},
        {"folder empty", true,
         [](TFtpClient& c) {
             c.HostDirName.clear();
             c.CwdAsync();
         },
         "HostDirName emtpy"},
        {"already connected", true, [](TFtpClient& c) { c.ConnectAsync(); },
         "FTP component already connected"},
        {"open twice", true, [](TFtpClient& c) { c.OpenAsync(); },
         "FTP component already connected"},
        {"connection type", true,
         [](TFtpClient& c) { c.SetConnectionType(TFtpConnectionType::ftpProxy); },
         "FTP component connected"},
        {"download unconnected", false, [](TFtpClient& c) { c.GetStepAsync(); },
         "RETR: not connected"},
        {"listing unconnected", false, [](TFtpClient& c) { c.LsStepAsync(); },
         "NLST: not connected"},
        {"upload unconnected", false, [](TFtpClient& c) { c.PutStepAsync(); },
         "STOR/APPE: not connected"},
        {"no local file", true,
         [](TFtpClient& c) {
             c.LocalFileName.clear();
             c.GetStepAsync();
         },
         "LocalFileName empty"},
        {"no upload file", true,
         [](TFtpClient& c) {
             c.LocalFileName.clear();
             c.PutStepAsync();
         },
         "LocalFileName empty"},
        {"line break in folder", true,
         [](TFtpClient& c) {
             c.HostDirName = "x\r\nDELE y";
             c.CwdAsync();
         },
         "FTP command contains CR, LF or NUL"},
        {"carriage return in file name", true,
         [](TFtpClient& c) {
             c.HostFileName = "x\rDELE y";
             c.DeleAsync();
         },
         "FTP command contains CR, LF or NUL"},
        {"NUL in file name", true,
         [](TFtpClient& c) {
             // The length of 3 keeps the NUL and the b; without it the string would end at the NUL
             // and be just "a".
             c.HostFileName = std::string("a\0b", 3);
             c.DeleAsync();
         },
         "FTP command contains CR, LF or NUL"},
        {"line feed in quote", true,
         [](TFtpClient& c) {
             c.LocalFileName = "NOOP\nQUIT";
             c.QuoteAsync();
         },
         "FTP command contains CR, LF or NUL"},
        {"line feed in download", true,
         [](TFtpClient& c) {
             c.HostFileName = "f\nDELE g";
             c.GetStepAsync();
         },
         "FTP command contains CR, LF or NUL"},
    };
    for (const MisuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Folder and local file get usable values first, so that a case fails only over the field
        // that it clears or spoils itself.
        client->HostDirName = "/d";
        client->LocalFileName = (dir / "local").string();
        if (c.connect) {
            StartConnected();
        } else {
            Start(LoginScript());
        }
        // After a login this is 2, for USER and PASS; an unconnected client has sent nothing.
        const auto before = c.connect ? Commands().size() : 0;
        const auto state = client->State();
        c.act(*client);
        EXPECT_EQ(rec.errors, std::vector<std::string>{c.text});
        EXPECT_EQ(client->State(), state);
        FtpRecorder::Settle();
        EXPECT_TRUE(rec.done.empty());
        EXPECT_EQ(Commands().size(), before);

        // Without an error handler the same misuse is thrown.
        client->OnError = nullptr;
        try {
            // The action can run a second time because it sets its fields itself before making the
            // call.
            c.act(*client);
            ADD_FAILURE() << "no exception";
        } catch (const FtpException& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST_F(FtpControl, RequestWhileBusyIsRefused) {
    StartConnected({{"CWD /d", ""}}); // never answered
    client->HostDirName = "/d";
    client->CwdAsync();
    // Waits until USER, PASS and CWD have arrived, so that CWD is really under way when PWD is
    // requested.
    RunUntil([&] { return Commands().size() == 3; });
    client->PwdAsync();
    EXPECT_EQ(rec.errors, std::vector<std::string>{"FTP component not ready"});
    // Still three: the refused PWD is not sent, and it is not queued behind CWD either.
    EXPECT_EQ(Commands().size(), 3u);
}

TEST_F(FtpControl, UnresolvableHostFailsWith11001) {
    const auto previous =
        platform::SetNameResolver([](const std::string& host) -> platform::LookupResult {
            // Only this one name is answered here, which makes the failure independent of the
            // machine's DNS; other names go to the system resolver.
            return host == "nowhere.invalid" ? platform::LookupResult{platform::WSAHOST_NOT_FOUND, 0}
                                             : platform::SystemResolve(host);
        });
    client->HostName = "nowhere.invalid";
    client->UserName = "u";
    client->PassWord = "p";
    client->ConnectAsync();
    ASSERT_TRUE(rec.WaitDone());
    // The resolver is not part of the client, so it has to be put back for the tests that follow.
    platform::SetNameResolver(previous);
    EXPECT_EQ(rec.done[0].request, TFtpRequest::ftpReqConnect);
    EXPECT_EQ(rec.done[0].error, 11001);
    // A local failure is worded like a server reply with 500 in front, while the completion
    // carries the Winsock number itself.
    EXPECT_EQ(client->LastResponse(), "500 Host not found (Winsock error #11001)");
    EXPECT_EQ(client->State(), TFtpClientState::ftpsReady);
}

TEST_F(FtpControl, RefusedConnectionFailsWith10061) {
    std::uint16_t port;
    { // a port on which nobody listens
        // The server picks a free port and gives it up at the end of the block. The braces are
        // needed: with the probe still alive, the connection would be accepted.
        FakeFtpServer probe({});
        port = probe.Port();
    }
    client->HostName = "127.0.0.1";
    client->Port = std::to_string(port);
    client->OpenAsync();
    ASSERT_TRUE(rec.WaitDone());
    EXPECT_EQ(rec.done[0].error, 10061);
    EXPECT_EQ(client->LastResponse(), "500 Connection refused (Winsock error #10061)");
    EXPECT_FALSE(client->Connected());
}

// A refusal in the greeting stops the login before USER, so the server sees no command, and it
// closes the session. A refusal of a later step, as in the next test, keeps the connection.
TEST_F(FtpControl, GreetingOtherThan220EndsTheConnection) {
    Start({{"", "421 Too many users\r\n"}});
    client->ConnectAsync();
    ASSERT_TRUE(rec.WaitDone());
    ASSERT_EQ(rec.done.size(), 1u);
    EXPECT_EQ(rec.done[0].error, 421);
    EXPECT_EQ(client->ErrorMessage(), "421 Too many users");
    EXPECT_EQ(rec.sessionClosed, 1);
    EXPECT_FALSE(client->Connected());
    EXPECT_TRUE(Commands().empty());
}

// DirectoryAsync runs a whole sequence from connecting to listing but completes once, under its
// own request name and not that of the step that failed. After the refused CWD neither a listing
// command nor QUIT may follow.
TEST_F(FtpControl, FailingStepEndsTheSequenceAndKeepsTheConnection) {
    Start(LoginScript({{"CWD /missing", "550 No such folder\r\n"}}));
    client->HostDirName = "/missing";
    client->LocalFileName = (dir / "listing").string();
    client->DirectoryAsync();
    ASSERT_TRUE(rec.WaitDone());
    ASSERT_EQ(rec.done.size(), 1u);
    EXPECT_EQ(rec.done[0].request, TFtpRequest::ftpReqDirectory);
    EXPECT_EQ(rec.done[0].error, 550);
    EXPECT_EQ(client->LastResponse(), "550 No such folder");
    EXPECT_EQ(client->ErrorMessage(), "550 No such folder");
    EXPECT_TRUE(client->Connected());
    EXPECT_EQ(Commands(), (std::vector<std::string>{"USER u", "PASS p", "CWD /missing"}));
}

TEST_F(FtpControl, ClosedConnectionEndsRequestsInsteadOfHanging) {
    // The server drops the connection while CWD waits for its reply.
    StartConnected({{"CWD /d", "", Step::Data::None, "", "", true}});
    client->HostDirName = "/d";
    client->CwdAsync();
    ASSERT_TRUE(rec.WaitDone());
    // The server sent no reply at all; the client itself reports the lost connection as 421.
    EXPECT_EQ(rec.done[0].error, 421);
    EXPECT_EQ(rec.sessionClosed, 1);

    // QUIT on the closed connection: nothing can answer, so it ends at once.
    client->QuitAsync();
    EXPECT_TRUE(rec.done.size() == 1); // never inside the call
    // The argument is the total number of completions, and the one for CWD is already there.
    ASSERT_TRUE(rec.WaitDone(2));
    EXPECT_EQ(rec.done.size(), 2u);
    EXPECT_EQ(rec.done[1].request, TFtpRequest::ftpReqQuit);
    // The Winsock number for a socket that is not connected, unlike the 421 given when the
    // connection broke during a request.
    EXPECT_EQ(rec.done[1].error, 10057);
}

TEST_F(FtpControl, AbortEndsASequenceWith426) {
    Start(LoginScript({{"CWD /d", ""}}));
    client->HostDirName = "/d";
    client->LocalFileName = (dir / "listing").string();
    client->DirectoryAsync();
    // With three commands received the sequence is waiting in its CWD step, so the abort hits it
    // in the middle.
    RunUntil([&] { return Commands().size() == 3; });
    client->AbortAsync();
    // The state is ready as soon as AbortAsync returns; the completion with 426 is waited for
    // afterwards.
    EXPECT_EQ(client->State(), TFtpClientState::ftpsReady);
    ASSERT_TRUE(rec.WaitDone());
    ASSERT_EQ(rec.done.size(), 1u);
    EXPECT_EQ(rec.done[0].error, 426);
    EXPECT_EQ(client->ErrorMessage(), "426 Operation aborted.");
    EXPECT_FALSE(client->Connected());
}

// The connect itself starts properly, since the password is needed only once USER is answered with
// 331. Unlike misuse in a direct call, which gives no completion, this ends a request already
// under way, so both the error event and a completion with 500 are expected.
TEST_F(FtpControl, MisuseInALaterStepEndsTheSequence) {
    Start(LoginScript());
    client->PassWord.clear(); // Pass cannot start after USER answers 331
    client->ConnectAsync();
    ASSERT_TRUE(rec.WaitDone());
    EXPECT_EQ(rec.errors, std::vector<std::string>{"Password emtpy"});
    EXPECT_EQ(rec.done[0].error, 500);
    EXPECT_EQ(client->State(), TFtpClientState::ftpsReady);
}

TEST_F(FtpControl, BlockingTwinTimesOutOnASilentServer) {
    StartConnected({{"PASV", ""}});
    client->Timeout = 1;
    // In passive mode PASV is the first command Dir sends, and the script leaves exactly that one
    // unanswered.
    client->SetPassive(true);
    client->LocalFileName = (dir / "listing").string();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->Dir());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    // Only a bound against hanging for ever: a loaded machine may take much longer.
    EXPECT_LT(elapsed, std::chrono::seconds(60));
    // The time-out shares code 426 with an abort; only the text tells them apart.
    EXPECT_EQ(client->ErrorMessage(), "426 Timeout");
    EXPECT_EQ(client->StatusCode(), 426);
    EXPECT_EQ(client->State(), TFtpClientState::ftpsReady);
}

TEST_F(FtpControl, ExceptionsOfHandlersGoToTheBackgroundEvent) {
    StartConnected({{"CWD /d", "250 ok\r\n"}, {"PWD", "257 \"/d\"\r\n"}});
    std::vector<std::string> caught;
    client->OnBgException = [&](TCustomFtpClient&, const std::exception& e, bool&) {
        caught.push_back(e.what());
    };
    // Assigning replaces any earlier completion handler, so the test waits on the caught texts and
    // not on the recorder.
    client->OnRequestDone = [](TCustomFtpClient&, TFtpRequest, std::uint16_t) {
        throw std::runtime_error("handler failed");
    };
    client->HostDirName = "/d";
    client->CwdAsync();
    ASSERT_TRUE(RunUntil([&] { return !caught.empty(); }));
    EXPECT_EQ(caught, std::vector<std::string>{"handler failed"});
    // The throwing handler is still set at this point, so the client has to keep working in spite
    // of it.
    EXPECT_TRUE(client->Pwd()); // the component goes on working
}

// A blocking call returns true only if its request started and succeeded. The three ways to fail
// are covered: a request that cannot start, a refusal by the server, and a missing field.
TEST_F(FtpControl, BlockingTwinsReturnTheOutcome) {
    client->LocalFileName = (dir / "listing").string();
    EXPECT_FALSE(client->Dir()); // not connected: the first step cannot start
    StartConnected({{"CWD /d", "250 ok\r\n"}, {"CWD /e", "550 no\r\n"}});
    client->HostDirName = "/d";
    EXPECT_TRUE(client->Cwd());
    client->HostDirName = "/e";
    EXPECT_FALSE(client->Cwd());
    EXPECT_EQ(client->ErrorMessage(), "550 no");
    // Misuse: the request never starts, so it cannot have succeeded.
    client->HostDirName.clear();
    EXPECT_FALSE(client->Cwd());
    client->OnError = nullptr;
    // Without an error handler CwdAsync throws for this misuse, but the blocking call still has to
    // return false.
    EXPECT_FALSE(client->Cwd());
}

} // namespace
} // namespace qm::testing
