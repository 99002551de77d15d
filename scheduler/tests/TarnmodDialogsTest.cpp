// The scheduler's small windows offscreen, driven by real clicks: the run log viewer,
// the about box, the service window over a fake service, and the main window's links
// and menu that open them. With QM_SCREENSHOT_DIR set, each window's test saves a
// picture of it there.
#include "common/RzBmpButton1.h"
#include "common/RzBmpButton2.h"
#include "common/Utilities.h"
#include "common/tests/QtTestApplication.h"
#include "platform/RegistryStore.h"
#include "platform/VersionNote.h"
#include "platform/testing/TestSupport.h"
#include "scheduler/SchedLog.h"
#include "scheduler/testing/ImmediateComponents.h"
#include "scheduler/ui/HomeSite.h"
#include "scheduler/ui/TfrmAboutBox.h"
#include "scheduler/ui/TfrmDNSLook.h"
#include "scheduler/ui/TfrmLogview.h"
#include "scheduler/ui/TfrmService.h"
#include "scheduler/ui/TfrmTarnmodule.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace qm;
using qm::testing::ReadFile;
using qm::testing::RunCommand;
using qm::testing::WriteFile;

namespace {

// Does nothing when the variable is not set. Otherwise the window is shown and given 100 ms of
// event handling, so that it is painted before it is grabbed.
void Screenshot(QWidget& window, const char* name) {
    if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) {
        window.show();
        QTest::qWait(100);
        window.grab().save(QString::fromStdString((fs::path(dir) / name).string()));
    }
}

std::string Text(const QTextEdit* edit) {
    return edit->toPlainText().toStdString();
}

// Gives each test its own program folder and registry file under one temporary root.
class TarnmodDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(program);
        // Points the registry at a file of this test before a window is made, so the user's own
        // settings stay untouched.
        setenv("QUILLMARK_REGISTRY", (root / "registry.reg").c_str(), 1);
    }

    std::string Registry(std::string_view subkey, std::string_view name) {
        return platform::RegistryStore(root / "registry.reg")
            .Read(platform::Hive::LocalMachine, "SOFTWARE\\Quillmark\\" + std::string(subkey), name)
            .value_or("<none>");
    }

    // Declared before program, which is built from it, as members are initialised in the order of
    // their declaration.
    qm::testing::TempDir root;
    // The space in the name shows up code that passes paths on without quoting.
    fs::path program = root / "Program folder";
};

// --- the run log viewer --------------------------------------------------------------------

TEST_F(TarnmodDialogs, LogViewShowsASnapshotAndClearsOnlyOnYes) {
    WriteSchedLog(program, "Run started");
    WriteSchedLog(program, "Caf\xe9 log line"); // not UTF-8: read as Windows-1252
    TfrmLogview view(program);
    EXPECT_EQ(view.windowTitle(), "Log view");
    EXPECT_EQ(Text(view.RichEdit1), "Run started\nCaf\u00e9 log line\n");
    // The view read the file when it was built, so a line written later must not appear.
    WriteSchedLog(program, "Written while open");
    EXPECT_EQ(Text(view.RichEdit1).find("Written while open"), std::string::npos);
    Screenshot(view, "logview.png");

    std::vector<std::string> asked;
    bool yes = false;
    // Stands in for the question box. It captures yes by reference, so changing the variable
    // between clicks changes the answer.
    view.Confirm = [&](const std::string& question) {
        asked.push_back(question);
        return yes;
    };
    // Answered with no: both the file and the text shown must stay.
    QTest::mouseClick(view.btnClearLog, Qt::LeftButton);
    EXPECT_TRUE(fs::exists(program / "SchedLog.log"));
    EXPECT_FALSE(Text(view.RichEdit1).empty());
    yes = true;
    QTest::mouseClick(view.btnClearLog, Qt::LeftButton);
    EXPECT_EQ(asked, (std::vector<std::string>{"Clear Log?", "Clear Log?"}));
    EXPECT_FALSE(fs::exists(program / "SchedLog.log"));
    EXPECT_EQ(Text(view.RichEdit1), "");
    // Clearing a missing file only empties the view; the next line makes a new log.
    QTest::mouseClick(view.btnClearLog, Qt::LeftButton);
    WriteSchedLog(program, "After clearing");
    // The file holds just the new line, so nothing from before the clearing came back.
    EXPECT_EQ(ReadFile(program / "SchedLog.log"), "After clearing\r\n");
    QTest::mouseClick(view.btnExit, Qt::LeftButton);
    EXPECT_EQ(view.result(), QDialog::Accepted);
}

