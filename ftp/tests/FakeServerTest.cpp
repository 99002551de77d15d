/*
 * A test's client, recorder and scripted server are put together here. SetUp makes the first two,
 * Start adds the server and points the client at it, and StartConnected also logs in.
 */
#include "ftp/tests/FakeServerTest.h"

namespace qm::testing {

std::vector<FakeStep> LoginScript(std::vector<FakeStep> more) {
    std::vector<FakeStep> script{{"", "220 fake server\r\n"},
                                 {"USER u", "331 password please\r\n"},
                                 {"PASS p", "230 logged in\r\n"}};
    script.insert(script.end(), more.begin(), more.end());
    return script;
}

void FakeServerTest::SetUp() {
    EnsureApp();
    client = std::make_unique<TFtpClient>();
    // Cleared so that a repeated SetUp does not carry over completions of the previous case.
    rec = FtpRecorder();
    rec.Attach(*client);
}

void FakeServerTest::Start(std::vector<FakeStep> script) {
    server = std::make_unique<FakeFtpServer>(std::move(script));
    client->HostName = "127.0.0.1";
    client->Port = std::to_string(server->Port());
    client->UserName = "u";
    client->PassWord = "p";
}

void FakeServerTest::StartConnected(std::vector<FakeStep> more) {
    Start(LoginScript(std::move(more)));
    client->ConnectAsync();
    ASSERT_TRUE(rec.WaitDone());
    ASSERT_EQ(rec.done[0].error, 0) << client->ErrorMessage();
    // Without this the login's own completion would satisfy the next WaitDone.
    rec = FtpRecorder();
    rec.Attach(*client);
}

bool FakeServerTest::Sent(const std::string& prefix) const {
    for (const auto& line : server->Received()) {
        // rfind from position 0 can match only at the start.
        if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

} // namespace qm::testing
