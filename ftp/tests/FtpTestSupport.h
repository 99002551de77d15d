#pragma once
// Helpers for the FTP component's tests: the event loop, a recorder of the
// component's events, and real FTP servers (pyftpdlib, vsftpd) on free loopback ports.
#include "ftp/client/FtpClient.h"
#include "platform/testing/TestSupport.h"

#include <QProcess>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qm::testing {

// The process's QCoreApplication, created on first use.
void EnsureApp();
// Runs the event loop until done() holds or timeoutMs pass; returns done().
bool RunUntil(const std::function<bool()>& done, int timeoutMs = kPatienceMs);

struct Completion {
    TFtpRequest request;
    int error;
};

// Records the events of a component.
struct FtpRecorder {
    std::vector<Completion> done;
    std::vector<std::string> responses;
    std::vector<std::string> display;
    std::vector<std::string> errors;
    std::vector<std::string> fileLines;
    std::vector<std::int64_t> progress;
    int sessionClosed = 0;

    void Attach(TCustomFtpClient& client);
    // Runs the loop until `count` completions have arrived.
    bool WaitDone(std::size_t count = 1, int timeoutMs = kPatienceMs);
    // Runs the loop a little longer, so that a completion too many would show.
    static void Settle();
};

struct PeerOptions {
    bool refuseRest = false;
    std::string banner;
    std::string masquerade;
};

class PeerFtpServer {
public:
    enum class Kind { Pyftpdlib, Vsftpd };

    explicit PeerFtpServer(Kind kind, const PeerOptions& options = PeerOptions());
    ~PeerFtpServer();
    PeerFtpServer(const PeerFtpServer&) = delete;
    PeerFtpServer& operator=(const PeerFtpServer&) = delete;

    bool Running() const { return port_ != 0; }
    std::uint16_t Port() const { return port_; }
    std::string User() const;
    std::string Pass() const;
    // The local folder behind the remote folder Remote("") names.
    std::filesystem::path Folder() const;
    // The remote path of a file in that folder.
    std::string Remote(const std::string& name) const;
    std::string Url(const std::string& name) const;
    void PutFile(const std::string& name, const std::string& bytes) const;
    // Points a component at this server.
    void Configure(TCustomFtpClient& client) const;

private:
    Kind kind_;
    TempDir dir_;
    std::unique_ptr<QProcess> process_;
    std::uint16_t port_ = 0;
};

// Fetches a file with curl; empty optional when curl fails.
std::optional<std::string> CurlGet(const PeerFtpServer& server, const std::string& name,
                                   const TempDir& scratch);
// Stores a file with curl.
bool CurlPut(const PeerFtpServer& server, const std::string& name, const std::string& bytes,
             const TempDir& scratch);

// A FIFO without a writer, made on construction. Every few seconds it gets a writer
// for a moment, so that a client which blocks opening it ends (with a wrong result)
// instead of hanging the test.
class LoneFifo {
public:
    explicit LoneFifo(std::filesystem::path path);
    ~LoneFifo();
    LoneFifo(const LoneFifo&) = delete;
    LoneFifo& operator=(const LoneFifo&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::atomic<bool> stop_{false};
    std::thread unblocker_;
};

// Deterministic test bytes.
std::string Pattern(std::size_t size, unsigned seed = 1);

} // namespace qm::testing