// A missing log file is an ordinary case: the view opens empty and reports nothing.
TEST_F(TarnmodDialogs, LogViewWithoutALogIsEmpty) {
    TfrmLogview view(program);
    EXPECT_EQ(Text(view.RichEdit1), "");
}

TEST_F(TarnmodDialogs, LogViewPrintsToPdfAsQuillmarkLogOnlyWhenConfirmed) {
    QM_REQUIRE_TOOL("pdftotext");
    QM_REQUIRE_TOOL("pdfinfo");
    WriteSchedLog(program, "March 5 2027 02:07 PM  - Scheduler started manually");
    // Wider than the page: printed whole, wrapped.
    const std::string longLine =
        "Error: the end of this run could not be recorded: Table Schedule.DB is locked by "
        "another program and did not become free in time. It is recorded once the table is "
        "free.";
    WriteSchedLog(program, longLine);
    TfrmLogview view(program);
    const fs::path pdf = root / "log.pdf";
    // The refused print comes first, because only then does a missing file prove that nothing was
    // printed.
    for (bool confirm : {false, true}) {
        // Takes the place of the printer dialog: it receives the printer with its document name
        // already set, sends the output to a PDF file and returns whether to print.
        view.ChoosePrinter = [&](QPrinter& printer) {
            EXPECT_EQ(printer.docName(), "Quillmark Log");
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf.string()));
            return confirm;
        };
        QTest::mouseClick(view.btnPrint, Qt::LeftButton);
        EXPECT_EQ(fs::exists(pdf), confirm);
    }
    std::string text = RunCommand({"pdftotext", pdf.string(), "-"}).output;
    EXPECT_NE(text.find("Scheduler started manually"), std::string::npos) << text;
    // Counted before the line breaks are replaced below, as they are the evidence that the long
    // line was wrapped.
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 2); // the long line takes lines
    // With spaces in place of the breaks the wrapped line reads as one again, so a part cut off at
    // the margin would be noticed.
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_NE(text.find(longLine), std::string::npos) << text;
    const std::string info = RunCommand({"pdfinfo", pdf.string()}).output;
    EXPECT_NE(info.find("Quillmark Log"), std::string::npos) << info;
}

// --- the about box -------------------------------------------------------------------------

TEST_F(TarnmodDialogs, AboutShowsTheBuildAndTheHomeSiteOfTheIniOrTheDefault) {
    const fs::path tarnmod = program / "tarnmod";
    // The box gets the path of a program file, so a copy of the built program is put in the test's
    // folder, beside the place where VornDeal.ini is written. TARNMOD must be set.
    fs::copy_file(std::getenv("TARNMOD"), tarnmod);
    const std::optional<platform::VersionNote> note = platform::ReadVersionNote(tarnmod);
    // Both parts are asserted because the loop reads the note, and an empty version would make the
    // comparison of the build text meaningless.
    ASSERT_TRUE(note && !note->fileVersion.empty());
    struct Case {
        const char* ini; // nullptr: no VornDeal.ini
        std::string home;
    };
    // Section and key match in any letter case, as the third case shows. A HomeSite in another
    // section is ignored and the default is used.
    const Case cases[] = {
        {nullptr, std::string(kHomeSite)},
        {"[Control]\r\nHomeSite=https://example.org/stats\r\n", "https://example.org/stats"},
        {"[control]\r\nhomesite=http://intranet.test/\r\n", "http://intranet.test/"},
        {"[Other]\r\nHomeSite=https://wrong.test/\r\n", std::string(kHomeSite)},
    };
    for (const Case& c : cases) {
        // Removes the file of the previous case, so a case without one stays without one wherever
        // it stands in the list.
        fs::remove(program / "VornDeal.ini");
        if (c.ini) WriteFile(program / "VornDeal.ini", c.ini);
        TfrmAboutBox about(tarnmod);
        EXPECT_EQ(about.windowTitle(), "About");
        EXPECT_EQ(about.ProductName->text(), "Quillmark Scheduler");
        EXPECT_EQ(about.Comments->text().toStdString(),
                  "Windows 95, 98, NT, 2000 and XP - Build " + note->fileVersion);
        EXPECT_FALSE(about.dxPageControl1->tabBar()->isVisible());
        EXPECT_EQ(about.Edithttp->text().toStdString(), c.home);
        std::vector<std::string> opened;
        // Records the address instead of starting a browser.
        about.OpenAddress = [&](const std::string& address) { opened.push_back(address); };
        about.show();
        QTest::mouseClick(about.Edithttp, Qt::LeftButton);
        EXPECT_EQ(opened, std::vector<std::string>{c.home});
        if (!c.ini) Screenshot(about, "about.png");
        QTest::mouseClick(about.btnOK, Qt::LeftButton);
        EXPECT_FALSE(about.isVisible());
        EXPECT_EQ(about.result(), QDialog::Accepted);
    }
}

