// The main window offscreen, driven by real clicks and keys over a program folder of
// its own. With QM_SCREENSHOT set, the first test saves a picture of the window there.
#include "common/QtColor.h"
#include "common/RzBmpButton2.h"
#include "common/Settings.h"
#include "common/Skin.h"
#include "common/tests/QtTestApplication.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/testing/TestSupport.h"
#include "scheduler/BusComponents.h"
#include "scheduler/testing/ImmediateComponents.h"
#include "scheduler/tests/TarnmodWindowFixture.h"
#include "scheduler/ui/HomeSite.h"
#include "scheduler/ui/TaskGrid.h"
#include "scheduler/ui/TfrmTarnmodule.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qm;
using qm::testing::RunCommand;

namespace {

// Relative to the LocalMachine hive: the exit test writes a value under this key and later expects
// it to be gone.
const char* const kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

using TarnmodWindowTest = qm::testing::TarnmodWindowFixture;

// The fixture sets neither a remote session nor a tray, so this is the plain local start that the
// later tests build on. Row 0 is the Intranet task, inserted active, which is why its check box
// must be ticked.
TEST_F(TarnmodWindowTest, OpensWithTheTasksTheSwitchOnAndTheStopButtonHidden) {
    auto window = Open();
    EXPECT_EQ(window->windowTitle(), "Quillmark Scheduler");
    EXPECT_TRUE(window->isVisible()); // no tray host: it starts shown
    EXPECT_EQ(window->Listview1->rowCount(), 2);
    EXPECT_EQ(window->Listview1->item(0, 1)->text(), "Daily breakdown");
    EXPECT_EQ(window->Listview1->item(0, TaskGrid::ActiveColumn())->checkState(), Qt::Checked);
    EXPECT_EQ(window->Listview1->horizontalHeaderItem(15)->text(), "Last Day");
    EXPECT_EQ(window->dxPageControl1->currentWidget(), window->TabView);
    EXPECT_FALSE(window->dxPageControl1->isTabVisible(1));
    EXPECT_EQ(window->PanelbtnStop->width(), 0);
    EXPECT_FALSE(window->lblCaption2->isVisible());
    EXPECT_TRUE(window->SchedStarted());
    EXPECT_EQ(window->SchedStartedButton->text(), "Scheduler is running");
    EXPECT_TRUE(window->RunLoop().Timer1().isActive());
    EXPECT_EQ(SqlValue("Global.DB", "SELECT SchedRunning FROM Global"), "1");
    EXPECT_EQ(Log(), ""); // starting writes no log line
    window->ShowStopButton(true); // at least the designed 24 pixels, and room for "Stop"
    // The width is the larger of 24 and the button's size hint, so a hint of 40 gives 40. The next
    // check proves that the hint is what decides here, not the minimum.
    EXPECT_EQ(window->PanelbtnStop->width(), std::max(24, window->btnStop->sizeHint().width()));
    EXPECT_GT(window->btnStop->sizeHint().width(), 24);
    window->ShowStopButton(false);
    // Resizing comes after all the checks, so a picture run tests the same window as a normal run.
    // The short wait lets layout and painting finish before the grab.
    if (const char* shot = std::getenv("QM_SCREENSHOT")) {
        window->resize(1000, 560);
        QTest::qWait(100);
        window->grab().save(shot);
    }
}

// The steps form a chain: each one starts from the state the previous one left, beginning with the
// scheduler on as Open leaves it. Reordering them would change what each act does.
TEST_F(TarnmodWindowTest, SwitchClicksAndTrayMenuWriteStateCaptionsAndLogLines) {
    auto window = Open();
    struct Step {
        std::function<void()> act;
        bool running;
        const char* logEnd; // nullptr: no new line
    };
    QMenu* tray = window->PopupMenu1;
    // Looks the action up by its caption when the step runs, not when the table is built, so a
    // caption that changes with the state is found under its current text.
    auto trayAction = [tray](const char* caption) {
        for (QAction* action : tray->actions())
            if (action->text() == caption) return action;
        // The cast gives both returns the type QAction*, which the deduced return type of the
        // lambda needs. A caption that matches nothing yields null, and the steps trigger the
        // result unchecked, so captions must match exactly.
        return static_cast<QAction*>(nullptr);
    };
    // Stopping by the button logs a line while stopping by the tray menu logs none; starting logs
    // the same line either way.
    const Step steps[] = {
        {[&] { QTest::mouseClick(window->SchedStartedButton, Qt::LeftButton); }, false,
         " - Scheduler stopped manually\r\n"},
        {[&] { QTest::mouseClick(window->SchedStartedButton, Qt::LeftButton); }, true,
         " - Scheduler started manually\r\n"},
        {[&] { trayAction("Stop the scheduler")->trigger(); }, false, nullptr},
        {[&] { trayAction("Start the scheduler")->trigger(); }, true,
         " - Scheduler started manually\r\n"},
    };
    for (const Step& step : steps) {
        // Taken before the act so that only the text added by this step is compared. The log must
        // only grow: were it shorter afterwards, substr would throw.
        const std::string before = Log();
        step.act();
        EXPECT_EQ(window->SchedStarted(), step.running);
        EXPECT_EQ(SqlValue("Global.DB", "SELECT SchedRunning FROM Global"),
                  step.running ? "1" : "0");
        EXPECT_EQ(window->SchedStartedButton->text().toStdString(),
                  step.running ? "Scheduler is running" : "Scheduler is stopped");
        EXPECT_EQ(window->SchedStartedButton->toolTip().toStdString(),
                  step.running ? "The scheduler is running - Press this button to stop it"
                               : "The scheduler is stopped - Press this button to start it");
        const std::string added = Log().substr(before.size());
        if (!step.logEnd) {
            EXPECT_EQ(added, "");
        } else {
            // An entry carries a line break on both sides: it opens with one and, as the expected
            // endings show, closes with another.
            EXPECT_EQ(added.substr(0, 2), "\r\n");
            EXPECT_TRUE(added.ends_with(step.logEnd)) << added;
        }
    }
    // Both results equal the state before the call: the last step left the scheduler running, so
    // switching it off gives true, and switching it on again gives false.
    EXPECT_TRUE(window->SetSchedulerRunning(false));
    EXPECT_FALSE(window->SetSchedulerRunning(true));
}

TEST_F(TarnmodWindowTest, ExitAndUnloadAsksByTheServiceStateAndEndsOnlyOnYes) {
    struct Case {
        const char* service;
        bool yes;
        const char* line2;
    };
    const Case cases[] = {
        {"The service is not running", false, "no scheduled tasks will run if you exit now"},
        {"The Quillmark Service is not installed", true,
         "no scheduled tasks will run if you exit now"},
        {"The service is running", false,
         "scheduled tasks will run automatically when the system is rebooted"},
    };
    // Each pass writes the registry values anew because the pass before had its value removed. The
    // window lives for one pass only, and Open reopens the tables that its end closed.
    for (const Case& c : cases) {
        platform::RegistryStore registry(root / "registry.reg");
        for (const char* key : {kRun, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"})
            ASSERT_TRUE(registry.Write(platform::Hive::LocalMachine, key, "Quillmark Scheduler",
                                       "/opt/tarnmod"));
        // The environment's callbacks read these members when they are called, so they need only
        // be set before the click.
        serviceText = c.service;
        answer = c.yes;
        quits = 0;
        auto window = Open();
        QTest::mouseClick(window->btnExitAndUnload, Qt::LeftButton);
        EXPECT_TRUE(asked.starts_with("You have chosen to exit Quillmark scheduler.\r\r"));
        EXPECT_NE(asked.find(c.line2), std::string::npos) << asked;
        EXPECT_TRUE(asked.ends_with("\rDo you want to exit now?"));
        EXPECT_EQ(quits, c.yes ? 1 : 0);
        // Answering no must leave the run timer going, so tasks still run; only yes stops it.
        EXPECT_EQ(window->RunLoop().Timer1().isActive(), !c.yes);
        // Checked in all three cases: the value is gone whether the answer was yes or no.
        EXPECT_FALSE(registry.Read(platform::Hive::LocalMachine, kRun, "Quillmark Scheduler"));
    }
}

// With the program's own way of ending: the event loop returns, although the shown
// window refuses to close (it only hides to the tray).
TEST_F(TarnmodWindowTest, ExitAndUnloadAnsweredYesEndsTheEventLoop) {
    // Set before Open, which copies it into the environment; left empty, Open would only count the
    // calls in `quits`.
    quit = RealTarnmodEnvironment().quit;
    answer = true;
    auto window = Open();
    ASSERT_TRUE(window->isVisible());
    // A zero timer fires once the event loop runs, so the click and the ending it causes happen
    // inside exec. With the window as context, the shot is dropped if the window is destroyed
    // first.
    QTimer::singleShot(0, window.get(),
                       [&] { QTest::mouseClick(window->btnExitAndUnload, Qt::LeftButton); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // A loop that is never ended returns 1 here instead of hanging the test, which tells it apart
    // from the expected 0.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(qm::testing::kPatienceMs);
    EXPECT_EQ(QApplication::exec(), 0);
    // A single-shot timer goes inactive when it fires, so an active one proves that the button
    // ended the loop.
    EXPECT_TRUE(watchdog.isActive());
    watchdog.stop();
    EXPECT_NE(asked.find("Do you want to exit now?"), std::string::npos);
}

TEST_F(TarnmodWindowTest, ATrayDoubleClickShowsTheWindowWithoutTheMenu) {
    auto window = Open();
    window->hide();
    // A menu opened by the first click would take the second one.
    int menus = 0;
    QObject::connect(window->PopupMenu1, &QMenu::aboutToShow, [&] { ++menus; });
    // Waiting 100 ms beyond the interval gives a delayed menu time to appear: with an interval of
    // 400 ms the wait is 500 ms.
    const int interval = QApplication::doubleClickInterval();
    emit window->CoolTrayIcon1->activated(QSystemTrayIcon::Trigger);
    emit window->CoolTrayIcon1->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window->isVisible());
    QTest::qWait(interval + 100);
    EXPECT_EQ(menus, 0);
    // One click alone opens the menu once no second click can follow.
    emit window->CoolTrayIcon1->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menus == 1; }, qm::testing::kPatienceMs));
    EXPECT_TRUE(window->PopupMenu1->isVisible());
    window->PopupMenu1->close();
}

// Keeps the web addresses handed to the desktop instead of opening them.
class WebAddresses : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name, so "Open" must stay a slot that takes a QUrl.
    WebAddresses() { QDesktopServices::setUrlHandler("https", this, "Open"); }
    // URL handlers are registered for the whole process, so this one must go with its object or
    // later https addresses would still be sent to it.
    ~WebAddresses() override { QDesktopServices::unsetUrlHandler("https"); }
    QStringList opened;
public slots:
    void Open(const QUrl& url) { opened << url.toString(); }
};

