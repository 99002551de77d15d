/*
 * Drives an FTP client from a test and gives it real peers to talk to. Waiting is built on
 * RunUntil, which runs the Qt event loop until a condition holds, and meanwhile the handlers that
 * Attach installs fill the recorder. A PeerFtpServer starts a server process over a temporary
 * folder and learns the port it bound. A port of 0 means that it did not come up, so check
 * Running() before using Configure or the curl helpers. LoneFifo works apart from the event loop,
 * on a thread of its own.
 */
#include "ftp/tests/FtpTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace qm::testing {

// Qt keeps references to argc and argv for as long as the application object exists, so they are
// static; locals would dangle.
void EnsureApp() {
    static int argc = 1;
    static char name[] = "ftp_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// done() is asked before the clock, so a condition that already holds returns without running the
// loop. It is asked once more at the end, so it must bear repeated calls.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    EnsureApp();
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // bounds each wait so the clock is looked at
    // WaitForMoreEvents sleeps until some event comes. When nothing else happens this timer
    // supplies one, so a 150 ms wait ends some 20 ms late at worst instead of never.
    wake.start(20);
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// The handlers capture this recorder's address, so it must stay in place while they can be called.
// A test that later sets one of these handlers itself takes that event away from the recorder. The
// abort flag of OnProgress is left alone, so recording does not stop a transfer.
void FtpRecorder::Attach(TCustomFtpClient& client) {
    client.OnRequestDone = [this](TCustomFtpClient&, TFtpRequest rq, std::uint16_t error) {
        done.push_back({rq, error});
    };
    client.OnResponse = [this](TCustomFtpClient& c) { responses.push_back(c.LastResponse()); };
    client.OnDisplay = [this](TCustomFtpClient&, std::string& msg) { display.push_back(msg); };
    client.OnError = [this](TCustomFtpClient&, std::string& msg) { errors.push_back(msg); };
    client.OnDisplayFile = [this](TCustomFtpClient&, std::string& msg) {
        fileLines.push_back(msg);
    };
    client.OnProgress = [this](TCustomFtpClient&, std::int64_t count, bool&) {
        progress.push_back(count);
    };
    client.OnSessionClosed = [this](TCustomFtpClient&, std::uint16_t) { ++sessionClosed; };
}

bool FtpRecorder::WaitDone(std::size_t count, int timeoutMs) {
    return RunUntil([&] { return done.size() >= count; }, timeoutMs);
}

void FtpRecorder::Settle() {
    RunUntil([] { return false; }, 150);
}

namespace {

// The TCP port on which the process listens, read from /proc; 0 while it listens on none.
std::uint16_t ListeningPort(qint64 pid) {
    std::set<std::string> sockets; // inodes of the process's sockets
    std::error_code ec;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    // For a process that is already gone the error goes to ec and the loop has nothing to visit,
    // which leads to the result 0.
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
        const auto target = std::filesystem::read_symlink(fd.path(), ec).string();
        // The link reads like "socket:[12345]": 8 characters before the inode and 1 after it, so
        // 14 - 9 = 5 characters are taken, "12345".
        if (target.rfind("socket:[", 0) == 0) sockets.insert(target.substr(8, target.size() - 9));
    }
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        // The table also lists sockets of other processes, hence the inode check. State 0A is
        // LISTEN, and the port is the hexadecimal part after the colon: "0100007F:9CBB" gives
        // 40123.
        if (state == "0A" && sockets.count(inode) != 0) {
            return static_cast<std::uint16_t>(
                std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
        }
    }
    return 0;
}

} // namespace

PeerFtpServer::PeerFtpServer(Kind kind, const PeerOptions& options)
    : kind_(kind), process_(std::make_unique<QProcess>()) {
    EnsureApp();
    std::filesystem::create_directories(Folder());
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    if (kind == Kind::Pyftpdlib) {
        const char* source = std::getenv("QM_SOURCE_DIR");
        QStringList args{QString::fromStdString(std::string(source ? source : ".") +
                                                "/ftp/tests/pyftpd_server.py"),
                         "--root", QString::fromStdString(Folder().string())};
        // The options take effect for pyftpdlib only; the vsftpd branch does not read them.
        if (options.refuseRest) args << "--no-rest";
        if (!options.banner.empty()) args << "--banner" << QString::fromStdString(options.banner);
        if (!options.masquerade.empty()) {
            args << "--masquerade" << QString::fromStdString(options.masquerade);
        }
        process_->start("/usr/bin/python3", args);
        QElapsedTimer clock;
        clock.start();
        QByteArray out;
        // Waits for a whole line, since a port number cut off in mid-read would still parse. A
        // server that exits early ends the wait at once.
        while (!out.contains('\n') && clock.elapsed() < kPatienceMs &&
               process_->state() != QProcess::NotRunning) {
            process_->waitForReadyRead(200);
            out += process_->readAllStandardOutput();
        }
        // "PORT 40123\n" gives 40123. Other output leaves port_ at 0.
        if (out.startsWith("PORT "))
            port_ = static_cast<std::uint16_t>(out.mid(5).trimmed().toInt());
        return;
    }
    // vsftpd refuses an anonymous root that is writable, so root gets 0755 and uploads go to the
    // writable pub below it. The empty folder serves as secure_chroot_dir.
    const auto empty = dir_ / "empty";
    std::filesystem::create_directories(empty);
    ::chmod((dir_ / "root").c_str(), 0755);
    ::chmod(Folder().c_str(), 0777);
    // Port 0: the system picks a free port as the server binds, so no other test can
    // take it in between.
    const std::string config =
        "listen=YES\nlisten_address=127.0.0.1\nlisten_port=0\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\n"
        "write_enable=YES\nanon_upload_enable=YES\n"
        "anon_other_write_enable=YES\nanon_mkdir_write_enable=YES\n"
        "anon_umask=022\nno_anon_password=YES\nftp_username=ftp\n"
        "nopriv_user=nobody\nanon_root=" +
        (dir_ / "root").string() + "\nsecure_chroot_dir=" + empty.string() +
        "\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
        "connect_from_port_20=NO\nxferlog_enable=NO\n"
        "pasv_enable=YES\nport_enable=YES\n";
    WriteFile(dir_ / "vsftpd.conf", config);
    process_->start("/usr/sbin/vsftpd", {QString::fromStdString((dir_ / "vsftpd.conf").string())});
    QElapsedTimer clock;
    clock.start();
    // The bound port is looked up from outside, by process id. This needs background=NO, which
    // keeps the listener in the process that was started.
    while (port_ == 0 && clock.elapsed() < kPatienceMs &&
           process_->state() != QProcess::NotRunning) {
        port_ = ListeningPort(process_->processId());
        if (port_ == 0) ::usleep(20000);
    }
}