// A script carries no version note. The box must still open, with the fixed text before the build
// number unchanged.
TEST_F(TarnmodDialogs, AboutOfAFileWithoutVersionLeavesTheBuildEmpty) {
    WriteFile(program / "tarnmod", "#!/bin/sh\n");
    TfrmAboutBox about(program / "tarnmod");
    EXPECT_EQ(about.Comments->text(), "Windows 95, 98, NT, 2000 and XP - Build ");
}

TEST(HomeSite, OnlyWebAddressesOpen) {
    for (const char* good : {"https://www.quillmark.org/", "http://intranet.test/x?y=1"})
        EXPECT_TRUE(IsWebAddress(good)) << good;
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm",
                            "https://", "ftp://example.org/", ""})
        EXPECT_FALSE(IsWebAddress(bad)) << bad;
}

// --- the service window --------------------------------------------------------------------

class ServiceWindow : public TarnmodDialogs {
protected:
    void SetUp() override {
        TarnmodDialogs::SetUp();
        // The fake service records the stop signal's registry line when it is asked to end.
        WriteFile(program / "vornserv",
                  "#!/bin/bash\n"
                  "here=\"$(dirname \"$0\")\"\n"
                  "trap 'grep -i VorvServFromSched \"$QUILLMARK_REGISTRY\" > \"$here/signal.txt\";"
                  " echo done >> \"$here/signal.txt\"; exit 0' TERM\n"
                  "touch \"$here/ready\"\n"
                  "while :; do sleep 0.05; done\n");
        fs::permissions(program / "vornserv", fs::perms::owner_all);
    }

    // Also runs after a failed assertion, so a test that stops halfway does not leave its service
    // behind.
    void TearDown() override { services.Remove(kServiceName); }

    // Waits for the fake to be ready for the stop request.
    bool Ready() {
        // The script creates this file after it has set its trap. A stop request sent earlier
        // would end it without a record.
        return qm::testing::WaitUntil([this] { return fs::exists(program / "ready"); });
    }

    // Waits for the fake to have written its record.
    std::string Signal() {
        std::string text;
        // The script writes its record in two steps, grep and then echo, so a reader must wait for
        // the closing "done" to avoid half a record.
        const bool written = qm::testing::WaitUntil([&] {
            text = fs::exists(program / "signal.txt") ? ReadFile(program / "signal.txt") : "";
            return text.ends_with("done\n");
        });
        // Cuts off "done\n", which has 5 characters, and leaves the registry line.
        return written ? text.substr(0, text.size() - 5) : "<no record>";
    }

    // The defaulted comparison lets a test compare the state of the four buttons at once.
    struct Buttons {
        bool stop, start, install, uninstall;
        bool operator==(const Buttons&) const = default;
    };
    static Buttons Enabled(const TfrmService& window) {
        return {window.btnStop->isEnabled(), window.btnStart->isEnabled(),
                window.btnInstall->isEnabled(), window.btnUnInstall->isEnabled()};
    }

    // Keeps its services in the test's own folder; root belongs to the base class and therefore
    // exists already.
    platform::ServiceControl services{root / "services"};
};

