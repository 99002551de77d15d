#include "ftp/marlgate/tests/HostileServers.h"
#include "ftp/tests/FakeServerTest.h"
#include "ftp/tests/FtpTestSupport.h"

namespace qm::marlgate::testing {

std::vector<HostileCase> HostileServerCases() {
    using qm::testing::FakeStep;
    using Data = FakeStep::Data;
    using Action = HostileCase::Action;
    const char* const kPasv = "227 Entering Passive Mode (127,0,0,1,%PORT%)\r\n";
    const std::string big = qm::testing::Pattern(400000);
    const auto browse = [&](FakeStep list) {
        return qm::testing::LoginScript({{"TYPE I", "200 binary\r\n"},
                                         {"PWD", "257 \"/\"\r\n"},
                                         {"CWD /", "250 ok\r\n"},
                                         {"PASV", kPasv, Data::Passive},
                                         std::move(list)});
    };
    const auto download = [&](FakeStep retr) {
        std::vector<FakeStep> script = browse({"LIST", "150 listing\r\n", Data::SendThenReply,
                                               "-rw-r--r--   1 u g 1000000 Jan 01  2020 f\r\n", "226 done\r\n"});
        script.push_back({"PASV", kPasv, Data::Passive});
        script.push_back(std::move(retr));
        return script;
    };
    return {
        {"shorter than announced",
         download({"RETR /f", "150 Opening (1000000 bytes)\r\n", Data::SendThenReply, big, "226 ok\r\n"}),
         Action::Download, "Error = 426 (426 Transfer size mismatch: 400000 bytes received, 1000000 announced)"},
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

} // namespace qm::marlgate::testing
