// The DNS look-up window's handling of progress texts, over a view that records what
// the window would show: the codes Ostwind sends, the operator's Stop, texts with too
// few fields, and texts of any bytes.
#include "scheduler/DNSLookReceiver.h"
#include "common/Utilities.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace qm;

namespace {

// Writes the visible changes to shown as one line each, in call order, so a test can compare both
// what was set and in what order. Event pumps and the state of the Stop button are kept apart from
// that list.
class RecordingView : public DNSLookView {
public:
    void ProcessEvents() override { ++pumps; }
    bool StopDown() const override { return stopDown; }
    // Lifts the button and disables it in one step. stopEnabled going false is how the tests know
    // that a Stop was answered.
    void ReleaseStop() override {
        stopDown = false;
        stopEnabled = false;
    }
    void SetStatus(std::string_view text) override {
        shown.push_back("status=" + std::string(text));
    }
    void SetProgress(int complete, int total) override {
        shown.push_back("bar=" + std::to_string(complete) + "/" + std::to_string(total));
    }
    void SetComment(std::string_view text) override {
        shown.push_back("comment=" + std::string(text));
    }
    void SetThreadStatus(std::string_view text) override {
        shown.push_back("threads=" + std::string(text));
    }
    void ShowMessage(std::string_view text) override {
        shown.push_back("box=" + std::string(text));
    }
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
    // Fields are parted by semicolons, the code first and the site second. In the first case the
    // last two fields fill both the bar and the comment. The bar needs numbers, so "x" and "-5"
    // give 0/0, while the comment shows the same fields unchanged. A thread count of " 0 " still
    // counts as zero and releases Start, but a missing count does not.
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
        DNSLookReceiver receiver;
        EXPECT_EQ(receiver.CopyData(view, c.text), 0) << c.text;
        EXPECT_EQ(view.shown, c.shown) << c.text;
        // Events must run at least once per text, or a press of Stop would not be noticed during a
        // long look-up.
        EXPECT_GE(view.pumps, 1) << c.text;
    }
}

TEST(DNSLookReceiver, TheFieldListHoldsTheLastTextsFields) {
    RecordingView view;
    DNSLookReceiver receiver;
    // Five fields followed by two: the second text must replace the list, not add to it or leave
    // old fields at its end.
    receiver.CopyData(view, "1174;Shop;Done:;3;9");
    EXPECT_EQ(receiver.Fields(), (std::vector<std::string>{"1174", "Shop", "Done:", "3", "9"}));
    receiver.CopyData(view, "1197;Shop");
    EXPECT_EQ(receiver.Fields(), (std::vector<std::string>{"1197", "Shop"}));
}

TEST(DNSLookReceiver, StopPressedOnceAnswersOneTextOnly) {
    RecordingView view;
    DNSLookReceiver receiver;
    EXPECT_EQ(receiver.CopyData(view, "1204;Shop;NOOP"), 0);
    // The reply 1 is given once. Answering it calls ReleaseStop, which clears stopDown, so the
    // texts that follow get 0 again.
    view.stopDown = true;
    EXPECT_EQ(receiver.CopyData(view, "1204;Shop;NOOP"), 1);
    EXPECT_FALSE(view.stopDown);
    EXPECT_FALSE(view.stopEnabled);
    for (const char* text : {"1180;Shop;Stopping threads...Please wait", "1203;Shop;0"})
        EXPECT_EQ(receiver.CopyData(view, text), 0) << text;
}

// Later texts handled while an earlier one lets events run: the controls end with the
// latest text, and the field list holds its fields.
TEST(DNSLookReceiver, ATextHandledInsideAnEarlierOneIsNotOverwrittenByIt) {
    // Delivers a second text from inside the event pump of the first, as happens when a message
    // arrives while events are being handled.
    class NestingView final : public RecordingView {
    public:
        void ProcessEvents() override {
            RecordingView::ProcessEvents();
            if (!later.empty()) {
                // The text is taken out before CopyData is called, because that call pumps events
                // again and would otherwise deliver the same text without end.
                const std::string text = std::exchange(later, {});
                receiver->CopyData(*this, text);
            }
        }
        DNSLookReceiver* receiver = nullptr;
        std::string later;
    };
    struct Case {
        const char* first;
        const char* later;
        Shown shown;
    };
    // The later text is handled in full before the first one shows anything. In the first case
    // "Ready" is shown and the outer call then leaves the status alone, so the older text never
    // appears. In the last case the two use different controls, so both appear, the later one
    // first.
    const Case cases[] = {
        {"1180;Shop;Reverse DNS lookup..", "1180;Shop;Ready", {"status=Shop - Ready"}},
        {"1180;Shop;Closing...", "1204;Shop;NOOP", {"status=Shop - Closing..."}},
        {"1174;Shop;Done:;1;3", "1174;Shop;Done:;3;3", {"bar=3/3", "comment=Resolved:3 of 3"}},
        // A later text of other controls, or one that shows nothing, leaves the earlier.
        {"1174;Shop;Done:;3;3", "1204;Shop;NOOP", {"bar=3/3", "comment=Resolved:3 of 3"}},
        {"1180;Shop;Ready",
         "1174;Shop;Done:;3;3",
         {"bar=3/3", "comment=Resolved:3 of 3", "status=Shop - Ready"}},
    };
    for (const Case& c : cases) {
        NestingView view;
        DNSLookReceiver receiver;
        view.receiver = &receiver;
        view.later = c.later;
        receiver.CopyData(view, c.first);
        EXPECT_EQ(view.shown, c.shown) << c.first;
        // The expected fields are those of the later text: the outer call must not put its own
        // back when it resumes.
        std::vector<std::string> fields;
        SplitList(c.later, fields);
        EXPECT_EQ(receiver.Fields(), fields) << c.first;
    }
}

// Texts of any bytes: no crash, the reply is 0 or 1, nothing reads past the text.
TEST(DNSLookReceiverHostile, TextsOfAnyBytes) {
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(29);
    // The 17 counts the characters of the literal, and the zero byte is added after them. Two
    // semicolons in the alphabet make separators twice as likely as any one digit.
    const std::string alphabet = std::string("0123456789;; -\xff\x80\xc3", 17) + '\0';
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 80);
        for (int i = 0; i < length; ++i)
            text += round % 2 ? alphabet[random() % alphabet.size()]
                              : static_cast<char>(random() % 256);
        // Every third text starts with a number from 1174 to 1204, the range of the codes above;
        // purely random bytes would hardly ever reach their handling.
        if (round % 3 == 0) text = std::to_string(1174 + random() % 31) + ";" + text;
        RecordingView view;
        view.stopDown = round % 5 == 0;
        DNSLookReceiver receiver;
        const int reply = receiver.CopyData(view, text);
        // stopEnabled turns false only through ReleaseStop, so the reply must be 1 exactly when a
        // Stop was answered.
        EXPECT_EQ(reply, view.stopEnabled ? 0 : 1);
    }
}

} // namespace