// The recorder is declared before the window and so outlives it.
TEST_F(TarnmodWindowTest, TheBackImageOpensTheHomePageAsTheHomeLinkDoes) {
    WebAddresses addresses;
    auto window = Open();
    // The label gets a size of its own because mouseClick aims at the widget's centre, here (20,
    // 10).
    window->Image3->setPixmap(QPixmap(40, 20));
    window->Image3->resize(40, 20);
    QTest::mouseClick(window->Image3, Qt::LeftButton);
    QTest::mouseClick(window->btnHome, Qt::LeftButton);
    EXPECT_EQ(addresses.opened, QStringList({QString::fromUtf8(kHomeSite.data()),
                                             QString::fromUtf8(kHomeSite.data())}));
}

TEST_F(TarnmodWindowTest, TheSiteLockedLastIsTheCurrentSiteAndIsUnlockedAtTheEnd) {
    auto window = Open();
    ASSERT_TRUE(dm->LockSite("Shop"));
    EXPECT_EQ(dm->CurrentSite(), "Shop");
    // Destroying the window must release the lock while the data module still lives; a separate
    // sqlite3 process then reads what really reached the table.
    window.reset();
    EXPECT_EQ(SqlValue("sSite.DB", "SELECT RecordLocked FROM sSite WHERE Description = 'Shop'"),
              "0");
}

