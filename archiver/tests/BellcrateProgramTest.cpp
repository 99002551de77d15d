// The real program: started offscreen on an archive and asked to stop by the session,
// it closes its window, ends with status 0 and leaves no temporary folder behind.
#include "archiver/tests/ArchiverFixtures.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace qm {
namespace {

TEST(BellcrateProgram, StartsOnAnArchiveAndEndsCleanlyWhenAskedToStop) {
    QM_REQUIRE_TOOL("zip");
    const char* program = std::getenv("BELLCRATE");
    ASSERT_NE(program, nullptr);
    testing::TempDir dir;
    const auto archive = testing::MakeSampleZip(dir);
    const auto temp = dir / "tmp";
    std::filesystem::create_directories(temp);
    std::filesystem::create_directories(dir / "runtime");
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("TMPDIR", QString::fromStdString(temp.string()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir / "runtime").string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    environment.insert("XDG_DATA_HOME", QString::fromStdString((dir / "data").string()));
    environment.insert("QUILLMARK_REGISTRY",
                       QString::fromStdString((dir / "registry.reg").string()));
    QProcess bellcrate;
    bellcrate.setProcessEnvironment(environment);
    bellcrate.start(program, {QString::fromStdString(archive.string())});
    ASSERT_TRUE(bellcrate.waitForStarted(testing::kPatienceMs));

    // The runner's private folder appears once the program's stop handling is set up.
    EXPECT_TRUE(testing::WaitUntil([&] { return !std::filesystem::is_empty(temp); }));
    ::kill(static_cast<pid_t>(bellcrate.processId()), SIGTERM);
    const bool finished = bellcrate.waitForFinished(testing::kPatienceMs);
    if (!finished) bellcrate.kill();
    ASSERT_TRUE(finished);
    EXPECT_EQ(bellcrate.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bellcrate.exitCode(), 0) << bellcrate.readAllStandardError().toStdString();
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    // The window kept its placement.
    EXPECT_NE(testing::ReadFile(dir / "registry.reg").find("Bellcrate_Width"), std::string::npos);
}

} // namespace
} // namespace qm
