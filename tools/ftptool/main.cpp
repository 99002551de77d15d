// ftptool: drives the FTP component from the command line for peer tests and
// benchmarks.
//   ftptool [--active] [--port N] [--timeout S] [--user U] [--pass P] HOST get REMOTE LOCAL [REMOTE LOCAL ...]
//   ftptool [...] HOST put LOCAL REMOTE [LOCAL REMOTE ...]
//   ftptool [...] HOST dir [PATH]
// Passive mode unless --active. All transfers of one call share one connection.
// Exit status 0 on success; otherwise 1 with the last reply on standard error. A
// download whose size differs from the size announced for it fails, and a request
// that makes no progress for --timeout seconds (60) fails with "426 Timeout". Ended by
// SIGINT, SIGTERM or SIGHUP, it leaves no partial file behind.
#include "ftp/client/FtpClient.h"
#include "platform/InterruptCleanup.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: ftptool [--active] [--port N] [--timeout S] [--user U] [--pass P] HOST get REMOTE LOCAL...\n"
        "       ftptool [options] HOST put LOCAL REMOTE...\n"
        "       ftptool [options] HOST dir [PATH]\n");
    return 2;
}

int Fail(const qm::TFtpClient& client) {
    const std::string& reply =
        client.ErrorMessage().empty() ? client.LastResponse() : client.ErrorMessage();
    std::fprintf(stderr, "%s\n", reply.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // SIGINT, SIGTERM and SIGHUP remove the partial file of a download under way.
    qm::platform::RemoveTempPathsOnInterrupt();
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    qm::TFtpClient client;
    client.Timeout = 60;
    client.UserName = "anonymous";
    client.PassWord = "guest@";
    bool passive = true;
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        if (args[i] == "--active") {
            passive = false;
        } else if (i + 1 < args.size() && args[i] == "--timeout") {
            client.Timeout = std::atoi(args[++i].c_str());
        } else if (i + 1 < args.size() && args[i] == "--port") {
            client.Port = args[++i];
        } else if (i + 1 < args.size() && args[i] == "--user") {
            client.UserName = args[++i];
        } else if (i + 1 < args.size() && args[i] == "--pass") {
            client.PassWord = args[++i];
        } else {
            return Usage();
        }
    }
    if (args.size() < i + 2) return Usage();
    client.HostName = args[i];
    const std::string command = args[i + 1];
    const std::vector<std::string> operands(args.begin() + static_cast<long>(i) + 2, args.end());
    const bool transfer = command == "get" || command == "put";
    if (transfer ? operands.empty() || operands.size() % 2 != 0
                 : command != "dir" || operands.size() > 1) {
        return Usage();
    }

    client.SetPassive(passive);
    if (!client.Connect() || !client.TypeBinary()) return Fail(client);
    if (command == "dir") {
        client.DisplayFileFlag = true;
        // A listing of many thousand lines leaves in large writes.
        static char output[1 << 16];
        std::setvbuf(stdout, output, _IOFBF, sizeof output);
        client.OnDisplayFile = [](qm::TCustomFtpClient&, std::string& line) {
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
        };
        client.HostFileName = operands.empty() ? "" : operands[0];
        if (!client.Dir()) return Fail(client);
    }
    for (std::size_t k = 0; transfer && k < operands.size(); k += 2) {
        const bool get = command == "get";
        client.HostFileName = get ? operands[k] : operands[k + 1];
        client.LocalFileName = get ? operands[k + 1] : operands[k];
        // The size SIZE reports is what the download must come to, where the server
        // announces none of its own.
        if (get) client.Size();
        if (!(get ? client.Get() : client.Put())) return Fail(client);
    }
    client.Quit();
    return 0;
}
