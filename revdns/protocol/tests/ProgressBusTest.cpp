#include "platform/Text.h"
#include "revdns/protocol/ProgressSender.h"
#include "revdns/protocol/ProgressText.h"
#include "revdns/protocol/tests/SinkPeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

using namespace qm;
using namespace std::chrono_literals;

namespace {

// The receiving window of another program and a sender to it.
class Receiver {
public:
    explicit Receiver(const QStringList& options, int timeoutMs = 20000) : peer_(options) {
        EXPECT_NE(peer_.Handle(), 0u) << "the receiving program did not start";
        if (peer_.Handle() != 0)
            sender_.emplace(QDBusConnection::sessionBus(), peer_.BusName(), peer_.Handle(), 42,
                            timeoutMs);
    }

    bool Send(int code, std::string_view rest) { return sender_ && sender_->Send(code, rest); }
    ProgressSender& Sender() { return *sender_; }
    std::vector<std::string> Received() { return peer_.Received(); }

private:
    qm::testing::SinkPeer peer_;
    std::optional<ProgressSender> sender_;
};

class ProgressBus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "revdns_progress_bus_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
};

} // namespace

TEST_F(ProgressBus, ReceiverGetsTheTextsAndItsRepliesReachTheSender) {
    Receiver receiver({"--interrupt-at", "2"});
    EXPECT_FALSE(receiver.Send(pcDnsStatus, DnsStatusRest("Shop", kStatusStartingThreads)));
    EXPECT_TRUE(receiver.Send(pcDnsThreads, DnsThreadsRest("Shop", 1)));
    EXPECT_FALSE(receiver.Send(pcDnsDone, DnsDoneRest("Shop", 1, 10)));
    EXPECT_EQ(receiver.Received(),
              (std::vector<std::string>{"42 1180;Shop;Starting threads...", "42 1203;Shop;1",
                                        "42 1174;Shop;Done:;1;10"}));
}

TEST_F(ProgressBus, LongUtf8SiteNameArrivesCutOnACharacterBoundary) {
    Receiver receiver({});
    std::string site;
    while (site.size() < 300)
        site += "\xE2\x82\xAC"; // 100 three-byte characters
    receiver.Send(pcDnsStatus, DnsStatusRest(site, kStatusReady));

    const auto received = receiver.Received();
    ASSERT_EQ(received.size(), 1u);
    const std::string text = received[0].substr(3); // after "42 "
    EXPECT_EQ(text.size(), 254u);                   // "1180;" and 83 whole characters
    EXPECT_TRUE(platform::IsValidUtf8(text));
    EXPECT_EQ(text, "1180;" + site.substr(0, 249));
}

// Whatever becomes of the receiver, every send returns "go on" at once, and the run can
// keep sending.
TEST_F(ProgressBus, ReceiverThatGoesAwayMeansGoOn) {
    for (const char* vanish : {"--close-at", "--exit-at"}) {
        Receiver receiver({"--interrupt-at", "1", vanish, "2"});
        EXPECT_TRUE(receiver.Send(pcDnsNoop, DnsNoopRest("Shop"))) << vanish;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(receiver.Send(pcDnsThreads, DnsThreadsRest("Shop", i))) << vanish;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s)
            << vanish << ": the sender waited for its timeout";
    }
}

TEST_F(ProgressBus, ReceiverThatDoesNotAnswerInTimeMeansGoOn) {
    Receiver receiver({"--interrupt-at", "1", "--stall-at", "1"}, 200);
    EXPECT_FALSE(receiver.Send(pcDnsNoop, DnsNoopRest("Shop")));
}

TEST_F(ProgressBus, NoTargetSendsNothing) {
    ProgressSender sender(QDBusConnection::sessionBus(), QString(), 7, 42);
    EXPECT_FALSE(sender.Send(pcDnsNoop, DnsNoopRest("Shop")));
    EXPECT_EQ(sender.Block(), "1204;Shop;NOOP");
}

// Runs the event loop until done() holds; false when that takes longer than a generous
// limit.
bool Await(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return done();
}

