// The main window while another program holds a table (a connection of its own in
// BEGIN EXCLUSIVE) or a table file is damaged: every handler waits the busy time-out,
// says in words which table and what happened, and the window goes on working.
#include "common/RzBmpButton2.h"
#include "scheduler/BusComponents.h"
#include "scheduler/RunMarks.h"
#include "scheduler/tests/OnModal.h"
#include "scheduler/tests/TarnmodWindowFixture.h"
#include "scheduler/ui/TaskGrid.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <optional>

using namespace qm;
using qm::testing::OnModal;

namespace {

// Short, because each handler tested against a held table waits this long.
constexpr auto kBusy = std::chrono::milliseconds(300);

// A write lock on one table file, as another program holds it.
class HeldLock {
public:
    // BEGIN EXCLUSIVE takes the lock at once, not at the first write, so the table is held as soon
    // as the constructor returns.
    explicit HeldLock(const std::filesystem::path& file) : db_(platform::Database::Open(file)) {
        db_.Execute("BEGIN EXCLUSIVE");
    }
    // Nothing was written, so the rollback only releases the lock. It runs before db_ is destroyed
    // and its connection closed.
    ~HeldLock() { db_.Execute("ROLLBACK"); }

private:
    platform::Database db_;
};

// Looks only at the menu's own entries and compares the caption exactly. Callers trigger the
// result without a check, so a changed caption must be changed here too.
QAction* MenuAction(QMenu* menu, const char* caption) {
    for (QAction* action : menu->actions())
        if (action->text() == caption) return action;
    return nullptr;
}

// The search is case-sensitive, so ordinary words such as "from" pass and only statement keywords
// in capitals count. "database is" is how SQLite begins messages such as "database is locked".
bool SaysSql(const std::string& text) {
    for (const char* word : {"SELECT", "UPDATE", "INSERT", "DELETE", "FROM", "database is"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

class TableLockTest : public qm::testing::TarnmodWindowFixture {
protected:
    void SetUp() override {
        // Set before the base SetUp, so that the value is in place when that runs.
        busyTimeout = kBusy;
        TarnmodWindowFixture::SetUp();
    }
    // A wait left over from one test must not act on a window of the next.
    void TearDown() override { qm::testing::waitingForModal.clear(); }

    // The text of every message box `act` opens.
    std::vector<std::string> Boxes(const std::function<void()>& act) {
        std::vector<std::string> texts;
        // Several waits are queued so that a second box shows in the result too, which lets
        // callers check that there was exactly one. Modal windows of another kind add no text.
        for (int i = 0; i < 3; ++i)
            OnModal([&](QWidget* modal) {
                if (auto* box = qobject_cast<QMessageBox*>(modal))
                    texts.push_back(box->text().toStdString());
            });
        act();
        // The waits refer to the local texts, so unused ones have to go before this function
        // returns.
        qm::testing::waitingForModal.clear();
        return texts;
    }

    // The window answers: a task added meanwhile shows after a refresh message.
    void ExpectItAnswers(TfrmTarnmodule& window) {
        // Writes to Schedule.DB itself, so the caller must have released any lock on that table.
        Sql("Schedule.DB", "INSERT INTO Schedule (Description, TaskDescription) VALUES "
                           "('Intranet', 'added');");
        window.WindowMessage(kWMRefreshData);
        // Two tasks from the fixture and the added one. A second call on the same tables would
        // find four unless the added row is deleted first.
        EXPECT_EQ(window.Listview1->rowCount(), 3);
    }
};

TEST_F(TableLockTest, EveryHandlerSaysWhichTableIsLockedAndTheWindowGoesOn) {
    struct Case {
        const char* handler;
        // The table that is held during the action, which is also the one the message must name.
        const char* table;
        std::function<void(TfrmTarnmodule&)> act;
    };
    const Case cases[] = {
        {"space on ScheduleActive", "Schedule.DB",
         [](TfrmTarnmodule& w) {
             // The space key acts on the current cell, so the cell in the active column is chosen
             // first.
             w.Listview1->setCurrentCell(0, TaskGrid::ActiveColumn());
             QTest::keyClick(w.Listview1, Qt::Key_Space);
         }},
        {"Start now", "Schedule.DB",
         [](TfrmTarnmodule& w) { QTest::mouseClick(w.btnStartNow, Qt::LeftButton); }},
        {"the switch", "Global.DB",
         [](TfrmTarnmodule& w) { QTest::mouseClick(w.SchedStartedButton, Qt::LeftButton); }},
        {"the tray's Stop the scheduler", "Global.DB",
         [](TfrmTarnmodule& w) { MenuAction(w.PopupMenu1, "Stop the scheduler")->trigger(); }},
        {"Edit task", "sSite.DB",
         [](TfrmTarnmodule& w) { QTest::mouseClick(w.btnEdit, Qt::LeftButton); }},
        {"Re-Schedule task", "Schedule.DB",
         [](TfrmTarnmodule& w) { QTest::mouseClick(w.btnReSchedule, Qt::LeftButton); }},
        {"Delete task", "Schedule.DB",
         [](TfrmTarnmodule& w) { QTest::mouseClick(w.btnDelete, Qt::LeftButton); }},
        {"Unlock", "Schedule.DB",
         [](TfrmTarnmodule& w) { MenuAction(w.PopupMenu2, "Unlock")->trigger(); }},
        {"a click in the grid", "Schedule.DB",
         [](TfrmTarnmodule& w) {
             // visualRect gives coordinates of the viewport, so the click is sent to the viewport
             // and not to the grid.
             const QRect cell = w.Listview1->visualRect(w.Listview1->model()->index(1, 0));
             QTest::mouseClick(w.Listview1->viewport(), Qt::LeftButton, {}, cell.center());
         }},
        {"a refresh message", "Schedule.DB",
         [](TfrmTarnmodule& w) { w.WindowMessage(kWMRefreshData); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        // Takes away the row that ExpectItAnswers added in the previous case, so its count of
        // three holds again.
        Sql("Schedule.DB", "DELETE FROM Schedule WHERE TaskDescription = 'added';");
        auto window = Open();
        std::vector<std::string> boxes;
        {
            // Taken after the window is open, so that only the handler meets the lock. The block
            // ends before ExpectItAnswers, which needs the table free.
            HeldLock lock(program / "DataMain" / c.table);
            boxes = Boxes([&] { c.act(*window); });
        }
        // Stops here when there is no box, as boxes[0] is read next.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], std::string("Table ") + c.table +
                                " is locked by another program and did not become free in time");
        ExpectItAnswers(*window);
    }
}

// A pass has no user waiting for an answer, so the error is looked for in the memo and not in a
// box.
TEST_F(TableLockTest, ATimerPassSaysTheLockedTableInItsMemo) {
    auto window = Open();
    {
        HeldLock lock(program / "DataMain" / "Schedule.DB");
        window->RunLoop().Timer1Timer();
    }
    const std::string memo = window->DisplayMemo->toPlainText().toStdString();
    EXPECT_NE(memo.find(" => Error: Table Schedule.DB is locked by another program"),
              std::string::npos)
        << memo;
    EXPECT_FALSE(SaysSql(memo)) << memo;
    // A pass that failed must leave the timer running, or no later pass would follow.
    EXPECT_TRUE(window->RunLoop().Timer1().isActive());
    ExpectItAnswers(*window);
}

TEST_F(TableLockTest, ARunThatEndsWhileTheTaskTableIsHeldIsRecordedOnceItIsFree) {
    // Joins both columns in one value: "Running,46451.5" while the task runs, ",46451.5" once its
    // status is empty.
    const std::string task = "SELECT Status || ',' || LastDateRun FROM Schedule WHERE "
                             "Description = 'Intranet'";
    struct Case {
        const char* when;
        // Acts in the next task's breakdown, with the table free again.
        std::function<void(TfrmTarnmodule&)> duringNextTask;
        // Acts after the pass.
        std::function<void(TfrmTarnmodule&)> afterPass;
    };
    // The refused end is kept until a later chance to write it: either the next pass, or leaving
    // the program while the second task is still running.
    const Case cases[] = {
        {"at the next pass", nullptr, [](TfrmTarnmodule& w) { w.RunLoop().Timer1Timer(); }},
        {"at Exit and unload while the next task runs",
         [this](TfrmTarnmodule& w) {
             // The reply to the question that the exit asks; it must be set before the click.
             answer = true;
             w.btnExitAndUnloadClick();
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        std::filesystem::remove(program / "SchedLog.log");
        // Makes both tasks due, as 1 lies far in the past, and wipes the status and date left by
        // the previous case.
        Sql("Schedule.DB",
            "UPDATE Schedule SET NextRunAt = 1, ScheduleActive = 1, Status = '', LastDateRun = 0;");
        auto window = Open();
        ASSERT_TRUE(window->isVisible());
        // Another program takes the task table while the first task runs and keeps it
        // past the busy time-out; it lets go once the memo says the end was refused.
        std::optional<HeldLock> held;
        components.breakdowns = 0;
        // The first breakdown takes the lock just before that run ends; the second runs the case's
        // own action instead.
        components.onBreakdown = [&] {
            if (components.breakdowns > 1) {
                if (c.duringNextTask) c.duringNextTask(*window);
                return;
            }
            QTest::qWait(20); // the end of the run lies after its start
            held.emplace(program / "DataMain" / "Schedule.DB");
        };
        std::string logWhenSaid, atStart;
        // Runs inside the pass, at the moment the memo reports the refused end. Testing held first
        // makes it act once, because the reset below empties it.
        const auto connection = QObject::connect(
            window->DisplayMemo, &QTextEdit::textChanged, window.get(), [&] {
                if (!held ||
                    !window->DisplayMemo->toPlainText().contains(" => Error: Table Schedule.DB"))
                    return;
                // The log is read before the lock goes, so it shows what was written while the
                // table was still held. The task can only be queried after the release.
                logWhenSaid = Log();
                held.reset();
                atStart = SqlValue("Schedule.DB", task);
            });
        const std::vector<std::string> boxes = Boxes([&] { window->RunLoop().Timer1Timer(); });
        // The connection and the breakdown hook refer to locals of this loop turn, so both are
        // removed before it ends.
        QObject::disconnect(connection);
        components.onBreakdown = nullptr;
        EXPECT_EQ(boxes, std::vector<std::string>{});
        EXPECT_NE(logWhenSaid.find("Run completed\r\nError: the end of this run could not be "
                                   "recorded: Table Schedule.DB is locked by another program"),
                  std::string::npos)
            << logWhenSaid;
        EXPECT_EQ(components.breakdowns, 2); // the next due task ran in the same pass
        // "Running," has 8 characters; the start time follows from index 8 and is used further
        // down.
        EXPECT_EQ(atStart.substr(0, 8), "Running,");
        EXPECT_EQ(SqlValue("sSite.DB", "SELECT RecordLocked FROM sSite WHERE Description = "
                                       "'Intranet'"),
                  "0"); // its own table was free

        if (c.afterPass) c.afterPass(*window);
        EXPECT_EQ(window->RunLoop().UnrecordedEnds(), 0u);
        const std::string atEnd = SqlValue("Schedule.DB", task);
        ASSERT_EQ(atEnd.substr(0, 1), ",") << atEnd;
        // The recorded time must be that of the end, not of the start. The wait of 20 ms moves it
        // by about 0.00000023 of a day, which the comparison can still tell apart.
        EXPECT_GT(std::stod(atEnd.substr(1)), std::stod(atStart.substr(8)));
        EXPECT_NE(Log().find("Site: Intranet - the end of its last run is now recorded"),
                  std::string::npos);
        // A start after this one finds no run to call interrupted.
        EXPECT_EQ(ClearLeftRunMarks(*dm, Now()), 0);
        EXPECT_EQ(window->Listview1->item(0, 3)->text(), ""); // the grid's Status
        EXPECT_TRUE(window->Listview1->isEnabled());
    }
}

TEST_F(TableLockTest, TheIdleHandlerDoesNotWaitForAHeldTable) {
    Sql("Global.DB", "UPDATE Global SET TermServicesAware = 1;");
    // A busy time-out of minutes: a handler that waited for the table would show it
    // however slow the machine.
    dm.emplace(program, qm::testing::kPatience);
    // The fixture's tables were replaced by the new object above, so they have to be opened again
    // before the window uses them.
    dm->OpenTables();
    auto window = Open();
    HeldLock lock(program / "DataMain" / "Global.DB");
    QElapsedTimer took;
    took.start();
    window->AppIdle();
    // The limit equals the busy time-out, so a handler that waited for the table would exceed it.
    EXPECT_LT(took.elapsed(), qm::testing::kPatienceMs);
}

TEST_F(TableLockTest, ADamagedTaskTableReplacedByAGoodFileIsOpenedAgain) {
    const std::filesystem::path table = program / "DataMain" / "Schedule.DB";
    const std::filesystem::path good = program / "DataMain" / "new.DB";
    // The copy is taken while the table is still sound.
    std::filesystem::copy_file(table, good);
    auto window = Open();
    // Overwrites the file in place. The leading 4096 bytes of 'x' replace the header by which
    // SQLite knows its files.
    qm::testing::WriteFile(table, std::string(4096, 'x') + "not a table file");
    const auto pass = [&] {
        window->RunLoop().Timer1Timer();
        return window->DisplayMemo->toPlainText().toStdString();
    };
    const std::string damaged = pass();
    EXPECT_NE(damaged.find("Table Schedule.DB is damaged"), std::string::npos) << damaged;
    // The rename puts another file under the same name, while a connection already open would stay
    // with the old one. The pass therefore succeeds only if the table is opened anew.
    std::filesystem::rename(good, table);
    const std::string replaced = pass();
    // The whole memo is searched, so this also requires that the text of the previous pass is
    // gone.
    EXPECT_EQ(replaced.find("damaged"), std::string::npos) << replaced;
    EXPECT_NE(replaced.find("Started Intranet - Daily breakdown"), std::string::npos) << replaced;
}

TEST_F(TableLockTest, ADamagedTableIsNamedWithoutTheStatement) {
    // Closed first, so that the window has to open the damaged file and does not go on with an
    // open connection.
    dm->CloseTables();
    qm::testing::WriteFile(program / "DataMain" / "Schedule.DB",
                           std::string(4096, 'x') + "not a table file");
    std::vector<std::string> boxes = Boxes([&] { Open(); });
    // Without this the loop below would pass when no box appeared.
    ASSERT_FALSE(boxes.empty());
    for (const std::string& box : boxes)
        EXPECT_EQ(box, "Table Schedule.DB is damaged: it is not a readable table file");
}

} // namespace
