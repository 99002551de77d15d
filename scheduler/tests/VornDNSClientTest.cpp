/*
 * Checks two ways into a look-up: RunReverseDNS called directly with a sink that collects the
 * progress texts, and TfrmDNSLook, which starts the work from exec and closes by itself. The
 * fixture prepares a site with three addresses but no server; a test chooses one by copying the
 * ostwind program or by writing a bus service file. Outcomes are read from the site's IPMain
 * table, the run log and the recorded message boxes. The bus outlives a single test, so a server
 * started by one can still own its name in the next.
 */
#include "platform/XdgDirs.h"
#include "platform/testing/RecordingMessages.h"
#include "platform/testing/TestSupport.h"
#include "common/tests/QtTestApplication.h"
#include "revdns/protocol/ProgressSink.h"
#include "scheduler/ProductFiles.h"
#include "scheduler/VornDNSClient.h"
#include "scheduler/ui/TfrmDNSLook.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QTest>
#include <QTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <csignal>

// The DNS look-up window and its client against the real Ostwind, which is not
// registered at first, inside sealed-dns (revdns/server/tests/ostwind.records) on a
// session bus of the test's own. With QM_SCREENSHOT_DIR set, the window's test saves a
// picture of it there.

using namespace qm;
using qm::testing::ReadFile;
using qm::testing::RunCommand;
using qm::testing::TempDir;
using qm::testing::WriteFile;
namespace fs = std::filesystem;

namespace {

class VornDNSClient : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_TOOL("sqlite3");
        // The data folder is not part of the fixture's temporary folder, so service files written
        // by an earlier test would remain and Ostwind would already count as registered.
        fs::remove_all(platform::XdgDataHome() / "dbus-1");
        fs::create_directories(program);
        WriteFile(program / "DataMain/Councode.txt", "CountryCode\tCountryName\tRegion\r\n"
                                                     "uk\tUnited Kingdom\tEurope\r\n");
        const fs::path schema = fs::path(std::getenv("QM_SOURCE_DIR")) / "revdns/lookup/schema";
        for (const char* table : {"IPMain", "ip"})
            Sql(table, ReadFile(schema / (std::string(table) + ".sql")));
        for (int i = 1; i <= 3; ++i) {
            const std::string ip = "'10.1.0." + std::to_string(i) + "'";
            Sql("IPMain", "INSERT INTO IPMain (IP) VALUES (" + ip + ");");
            Sql("ip", "INSERT INTO ip VALUES (" + ip + ", " + std::to_string(i) + ");");
        }
        // Texts may arrive before the creation callback in Run has set server, hence the null
        // check. Answering 0 lets the work go on; the Stop test below counts answers of 1 as
        // interrupts.
        sink.OnCopyData = [this](std::uint32_t, const std::string& text) {
            texts.push_back(text);
            if (server) server->Touch();
            return 0;
        };
    }

    // Serves for set-up scripts and for queries: the output comes back as sqlite3 prints it, with
    // | between columns and a line feed after each row.
    std::string Sql(const std::string& table, const std::string& script) {
        const fs::path data = program / "Sites/Shop/Data";
        fs::create_directories(data);
        const auto result = RunCommand({"sqlite3", (data / (table + ".DB")).string()}, script);
        EXPECT_EQ(result.exitCode, 0) << script;
        return result.output;
    }

    // Asks for 2 threads and at most 999999 addresses, far more than the three there are. The
    // callback keeps server up to date, and the first test expects it to be null again after the
    // call.
    void Run() {
        RunReverseDNS(QDBusConnection::sessionBus(), program, sink.Handle(),
                      {2, 999999, "Shop", "Fast"}, messages,
                      [this](CoVornDNS* created) { server = created; });
    }

    std::string Log() {
        return fs::exists(program / kSchedLogFile) ? ReadFile(program / kSchedLogFile) : "";
    }

    TempDir root;
    fs::path program = root / "Program";
    ProgressSink sink{QDBusConnection::sessionBus()};
    std::vector<std::string> texts;
    // Not owned by the fixture; it is set only through the callback that Run passes.
    CoVornDNS* server = nullptr;
    qm::testing::RecordingMessages messages;
};

} // namespace

