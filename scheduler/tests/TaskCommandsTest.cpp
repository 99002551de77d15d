// The task commands and dialogs of the main window offscreen, driven by real clicks and
// keys, with the tables read by sqlite3 while a dialog is open. With QM_SCREENSHOT_ADD
// or QM_SCREENSHOT_EDIT set, the dialog is saved there as a picture.
#include "common/RzBmpButton1.h"
#include "common/RzBmpButton2.h"
#include "platform/ServiceControl.h"
#include "scheduler/tests/OnModal.h"
#include "scheduler/tests/TarnmodWindowFixture.h"
#include "scheduler/ui/TaskGrid.h"
#include "scheduler/ui/TfrmAboutBox.h"
#include "scheduler/ui/TfrmLogview.h"
#include "scheduler/ui/TfrmService.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace qm;

namespace {

using qm::testing::OnModal;

// Picks a pick list's item by keys: Home, then Down to it.
void Choose(QComboBox* combo, int index) {
    // The keys go through the combo's own handling, so its signals fire as they do for a user:
    // index 2 is Home, Down, Down. Both keys skip disabled items, so the index holds only for a
    // list without them.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
}

// Clicks the middle of the row's first column. The click goes to the viewport because visualRect
// gives viewport coordinates and item views take their mouse events there. The row has to be
// scrolled into view, or the point falls outside.
void ClickRow(QTableWidget* grid, int row, Qt::KeyboardModifiers modifiers = {}) {
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cell.center());
}

