#pragma once
// A scripted FTP server on a free loopback port for odd replies, silence and
// crafted data connections. It takes one control connection and walks its script:
// each step waits for a command line starting with `expect` (none when empty) and
// answers with `reply`, sent as it stands.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qm::testing {

struct FakeStep {
    enum class Data {
        None,
        Passive,       // listen for a data connection; "%PORT%" in reply becomes "p1,p2"
        Active,        // the command is PORT: connect to the address it names
        SendThenReply, // after reply: send payload on the data connection, close it, then
                       // finalReply
        ReplyThenSend, // after reply: finalReply, then payload, then close
        Receive,       // after reply: read the data connection to its end, then finalReply
        SendSlowly,    // as SendThenReply, the payload in eight parts 400 ms apart
        SendInChunks,  // as SendThenReply, the payload in 7-byte parts
        SendForever,   // as SendThenReply, the payload over and over until the client
                       // closes the data connection
        Stall,         // after reply: send payload, then hold the data connection open
                       // without a word until the client closes it; no finalReply
    };
    FakeStep(std::string expect_, std::string reply_, Data data_ = Data::None,
             std::string payload_ = {}, std::string finalReply_ = {}, bool closeAfter_ = false)
        : expect(std::move(expect_)), reply(std::move(reply_)), data(data_),
          payload(std::move(payload_)), finalReply(std::move(finalReply_)),
          closeAfter(closeAfter_) {}

    std::string expect;
    std::string reply;
    Data data;
    std::string payload;
    std::string finalReply;
    bool closeAfter; // close the control connection after this step
};

class FakeFtpServer {
public:
    explicit FakeFtpServer(std::vector<FakeStep> script);
    ~FakeFtpServer();

    std::uint16_t Port() const { return port_; }
    // Command lines received so far, without line ends.
    std::vector<std::string> Received() const;
    // Bytes that arrived on data connections of Receive steps.
    std::string Uploaded() const;
    // Connects from 127.0.0.2 to the client's PORT address before the server does.
    bool intrudeOnActive = false;

private:
    void Run();
    bool ReadLine(int fd, std::string& line);
    void SendAll(int fd, const std::string& bytes);
    int OpenDataConnection();

    std::vector<FakeStep> script_;
    int listenFd_ = -1;
    int dataListenFd_ = -1;
    std::uint32_t activeAddr_ = 0;
    std::uint16_t activePort_ = 0;
    std::uint16_t port_ = 0;
    std::string pending_;
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::string uploaded_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace qm::testing
