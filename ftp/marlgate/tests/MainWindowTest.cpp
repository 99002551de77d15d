// The main window's frame: the log pane's routing, the busy cursor, the INI port and
// the keep-alive timer against pyftpdlib and the scripted server.
#include "common/tests/QtTestApplication.h"
#include "ftp/marlgate/tests/WindowFixture.h"
#include "ftp/marlgate/ui/FrmProperties.h"
#include "ftp/tests/FakeServerTest.h"

#include <QAction>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTreeWidget>

namespace qm::marlgate::testing {
namespace {

using qm::testing::FakeFtpServer;
using qm::testing::FakeStep;
using Data = FakeStep::Data;

// The log's colours as these tests expect them: green for commands sent, blue for information, red
// (and bold) for errors.
const QColor kGreen(0, 128, 0);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

TEST_F(WindowTest, LogPaneRoutesTheComponentsLines) {
    Open();
    // Takes the line by value, so that Display gets a string of its own to work on and the calls
    // below can pass literals.
    auto display = [this](std::string line) { window->Session.Display(line); };

    // The mask is nine stars for the one-letter "x" and also for "secret" in the login test below,
    // so it does not give away the password's length.
    display("> PASS x");
    EXPECT_EQ(LastLogLine(), "COMMAND: > PASS *********");
    EXPECT_EQ(LastLogColor(), kGreen);
    display("> USER bob");
    EXPECT_EQ(LastLogLine(), "COMMAND: > USER bob");

    window->SetStatus("Reading folder");
    window->Busy = true;
    EXPECT_EQ(window->lblStatus->text(), "Reading folder");
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    window->SetStatus("Reading more"); // one override cursor, never stacked
    // The 226 reply ends the busy state by itself: Busy is cleared and the cursor restored with no
    // further call from the test.
    display("< 226 Transfer complete");
    EXPECT_FALSE(window->Busy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "SetIdle restored the cursor";
    EXPECT_EQ(LastLogLine(), "      226 Transfer complete");
    EXPECT_FALSE(LastLogBold());

    // Log lines are collected before they reach the widget. Looking at the document directly needs
    // a flush first, both here and before the second count.
    window->FlushLog();
    const int lines = window->DisplayMemo->document()->blockCount();
    // The number in parentheses becomes the total of the progress window. "12x" is not taken as
    // 12; it is rejected as a whole and leaves 123456 in place.
    display("< 150 Opening BINARY mode data connection for f (123456 bytes)");
    EXPECT_EQ(status->TotalParts(), 123456);
    display("< 150 Opening BINARY mode data connection for f (12x bytes)");
    EXPECT_EQ(status->TotalParts(), 123456) << "not a number: the total stays";
    window->FlushLog();
    EXPECT_EQ(window->DisplayMemo->document()->blockCount(), lines) << "150 lines are not shown";

    display("Connected");
    EXPECT_EQ(LastLogLine(), "     Connected");
    EXPECT_EQ(LastLogColor(), kBlue);

    // An error also puts the buttons back to the unconnected state, as the checks on the two
    // actions show.
    window->DisError("550 No such file");
    EXPECT_EQ(LastLogLine(), "550 No such file");
    EXPECT_EQ(LastLogColor(), kRed);
    EXPECT_TRUE(LastLogBold());
    EXPECT_TRUE(window->actConnect->isEnabled());
    EXPECT_FALSE(window->actDisconnect->isEnabled());

    window->RzToolbarButton3Click();
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(WindowTest, LogLinesKeepTheirOrderAndTheViewFollowsTheEnd) {
    Open();
    window->show();
    QScrollBar* bar = window->DisplayMemo->verticalScrollBar();
    // 300 lines are more than the pane can show, so the scroll bar gets a range and following the
    // end means something.
    for (int i = 0; i < 300; ++i) window->LogInfo("line " + std::to_string(i));
    EXPECT_EQ(LastLogLine(), "     line 299");
    EXPECT_EQ(LastLogColor(), kBlue);
    EXPECT_TRUE(Log().contains("     line 0\n     line 1\n"));
    // A maximum of 0 is excluded, because a bar without a range is at its end from the start and
    // would pass at once.
    const auto atEnd = [bar] { return bar->maximum() > 0 && bar->value() == bar->maximum(); };
    // The scrolling may need several rounds of events, so it gets up to 5 seconds, in steps of at
    // most 50 ms.
    for (QDeadlineTimer deadline(5000); !atEnd() && !deadline.hasExpired();) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_TRUE(atEnd()) << "the log shows its last line";
}

TEST_F(WindowTest, NoIniGivesThePortFtp) {
    Open();
    window->show();
    // Without an INI file the port is the service name "ftp", not a number.
    EXPECT_EQ(window->PortEdit->text(), "ftp");
    EXPECT_EQ(window->windowTitle(), "Quillmark FTP");
    EXPECT_TRUE(Log().startsWith("Winsock version "));
}

TEST_F(WindowTest, KeepAliveFailsInRedWhenNotConnected) {
    Open();
    // The short interval lets the timer fire while no session exists. The failed noop has to look
    // like any other error and leave Connect usable.
    window->SetKeepAliveInterval(200);
    ASSERT_TRUE(Pump([this] { return Log().contains("not connected"); }));
    EXPECT_EQ(LastLogColor(), kRed);
    EXPECT_TRUE(LastLogBold());
    EXPECT_TRUE(window->actConnect->isEnabled());
}

TEST_F(WindowTest, AnAddressWithAPortIsRefusedWithWhereThePortIsSet) {
    Open();
    window->show();
    SelectSite("127.0.0.1:2121", "user", "secret");
    window->actConnect->trigger();
    window->FlushLog();
    EXPECT_EQ(LastLogLine(), "The address \"127.0.0.1:2121\" holds a port: the port is set as "
                             "[Data] Port in marlgate.ini beside the program");
    EXPECT_EQ(LastLogColor(), kRed);
    EXPECT_FALSE(Log().contains("Connecting"));
    EXPECT_TRUE(window->actConnect->isEnabled());
    // The refusal comes before the client is touched: it is still in its ready state, and no
    // "Connecting" line was logged.
    EXPECT_EQ(window->Session.FtpClient1.State(), TFtpClientState::ftpsReady);
}

TEST_F(WindowTest, IniPortReachesTheServerAndKeepAliveSendsNoop) {
    QM_REQUIRE_TOOL("crudini");
    LoggingServer server(dir / "server");
    ASSERT_FALSE(server.Port().empty());
    // The INI file is written before Open, since the window has to show this port as soon as it is
    // open.
    ASSERT_EQ(qm::testing::RunCommand({"crudini", "--set", (dir / "marlgate.ini").string(), "Data",
                                       "Port", server.Port()})
                  .exitCode,
              0);
    Open();
    window->show();
    EXPECT_EQ(window->PortEdit->text().toStdString(), server.Port());
    SelectSite("127.0.0.1", "user", "secret");
    window->actConnect->trigger();
    // PWD follows the login, so once it is logged the USER and PASS lines are there to be checked
    // as well.
    ASSERT_TRUE(Pump([this] { return Log().contains("COMMAND: > PWD"); })) << Log().toStdString();
    EXPECT_TRUE(Log().contains("COMMAND: > USER user\n"));
    EXPECT_TRUE(Log().contains("COMMAND: > PASS *********\n"));
    EXPECT_FALSE(Log().contains("secret"));

    // Set only after the login, so the noop goes out on a working session. It is looked for in the
    // server's log too, which proves that it arrived.
    window->SetKeepAliveInterval(200);
    ASSERT_TRUE(Pump([&] { return server.Log().find("noop\n") != std::string::npos; }))
        << server.Log();
    EXPECT_TRUE(Log().contains("COMMAND: > noop"));
    EXPECT_TRUE(window->actDisconnect->isEnabled()) << "a noop keeps the session";
}

TEST_F(WindowTest, NoKeepAliveDuringASlowListing) {
    // Sent slowly, these bytes keep the listing going for about 3 seconds. At 200 ms the timer
    // would come due about 15 times in that span.
    const std::string listing(4000, 'x');
    // The script answers the commands in this order. The noops stand after LIST, so one sent
    // during the listing would be out of step as well as logged.
    FakeFtpServer server(qm::testing::LoginScript(
        {{"TYPE I", "200 binary\r\n"},
         {"PWD", "257 \"/\"\r\n"},
         {"PASV", "227 (127,0,0,1,%PORT%)\r\n", Data::Passive},
         {"LIST", "150 listing\r\n", Data::SendSlowly, listing, "226 done\r\n"},
         {"noop", "200 ok\r\n"},
         {"noop", "200 ok\r\n"}}));
    qm::testing::WriteFile(dir / "marlgate.ini", "[Data]\r\nPort=" + std::to_string(server.Port()) + "\r\n");
    Open();
    window->show();
    SelectSite("127.0.0.1", "u", "p", "", true);
    window->actConnect->trigger();
    // No default folder: the walk ends after PWD with the root alone.
    ASSERT_TRUE(Pump([this] {
        // All three have to hold before the next listing: the root is in the tree, the window says
        // Ready, and the client can take a new command.
        return window->TreeView2->topLevelItemCount() == 1 && window->lblStatus->text() == "Ready" &&
               window->Session.FtpClient1.State() == TFtpClientState::ftpsReady;
    })) << Log().toStdString();

    // Started only now, so that no noop falls into the login or the first walk.
    window->SetKeepAliveInterval(200);
    window->Session.ListAgain();
    ASSERT_TRUE(Pump([this] { return Log().contains("226 done"); })) << Log().toStdString();
    // A copy taken as soon as the listing has ended. The search starts at LIST, so a noop found in
    // it would have been sent while the listing ran.
    const QString log = Log();
    const auto list = log.indexOf("COMMAND: > LIST");
    ASSERT_GE(list, 0);
    EXPECT_EQ(log.indexOf("noop", list), -1) << "no keep-alive while the listing ran (3 s)";
    EXPECT_EQ(log.count("150 listing"), 1) << "the 150 line shows once, as information";
    EXPECT_TRUE(log.contains("\n     150 listing\n"));
    // Once ready again, the timer asks.
    ASSERT_TRUE(Pump([&] {
        const auto received = server.Received();
        return std::find(received.begin(), received.end(), "noop") != received.end();
    }));
    // Both searches run on one copy of the received commands, because comparing iterators is
    // meaningful only within the same container.
    const auto received = server.Received();
    EXPECT_LT(std::find(received.begin(), received.end(), "LIST"),
              std::find(received.begin(), received.end(), "noop"));
}

} // namespace
} // namespace qm::marlgate::testing