// Posted texts keep their order; a stop reply is reported once, and a receiver that goes
// away never holds up the sender.
TEST_F(ProgressBus, PostedTextsKeepTheirOrderAndReportEachStopReply) {
    struct Case {
        QStringList options;
        std::size_t received;
        int interrupts;
    } cases[] = {
        {{"--interrupt-at", "3"}, 150, 1},
        {{"--interrupt-at", "70", "--interrupt-on", "1203;Shop;140"}, 150, 2},
        {{"--exit-at", "10"}, 9, 0},
    };
    for (const auto& c : cases) {
        const std::string what = c.options.join(' ').toStdString();
        Receiver receiver(c.options);
        ProgressSender& sender = receiver.Sender();
        int interrupts = 0;
        sender.OnInterrupt = [&] { ++interrupts; };
        for (int i = 1; i <= 150; ++i)
            sender.Post(pcDnsThreads, DnsThreadsRest("Shop", i));
        bool answered = false;
        sender.WhenAnswered([&] { answered = true; });
        ASSERT_TRUE(Await([&] { return answered; })) << what;
        EXPECT_EQ(sender.InFlight(), 0u) << what;
        EXPECT_EQ(sender.Dropped(), 0u) << what;
        EXPECT_EQ(interrupts, c.interrupts) << what;

        const auto received = receiver.Received();
        ASSERT_EQ(received.size(), c.received) << what;
        for (std::size_t i = 0; i < received.size(); ++i)
            ASSERT_EQ(received[i], "42 1203;Shop;" + std::to_string(i + 1)) << what;
    }
}

// A receiver that does not answer makes Post neither wait nor pile up texts without
// end: once the pipeline is full the rest are dropped, and the replies it owes end in
// time-outs.
TEST_F(ProgressBus, ReceiverThatDoesNotAnswerHoldsNothingUp) {
    Receiver receiver({"--interrupt-at", "1", "--stall-at", "1"}, 200);
    ProgressSender& sender = receiver.Sender();
    int interrupts = 0;
    sender.OnInterrupt = [&] { ++interrupts; };
    const std::size_t posts = kProgressMaxWaiting + 100;
    for (std::size_t i = 1; i <= posts; ++i)
        sender.Post(pcDnsThreads, DnsThreadsRest("Shop", static_cast<std::int64_t>(i)));
    EXPECT_EQ(sender.InFlight(), kProgressMaxWaiting);
    EXPECT_EQ(sender.Dropped(), 100u);
    bool answered = false;
    sender.WhenAnswered([&] { answered = true; });
    EXPECT_FALSE(answered);
    ASSERT_TRUE(Await([&] { return answered; }));
    EXPECT_EQ(interrupts, 0); // its stop came after the time-out
    EXPECT_EQ(sender.InFlight(), 0u);
}

// The actions wait for the texts posted before them only: a text posted later, to a
// receiver that takes long to answer, does not hold them up.
TEST_F(ProgressBus, WhenAnsweredWaitsOnlyForEarlierTexts) {
    // Every answer takes a while, so that no action runs before all are asked for: an
    // action asked for after the first one posted its text would rightly wait for it.
    Receiver receiver({"--stall-at", "3", "--answer-ms", "300"});
    ProgressSender& sender = receiver.Sender();
    std::vector<int> order;
    sender.Post(pcDnsThreads, DnsThreadsRest("Shop", 1));
    sender.WhenAnswered([&] { order.push_back(1); });
    sender.Post(pcDnsThreads, DnsThreadsRest("Shop", 2));
    sender.WhenAnswered([&] {
        order.push_back(2);
        sender.Post(pcDnsThreads, DnsThreadsRest("Shop", 3)); // answered 1.5 s late
        sender.WhenAnswered([&] { order.push_back(4); });
    });
    sender.WhenAnswered([&] { order.push_back(3); });
    ASSERT_TRUE(Await([&] { return order.size() >= 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(sender.InFlight(), 1u);
    ASSERT_TRUE(Await([&] { return order.size() == 4; }));
}