// Selects all and deletes it before typing, so the old text goes by key events too. An empty text
// simply leaves the field empty.
void Retype(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Adds to the window fixture what the command tests share: a third site and readers for the two
// flags a command changes, the site's lock and the scheduler's running flag. Both readers return
// text, so tests join them into one string such as "01".
class TaskCommandsTest : public qm::testing::TarnmodWindowFixture {
protected:
    // The base comes first, since it makes the tables this insert needs. Blog is a site without a
    // task, next to Intranet and Shop, which have one each.
    void SetUp() override {
        TarnmodWindowFixture::SetUp();
        Sql("sSite.DB", "INSERT INTO sSite (Description, Method) VALUES ('Blog', 'File');");
    }
    // The list of waiting handlers is shared by the tests. Handlers that no dialog used up hold
    // references to locals of the finished test, so they must be gone before the next dialog
    // opens.
    void TearDown() override { qm::testing::waitingForModal.clear(); }
    // The site name is pasted into the statement as it stands, so it must not contain a single
    // quote.
    std::string Locked(const char* site) {
        return SqlValue("sSite.DB",
                        std::string("SELECT RecordLocked FROM sSite WHERE Description = '") +
                            site + "'");
    }
    // Reads the stored flag rather than the window's state: 1 while the scheduler runs, 0 while a
    // command has it paused.
    std::string Running() { return SqlValue("Global.DB", "SELECT SchedRunning FROM Global"); }
    // Without the variable the dialog keeps its own size, so an ordinary run is not disturbed. The
    // 100 ms let the event loop lay out and paint the new size before the grab.
    void Save(QWidget* dialog, const char* variable) {
        if (const char* shot = std::getenv(variable)) {
            dialog->resize(520, 470);
            QTest::qWait(100);
            dialog->grab().save(shot);
        }
    }
};

TEST_F(TaskCommandsTest, AddForThreeSitesCarriesTheTemplatesRepeatAndPausesTheScheduler) {
    auto window = Open();
    ClickRow(window->Listview1, 0); // the Intranet task: its site is locked
    std::string during, gridOrder;
    // The handler has to be waiting before btnAdd is clicked, because that click returns only
    // after the dialog has closed. Whatever must be seen while the dialog is open is therefore
    // noted in here and compared afterwards.
    OnModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmAddSched*>(modal);
        ASSERT_TRUE(dialog);
        // Scheduler flag first, then the lock: "01" means paused and locked.
        during = Running() + Locked("Intranet");
        EXPECT_EQ(dialog->windowTitle(), "New task");
        EXPECT_EQ(dialog->btnCancel->text(), "&Close");
        EXPECT_EQ(dialog->PageControl->currentWidget(), dialog->TabRunAt);
        EXPECT_FALSE(dialog->Finish->isEnabled()); // no site selected
        EXPECT_TRUE(dialog->EditPassword->text().isEmpty());
        Save(dialog, "QM_SCREENSHOT_ADD");
        // Item 1 of the period list is Hour(s), so this makes a repeat of 6 hours; item 1 of the
        // format list is HTML. Both turn up again in the stored tasks below.
        Retype(dialog->DBRepeatEvery, "6");
        Choose(dialog->DBComboPeriod, 1);
        Choose(dialog->DBComboReportFormat, 1);
        Retype(dialog->DBTaskDescription, "Morning report");
        // Plain clicks add up in this grid: after three of them without a modifier all three sites
        // are selected, and Finish makes one task for each.
        for (int row = 0; row < 3; ++row) {
            ClickRow(dialog->DBChooseSite, row);
            gridOrder += dialog->DBChooseSite->item(row, 0)->text().toStdString() + ";";
        }
        EXPECT_TRUE(dialog->Finish->isEnabled());
        QTest::mouseClick(dialog->Finish, Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible()); // stays open for further tasks
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(window->btnAdd, Qt::LeftButton);
    EXPECT_EQ(during, "01");
    // Closing the dialog has to undo both changes: the scheduler runs again and the site is
    // unlocked.
    EXPECT_EQ(Running(), "1");
    EXPECT_EQ(Locked("Intranet"), "0");
    // Only the first and the last message are pinned. The check for an empty list guards front and
    // back, which need at least one element.
    ASSERT_FALSE(informed.empty());
    EXPECT_EQ(informed.front(), "Microsoft Word 2000 could not be detected on your system.");
    EXPECT_EQ(informed.back(), "3 task(s) added");
    EXPECT_EQ(gridOrder, "Blog;Intranet;Shop;"); // the tasks come in this order
    // RepeatPeriod counts in days, so 6 hours are stored as 0.25 and times 24 gives 6.0; the
    // rounding hides floating-point noise. Dummy > 2 leaves out the fixture's own two tasks, and
    // the inner ORDER BY hands the rows to group_concat in the order they were added.
    EXPECT_EQ(SqlValue("Schedule.DB",
                       "SELECT group_concat(Description || ',' || RepeatEvery || ',' || Period || "
                       "',' || round(RepeatPeriod * 24, 6) || ',' || ReportFormat || ',' || "
                       "TaskDescription, ';') FROM (SELECT * FROM Schedule WHERE Dummy > 2 ORDER BY Dummy)"),
              "Blog,6,Hour(s),6.0,HTML,Morning report;Intranet,6,Hour(s),6.0,HTML,Morning "
              "report;Shop,6,Hour(s),6.0,HTML,Morning report");
    // The two tasks of the fixture and the three new ones: the grid was reloaded after the dialog.
    EXPECT_EQ(window->Listview1->rowCount(), 5);
}

TEST_F(TaskCommandsTest, AddIntoADamagedTaskTableSaysSoInOneBox) {
    auto window = Open();
    std::vector<std::string> boxes;
    OnModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmAddSched*>(modal);
        ASSERT_TRUE(dialog);
        ClickRow(dialog->DBChooseSite, 0);
        // The table is overwritten only now, when window and dialog have already read the good
        // one, so the insert behind Finish is the step that meets the damage. SQLite expects its
        // fixed header text at the start of a file, and a page of x has none.
        qm::testing::WriteFile(program / "DataMain" / "Schedule.DB",
                               std::string(4096, 'x') + "not a table file");
        // Any box of the window's own: its grid cannot be read either, but that has
        // been said.
        for (int i = 0; i < 4; ++i)
            OnModal([&](QWidget* box) {
                // Up to four message boxes would be noted here. None is expected, so the handlers
                // stay unused until TearDown drops them.
                if (auto* message = qobject_cast<QMessageBox*>(box))
                    boxes.push_back(message->text().toStdString());
            });
        QTest::mouseClick(dialog->Finish, Qt::LeftButton);
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(window->btnAdd, Qt::LeftButton);
    // The whole list is compared, so a second report of the same damage would fail too.
    EXPECT_EQ(informed, std::vector<std::string>{
                            "Table Schedule.DB is damaged: it is not a readable table file"});
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(TaskCommandsTest, TheSchedulersDialogsUseTheFramedButton) {
    platform::ServiceControl services{root / "services"};
    // Stand-alone dialogs get their surroundings from here. The callbacks answer at once without
    // opening a box, and the empty folder choice is what a cancelled one returns.
    TaskDialogEnvironment env;
    env.now = [] { return Now(); };
    env.wordAvailable = [] { return false; };
    env.inform = [](QWidget*, const std::string&) {};
    env.chooseFolder = [](QWidget*, const std::string&) { return std::optional<std::string>(); };
    // The edit and the add dialog share these object names, so one list serves both.
    const std::vector<const char*> taskButtons = {"Finish",  "btnCancel",  "btnToday",
                                                  "BtnNow", "btnRefresh", "btnOutputTo"};
    // A case holds a factory instead of a dialog, so each dialog is built in its own turn and
    // destroyed before the next. The factories refer to services and env, which must outlive the
    // loop.
    struct Case {
        const char* dialog;
        std::function<std::unique_ptr<QWidget>()> make;
        std::vector<const char*> buttons;
    };
    const Case cases[] = {
        {"log view", [&] { return std::make_unique<TfrmLogview>(program); },
         {"btnClearLog", "btnPrint", "btnExit"}},
        {"service", [&] { return std::make_unique<TfrmService>(services, program, false); },
         {"btnInstall", "btnUnInstall", "btnStop", "btnStart", "btnClose"}},
        {"about", [&] { return std::make_unique<TfrmAboutBox>(program / "tarnmod"); }, {"btnOK"}},
        {"edit task", [&] { return std::make_unique<TfrmEdittask>(*dm, env); }, taskButtons},
        {"add task", [&] { return std::make_unique<TfrmAddSched>(*dm, env); }, taskButtons},
    };
    const QColor black(0, 0, 0);
    for (const Case& c : cases) {
        const std::unique_ptr<QWidget> dialog = c.make();
        dialog->show();
        for (const char* name : c.buttons) {
            SCOPED_TRACE(std::string(c.dialog) + " " + name);
            // The search goes by object name and type together, so a button of another class under
            // the right name is not found and fails the test.
            auto* button = dialog->findChild<TRzBmpButton1*>(name);
            ASSERT_TRUE(button);
            // The page of some buttons is not shown; their frame is drawn all the same.
            const QImage image = button->grab().toImage();
            // The corners are taken from the picture and not from the widget's size, because a
            // grab is measured in device pixels and may be larger on a scaled screen.
            const int right = image.width() - 1, bottom = image.height() - 1;
            EXPECT_EQ(image.pixelColor(0, 0), black);
            EXPECT_EQ(image.pixelColor(right, 0), black);
            EXPECT_EQ(image.pixelColor(0, bottom), black);
            EXPECT_EQ(image.pixelColor(right, bottom), black);
            // Second pixel row, middle column: the frame is one pixel thick there.
            EXPECT_NE(image.pixelColor(right / 2, 1), black); // inside: the face
            EXPECT_EQ(button->Color(), clBtnFace);
            // The events are sent by hand, so the hover colours do not depend on where a pointer
            // happens to be. Entering changes background and font colour, and leaving must bring
            // the face colour back.
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(button, &enter);
            EXPECT_EQ(button->Color(), Rgb(146, 125, 116));
            EXPECT_EQ(button->FontColor(), Rgb(238, 183, 17));
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
            EXPECT_EQ(button->Color(), clBtnFace);
        }
    }
}

TEST_F(TaskCommandsTest, ValidationTextsComeInTheirOrder) {
    auto window = Open();
    OnModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmAddSched*>(modal);
        ASSERT_TRUE(dialog);
        // Row 1 is Intranet in the order Blog, Intranet, Shop. With a site chosen, the first
        // refusal is about the destination.
        ClickRow(dialog->DBChooseSite, 1);
        Retype(dialog->EditPassword, "");
        for (int i = 0; i < 21; ++i) { // 42 bytes of UTF-8, typed as keys of their own
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Udiaeresis, Qt::NoModifier, "\u00FC");
            QApplication::sendEvent(dialog->EditPassword, &press);
        }
        // The twenty-first key is dropped: twenty characters stay, which are 40 bytes in UTF-8.
        EXPECT_EQ(dialog->EditPassword->text(), QString(20, QChar(0xFC)));
        // The destination is emptied, so this Finish is refused with "Please select an Action" and
        // the dialog stays open for the next attempt.
        Retype(dialog->EditResultsTo, "");
        QTest::mouseClick(dialog->Finish, Qt::LeftButton);
        // isVisible holds only while the parents are shown as well, so the tab has to be in front
        // before Notebook4 is checked.
        dialog->PageControl->setCurrentIndex(3);
        Choose(dialog->DBComboSendTo, 2);
        EXPECT_TRUE(dialog->Notebook4->isVisible());
        // With item 2 and a destination filled in, the FTP site name is all that is missing, so
        // the second refusal names it.
        Retype(dialog->EditResultsTo, "/srv/out");
        QTest::mouseClick(dialog->Finish, Qt::LeftButton);
        // The folder that was picked replaces the typed one.
        QTest::mouseClick(dialog->btnOutputTo, Qt::LeftButton);
        EXPECT_EQ(dialog->EditResultsTo->text(), "/srv/reports");
        // Item 3 takes no destination: the field disappears and the output area turns to its blank
        // page.
        Choose(dialog->DBComboSendTo, 3);
        EXPECT_FALSE(dialog->EditResultsTo->isVisible());
        EXPECT_EQ(dialog->NoteOutput->currentWidget(), dialog->PageBlank);
    });
    QTest::mouseClick(window->btnAdd, Qt::LeftButton);
    OnModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmEdittask*>(modal);
        ASSERT_TRUE(dialog);
        // In the edit dialog the site is a field that can be typed in, and a single blank counts
        // as no site.
        Retype(dialog->DBChooseSiteEdit, " ");
        QTest::mouseClick(dialog->Finish, Qt::LeftButton);
    });
    QTest::mouseClick(window->btnEdit, Qt::LeftButton);
    // Three refused attempts give three messages, one at a time and in the order of the clicks.
    EXPECT_EQ(informed, (std::vector<std::string>{"Please select an Action",
                                                  "Please enter the FTP Site name",
                                                  "Please select a Site"}));
    // Still the fixture's two tasks: no refused attempt wrote a row.
    EXPECT_EQ(SqlValue("Schedule.DB", "SELECT count(*) FROM Schedule"), "2");
}

