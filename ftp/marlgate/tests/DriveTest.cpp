// marlgate-drive against the hostile servers of a download: where the download breaks
// it exits 1 within the time-out plus a margin with the case's red line, and leaves no
// file in its download folder; where it must arrive whole, it exits 0 with the file.
#include "ftp/marlgate/tests/HostileServers.h"
#include "platform/testing/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>

namespace qm::marlgate::testing {
namespace {

TEST(MarlgateDrive, HostileDownloadsFailLeavingNoFileOrArriveWhole) {
    const char* drive = std::getenv("MARLGATE_DRIVE");
    ASSERT_NE(drive, nullptr);
    for (const HostileCase& c : HostileServerCases()) {
        if (c.action != HostileCase::Action::Download) continue;
        SCOPED_TRACE(c.name);
        qm::testing::TempDir dir;
        qm::testing::FakeFtpServer server(c.script);
        QProcess process;
        process.start(drive, {"--port", QString::number(server.Port()), "--user", "u", "--pass", "p",
                              "--timeout", QString::number(kHostileTimeout), "download",
                              QString::fromStdString(dir.path().string())});
        ASSERT_TRUE(process.waitForFinished(qm::testing::kPatienceMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        if (c.error.empty()) {
            EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
            EXPECT_EQ(qm::testing::ReadFile(dir.path() / c.file), c.bytes);
            continue;
        }
        EXPECT_EQ(process.exitCode(), 1);
        // Its last line: Qt may say something of its own first.
        EXPECT_EQ(process.readAllStandardError().trimmed().split('\n').back().toStdString(), c.error);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

} // namespace
} // namespace qm::marlgate::testing