// Walks through one full life of the service. Each step starts from the state the previous one
// left, so the order of the table matters.
TEST_F(ServiceWindow, ButtonsDriveTheServiceThroughInstallStartStopAndUninstall) {
    TfrmService window(services, program, false);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Service setup");
    EXPECT_TRUE(window.Timer1.isActive());
    EXPECT_EQ(window.Timer1.interval(), 1000);
    struct Step {
        // A pointer to a member names the button without needing a window, so the table can be
        // written before it is applied to one.
        TRzBmpButton1* TfrmService::*button; // nullptr: only look
        const char* status;
        Buttons enabled;
    };
    // The flags stand for stop, start, install and uninstall. A running service can only be
    // stopped, so it has to be stopped before it can be uninstalled.
    const Step steps[] = {
        {nullptr, "The Quillmark Service is not installed", {false, false, true, false}},
        {&TfrmService::btnInstall, "The service is not running", {false, true, false, true}},
        {&TfrmService::btnStart, "The service is running", {true, false, false, false}},
        {&TfrmService::btnStop, "The service is not running", {false, true, false, true}},
        {&TfrmService::btnUnInstall,
         "The Quillmark Service is not installed",
         {false, false, true, false}},
    };
    // Disabled buttons look disabled in the skin, and the status reads from its start.
    const auto text = [](TRzBmpButton1* button) {
        return button->palette().color(button->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::ButtonText);
    };
    for (TRzBmpButton1* off : {window.btnStop, window.btnStart, window.btnUnInstall})
        EXPECT_NE(text(off), text(window.btnInstall)) << off->text().toStdString();
    // A cursor at the end could scroll the field and hide the beginning of the text.
    EXPECT_EQ(window.ServiceStatus->cursorPosition(), 0);
    EXPECT_GE(window.ServiceStatus->width(),
              window.ServiceStatus->fontMetrics().horizontalAdvance(window.ServiceStatus->text()));
    Screenshot(window, "service-not-installed.png");
    for (const Step& step : steps) {
        if (step.button == &TfrmService::btnStop) {
            ASSERT_TRUE(Ready());
        }
        if (step.button) QTest::mouseClick(window.*step.button, Qt::LeftButton);
        // Checked straight after the click without waiting for the timer, so the click itself must
        // bring the display up to date.
        EXPECT_EQ(window.ServiceStatus->text().toStdString(), step.status);
        EXPECT_EQ(Enabled(window), step.enabled) << step.status;
        if (step.button == &TfrmService::btnInstall) Screenshot(window, "service.png");
        if (step.button == &TfrmService::btnStop) {
            // The fake copied the line when it got the stop request, so the value must have been
            // written before the service was asked to end.
            EXPECT_EQ(Signal(), "\"VorvServFromSched\"=\"True\"\n");
            EXPECT_EQ(Registry("VorvServCalled", "VorvServFromSched"), "");
        }
    }
    QTest::mouseClick(window.btnClose, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ServiceWindow, InARemoteSessionTheStopSignalIsOnlyCleared) {
    ASSERT_EQ(
        services.Install({"VornServer", "Quillmark Scheduler", {(program / "vornserv").string()}}),
        platform::ServiceResult::Ok);
    ASSERT_EQ(services.Start("VornServer"), platform::ServiceResult::Ok);
    // A value from earlier makes it visible whether the window writes its own before stopping the
    // service.
    platform::RegistryStore(root / "registry.reg")
        .Write(platform::Hive::LocalMachine, "SOFTWARE\\Quillmark\\VorvServCalled",
               "VorvServFromSched", "left over");
    TfrmService window(services, program, true);
    window.show();
    EXPECT_EQ(window.ServiceStatus->text(), "The service is running");
    ASSERT_TRUE(Ready());
    QTest::mouseClick(window.btnStop, Qt::LeftButton);
    // The service still saw the old value, so no signal was set before the stop; the next check
    // shows that it was emptied afterwards.
    EXPECT_EQ(Signal(), "\"VorvServFromSched\"=\"left over\"\n");
    EXPECT_EQ(Registry("VorvServCalled", "VorvServFromSched"), "");
    EXPECT_EQ(window.ServiceStatus->text(), "The service is not running");
}

TEST_F(ServiceWindow, APendingStateLeavesTheButtonsAndTheTimerFollowsChanges) {
    TfrmService window(services, program, false);
    window.show();
    const Buttons before = Enabled(window);
    // Another program installs the service: the next tick shows it.
    ASSERT_EQ(
        services.Install({"VornServer", "Quillmark Scheduler", {(program / "vornserv").string()}}),
        platform::ServiceResult::Ok);
    // No events have been handled since the installation, so the timer has not fired and the old
    // text must still be there.
    EXPECT_EQ(window.ServiceStatus->text(), "The Quillmark Service is not installed");
    // Waits with the event loop running, which the timer needs in order to fire.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.ServiceStatus->text() == "The service is not running"; },
        qm::testing::kPatienceMs));
    EXPECT_NE(Enabled(window), before);
    // A stopping service (its process ignores the request for a while) keeps the buttons.
    WriteFile(program / "vornserv", "#!/bin/bash\ntrap '' TERM\nsleep 1.5\n");
    // The script was replaced before this start, so the new process is the one that ignores the
    // stop request for 1.5 seconds.
    ASSERT_EQ(services.Start("VornServer"), platform::ServiceResult::Ok);
    window.RefreshState();
    // The buttons of the running state, kept for comparison with those shown while the service is
    // stopping.
    const Buttons running = Enabled(window);
    ASSERT_EQ(services.Stop("VornServer"), platform::ServiceResult::Ok);
    window.RefreshState();
    EXPECT_EQ(window.ServiceStatus->text(), "The service is stopping");
    // A state in between leaves the buttons as they were, so they do not change until the service
    // has settled.
    EXPECT_EQ(Enabled(window), running);
}