PeerFtpServer::~PeerFtpServer() {
    if (process_->state() != QProcess::NotRunning) {
        // Asks first and kills only after 3 seconds. The last wait reaps the process before dir_,
        // which it serves, is destroyed.
        process_->terminate();
        if (!process_->waitForFinished(3000)) process_->kill();
        process_->waitForFinished(3000);
    }
}

std::string PeerFtpServer::User() const {
    return kind_ == Kind::Pyftpdlib ? "user" : "anonymous";
}
std::string PeerFtpServer::Pass() const {
    return kind_ == Kind::Pyftpdlib ? "secret" : "guest@";
}

// Must name the same place as Remote(): for vsftpd the file root/pub/a.txt is "pub/a.txt" to a
// client, because root is its anonymous root.
std::filesystem::path PeerFtpServer::Folder() const {
    return kind_ == Kind::Pyftpdlib ? dir_ / "root" : dir_ / "root" / "pub";
}

std::string PeerFtpServer::Remote(const std::string& name) const {
    return kind_ == Kind::Pyftpdlib ? name : "pub/" + name;
}

std::string PeerFtpServer::Url(const std::string& name) const {
    return "ftp://127.0.0.1:" + std::to_string(port_) + "/" + Remote(name);
}

void PeerFtpServer::PutFile(const std::string& name, const std::string& bytes) const {
    // The mode is set explicitly, so that a server running under another account can read the file
    // whatever the umask is.
    WriteFile(Folder() / name, bytes);
    ::chmod((Folder() / name).c_str(), 0644);
}

void PeerFtpServer::Configure(TCustomFtpClient& client) const {
    client.HostName = "127.0.0.1";
    client.Port = std::to_string(port_);
    client.UserName = User();
    client.PassWord = Pass();
}

std::optional<std::string> CurlGet(const PeerFtpServer& server, const std::string& name,
                                   const TempDir& scratch) {
    std::string flat = name;
    // "a/b.txt" becomes "curl-a_b.txt", so no subfolder is needed in scratch.
    std::replace(flat.begin(), flat.end(), '/', '_');
    const auto out = scratch / ("curl-" + flat);
    const auto r =
        RunCommand({"curl", "-s", "-S", "--fail", "-u", server.User() + ":" + server.Pass(),
                    server.Url(name), "-o", out.string()});
    if (r.exitCode != 0) return std::nullopt;
    // curl may succeed without creating a file when the remote one is empty; that counts as empty
    // content, not as failure.
    return std::filesystem::exists(out) ? ReadFile(out) : std::string();
}

bool CurlPut(const PeerFtpServer& server, const std::string& name, const std::string& bytes,
             const TempDir& scratch) {
    const auto in = scratch / ("curl-up-" + name);
    WriteFile(in, bytes);
    return RunCommand({"curl", "-s", "-S", "--fail", "-u", server.User() + ":" + server.Pass(),
                       "-T", in.string(), server.Url(name)})
               .exitCode == 0;
}

std::string Pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps, so the bytes are the same on each run, and a shorter pattern is
    // the start of a longer one with the same seed.
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short periods.
        // With seed 0, x goes from 1 to 1015568748, and the first byte is 60.
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

LoneFifo::LoneFifo(std::filesystem::path path) : path_(std::move(path)) {
    ::mkfifo(path_.c_str(), 0600);
    // Started after mkfifo and after the other members are initialised, since the thread uses
    // path_ and stop_.
    unblocker_ = std::thread([this] {
        for (int tick = 1; !stop_; ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Sleeping in steps of 100 ms lets the destructor join quickly, while the FIFO is
            // opened only on each 30th step, about every 3 seconds.
            if (tick % 30 != 0) continue;
            // Opens only while a reader has the FIFO open.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    });
}

LoneFifo::~LoneFifo() {
    stop_ = true;
    unblocker_.join();
}

} // namespace qm::testing