TEST_F(TaskCommandsTest, EditShowsThePasswordReadableAndStoresItScrambled) {
    // The bytes 0F 10 06 are "abc" in scrambled form. They are stored before the window opens, so
    // it loads them like the password of any earlier task.
    Sql("Schedule.DB", "UPDATE Schedule SET OutputTo = 'Send Report via FTP', OutputSite = "
                       "'ftp.example.org', ResultsTo = '/in', OutputPassWord = X'0F1006' WHERE "
                       "Dummy = 1;");
    auto window = Open();
    std::string during;
    OnModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmEdittask*>(modal);
        ASSERT_TRUE(dialog);
        during = Running() + Locked("Intranet");
        EXPECT_EQ(dialog->windowTitle(), "Edit task");
        EXPECT_EQ(dialog->Finish->text(), "&OK");
        EXPECT_EQ(dialog->btnCancel->text(), "&Cancel");
        EXPECT_EQ(dialog->EditPassword->text(), "abc");
        EXPECT_EQ(window->SchedStartedButton->text(), "Scheduler is stopped");
        Save(dialog, "QM_SCREENSHOT_EDIT");
        dialog->PageControl->setCurrentIndex(3);
        dialog->EditPassword->setFocus();
        // End drops a possible selection and puts the caret behind the c, so the next key makes
        // "abcd" instead of replacing the text.
        QTest::keyClick(dialog->EditPassword, Qt::Key_End);
        QTest::keyClicks(dialog->EditPassword, "d");
        Retype(dialog->DBTaskDescription, "Edited");
        QTest::mouseClick(dialog->Finish, Qt::LeftButton);
    });
    ClickRow(window->Listview1, 0);
    // A double click on the row is a second way into the edit command. Like a click on btnEdit, it
    // returns only when the dialog has closed.
    QTest::mouseDClick(window->Listview1->viewport(), Qt::LeftButton, {},
                       window->Listview1->visualRect(window->Listview1->model()->index(0, 0)).center());
    EXPECT_EQ(during, "01");
    EXPECT_EQ(Running(), "1");
    EXPECT_EQ(Locked("Intranet"), "0");
    EXPECT_EQ(window->SchedStartedButton->text(), "Scheduler is running");
    // The first three bytes are as before and one is added: d is 64 in hex, its key byte F is 46,
    // and their XOR is 22.
    EXPECT_EQ(SqlValue("Schedule.DB",
                       "SELECT TaskDescription || ',' || hex(OutputPassWord) FROM Schedule WHERE Dummy = 1"),
              "Edited,0F100622");
}

