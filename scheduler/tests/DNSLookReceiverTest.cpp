// The DNS look-up window's handling of progress texts, over a view that records what
// the window would show: the codes Ostwind sends, the operator's Stop, texts with too
// few fields, and texts of any bytes.
#include "scheduler/DNSLookReceiver.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace qm;

namespace {

class RecordingView final : public DNSLookView {
public:
    void ProcessEvents() override { ++pumps; }
    bool StopDown() const override { return stopDown; }
    void ReleaseStop() override {
        stopDown = false;
        stopEnabled = false;
    }
    void SetStatus(std::string_view text) override { shown.push_back("status=" + std::string(text)); }
    void SetProgress(int complete, int total) override {
        shown.push_back("bar=" + std::to_string(complete) + "/" + std::to_string(total));
    }
    void SetComment(std::string_view text) override { shown.push_back("comment=" + std::string(text)); }
    void SetThreadStatus(std::string_view text) override {
        shown.push_back("threads=" + std::string(text));
    }
    void ShowMessage(std::string_view text) override { shown.push_back("box=" + std::string(text)); }
    void ReleaseStart() override { shown.push_back("start released"); }

    bool stopDown = false;
    bool stopEnabled = true;
    int pumps = 0;
    std::vector<std::string> shown;
};

using Shown = std::vector<std::string>;

TEST(DNSLookReceiver, EachCodeShowsItsFields) {
    struct Case {
        std::string text;
        Shown shown;
    };
    const Case cases[] = {
        {"1174;Shop;Done:;250;1000", {"bar=250/1000", "comment=Resolved:250 of 1000"}},
        {"1180;Shop;Reverse DNS lookup..", {"status=Shop - Reverse DNS lookup.."}},
        {"1197;Shop", {"status=Ready"}},
        {"1199;Shop;Cannot open the site's tables", {"box=Cannot open the site's tables"}},
        {"1203;Shop; 0 ", {"threads=Threads running :  0 ", "status=Ready", "start released"}},
        {"1203;Shop;12", {"threads=Threads running : 12"}},
        {"1204;Shop;NOOP", {}},
        // Some other sender's code with three fields, and with two.
        {"1195;Shop;40", {"status=Shop - 40"}},
        {"1195;Shop", {"status=Shop"}},
        {" 1197 ;Shop", {"status=Ready"}},
        // Too few fields read as empty, numbers as 0; negative counts as 0.
        {"1174;Shop;Done:", {"bar=0/0", "comment=Resolved: of "}},
        {"1174;Shop;Done:;x;-5", {"bar=0/0", "comment=Resolved:x of -5"}},
        {"1203", {"threads=Threads running : "}},
        {"1199", {"box="}},
        {"", {"status="}},
        {"abc;def;ghi", {"status=def - ghi"}},
    };
    for (const Case& c : cases) {
        RecordingView view;
        std::vector<std::string> fields;
        EXPECT_EQ(DNSLookCopyData(view, c.text, fields), 0) << c.text;
        EXPECT_EQ(view.shown, c.shown) << c.text;
        EXPECT_GE(view.pumps, 1) << c.text;
    }
}

TEST(DNSLookReceiver, TheFieldListHoldsTheLastTextsFields) {
    RecordingView view;
    std::vector<std::string> fields;
    DNSLookCopyData(view, "1174;Shop;Done:;3;9", fields);
    EXPECT_EQ(fields, (std::vector<std::string>{"1174", "Shop", "Done:", "3", "9"}));
    DNSLookCopyData(view, "1197;Shop", fields);
    EXPECT_EQ(fields, (std::vector<std::string>{"1197", "Shop"}));
}

TEST(DNSLookReceiver, StopPressedOnceAnswersOneTextOnly) {
    RecordingView view;
    std::vector<std::string> fields;
    EXPECT_EQ(DNSLookCopyData(view, "1204;Shop;NOOP", fields), 0);
    view.stopDown = true;
    EXPECT_EQ(DNSLookCopyData(view, "1204;Shop;NOOP", fields), 1);
    EXPECT_FALSE(view.stopDown);
    EXPECT_FALSE(view.stopEnabled);
    for (const char* text : {"1180;Shop;Stopping threads...Please wait", "1203;Shop;0"})
        EXPECT_EQ(DNSLookCopyData(view, text, fields), 0) << text;
}

// Texts of any bytes: no crash, the reply is 0 or 1, nothing reads past the text.
TEST(DNSLookReceiverHostile, TextsOfAnyBytes) {
    std::mt19937 random(29);
    const std::string alphabet = std::string("0123456789;; -\xff\x80\xc3", 17) + '\0';
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 80);
        for (int i = 0; i < length; ++i)
            text += round % 2 ? alphabet[random() % alphabet.size()]
                              : static_cast<char>(random() % 256);
        if (round % 3 == 0) text = std::to_string(1174 + random() % 31) + ";" + text;
        RecordingView view;
        view.stopDown = round % 5 == 0;
        std::vector<std::string> fields;
        const int reply = DNSLookCopyData(view, text, fields);
        EXPECT_EQ(reply, view.stopEnabled ? 0 : 1);
    }
}

} // namespace
