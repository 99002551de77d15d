// arctool over UU and XX texts: add encodes by the output's extension; list, test and
// extract read what it wrote and what uuencode wrote.
#include "archive/formats/uu/tests/UuTestSupport.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::RunCommand;
using testing::TempDir;

TEST(UuArctool, AddListTestExtract) {
    const std::string arctool = std::getenv("QM_ARCTOOL");
    TempDir dir;
    const std::string bytes = testing::SampleBytes(5000);
    testing::WriteFile(dir / "d.bin", bytes);
    for (const char* out : {"t.uue", "t.xxe", "t.b64"}) {
        SCOPED_TRACE(out);
        const std::string target = (dir / out).string();
        const auto added = RunCommand({arctool, "add", target, (dir / "d.bin").string()});
        EXPECT_EQ(added.exitCode, 0);
        if (std::string(out) == "t.b64") continue; // no reader takes Base64
        const std::string listed = RunCommand({arctool, "list", target}).output;
        EXPECT_EQ(listed.substr(0, listed.find('\t')), "d.bin");
        EXPECT_EQ(RunCommand({arctool, "test", target}).output, "d.bin\tOK\n");
        EXPECT_EQ(RunCommand({arctool, "extract", target, (dir / out).string() + ".out"}).exitCode,
                  0);
        EXPECT_EQ(testing::ReadFile(dir / (std::string(out) + ".out") / "d.bin"), bytes);
    }
    EXPECT_EQ(testing::ReadFile(dir / "t.b64").substr(0, 16), "B64Encode 4.8\r\n\r");
    // The output may not be the input.
    EXPECT_EQ(
        RunCommand({arctool, "add", (dir / "t.uue").string(), (dir / "t.uue").string()}).exitCode,
        1);
}

} // namespace
} // namespace qm