TEST_F(VornDNSClient, RegistersOstwindWhenItIsMissingAndResolvesTheSite) {
    fs::copy_file(std::getenv("OSTWIND"), program / "ostwind");
    // Without this check a service file left from before would let the test pass with no
    // registration done.
    ASSERT_FALSE(fs::exists(platform::XdgDataHome() / "dbus-1/services/org.quillmark.Ostwind.service"));

    Run();

    EXPECT_TRUE(fs::exists(platform::XdgDataHome() / "dbus-1/services/org.quillmark.Ostwind.service"));
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(messages.entries.empty());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "1180;Shop;Starting threads...");
    // Only the first text has a fixed place; the final count of 3 out of 3 is looked for anywhere,
    // as other texts can follow it.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "1174;Shop;Done:;3;3"), texts.end());
    // The ORDER BY keeps the comparison independent of the order in which the rows are stored.
    EXPECT_EQ(Sql("IPMain", "SELECT IP, ipresolved FROM IPMain ORDER BY IP;"),
              "10.1.0.1|www.shop.co.uk\n10.1.0.2|mail.quillmark.test\n10.1.0.3|gw.example.net\n");
    EXPECT_EQ(server, nullptr) << "the object is given back after the call";
}

TEST_F(VornDNSClient, WithoutOstwindTheCreationErrorIsLogged) {
    // No ostwind was copied into the program folder, so there is nothing to register and the
    // server cannot be created.
    Run();

    ASSERT_EQ(messages.entries.size(), 1u);
    EXPECT_EQ(messages.entries[0].text,
              "The program \r" + (program / "ostwind").string() + "\rdoes not exist.");
    const std::string log = Log();
    EXPECT_TRUE(log.starts_with("Error: ")) << log;
    EXPECT_NE(log.find("org.quillmark.Ostwind"), std::string::npos) << log;
    // Finding the first line feed at the very last position proves that the log holds exactly one
    // line, even if the bus error text had breaks of its own.
    EXPECT_TRUE(log.ends_with("\r\n") && log.find('\n') == log.size() - 1) << log;
    EXPECT_EQ(Sql("IPMain", "SELECT COUNT(*) FROM IPMain WHERE ipresolved <> '';"), "0\n");
}

TEST_F(VornDNSClient, TheWindowRunsTheLookUpWhenShownAndClosesItself) {
    fs::copy_file(std::getenv("OSTWIND"), program / "ostwind");
    TfrmDNSLook window(QDBusConnection::sessionBus(), program, &messages);
    EXPECT_EQ(window.windowTitle(), "Reverse DNS lookup");
    EXPECT_EQ(window.size(), QSize(399, 181));
    EXPECT_EQ(window.pos(), QPoint(30, 30));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // These are the window's own defaults; they have to be checked before the test puts its
    // request in their place.
    EXPECT_EQ(window.Request.threadCount, 100);
    EXPECT_EQ(window.Request.ipsToDo, 999999);
    EXPECT_EQ(window.lblStatus->text(), "Idle");
    EXPECT_EQ(window.RzComment->text(), "Status");
    EXPECT_EQ(window.ThreadStatus->text(), "No threads running");
    EXPECT_FALSE(window.btnStop->isEnabled());
    // isHidden tells that the button was hidden explicitly; isVisible would be false for every
    // child here, because the window has not been shown yet.
    EXPECT_TRUE(window.btnStart->isHidden());
    window.Request = {2, 999999, "Shop", "Fast"};

    // Nobody presses a button in this test, so exec returns only because the window closes itself
    // when the look-up is over.
    EXPECT_EQ(window.exec(), QDialog::Accepted);

    EXPECT_EQ(window.RzComment->text(), "Resolved:3 of 3");
    EXPECT_EQ(window.RzProgressBar1->value(), 3);
    EXPECT_EQ(window.RzProgressBar1->maximum(), 3);
    EXPECT_EQ(window.ThreadStatus->text(), "Threads running : 0");
    // "Ready", or "Closing..." that Ostwind sends when the object is released.
    EXPECT_TRUE(window.lblStatus->text() == "Shop - Ready" ||
                window.lblStatus->text() == "Shop - Closing...")
        << window.lblStatus->text().toStdString();
    EXPECT_TRUE(window.btnExit->isEnabled());
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(messages.entries.empty());
    EXPECT_EQ(Sql("IPMain", "SELECT COUNT(*) FROM IPMain WHERE ipresolved <> '';"), "3\n");
    if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
        window.grab().save(QString::fromStdString((fs::path(dir) / "dnslook.png").string()));
}

TEST_F(VornDNSClient, TheWindowWithoutOstwindLogsTheErrorAndCloses) {
    TfrmDNSLook window(QDBusConnection::sessionBus(), program, &messages);
    window.Request = {2, 999999, "Shop", "Fast"};
    // The result is Accepted after a failure too, so a caller learns of the error from the message
    // and the log and not from exec.
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    ASSERT_EQ(messages.entries.size(), 1u);
    EXPECT_TRUE(Log().starts_with("Error: "));
    // The status still has its first text, which shows that no progress arrived.
    EXPECT_EQ(window.lblStatus->text(), "Idle");
}

