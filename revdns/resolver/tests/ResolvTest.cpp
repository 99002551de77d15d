/*
 * Checks the resolver from its text rules up to its asynchronous delivery. The first tests call
 * the quad parser and the error texts directly. The blocking tests then run real look-ups, where
 * the event has fired by the time Resolve returns. The asynchronous tests need a QCoreApplication
 * and a running event loop, because the worker thread only queues its result. An Events object
 * attached to a resolver counts what it raises, and since the handlers keep a pointer to that
 * object, it must stay alive while events can still run.
 */
#include "revdns/resolver/Resolv.h"
#include "revdns/resolver/WinSockErrors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <gtest/gtest.h>

// These tests run inside sealed-dns with resolver.records as the only name server.

using namespace qm;

namespace {

// Counts the events of a resolver and remembers the thread they ran on.
struct Events {
    int resolved = 0;
    int errors = 0;
    QThread* thread = nullptr;

    // The handlers capture this, so an Events object must not be copied or moved after it is
    // attached; the resolver would go on counting in the old one.
    void Attach(TResolv& r) {
        r.OnResolved = [this](TResolv&) {
            ++resolved;
            thread = QThread::currentThread();
        };
        r.OnError = [this](TResolv&) {
            ++errors;
            thread = QThread::currentThread();
        };
    }
};

// The fixed parts take 63 + 1 + 5 = 69 characters, so a length of 69 or less leaves no second
// label, and below 69 the subtraction wraps round. Name(128) has 59 times 'b' and Name(129) has
// 60: both labels stay within 63, and only the total length separates the two cases.
std::string Name(std::size_t length) {
    // Labels of at most 63 characters, ending in ".test".
    return std::string(63, 'a') + "." + std::string(length - 63 - 1 - 5, 'b') + ".test";
}

} // namespace

TEST(TResolv, DottedQuads) {
    struct Case {
        const char* text;
        bool quad;
    } cases[] = {
        {"10.1.2.3", true},
        {"1.0.0.0", true},
        {"254.254.254.254", true},
        {"10.1.2.200", true},
        {"0.1.2.3", false},
        {"255.1.2.3", false},
        {"10.1.2.255", false},
        {"255.255.255.255", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"10.010.2.3", false},
        {"10.1.2.03", false},
        {"+1.2.3.4", false},
        {"1.-2.3.4", false},
        {" 1.2.3.4", false},
        {"1.2.3.4 ", false},
        {"1..2.3", false},
        {"1.2.3.", false},
        {"1000.1.2.3", false},
        {"a.b.c.d", false},
        {"", false},
        {"1.2.3.4x", false},
        {"99999999999.1.2.3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsDottedQuad(c.text), c.quad) << c.text;
        // The address word in network byte order, sign-extended; -1 for everything else.
        const std::int64_t expected = c.quad ? static_cast<std::int32_t>(::inet_addr(c.text)) : -1;
        EXPECT_EQ(DottedQuadAddress(c.text), expected) << c.text;
    }
    // On a little-endian machine the bytes 10, 1, 2, 200 form the word 0xC802010A. Its top bit is
    // set because the last part is 128 or more, so the sign-extended value is negative. Callers
    // must therefore compare with -1 and not test for a negative address.
    EXPECT_LT(DottedQuadAddress("10.1.2.200"), 0);
}

TEST(TResolv, WinSockErrorTexts) {
    EXPECT_EQ(WinSockErrorText(11001), "Host not found - Code:11001");
    EXPECT_EQ(WinSockErrorText(11002), "Non-authoritative host not found - Code:11002");
    EXPECT_EQ(WinSockErrorText(10035),
              "Oper would block, but socket in nonblock mode - Code:10035");
    // Zero gets a text like any other number, so an empty error text has to come from the resolver
    // clearing it, not from this function.
    EXPECT_EQ(WinSockErrorText(0), "Not a WinSock v1.1 error - Code:0");
}

TEST(TResolv, BlockingLookups) {
    struct Case {
        std::string input;
        std::string hostName;
        std::string ipAddress;
    } cases[] = {
        {"10.1.2.3", "host-a.quillmark.test", "10.1.2.3"},
        {"10.1.2.200", "high.quillmark.test", "10.1.2.200"},
        {"host-a.quillmark.test", "host-a.quillmark.test", "10.1.2.3"},
        {"www.quillmark.test", "host-a.quillmark.test", "10.1.2.3"},
    };
    for (const auto& c : cases) {
        // A fresh resolver for each case keeps a name or address left by the previous one from
        // satisfying the checks.
        TResolv r;
        Events events;
        events.Attach(r);
        r.Resolve(c.input);
        EXPECT_EQ(events.resolved, 1) << c.input;
        EXPECT_EQ(events.errors, 0) << c.input;
        EXPECT_FALSE(r.Busy()) << c.input;
        EXPECT_EQ(r.ErrorCode(), 0) << c.input;
        EXPECT_EQ(r.ErrorText(), "") << c.input;
        EXPECT_EQ(r.HostName(), c.hostName) << c.input;
        EXPECT_EQ(r.IPAddress(), c.ipAddress) << c.input;
        // For a name, Resolve first sets the address to -1; this shows that the successful result
        // has overwritten it.
        EXPECT_EQ(r.Address(), DottedQuadAddress(c.ipAddress)) << c.input;
    }
}

TEST(TResolv, PartsWithLeadingZerosAreNotReadAsOctal) {
    TResolv r;
    // Read as octal, 010 is 8 and the address would be 10.8.2.3. IsDottedQuad refuses the leading
    // zero, so the text is looked up as a name instead. Only the wrong host name is excluded here;
    // the error code is left open.
    r.Resolve("10.010.2.3");
    EXPECT_NE(r.HostName(), "octal.quillmark.test");
}

TEST(TResolv, FailuresLeaveTheLastHostNameAndExplainThemselves) {
    struct Case {
        // A std::string because one input holds a zero byte: the explicit length 8 keeps the "\0x"
        // at its end, which a plain C string would lose.
        std::string input;
        int code;
    } cases[] = {
        {"10.1.2.6", WSAHOST_NOT_FOUND}, // no reverse entry
        {"10.1.2.4", WSATRY_AGAIN},      // the server fails
        {"nosuch.quillmark.test", WSAHOST_NOT_FOUND},
        {"broken.quillmark.test", WSATRY_AGAIN},
        {"v6only.quillmark.test", WSANO_DATA},
        {Name(128), WSAHOST_NOT_FOUND},
        {Name(129), kErrorBadInput},
        {std::string("host-a\0x", 8), kErrorBadInput},
        {"", kErrorNoInput},
    };
    for (const auto& c : cases) {
        TResolv r;
        // A successful look-up first, so that there is a host name for the failure to leave
        // untouched.
        r.Resolve("10.1.2.3");
        ASSERT_EQ(r.HostName(), "host-a.quillmark.test");
        // Attached after the first look-up, so the counts cover the failing one alone.
        Events events;
        events.Attach(r);
        r.Resolve(c.input);
        EXPECT_EQ(r.ErrorCode(), c.code) << c.input;
        EXPECT_EQ(events.errors, 1) << c.input;
        EXPECT_EQ(events.resolved, 0) << c.input;
        EXPECT_FALSE(r.Busy()) << c.input;
        EXPECT_NE(r.ErrorText(), "") << c.input;
        // Positive codes are WinSock's and carry its text; the resolver's own codes are negative
        // and have texts of their own.
        if (c.code > 0) {
            EXPECT_EQ(r.ErrorText(), WinSockErrorText(c.code)) << c.input;
        }
        EXPECT_EQ(r.HostName(), "host-a.quillmark.test") << c.input;
    }
}

// Supplies the application object and the event loop without which a queued result is never
// delivered.
class AsyncResolv : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv for as long as it lives, so they must
        // be static. Without an application, Resolve would fall back to blocking mode and these
        // tests would not reach the worker thread.
        static int argc = 1;
        static char name[] = "revdns_resolver_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    // Runs the event loop until `until` holds or the time is up.
    static void RunUntil(const std::function<bool()>& until, int ms = 10000) {
        QEventLoop loop;
        QTimer poll;
        // The condition is first tested at the first 10 ms tick, not on entry. Running out of time
        // is not reported, so the caller has to check the outcome itself.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (until()) loop.quit();
        });
        poll.start(10);
        // With the loop as receiver, a time limit still pending when the function returns is
        // dropped together with it.
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