// --- the main window's links and menu ------------------------------------------------------

class MainWindowDialogs : public TarnmodDialogs {
protected:
    void SetUp() override {
        TarnmodDialogs::SetUp();
        // Keeps what the window stores in the user's data folder inside the temporary root.
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        const fs::path source = std::getenv("QM_SOURCE_DIR");
        ASSERT_EQ(RunCommand({"bash", (source / "scheduler/schema/create-tables.sh").string(),
                              (program / "DataMain").string()})
                      .exitCode,
                  0);
        // 99999 lies far in the future, so the task does not fall due during a test.
        ASSERT_EQ(RunCommand({"sqlite3", (program / "DataMain/Schedule.DB").string()},
                             "INSERT INTO Schedule (Description, TaskDescription, NextRunAt) "
                             "VALUES ('Shop', 'Weekly', 99999);")
                      .exitCode,
                  0);
        dm.emplace(program);
        dm->OpenTables();
        // The hooks answer for the outside world: questions get no, the service has a fixed text
        // and quitting does nothing, so the test process lives on. The log and service windows are
        // the real ones.
        TarnmodEnvironment env;
        env.confirm = [](QWidget*, const std::string&) { return false; };
        env.serviceStatusText = [] { return std::string("The service is not running"); };
        env.quit = [] {};
        env.showLogView = [this](QWidget* owner) { ShowLogview(program, owner); };
        env.showService = [this](QWidget* owner) { ShowService(program, false, owner); };
        window =
            std::make_unique<TfrmTarnmodule>(*dm, components, QDBusConnection(""), std::move(env));
        // Handles what the constructor queued, so that the tests start with a settled window.
        QCoreApplication::processEvents();
    }

    // Runs act, which opens a modal window; notes what is seen while it is open, then
    // closes it. Fails when no such window opened within the test's patience.
    template <class Dialog>
    void WhileOpen(const std::function<void()>& act, const std::function<void(Dialog&)>& look) {
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        const auto started = std::chrono::steady_clock::now();
        // act does not return while the dialog is open, so the look happens from this timer, which
        // the dialog's own event loop keeps serving.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Only a window of the expected type is examined. After the patience has run out
            // another one is closed, so act returns and the test fails instead of hanging.
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                seen = true;
                look(*dialog);
                // Ends the dialog's event loop and so lets act return.
                dialog->reject();
            } else if (std::chrono::steady_clock::now() - started > qm::testing::kPatience) {
                if (QWidget* other = QApplication::activeModalWidget()) other->close();
            }
        });
        poll.start();
        act();
        poll.stop();
        EXPECT_TRUE(seen);
    }

    // Asks through a sqlite3 process of its own, so the answer is what another program would see
    // in the table and not a value held in memory.
    bool SiteLocked() {
        return RunCommand({"sqlite3", (program / "DataMain/sSite.DB").string(),
                           "SELECT RecordLocked FROM sSite WHERE Description = 'Shop';"})
            .output.starts_with("1");
    }

    // Declared before the window, which refers to it; members are destroyed in reverse order, so
    // the window goes first.
    std::optional<TDMSched> dm;
    qm::testing::ImmediateComponents components;
    std::unique_ptr<TfrmTarnmodule> window;
};