// The idle refresh leaves the grid alone while the site the tables stand on (the one
// locked or unlocked last) is locked.
TEST_F(TarnmodWindowTest, TheIdleRefreshWaitsWhileTheCurrentSiteIsLocked) {
    Sql("Global.DB", "UPDATE Global SET TermServicesAware = 1;");
    DateTime clock = 46000;
    // Captures the variable by reference, so moving `clock` later moves the window's time too.
    idleClock = [&] { return clock; };
    auto window = Open();
    // Inserted from outside the program, so the grid can learn of the third row only by a refresh.
    Sql("Schedule.DB",
        "INSERT INTO Schedule (Description, TaskDescription) VALUES ('Shop', 'New');");
    ASSERT_TRUE(dm->LockSite("Shop"));
    // Times are counted in days, so this is seven seconds.
    clock += 7.0 / 86400;
    window->AppIdle();
    EXPECT_EQ(window->Listview1->rowCount(), 2);
    ASSERT_TRUE(dm->UnlockSite("Shop"));
    // The clock has not moved since the blocked attempt: a refresh held back by the lock stays due
    // and happens at the first idle call after unlocking.
    window->AppIdle();
    EXPECT_EQ(window->Listview1->rowCount(), 3);
}

TEST_F(TarnmodWindowTest, HoveredLinksTakeTheLinkButtonsOwnColours) {
    auto window = Open();
    for (TRzBmpButton2* link : {window->btnAdd, window->btnExitAndUnload, window->btnHome}) {
        EXPECT_EQ(link->HiColor(), Rgb(146, 125, 116));
        EXPECT_EQ(link->HiFontColor(), Rgb(128, 128, 128));
    }
}

