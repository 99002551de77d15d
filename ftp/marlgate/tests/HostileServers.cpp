/*
 * Builds the scripted servers and local upload sources that the hostile cases run against. Small
 * lambdas stack up each script: log-in and browse first, then the listing, then SIZE and RETR, so
 * a case spells out only the step that misbehaves. The scripts list commands in the order the
 * client sends them, so a change in that order must be made here too. ExpectedError completes an
 * expected line with the local path, and StoreSent tells whether an upload got as far as a store
 * command.
 */
#include "ftp/marlgate/tests/HostileServers.h"
#include "ftp/tests/FakeServerTest.h"
#include "ftp/tests/FtpTestSupport.h"

#include <algorithm>

namespace qm::marlgate::testing {

std::vector<HostileCase> HostileServerCases() {
    using qm::testing::FakeStep;
    using Data = FakeStep::Data;
    using Action = HostileCase::Action;
    const char* const kPasv = "227 Entering Passive Mode (127,0,0,1,%PORT%)\r\n";
    // 400000 bytes are well short of the 1000000 that the default row and SIZE reply announce, so
    // sending just these is a cut-short transfer.
    const std::string big = qm::testing::Pattern(400000);
    // The last step is left to the caller, so that a listing may end normally or run on forever.
    const auto browse = [&](FakeStep list) {
        return qm::testing::LoginScript({{"TYPE I", "200 binary\r\n"},
                                         {"PWD", "257 \"/\"\r\n"},
                                         {"CWD /", "250 ok\r\n"},
                                         {"PASV", kPasv, Data::Passive},
                                         std::move(list)});
    };
    const auto fileRow = [](const std::string& size) {
        return "-rw-r--r--   1 u g " + size + " Jan 01  2020 f\r\n";
    };
    const auto listing = [&](const std::string& row) {
        return browse({"LIST", "150 listing\r\n", Data::SendThenReply, row, "226 done\r\n"});
    };
    // The listing `row` of `file`, then its SIZE answered with `sizeReply`, then `retr`.
    const auto download = [&](FakeStep retr, const std::string& sizeReply = "213 1000000\r\n",
                              const std::string& row = "", const std::string& file = "f") {
        // An empty `row` means the default row for "f" with 1000000 bytes. A case with another
        // file name must pass its own row, or the SIZE and RETR paths would not match the listing.
        std::vector<FakeStep> script = listing(row.empty() ? fileRow("1000000") : row);
        script.push_back({"SIZE /" + file, sizeReply});
        // PASV comes a second time because each transfer needs its own data connection; the one
        // from LIST is used up.
        script.push_back({"PASV", kPasv, Data::Passive});
        script.push_back(std::move(retr));
        return script;
    };
    // A RETR whose 150 reply names no size, answered with `bytes`.
    const auto retr = [](const std::string& file, const std::string& bytes) {
        return FakeStep{"RETR /" + file, "150 File status okay.\r\n", Data::SendThenReply, bytes,
                        "226 Transfer complete\r\n"};
    };
    // Shared by the cases whose size comes from the 150 reply, from SIZE or from the listing: the
    // line is the same whichever source gave the 1000000.
    const std::string cutShort = "Error = 426 (426 Transfer size mismatch: 400000 bytes received, 1000000 announced)";
    const std::string refused = "Error = 426 (426 Unable to open local file %LOCAL%)";
    // Sources of the size rank in order. In "longer than announced" the 150 reply says 1000 while
    // SIZE says 1000000, and the error names 1000. In the link case the row says 5 but 400000
    // bytes must arrive, so its 5 must not be used as a limit. The upload scripts end after LIST,
    // since the refusal comes before another command.
    return {
        {"shorter than announced",
         download({"RETR /f", "150 Opening (1000000 bytes)\r\n", Data::SendThenReply, big, "226 ok\r\n"}),
         Action::Download, cutShort},
        // The 150 reply names no size: SIZE gives it, or the listing where SIZE is refused.
        {"cut short, size from SIZE", download(retr("f", big)), Action::Download, cutShort},
        {"cut short, SIZE refused, size from the listing",
         download(retr("f", big), "502 Command not implemented.\r\n"), Action::Download, cutShort},
        // A SIZE reply without a usable number counts as no answer, as a refusal does.
        {"SIZE 213 with no number, cut short", download(retr("f", big), "213\r\n"), Action::Download, cutShort},
        {"SIZE 213 abc, cut short", download(retr("f", big), "213 abc\r\n"), Action::Download, cutShort},
        {"SIZE 213 -1, cut short", download(retr("f", big), "213 -1\r\n"), Action::Download, cutShort},
        {"SIZE refused with 500, full transfer",
         download(retr("f", big), "500 Unknown command.\r\n", fileRow(std::to_string(big.size()))),
         Action::Download, "", "f", big},
        // A link's row gives the link's own size, never the size its target must come to.
        {"link row downloaded whole",
         download(retr("f.bin", big), "550 Not a regular file.\r\n",
                  "lrwxrwxrwx   1 u g 5 Jan 01  2020 f.bin -> t.bin\r\n", "f.bin"),
         Action::Download, "", "f.bin", big},
        {"folder dropped for upload", listing(fileRow("22")), Action::UploadFolder, refused},
        {"FIFO dropped for upload", listing(fileRow("22")), Action::UploadFifo, refused},
        {"longer than announced",
         download({"RETR /f", "150 Opening (1000 bytes)\r\n", Data::SendForever, big, "226 ok\r\n"}),
         Action::Download,
         "Error = 426 (426 Transfer size mismatch: more than 1000 bytes received, 1000 announced)"},
        {"stalled data connection",
         download({"RETR /f", "150 Opening (1000000 bytes)\r\n", Data::Stall, qm::testing::Pattern(1000)}),
         Action::Download, "Error = 426 (426 Timeout)"},
        {"endless listing",
         browse({"LIST", "150 listing\r\n", Data::SendForever, "-rw-r--r--   1 u g 1 Jan 01  2020 f\r\n",
                 "226 done\r\n"}),
         Action::Browse,
         "The listing holds more than " + std::to_string(kHostileListingEntries) + " entries or " +
             std::to_string(kHostileListingBytes >> 20) + " MiB, more than is read: it was broken off"},
        {"silent greeting", {{"", ""}}, Action::Connect, "Error = 426 (426 Timeout)"},
        {"reply ended by CR alone", {{"", "220 hi\r\n"}, {"USER u", "331 more\r\n"}, {"PASS p", "230 in\r"}},
         Action::Connect, "Error = 426 (426 Timeout)"},
    };
}

std::string ExpectedError(const HostileCase& c, const std::string& local) {
    std::string error = c.error;
    // 7 is the length of "%LOCAL%". Lines without the mark are returned unchanged.
    if (const auto at = error.find("%LOCAL%"); at != std::string::npos) error.replace(at, 7, local);
    return error;
}

UploadSource::UploadSource(HostileCase::Action action, const std::filesystem::path& folder)
    : path_(folder / "f") {
    // The parent folder must exist before "f" can be made in it, either as a folder or as a FIFO.
    std::filesystem::create_directories(folder);
    if (action == HostileCase::Action::UploadFolder) {
        std::filesystem::create_directory(path_);
    } else {
        // Every action other than UploadFolder ends up here, so pass only the two upload actions.
        fifo_.emplace(path_);
    }
}

bool StoreSent(const std::vector<std::string>& received) {
    return std::any_of(received.begin(), received.end(), [](const std::string& line) {
        // rfind with position 0 matches at the start only: "STOR /f" counts, a path that merely
        // contains STOR does not.
        return line.rfind("STOR", 0) == 0 || line.rfind("APPE", 0) == 0;
    });
}

} // namespace qm::marlgate::testing
