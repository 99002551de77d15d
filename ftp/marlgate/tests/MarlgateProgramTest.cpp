// The real program in a program folder of its own: asked to stop by the session, it
// ends as by its close box, with status 0, its placement kept and its site changes
// saved (here: none, so the site files stay byte for byte).
#include "platform/testing/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace qm {
namespace {

TEST(MarlgateProgram, EndsAsByItsCloseBoxWhenTheSessionAsksItToStop) {
    const char* program = std::getenv("MARLGATE");
    ASSERT_NE(program, nullptr);
    testing::TempDir dir;
    const auto copy = dir / "marlgate";
    std::filesystem::copy_file(program, copy);
    const std::string tree = "FTP Sites\r\n\tWork\r\n";
    const std::string data = "**********\r\n0 0 FTP Sites\r\n\r\n\r\n\r\nFALSE\r\n\r\n\r\nFALSE\r\n";
    testing::WriteFile(dir / "VornTree.$$$", tree);
    testing::WriteFile(dir / "VornData.$$$", data);
    std::filesystem::create_directories(dir / "runtime");
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir / "runtime").string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    environment.insert("QUILLMARK_REGISTRY", QString::fromStdString((dir / "registry.reg").string()));
    QProcess marlgate;
    marlgate.setProcessEnvironment(environment);
    marlgate.start(QString::fromStdString(copy.string()), {});
    ASSERT_TRUE(marlgate.waitForStarted(testing::kPatienceMs));
    // Its stop handling is in place once it catches SIGTERM.
    const auto catchesTerm = [pid = marlgate.processId()] {
        const std::string status = testing::ReadFile("/proc/" + std::to_string(pid) + "/status");
        const auto at = status.find("SigCgt:");
        if (at == std::string::npos) return false;
        const unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
        return (mask >> (SIGTERM - 1) & 1) != 0;
    };
    ASSERT_TRUE(testing::WaitUntil(catchesTerm));
    ::kill(static_cast<pid_t>(marlgate.processId()), SIGTERM);
    const bool finished = marlgate.waitForFinished(testing::kPatienceMs);
    if (!finished) marlgate.kill();
    ASSERT_TRUE(finished);
    EXPECT_EQ(marlgate.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(marlgate.exitCode(), 0) << marlgate.readAllStandardError().toStdString();
    EXPECT_NE(testing::ReadFile(dir / "registry.reg").find("Marlgate_Width"), std::string::npos);
    EXPECT_EQ(testing::ReadFile(dir / "VornTree.$$$"), tree);
    EXPECT_EQ(testing::ReadFile(dir / "VornData.$$$"), data);
}

} // namespace
} // namespace qm