// A daily task whose start lay an hour before now yesterday, edited to every 2 minutes:
// its next run is stored on the new series at once (before: still tomorrow's).
TEST_F(TaskCommandsTest, EditingTheRepeatStoresTheNextRunOfTheNewRepeat) {
    const double start = Now() - 1 - 1.0 / 24;
    // to_string keeps six decimals. A millionth of a day is about 0.09 seconds, too little to
    // matter to the bounds below.
    Sql("Schedule.DB",
        "UPDATE Schedule SET TheDate = " + std::to_string(start) +
            ", Period = 'Day(s)', RepeatEvery = 1, RepeatPeriod = 1 WHERE Dummy = 1;");
    auto window = Open();
    OnModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmEdittask*>(modal);
        ASSERT_NE(dialog, nullptr);
        Choose(dialog->DBComboPeriod, 0);
        ASSERT_EQ(dialog->DBComboPeriod->currentText(), "Minute(s)");
        Retype(dialog->DBRepeatEvery, "2");
        QTest::mouseClick(dialog->Finish, Qt::LeftButton);
    });
    ClickRow(window->Listview1, 0);
    // Taken just before the command, so both bounds below are measured from the moment of the
    // edit.
    const double before = Now();
    QTest::mouseClick(window->btnEdit, Qt::LeftButton);
    // Asks the table anew on each call and turns the one column into a number.
    const auto value = [&](const char* field) {
        return std::stod(SqlValue("Schedule.DB", std::string("SELECT ") + field +
                                                     " FROM Schedule WHERE Dummy = 1"));
    };
    // Two minutes as a part of a day: 2 / 1440, about 0.00139.
    EXPECT_NEAR(value("RepeatPeriod"), 2.0 / 1440, 1e-9);
    EXPECT_EQ(SqlValue("Schedule.DB", "SELECT RepeatEvery || Period FROM Schedule WHERE Dummy = 1"),
              "2Minute(s)");
    // The seconds of the current time are dropped, so the next run may lie up to a minute before
    // the click. It may not lie more than one step of the new repeat, two minutes, after it.
    EXPECT_GE(value("NextRunAt"), before - 1.0 / 1440);
    EXPECT_LE(value("NextRunAt"), before + 2.0 / 1440);
    EXPECT_EQ(window->Listview1->item(0, 9)->text(), "2");
}

