/*
 * Follows an engine error from its code to its text, to the exception and to the application's
 * OnError handler. The first tests compare the message table with a golden file and check what a
 * thrown exception carries. The fixture then records each OnError call of a component: ReportError
 * returns after the call, while RaiseError makes the same call and throws. A set cancel flag
 * changes both, and the component's timer stands still while the handler runs.
 */
#include "archive/core/ZipCommon.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qm {
namespace {

TEST(MessageTable, TextsMatchTheGoldenListVerbatim) {
    std::ifstream golden(std::string(std::getenv("QM_SOURCE_DIR")) +
                         "/archive/core/tests/data/messages.golden");
    ASSERT_TRUE(golden);
    std::vector<std::pair<int, std::string>> expected;
    for (std::string line; std::getline(golden, line);) {
        // Each line holds a code, a tab and the text, and only the first tab separates. The
        // comparison below goes by position, so a new message needs its line at the same place in
        // the golden file.
        const size_t tab = line.find('\t');
        expected.emplace_back(std::stoi(line.substr(0, tab)), line.substr(tab + 1));
    }
    const auto& table = MessageTable();
    ASSERT_EQ(table.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table[i].first, expected[i].first);
        EXPECT_EQ(table[i].second, expected[i].second) << expected[i].first;
        EXPECT_EQ(MessageText(expected[i].first), expected[i].second);
    }
    // A code without a text gives an empty string, not an exception.
    EXPECT_EQ(MessageText(25103), "");
    EXPECT_EQ(MessageText(0), "");
}

TEST(MessageTable, RaisedExceptionsCarryTheTextAndCode) {
    try {
        // The two arguments are independent: the first picks the exception type, the second the
        // text and the code it carries.
        ThrowEngineException(TExceptClass::WriteError, msgDiskFull);
        FAIL();
    } catch (const EWriteError& e) {
        EXPECT_STREQ(e.what(), "Disk full");
        EXPECT_EQ(e.ECode(), msgDiskFull);
    }
    EXPECT_THROW(ThrowEngineException(TExceptClass::Raise, msgFileNotFound), E_RAISE);
    EXPECT_THROW(ThrowEngineException(TExceptClass::FOpenError, 25235), EFOpenError);
}

struct Report {
    std::string fileName, extended, volume;
    int code;
};

class ErrorReporting : public ::testing::Test {
protected:
    ErrorReporting() {
        component.OnError = [this](TZipCommon& sender, const std::string& f, const std::string& e,
                                   const std::string& v, int code) {
            EXPECT_EQ(&sender, &component);
            reports.push_back({f, e, v, code});
        };
    }
    TZipCommon component;
    std::vector<Report> reports;
};

TEST_F(ErrorReporting, ReportGoesOnAndRaiseEndsWithTheMessage) {
    component.ReportError("a.zip", "OnRead", "0", msgRequiredEventNotAssigned);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].fileName, "a.zip");
    EXPECT_EQ(reports[0].extended, "OnRead");
    EXPECT_EQ(reports[0].code, msgRequiredEventNotAssigned);

    try {
        component.RaiseError(TExceptClass::Raise, "a.zip", {}, "0", msgFileNotFound);
        FAIL() << "RaiseError returned";
    } catch (const E_RAISE& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
    // The second report shows that RaiseError calls the handler before it throws.
    EXPECT_EQ(reports.size(), 2u);

    // RaiseWriteError takes no arguments; the file it reports comes from OutputName.
    component.OutputName = "/out/x.txt";
    EXPECT_THROW(component.RaiseWriteError(), E_RAISE);
    EXPECT_EQ(reports.back().fileName, "/out/x.txt");
    EXPECT_EQ(reports.back().code, msgErrorWritingFile);
}

TEST_F(ErrorReporting, WithoutHandlerReportIsSilentAndRaiseStillRaises) {
    // The handler is optional: without one a report has no effect, but an exception must still
    // reach the caller.
    component.OnError = nullptr;
    component.ReportError("a", {}, "0", msgBadFileHeader);
    EXPECT_THROW(component.RaiseError(TExceptClass::ReadError, "a", {}, "0", 25236), EReadError);
}

TEST_F(ErrorReporting, WhileCancelledEveryCodeIsUserCanceledAndNothingRaises) {
    component.StoreArchiveFile("arc.zip");
    component.OutputName = "/x/current.txt";
    // Setting the flag makes a report of its own, with the archive as the file name and the
    // current output as the extended text.
    component.SetCancel(true);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].fileName, "arc.zip");
    EXPECT_EQ(reports[0].extended, "/x/current.txt");
    EXPECT_EQ(reports[0].code, msgUserCanceled);

    component.ReportError("f", {}, "0", msgFileFailsCrc);
    // While cancelled, RaiseError returns to its caller. Code that calls it must not count on
    // leaving the function there.
    EXPECT_NO_THROW(component.RaiseError(TExceptClass::Raise, "f", {}, "0", msgFileNotFound));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1].code, msgUserCanceled);
    EXPECT_EQ(reports[2].code, msgUserCanceled);

    // The flag stays until the application clears it.
    component.SetCancel(false);
    component.ReportError("f", {}, "0", msgFileFailsCrc);
    EXPECT_EQ(reports.back().code, msgFileFailsCrc);
}

TEST_F(ErrorReporting, SharedCancelFlagIsTheOneInForce) {
    bool testerFlag = true;
    // The component's own flag is never set in this test, so the cancelled code can only come from
    // the flag pointed to.
    component.CancelPtr = &testerFlag;
    component.ReportError("f", {}, "0", msgBadFileHeader);
    EXPECT_EQ(reports.back().code, msgUserCanceled);
}

// Time stands still until a test changes now, which makes the elapsed times exact.
class ManualClock : public platform::Clock {
public:
    std::uint64_t TickMs() override { return now; }
    std::uint64_t now = 0;
};

// Only 1500 + 500 ms count, which makes 2.0 seconds. The handler runs twice and adds 5000 ms each
// time, so without the pause the result would be 12.0.
TEST_F(ErrorReporting, TimeInsideTheHandlerIsNotCounted) {
    ManualClock clock;
    component.Timer.SetClock(clock);
    component.OnError = [&](TZipCommon&, const std::string&, const std::string&, const std::string&,
                            int) { clock.now += 5000; };
    component.Timer.Start();
    clock.now += 1500;
    component.ReportError("f", {}, "0", msgBadFileHeader);
    EXPECT_THROW(component.RaiseError(TExceptClass::Raise, "f", {}, "0", msgBadFileHeader),
                 E_RAISE);
    clock.now += 500;
    component.Timer.Stop();
    EXPECT_FLOAT_EQ(component.Timer.ElapsedTime(), 2.0f);
}

// The 1000 ms spent in the handler are left out and the 250 ms after it count. If the exception
// skipped the resume, those 250 ms would be lost as well.
TEST_F(ErrorReporting, HandlerExceptionPassesOnAfterTheTimerResumed) {
    ManualClock clock;
    component.Timer.SetClock(clock);
    component.OnError = [&](TZipCommon&, const std::string&, const std::string&, const std::string&,
                            int) {
        clock.now += 1000;
        throw std::runtime_error("handler");
    };
    component.Timer.Start();
    EXPECT_THROW(component.ReportError("f", {}, "0", msgBadFileHeader), std::runtime_error);
    clock.now += 250;
    component.Timer.Stop();
    EXPECT_FLOAT_EQ(component.Timer.ElapsedTime(), 0.25f);
}

} // namespace
} // namespace qm