// A skin of its own under the program folder, chosen in the product settings.
class SkinnedWindow : public TarnmodWindowTest {
protected:
    // Must run before Open. The setting holds only the folder's name, not its path.
    void UseSkin(const std::string& settings) {
        fs::create_directories(skin);
        qm::testing::WriteFile(skin / "settings.ini", settings);
        WriteProductSetting(kControlSubkey, "Skin", skin.filename().string());
    }
    // The skin folder lies outside the fixture's temporary root, so it is removed by hand, and the
    // skin name is put back for the tests that follow.
    void TearDown() override {
        fs::remove_all(skin);
        SetSkinName("Base");
    }
    // The process id keeps test processes running side by side out of each other's folder.
    fs::path skin = platform::ProgramFolder() / "Skins" /
                    ("window-test-" + std::to_string(::getpid()));
};

TEST_F(SkinnedWindow, TheWindowColourIsTheDefaultOfThePanelsAndColumnHeadersColourTheHeader) {
    // No panel is named in these settings, so the red expected on the panels can come only from
    // WindowColor.
    UseSkin("[BackgroundColors]\r\nWindowColor=255,0,0\r\nColumn headers=214,218,224\r\n"
            "[TextColors]\r\nColumn headers=0,0,160\r\n");
    auto window = Open();
    const QColor red(255, 0, 0);
    for (QWidget* panel : {static_cast<QWidget*>(window->TopPanel),
                           static_cast<QWidget*>(window->ImgPanel1),
                           static_cast<QWidget*>(window->folderOptions),
                           static_cast<QWidget*>(window->PanelToolbar)}) {
        SCOPED_TRACE(panel->objectName().toStdString());
        EXPECT_EQ(panel->palette().color(QPalette::Window), red);
    }
    EXPECT_EQ(window->btnAdd->Color(), Rgb(255, 0, 0));
    EXPECT_EQ(window->btnHome->Color(), Rgb(255, 0, 0));
    window->resize(900, 500);
    QHeaderView* header = window->Listview1->horizontalHeader();
    const QImage image = header->grab().toImage();
    EXPECT_EQ(image.pixelColor(3, image.height() / 2), QColor(214, 218, 224));
    bool captionColour = false;
    // Smoothed letter edges blend with the background, so one pixel of the exact text colour
    // anywhere in the first header section is enough. The flag in both conditions ends the search
    // there.
    for (int x = 0; x < header->sectionSize(0) && !captionColour; ++x)
        for (int y = 0; y < image.height() && !captionColour; ++y)
            captionColour = image.pixelColor(x, y) == QColor(0, 0, 160);
    EXPECT_TRUE(captionColour);
}

TEST_F(TarnmodWindowTest, TheGridShowsNextRunAtInItsDisplayFormat) {
    struct Row {
        const char* nextRunAt;
        const char* shown;
    };
    // The whole part is the day and the fraction the time: .5 is noon, and .0625 of 24 hours is
    // 1.5 hours, hence 01:30 AM.
    const Row rows[] = {
        {"46000.5", "9 Dec 2025 : 12:00 PM"},
        {"46001.0625", "10 Dec 2025 : 01:30 AM"},
        {"999999", ""}, // no more runs
    };
    auto window = Open();
    for (const Row& row : rows) {
        Sql("Schedule.DB", std::string("UPDATE Schedule SET NextRunAt = ") + row.nextRunAt +
                               " WHERE Description = 'Intranet';");
        // The update goes past the program, so the grid shows the old value until this message
        // makes it reload.
        window->WindowMessage(kWMRefreshData);
        EXPECT_EQ(window->Listview1->item(0, 4)->text().toStdString(), row.shown) << row.nextRunAt;
    }
    EXPECT_EQ(window->Listview1->horizontalHeaderItem(4)->text(), "NextRunAt");
}