TEST_F(AsyncResolv, DeliversOnTheCreatingThreadAndRefusesASecondRequest) {
    struct Case {
        const char* input;
        int code;
        const char* hostName;
    } cases[] = {
        {"10.1.2.5", 0, "slow.quillmark.test"},
        {"10.1.2.4", WSATRY_AGAIN, ""},
    };
    for (const auto& c : cases) {
        TResolv r;
        r.SetAsync(true);
        Events events;
        events.Attach(r);
        r.Resolve(c.input);
        // Holds however fast the look-up is: its result is queued to this thread, and nothing is
        // delivered before RunUntil runs the loop.
        EXPECT_TRUE(r.Busy()) << c.input;
        EXPECT_EQ(events.resolved + events.errors, 0) << c.input;

        if (c.code == 0) {
            // The refusal raises OnError inside this call, so no event loop is needed to see it.
            r.Resolve("10.1.2.3"); // refused while the slow look-up is pending
            EXPECT_EQ(r.ErrorCode(), kErrorLookupInProgress);
            EXPECT_EQ(r.ErrorText(), "Error: A Lookup is already in progress");
            EXPECT_EQ(events.errors, 1);
            EXPECT_TRUE(r.Busy());
            // Otherwise RunUntil would stop at once on the refusal's event, and the final counts
            // would include it.
            events.errors = 0;
        }

        RunUntil([&] { return events.resolved + events.errors > 0; });
        EXPECT_EQ(events.thread, QThread::currentThread()) << c.input;
        EXPECT_FALSE(r.Busy()) << c.input;
        // In the slow case this also shows that the finished look-up has replaced the -1 left by
        // the refusal.
        EXPECT_EQ(r.ErrorCode(), c.code) << c.input;
        EXPECT_EQ(r.ErrorText().empty(), c.code == 0) << c.input;
        EXPECT_EQ(events.resolved, c.code == 0 ? 1 : 0) << c.input;
        EXPECT_EQ(events.errors, c.code == 0 ? 0 : 1) << c.input;
        EXPECT_EQ(r.HostName(), c.hostName) << c.input;
    }
}

TEST_F(AsyncResolv, ResolverDestroyedWhileItsLookUpIsPending) {
    bool fired = false;
    {
        // The inner scope destroys the resolver while its thread is still looking up. The
        // destructor clears the owner under the lock, and a call already queued goes with the
        // receiver.
        TResolv r;
        r.SetAsync(true);
        r.OnResolved = r.OnError = [&](TResolv&) { fired = true; };
        r.Resolve("10.1.2.5");
    }
    // The condition never holds, so the loop runs for the full 1500 ms; a late event would then
    // have had its chance to set fired.
    RunUntil([] { return false; }, 1500); // long enough for the slow answer to arrive
    EXPECT_FALSE(fired);
}