TEST_F(TaskCommandsTest, RescheduleOfATaskWithoutRunsStartsItAgainNow) {
    // A task that is used up: no repeat, and a next run so far ahead that it would never come due.
    // The command has to replace both values.
    Sql("Schedule.DB", "UPDATE Schedule SET NextRunAt = 999999, RepeatPeriod = 0 WHERE Dummy = 1;");
    auto window = Open();
    ClickRow(window->Listview1, 0);
    const double before = Now();
    QTest::mouseClick(window->btnReSchedule, Qt::LeftButton);
    const double next = std::stod(SqlValue("Schedule.DB", "SELECT NextRunAt FROM Schedule WHERE Dummy = 1"));
    // Two minutes either way cover the dropped seconds and the time the click takes.
    EXPECT_LE(std::abs(next - before), 2.0 / 1440);
    EXPECT_EQ(SqlValue("Schedule.DB", "SELECT RepeatPeriod FROM Schedule WHERE Dummy = 1"), "1.0");
    EXPECT_EQ(Locked("Intranet"), "0");
    EXPECT_FALSE(window->KeptAddTask()->isVisible());
    EXPECT_EQ(window->Listview1->item(1, 0)->foreground().color(), QColor(Qt::gray)); // inactive
    // NoBrush means that the row has no colour of its own, so an active task is drawn in the
    // grid's normal text colour.
    EXPECT_EQ(window->Listview1->item(0, 0)->foreground().style(), Qt::NoBrush);

    // Every site is locked by hand here, but row 0 is still the selected one. Unlock must free its
    // site alone, so Intranet reads 0 and Shop stays 1.
    Sql("sSite.DB", "UPDATE sSite SET RecordLocked = 1;");
    window->PopupMenu2->actions().front()->trigger(); // "Unlock"
    EXPECT_EQ(Locked("Intranet") + Locked("Shop"), "01");
    // The window is destroyed before the file is read, so that whatever it stores on closing is
    // already there.
    window.reset();
    EXPECT_NE(qm::testing::ReadFile(root / "registry.reg").find("VornAddTask_Width"),
              std::string::npos);
}