// Against a python3-dbus stand-in of Ostwind, started by the bus: one press of Stop answers exactly one text,
// a text with too few fields and a message box pass, and the window closes at the reply.
TEST_F(VornDNSClient, TheWindowsStopAnswersOneTextOnce) {
    // Ends the owner of Ostwind's name on this test's own bus: the real Ostwind that
    // earlier tests started, and the stand-in afterwards.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // Returns true once nobody owns the name, at once if nobody did. SIGTERM takes effect later,
    // so the name is polled until the bus has dropped it or the patience runs out.
    const auto endOwner = [bus] {
        if (bus->isServiceRegistered("org.quillmark.Ostwind"))
            ::kill(static_cast<pid_t>(bus->servicePid("org.quillmark.Ostwind").value()), SIGTERM);
        return QTest::qWaitFor([&] { return !bus->isServiceRegistered("org.quillmark.Ostwind"); },
                               qm::testing::kPatienceMs);
    };
    ASSERT_TRUE(endOwner());
    const fs::path recordFile = root / "ostwind.jsonl";
    const fs::path services = platform::XdgDataHome() / "dbus-1/services";
    // The bus runs the Exec line at the first call to the name; the record file is passed as an
    // argument so that the test can read what the script was asked and answered.
    WriteFile(services / "org.quillmark.Ostwind.service",
              "[D-BUS Service]\nName=org.quillmark.Ostwind\nExec=/usr/bin/python3 " +
                  (fs::path(std::getenv("QM_SOURCE_DIR")) / "scheduler/tests/fake_ostwind.py")
                      .string() +
                  " " + recordFile.string() + "\n");
    // Makes the bus read its service files again. The call waits for the reply, so the new entry
    // is known before the window asks for Ostwind.
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig"));

    TfrmDNSLook window(QDBusConnection::sessionBus(), program, &messages);
    // 7 and 500 differ from the window's defaults of 100 and 999999, so the recorded arguments
    // show that this request was sent.
    window.Request = {7, 500, "Shop", "Fast"};
    int presses = 0;
    QTimer press;
    press.setInterval(20);
    // exec blocks this function, but its event loop still serves the timer, which looks every 20
    // ms. It presses only when Stop is enabled and two threads have been reported, and presses
    // keeps it from pressing twice.
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (presses == 0 && window.btnStop->isEnabled() && window.ThreadStatus->text() ==
                                                               "Threads running : 2") {
            QTest::mouseClick(window.btnStop, Qt::LeftButton);
            ++presses;
        }
    });
    press.start();
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    press.stop();
    // The release is sent without waiting for an answer: the stand-in records it a
    // moment later, and must not be ended before.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return fs::exists(recordFile) &&
                   ReadFile(recordFile).find(R"("call": "Release")") != std::string::npos;
        },
        qm::testing::kPatienceMs));
    EXPECT_TRUE(endOwner());
    fs::remove(services / "org.quillmark.Ostwind.service");

    EXPECT_EQ(presses, 1) << Log();
    ASSERT_TRUE(fs::exists(recordFile)) << Log();
    EXPECT_FALSE(window.btnStop->isEnabled());
    EXPECT_FALSE(window.btnStop->isChecked());
    EXPECT_TRUE(window.btnStart->isEnabled()); // released by "Threads running" 0
    // The field of "1203;Shop; 0 " is shown with its blanks: "Threads running : " followed by " 0
    // " gives two spaces before the zero and one after it.
    EXPECT_EQ(window.ThreadStatus->text(), "Threads running :  0 ");
    EXPECT_EQ(window.lblStatus->text(), "Ready");
    // Comes from the text with too few fields: both counts are missing and stay blank, where a
    // full text gives "Resolved:3 of 3".
    EXPECT_EQ(window.RzComment->text(), "Resolved: of ");
    const std::string record = ReadFile(recordFile);
    EXPECT_EQ(messages.entries,
              (std::vector<qm::testing::RecordingMessages::Entry>{{false, "Hello"}}))
        << record;
    // The first argument is the window's own handle, followed by the site, its type and the two
    // numbers of the request.
    EXPECT_NE(record.find(R"("call": "ReverseDNS", "args": [)" +
                          std::to_string(window.Handle()) + R"(, "Shop", "Fast", 7, 500])"),
              std::string::npos)
        << record;
    // Searching on from at + 1 finds each further answer of 1. Exactly one is expected, because
    // the window releases Stop after answering a text with it.
    std::size_t interrupts = 0;
    for (std::size_t at = record.find(R"("reply": 1)"); at != std::string::npos;
         at = record.find(R"("reply": 1)", at + 1))
        ++interrupts;
    EXPECT_EQ(interrupts, 1u) << record;
    EXPECT_NE(record.find(R"({"text": "1203;Shop; 0 ", "reply": 0})"), std::string::npos) << record;
    EXPECT_NE(record.find(R"("call": "Release")"), std::string::npos) << record;
}