// The fixture reports no tray, so hiding the window would leave no way back to it.
TEST_F(TarnmodWindowTest, CloseToTrayWithoutATrayHostMinimises) {
    auto window = Open();
    QTest::mouseClick(window->btnExit, Qt::LeftButton);
    EXPECT_TRUE(window->isMinimized());
    EXPECT_TRUE(window->isVisible()); // still reachable from the taskbar
    window->WindowMessage(kWMShowScheduler);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(quits, 0);
}

// The counterpart of the local start: the caption hidden there is shown here, and starting a task
// by hand is disabled.
TEST_F(TarnmodWindowTest, ARemoteSessionStartsSwitchedOffWithoutTimer) {
    auto window = Open(true);
    EXPECT_FALSE(window->SchedStarted());
    EXPECT_FALSE(window->RunLoop().Timer1().isActive());
    EXPECT_TRUE(window->lblCaption2->isVisible());
    EXPECT_FALSE(window->btnStartNow->isEnabled());
    EXPECT_EQ(Log(), "");
}

TEST_F(TarnmodWindowTest, TheSwitchFollowsAnotherInstanceOnlyWhenTermServicesAware) {
    auto window = Open();
    // False has to come first: the switch must stay on although the table says 0. Once it had
    // followed the table, that could no longer be seen.
    for (bool aware : {false, true}) {
        Sql("Global.DB", std::string("UPDATE Global SET SchedRunning = 0, TermServicesAware = ") +
                             (aware ? "1" : "0") + ";");
        // The idle handler runs when the event loop is about to wait.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(window->SchedStarted(), !aware);
    }
    EXPECT_EQ(window->SchedStartedButton->text(), "Scheduler is stopped");
    // Following another instance is not a manual switch and leaves no log line.
    EXPECT_EQ(Log(), "");
}

TEST_F(TarnmodWindowTest, SpaceOnScheduleActiveSwitchesTheTaskAndTheGridSelectsFTPSites) {
    auto window = Open();
    window->Listview1->setFocus();
    // Row 1 is the Shop task, inserted inactive, so the first Space must turn its 0 into 1. A
    // second switch would bring back 0, which is how the later check notices a wrong reaction.
    window->Listview1->setCurrentCell(1, TaskGrid::ActiveColumn());
    QTest::keyClick(window->Listview1, Qt::Key_Space);
    EXPECT_EQ(SqlValue("Schedule.DB", "SELECT ScheduleActive FROM Schedule WHERE Dummy = 2"), "1");
    window->Listview1->setCurrentCell(1, 0);
    QTest::keyClick(window->Listview1, Qt::Key_Space); // another column: nothing
    EXPECT_EQ(SqlValue("Schedule.DB", "SELECT ScheduleActive FROM Schedule WHERE Dummy = 2"), "1");

    // visualRect answers in viewport coordinates, so the click has to go to the viewport and not
    // to the table itself.
    const QRect shop = window->Listview1->visualRect(window->Listview1->model()->index(1, 0));
    QTest::mouseClick(window->Listview1->viewport(), Qt::LeftButton, {}, shop.center());
    // The Shop site uses the AutoFTP method, so selecting its task opens the panel; Intranet uses
    // File, and the panel closes to width 0.
    EXPECT_EQ(window->PanelFTP->width(), 44);
    const QRect intranet = window->Listview1->visualRect(window->Listview1->model()->index(0, 0));
    QTest::mouseClick(window->Listview1->viewport(), Qt::LeftButton, {}, intranet.center());
    EXPECT_EQ(window->PanelFTP->width(), 0);
}

TEST_F(TarnmodWindowTest, WindowMessagesRefreshQuitAndIgnoreUnknownNumbers) {
    auto window = Open();
    Sql("Schedule.DB", "INSERT INTO Schedule (Description, TaskDescription) VALUES ('Shop', 'New');");
    window->WindowMessage(0x46A);
    EXPECT_EQ(window->Listview1->rowCount(), 3);
    // Includes zero and the largest 32-bit value; none of them may end the program.
    for (unsigned unknown : {0u, 0x11u, 0x4A7u, 0xFFFFFFFFu}) window->WindowMessage(unknown);
    EXPECT_EQ(quits, 0);
    window->WindowMessage(kWMQuit);
    // `answer` is still false, so quitting by message does not depend on a yes to the
    // confirmation.
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window->RunLoop().Timer1().isActive());
}

} // namespace

#include "TarnmodWindowTest.moc"