TEST_F(TaskCommandsTest, DeleteLocksEverySelectedSiteAndDeletesOrphansToo) {
    // These become rows 2 and 3 of the grid. Blog is a known site, while Gone has no row in sSite
    // and therefore nothing that could be locked.
    Sql("Schedule.DB", "INSERT INTO Schedule (Description, TaskDescription) VALUES ('Blog', 'b'), "
                       "('Gone', 'orphan');");
    // Intranet's lock was there before the command and its task is not selected, so it must
    // survive the deletion.
    Sql("sSite.DB", "UPDATE sSite SET RecordLocked = 1 WHERE Description = 'Intranet';");
    auto window = Open();
    ClickRow(window->Listview1, 1);
    // Control adds the row to the selection, where a plain click would replace it.
    ClickRow(window->Listview1, 2, Qt::ControlModifier);
    ClickRow(window->Listview1, 3, Qt::ControlModifier);
    std::string during;
    answer = true;
    window->Listview1->setFocus();
    // Runs while the question is open and shows that the pause and the locks come before the
    // answer: "011" is scheduler paused, Shop locked, Blog locked.
    onConfirm = [&] { during = Running() + Locked("Shop") + Locked("Blog"); };
    QTest::keyClick(window->Listview1, Qt::Key_Delete);
    EXPECT_EQ(asked, "Delete selected task(s)?");
    EXPECT_EQ(during, "011");
    EXPECT_EQ(SqlValue("Schedule.DB", "SELECT group_concat(Description) FROM Schedule"), "Intranet");
    // The locks the command took are released, and the one it did not take is still set.
    EXPECT_EQ(Locked("Shop") + Locked("Blog") + Locked("Intranet"), "001");
    EXPECT_EQ(Running(), "1");
}

