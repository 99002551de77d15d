#pragma once
// Fixture for tests of the component against the scripted server: a fresh client
// with a recorder, a scratch folder, and a server that logs the client in.
#include "ftp/tests/FakeFtpServer.h"
#include "ftp/tests/FtpTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qm::testing {

// Greeting, USER u (331) and PASS p (230), followed by more.
std::vector<FakeStep> LoginScript(std::vector<FakeStep> more = {});

class FakeServerTest : public ::testing::Test {
protected:
    // Also called again by table tests to start each case afresh.
    void SetUp() override;

    // Starts a server with the script and points the client at it.
    void Start(std::vector<FakeStep> script);
    // Starts a server that logs in, then runs `more`; connects and empties the recorder.
    void StartConnected(std::vector<FakeStep> more = {});

    std::vector<std::string> Commands() const { return server->Received(); }
    bool Sent(const std::string& prefix) const;

    TempDir dir;
    std::unique_ptr<TFtpClient> client;
    std::unique_ptr<FakeFtpServer> server;
    FtpRecorder rec;
};

} // namespace qm::testing