TEST_F(MainWindowDialogs, ViewLogAndServiceOptionsPauseTheSchedulerWhileOpen) {
    // The lock is a mark in the site's row, so SiteLocked needs a row for 'Shop' to find.
    ASSERT_EQ(RunCommand({"sqlite3", (program / "DataMain/sSite.DB").string(),
                          "INSERT INTO sSite (Description) VALUES ('Shop');"})
                  .exitCode,
              0);
    WriteSchedLog(program, "An earlier run");
    // Runs with the scheduler on and off, because closing the dialog must bring back the earlier
    // state and not simply switch it on.
    for (bool on : {true, false}) {
        window->SetSchedulerRunning(on);
        WhileOpen<TfrmLogview>([&] { QTest::mouseClick(window->btnViewlog, Qt::LeftButton); },
                               [&](TfrmLogview& view) {
                                   EXPECT_EQ(Text(view.RichEdit1), "An earlier run\n");
                                   // The scheduler is paused and the site marked as locked only
                                   // while the dialog is open; both are checked again after it
                                   // closes.
                                   EXPECT_FALSE(window->SchedStarted());
                                   EXPECT_TRUE(SiteLocked());
                               });
        EXPECT_EQ(window->SchedStarted(), on);
        EXPECT_FALSE(SiteLocked());
        WhileOpen<TfrmService>([&] { QTest::mouseClick(window->btnMyService, Qt::LeftButton); },
                               [&](TfrmService& service) {
                                   EXPECT_EQ(service.ServiceStatus->text(),
                                             "The Quillmark Service is not installed");
                                   EXPECT_FALSE(window->SchedStarted());
                               });
        EXPECT_EQ(window->SchedStarted(), on);
    }
}

TEST_F(MainWindowDialogs, TheAboutMenuOpensTheAboutBox) {
    QAction* about = nullptr;
    for (QAction* action : window->menuBar()->actions())
        if (action->text() == "&About") about = action;
    // Stops the test if the caption was not found, since the pointer is used next.
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->menu(), nullptr); // a menu bar item that acts when clicked
    WhileOpen<TfrmAboutBox>(
        [&] { about->trigger(); },
        [](TfrmAboutBox& box) { EXPECT_EQ(box.ProductName->text(), "Quillmark Scheduler"); });
}

TEST_F(MainWindowDialogs, TheDNSWindowSitsBesideTheShownWindowAndOffScreenOtherwise) {
    // No Ostwind on a bus-less connection: the window reports the missing program,
    // logs the creation error and closes.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    for (bool shown : {true, false}) {
        shown ? window->showNormal() : window->hide();
        window->move(100, 80);
        // Stays empty until a message box whose parent is the DNS window has been seen, so the
        // assertion below also proves that the window existed.
        std::optional<QPoint> placed;
        std::vector<std::string> boxes;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // The box belongs to the DNS window.
                if (auto* dns = qobject_cast<TfrmDNSLook*>(box->parentWidget()))
                    placed = dns->pos();
                boxes.push_back(box->text().toStdString());
                // Closing the box lets the call that opened it go on.
                box->accept();
            }
        });
        poll.start();
        // A log from the first turn would satisfy the check at the end of the second.
        fs::remove(program / "SchedLog.log");
        window->RunDNSLook({2, 999999, "Shop", "Fast"});
        poll.stop();
        ASSERT_TRUE(placed);
        // With the main window at (100, 80) the DNS window stands at (130, 110). For a hidden one
        // its corner lies at the width and height of the screen, just outside the visible area.
        EXPECT_EQ(*placed,
                  shown ? window->pos() + QPoint(30, 30) : QPoint(screen.width(), screen.height()));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("does not exist"), std::string::npos) << boxes[0];
        EXPECT_TRUE(ReadFile(program / "SchedLog.log").starts_with("Error: "));
    }
}

} // namespace