TEST_F(TaskCommandsTest, CommandsAreOffWhileATaskRunsAndMessagesGoToTheLogOrABox) {
    // Day 1 lies far in the past, so the task is due at the next timer tick.
    Sql("Schedule.DB", "UPDATE Schedule SET NextRunAt = 1 WHERE Dummy = 1;");
    auto window = Open();
    // A fixed answer keeps the run independent of the machine's own connection.
    window->RunLoop().Runner().IsInternetConnected = [] { return false; };
    std::vector<bool> offered;
    // The hook is called in the middle of the run, the moment at which the commands must be off.
    components.onBreakdown = [&] {
        for (QWidget* link : std::initializer_list<QWidget*>{window->btnAdd, window->btnEdit,
                              window->btnDelete, window->btnReSchedule, window->btnStartNow})
            offered.push_back(link->isEnabled());
        offered.push_back(window->ActionEdit->isEnabled());
        offered.push_back(window->PopupMenu2->actions().front()->isEnabled());
        QTest::mouseClick(window->btnAdd, Qt::LeftButton); // nothing opens
        // A line break would split the log entry, so carriage return and line feed each become a
        // blank: two blanks between the words.
        window->RunLoop().WMCopyData("1199;x;first\r\nsecond");
    };
    window->RunLoop().Timer1Timer();
    // Seven answers: the five buttons, the edit action and the first item of the popup menu.
    EXPECT_EQ(offered, std::vector<bool>(7, false));
    EXPECT_NE(Log().find("first  second"), std::string::npos) << Log();
    EXPECT_TRUE(window->btnAdd->isEnabled() && window->btnStartNow->isEnabled() &&
                window->ActionEdit->isEnabled());

    std::string boxText;
    // The second run is started by hand. The same kind of message now opens a box, so a handler
    // must be waiting before it is sent.
    components.onBreakdown = [&] {
        OnModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) boxText = box->text().toStdString();
        });
        window->RunLoop().WMCopyData("1199;x;shown");
    };
    ClickRow(window->Listview1, 0);
    // The search below starts at the old length of the log, so earlier entries cannot match.
    const std::string logBefore = Log();
    QTest::mouseClick(window->btnStartNow, Qt::LeftButton);
    EXPECT_EQ(boxText, "shown");
    EXPECT_EQ(Log().find("shown", logBefore.size()), std::string::npos);
}

TEST_F(TaskCommandsTest, TheReceiverShowsProgressAndAnswersStop) {
    auto window = Open();
    // One message and the state of the window after it. An empty status means that the label is
    // not checked in that step.
    struct Step {
        const char* text;
        int max, value;
        bool stopShown;
        const char* status;
        const char* comment;
    };
    // The steps build on each other, so their order matters: 1195 moves the bar within the 120 set
    // by 1194, and -7 ends at 0. A number too large to read, or none at all, leaves a maximum of
    // 1. 1197 and 1202 both put the bar back and hide the stop button.
    const Step steps[] = {
        {"1194;x;120", 120, 0, true, "", ""},
        {"1195;x;30", 120, 30, true, "", ""},
        {"1196;x;4711", 120, 30, true, "", "Lines : 4711"},
        {"1195;x;-7", 120, 0, true, "", "Lines : 4711"},
        {"1198;Breakdown;day 3", 120, 0, true, " Breakdown - day 3", "Lines : 4711"},
        {"1198;Breakdown", 120, 0, true, " Breakdown", "Lines : 4711"},
        {"1197", 1, 0, false, " Ready", ""},
        {"1194;x;99999999999999", 1, 0, true, " Ready", ""},
        {"1194", 1, 0, true, " Ready", ""},
        {"", 1, 0, true, " ", ""},
        {"1202;x", 1, 0, false, " Ready", ""},
    };
    for (const Step& step : steps) {
        // The answer stays 0 as long as nobody has asked to stop.
        EXPECT_EQ(window->RunLoop().WMCopyData(step.text), 0) << step.text;
        EXPECT_EQ(window->RzProgressBar1->maximum(), step.max) << step.text;
        EXPECT_EQ(window->RzProgressBar1->value(), step.value) << step.text;
        // The stop button is hidden by shrinking its panel to width 0, so the width is what tells.
        EXPECT_EQ(window->PanelbtnStop->width() > 0, step.stopShown) << step.text;
        if (*step.status) {
            EXPECT_EQ(window->lblStatus->text().toStdString(), step.status) << step.text;
        }
        EXPECT_EQ(window->RzComment->text().toStdString(), step.comment) << step.text;
    }
    // The last step hid the button, so it is brought back before it can be clicked.
    window->ShowStopButton(true);
    QTest::mouseClick(window->btnStop, Qt::LeftButton);
    EXPECT_EQ(window->RunLoop().WMCopyData("1195;x;1"), 1);
    // The second call shows that the request stays: the first answer of 1 does not use it up.
    EXPECT_EQ(window->RunLoop().WMCopyData("1195;x;2"), 1);
}

} // namespace
