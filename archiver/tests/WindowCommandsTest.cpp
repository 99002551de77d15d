// The main window's archive items, cancel and close during a listing, nested archives,
// rename and the command line, driven by real clicks and keys.
#include "archiver/ArchiveRows.h"
#include "archiver/Totals.h"
#include "archiver/tests/ArchiverFixtures.h"
#include "archiver/tests/ListingFixtures.h"
#include "archiver/tests/ModalWatchdog.h"
#include "archiver/tests/ShownWindow.h"
#include "archiver/ui/ArchiverDialogs.h"
#include "archiver/ui/StatusStrip.h"
#include "common/Settings.h"
#include "common/Skin.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>

#include <optional>

namespace qm {
namespace {

using testing::ClickRow;
using testing::kPatienceMs;
using testing::RowNamed;
using testing::RunCommand;
using testing::ShownWindow;
using testing::Str;
using testing::WriteFile;
namespace fs = std::filesystem;

// Calls action at the at-th pump of the engine run, counting the calls.
struct ScriptedPump : platform::EventPump {
    // The count goes up before the comparison, so at = 500 fires during the 500th call. Equality,
    // not "at least", makes action run once; later calls are still counted and do nothing else.
    void ProcessEvents() override {
        if (++calls == at && action) action();
    }
    int calls = 0;
    // With 0 nothing fires, because the first call already compares 1.
    int at = 0;
    std::function<void()> action;
};

// Counts how often an item's command was asked for, in place of the command.
struct Triggers {
    // Cutting every receiver of triggered keeps the real command, and any dialog it would open,
    // out of the test, while the item keeps its shortcut and enabled state. The lambda holds this,
    // so the object must stay in place until the last trigger. A second counter on the same item
    // would cut off the first.
    Triggers(TfrmVornZipMain& window, const char* name) {
        QAction* item = window.Command(name);
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        QObject::connect(item, &QAction::triggered, [this] { ++count; });
    }
    int count = 0;
};

// Answers the modal dialogs that open while it lives: an input dialog with the next
// text of answers, a message box by recording its text.
struct ModalAnswers {
    // A modal dialog blocks the caller in its own event loop, and the timer keeps firing inside
    // that loop. That is how a dialog gets answered although the test's next line has not been
    // reached yet.
    explicit ModalAnswers(QStringList texts) : answers(std::move(texts)) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
                prompts << input->labelText();
                // value(0) gives an empty string once the answers are used up, so a further input
                // dialog is accepted with empty text instead of reading past the list.
                input->setTextValue(answers.value(0));
                if (!answers.isEmpty()) answers.removeFirst();
                input->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                messages << box->text();
                box->accept();
            } else if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                // Input dialogs and message boxes are QDialogs too, so this general case has to be
                // tested last. It rejects the dialog, so that an unexpected one changes nothing
                // and does not hang the test.
                others << other->windowTitle();
                other->reject();
            }
        });
        timer.start(20);
    }
    // answers is used up from the front; the other three lists grow in the order the dialogs
    // appeared.
    QStringList answers, prompts, messages, others;
    // Declared last and so destroyed first: no tick can reach the lists after they are gone.
    QTimer timer;
};

// toInt gives 0 for text that is not a plain whole number, so a cell with grouped digits such as
// "1,234" would add nothing to the sum.
int SumOfColumn(TZipView& view, int col) {
    int sum = 0;
    for (int row = 0; row < view.RowCount(); ++row)
        sum += view.CellText(row, col).toInt();
    return sum;
}

TEST(ArchiverWindowItems, TheItemsCarryTheirCaptionsAndShortcuts) {
    ShownWindow shown({});
    // An empty key is a real expectation: the item must have no shortcut. For example,
    // mnuAddFiles1 has Ctrl+A while its popup twin mnuAddFiles2 has none.
    const struct {
        const char* name;
        QString caption;
        QKeySequence key;
    } items[] = {
        {"mnuNew1", "&New Archive", {}},
        {"mnuOpen1", "&Open Archive", QKeySequence(Qt::Key_F2)},
        {"mnuClose1", "&Close Archive", {}},
        {"mnuRenameArchive1", "Re&name Archive", {}},
        {"mnuExit1", "E&xit", {}},
        {"mnuAddFiles1", "&Add Files", QKeySequence("Ctrl+A")},
        {"mnuDelete1", "&Delete", {}},
        {"mnuExtract1", "&Extract", QKeySequence("Ctrl+E")},
        {"mnuRefresh1", "&Refresh", QKeySequence("Ctrl+R")},
        {"mnuEditComment1", "Edit &Comment...", QKeySequence("Ctrl+C")},
        {"mnuUUEncode1", "&UUEncode...", {}},
        {"mnuTestArchive1", "&Test Archive...", QKeySequence("Ctrl+T")},
        {"mnuViewRun1", "&View / Run", {}},
        {"mnuAddFiles2", "Add Files", {}},
        {"mnuDelete2", "Delete", {}},
        {"Extract1", "Extract", {}},
        {"Refresh1", "Refresh", {}},
        {"mnuEditComment2", "Add/Edit file comment", {}},
        {"mnuTestArchive2", "&Test Archive", {}},
    };
    for (const auto& item : items) {
        QAction* action = shown.window.Command(item.name);
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text(), item.caption) << item.name;
        EXPECT_EQ(action->shortcut(), item.key) << item.name;
    }
    // Separators become "-", so the comparison below covers the order and the grouping of the
    // popup as well as its captions.
    QStringList popup;
    for (QAction* action : shown.window.PopupMenu1().actions())
        popup << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(popup, (QStringList{"Add Files", "Delete", "Extract", "Refresh", "-",
                                  "Add/Edit file comment", "&Test Archive", "&View / Run"}));
}

TEST(ArchiverWindowItems, ShortcutsWorkOnTheArchiveListOnlyAndThePopupIsNeverDisabled) {
    QM_REQUIRE_TOOL("zip");
    testing::TempDir dir;
    const auto archive = testing::MakeSampleZip(dir);
    testing::WriteFile(dir / "notes.txt", "plain");
    ShownWindow shown({Str(archive)});
    TfrmVornZipMain& window = shown.window;
    window.activateWindow();
    // Qt delivers shortcuts to the active window, so the key presses below would count nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // All seven commands are replaced by counters before the first key press, so none of them
    // opens its dialog or touches the archive.
    Triggers add(window, "mnuAddFiles1"), extract(window, "mnuExtract1"),
        comment(window, "mnuEditComment1"), test(window, "mnuTestArchive1"),
        viewRun(window, "mnuViewRun1"), remove(window, "mnuDelete1"),
        refresh(window, "mnuRefresh1");
    // Nothing else may open a dialog here; one that does is closed and reported.
    ModalAnswers unexpected({});

    QListView& list = window.ZipView1().ListBox();
    list.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.hasFocus(); }, kPatienceMs));
    // Ctrl+R is not pressed here and Delete has no shortcut, so refresh and remove are still at 0
    // when the popup's entries are triggered further down.
    for (Qt::Key key : {Qt::Key_A, Qt::Key_E, Qt::Key_C, Qt::Key_T})
        QTest::keyClick(&list, key, Qt::ControlModifier);
    EXPECT_EQ(add.count, 1);
    EXPECT_EQ(extract.count, 1);
    EXPECT_EQ(comment.count, 1);
    EXPECT_EQ(test.count, 1);

    // The list's context menu is its popup menu.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(20, 5),
                              list.viewport()->mapToGlobal(QPoint(20, 5)));
    // sendEvent handles the event before it returns, so the event may live on the stack. An open
    // popup takes the mouse and the keys, which is why it is closed again before the double click.
    QApplication::sendEvent(list.viewport(), &menuKey);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.PopupMenu1().isVisible(); }, kPatienceMs));
    window.PopupMenu1().close();

    // Double click runs View / Run.
    const QRect first = list.visualRect(list.model()->index(0, 0));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, first.center());
    // A simulated double click also contains ordinary presses and releases; the whole sequence
    // must ask for the command once.
    EXPECT_EQ(viewRun.count, 1);

    // On the file list Ctrl+A selects every file and adds nothing; the archive stays open.
    window.OpenShellItem(Str(dir / "notes.txt"));
    QTreeView& files = window.StShellListView1();
    // The file system model fills in the background. Without the wait Ctrl+A could select from a
    // half-loaded folder, and the row count could change before the comparison.
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.model()->rowCount(files.rootIndex()) >= 3; },
                                kPatienceMs));
    files.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.hasFocus(); }, kPatienceMs));
    QTest::keyClick(&files, Qt::Key_A, Qt::ControlModifier);
    // Still the 1 from the archive list: with the focus on the file list, the same keys did not
    // reach the Add Files command.
    EXPECT_EQ(add.count, 1);
    EXPECT_EQ(files.selectionModel()->selectedRows().size(),
              files.model()->rowCount(files.rootIndex()));

    // Without an archive the items are off, but the popup's entries and a double
    // click still ask for their commands (which check their own preconditions).
    window.Command("mnuClose1")->trigger();
    EXPECT_FALSE(window.Command("mnuExtract1")->isEnabled());
    EXPECT_FALSE(window.Command("mnuAddFiles2")->isEnabled());
    for (QAction* action : window.PopupMenu1().actions()) {
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
    }
    // Each popup entry adds one to the counter of its main menu twin: add, extract and test go
    // from 1 (their shortcut) to 2, viewRun from 1 (the double click) to 2, remove and refresh
    // from 0 to 1.
    EXPECT_EQ(add.count, 2);
    EXPECT_EQ(extract.count, 2);
    EXPECT_EQ(test.count, 2);
    EXPECT_EQ(viewRun.count, 2);
    EXPECT_EQ(remove.count, 1);
    EXPECT_EQ(refresh.count, 1);
    EXPECT_TRUE(unexpected.others.isEmpty()) << unexpected.others.join(", ").toStdString();
}

TEST(ArchiverWindowRun, ALampClickMidListingLeavesAPartialListWithItsTotals) {
    testing::TempDir dir;
    const auto archive = testing::MakeManyEntryZip(dir, 3000);
    ASSERT_FALSE(archive.empty());
    ShownWindow shown({});
    TfrmVornZipMain& window = shown.window;
    TZipView& view = window.ZipView1();

    // Idle, a click changes nothing.
    QTest::mouseClick(&window.pbxLed(), Qt::LeftButton);
    // "Aborting..." would stand here if the idle click had asked for a cancel.
    EXPECT_EQ(window.StatusMessage(), "");

    ScriptedPump pump;
    bool busy = false, red = false;
    QString status;
    // Far enough in for some rows to exist and early enough to leave many out. A listing that
    // pumped fewer than 500 times would never run the action, and busy and red would stay false.
    pump.at = 500;
    // Runs on the listing's own call stack, in the middle of the run. The states are stored here
    // and checked later, because the lamp and the status message are back to idle once DisplayFile
    // returns.
    pump.action = [&] {
        busy = shown.context.Busy();
        red = window.pbxLed().Busy();
        QTest::mouseClick(&window.pbxLed(), Qt::LeftButton);
        status = window.StatusMessage();
    };
    shown.context.ZipLister1.Pump = &pump;
    window.DisplayFile(Str(archive));
    // The pump is a local declared after the window and so is destroyed before it. The pointer is
    // cleared first, and the second listing below runs without the script.
    shown.context.ZipLister1.Pump = nullptr;

    EXPECT_TRUE(busy);
    EXPECT_TRUE(red);
    EXPECT_EQ(status, "Aborting...");
    const int rows = view.RowCount();
    // Both bounds matter: 0 rows would mean that the cancel threw the list away, 3000 that it came
    // to nothing.
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 3000);
    EXPECT_EQ(window.StatusMessage(), "");
    EXPECT_FALSE(window.pbxLed().Busy());
    EXPECT_EQ(window.StatusPanels()[1], QStringLiteral("Files: %1").arg(rows));
    // The expected totals come from the rows on screen, not from the archive, so a strip that
    // already counted unlisted entries would fail.
    EXPECT_EQ(window.StatusPanels()[3], "Unpacked: " + GroupedNumber(SumOfColumn(view, 3)));

    // The next listing runs whole.
    window.DisplayFile(Str(archive));
    // A cancel request left over from the first run would cut this listing short too.
    EXPECT_EQ(view.RowCount(), 3000);
    EXPECT_EQ(window.StatusPanels()[1], "Files: 3000");
}

TEST(ArchiverWindowRun, ClosingDuringAListingCancelsItAndClosesWhenItHasEnded) {
    testing::TempDir dir;
    const auto archive = testing::MakeManyEntryZip(dir, 3000);
    ASSERT_FALSE(archive.empty());
    // By default Qt quits the application when its last window closes, which would disturb the
    // waits after the close. The setting holds for the whole process and is not restored here.
    QApplication::setQuitOnLastWindowClosed(false);
    ShownWindow shown({});
    TfrmVornZipMain& window = shown.window;
    ScriptedPump pump;
    bool shownAfterClose = false;
    pump.at = 300;
    // close() is called from within the running listing. The window must still be visible right
    // after it, because the code below it on the stack is still using the window.
    pump.action = [&] {
        window.close();
        shownAfterClose = window.isVisible();
    };
    shown.context.ZipLister1.Pump = &pump;
    window.DisplayFile(Str(archive));
    shown.context.ZipLister1.Pump = nullptr;
    EXPECT_TRUE(shownAfterClose);
    EXPECT_LT(window.ZipView1().RowCount(), 3000);
    // The postponed close may need the event loop, so it is waited for rather than expected as
    // soon as DisplayFile returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, kPatienceMs));
    EXPECT_FALSE(shown.context.Busy());
}

// A file named as an archive that is none says so, once, and lists nothing.
TEST(ArchiverWindowItems, AFileNamedAsAnArchiveThatIsNoneSaysSo) {
    testing::TempDir dir;
    WriteFile(dir / "x.zip", "just some text, no archive");
    // Created before the window, since opening the window with this argument already brings up the
    // message.
    ModalAnswers answers({});
    ShownWindow shown({Str(dir / "x.zip")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.messages.isEmpty(); }, kPatienceMs));
    QTest::qWait(300); // room for a second message, which must not come
    // Comparing whole lists checks the wording and the number of messages at once.
    EXPECT_EQ(answers.messages,
              QStringList{Str(dir / "x.zip") + ": not an archive of a known type."});
    EXPECT_EQ(shown.window.ZipView1().RowCount(), 0);
    EXPECT_EQ(shown.window.windowTitle(), "Quillmark file viewer");
}

// The strip, the viewer and its status show only what belongs to the archive on screen.
TEST(ArchiverWindowItems, NothingOfAnotherArchiveOrAFolderStaysOnScreen) {
    QM_REQUIRE_TOOL("zip");
    testing::ModalWatchdog watchdog;
    testing::TempDir dir;
    const auto archive = testing::MakeSampleZip(dir);
    const fs::path other = dir / "other.zip";
    WriteFile(dir / "o" / "other.txt", "other");
    // env -C runs zip inside the folder "o", so the entry is stored as plain "other.txt" with no
    // folder in front of it.
    ASSERT_EQ(
        RunCommand({"env", "-C", (dir / "o").string(), "zip", "-q", other.string(), "other.txt"})
            .exitCode,
        0);
    ShownWindow shown({Str(archive)});
    TfrmVornZipMain& window = shown.window;
    TZipView& view = window.ZipView1();
    EXPECT_EQ(window.StatusPanels()[1], "Files: 3");

    // A row's entry in the viewer, then another archive opened with F2.
    ClickRow(view, RowNamed(view, "b.txt"), 10);
    // The viewer and its status must hold something first, or the checks for empty text after the
    // second archive would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !window.PanelView().Editor().toPlainText().isEmpty(); }, kPatienceMs));
    EXPECT_FALSE(window.StatusSimpleText().isEmpty());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Has to be set up before F2 is pressed: the dialog opens during that key press and the test
    // does not go on until it is closed.
    testing::OnNextModal<QFileDialog>(
        [&](QFileDialog& dialog) {
            // The path typed into the name box: selectFile leaves the box empty when the
            // box already has the focus, which depends on when the dialog was activated.
            auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
            // ASSERT_NE returns from this lambda only. The test itself carries on and then fails
            // in the wait for the other archive.
            ASSERT_NE(name, nullptr);
            name->setText(Str(other));
            auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
            ASSERT_NE(buttons, nullptr);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        },
        &window);
    view.ListBox().setFocus();
    QTest::keyClick(&view.ListBox(), Qt::Key_F2);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown.context.ArchiveFile() == Str(other); }, kPatienceMs));
    EXPECT_EQ(window.PanelView().Editor().toPlainText(), "");
    EXPECT_EQ(window.StatusSimpleText(), "");
    EXPECT_EQ(window.StatusPanels()[1], "Files: 1");

    // A plain folder clicked in the tree: the strip keeps no archive's totals.
    QTreeView& tree = window.StShellTreeView1();
    const QModelIndex folder = static_cast<QFileSystemModel*>(tree.model())->index(Str(dir / "o"));
    // A folder outside the visible part of the tree has an empty rectangle, and the click would
    // miss it.
    tree.scrollTo(folder);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(folder).center());
    EXPECT_FALSE(window.ZipviewActive());
    EXPECT_EQ(window.StatusPanels(), QStringList(5, QString()));
}

// The tar of a listed .tar.gz, clicked, is listed without an error.
TEST(ArchiverWindowNested, TheTarOfAGzipIsListedWithoutAnError) {
    QM_REQUIRE_TOOL("tar");
    testing::TempDir dir;
    const fs::path archive = testing::MakeSampleTarGz(dir);
    ASSERT_FALSE(archive.empty());
    ShownWindow shown({Str(archive)});
    testing::ModalCloser unexpected;
    TZipView& view = shown.window.ZipView1();
    ASSERT_EQ(view.RowCount(), 1);
    ClickRow(view, 0, 10);
    // Checked without a wait: the tar has replaced the list by the time the click returns. The one
    // row of the .gz gives way to the tar's two.
    EXPECT_EQ(shown.context.ArcType(), atTar);
    EXPECT_EQ(view.RowCount(), 2);
    // Leaves time for an error that is reported late, after the list is already complete.
    QTest::qWait(200);
    QTreeWidget& errors = *shown.window.Dialogs().frmErrorMsgs.ListView1;
    EXPECT_EQ(errors.topLevelItemCount(), 0)
        << (errors.topLevelItemCount() ? errors.topLevelItem(0)->text(4).toStdString() : "");
    EXPECT_FALSE(shown.window.Dialogs().frmErrorMsgs.isVisible());
    EXPECT_TRUE(unexpected.closed.isEmpty()) << unexpected.closed.join('|').toStdString();
}

TEST(ArchiverWindowNested, AnArchiveInsideIsListedFromThePreviewFolderOnClickOrEnter) {
    QM_REQUIRE_TOOL("zip");
    testing::TempDir dir;
    const auto outer = testing::MakeNestedZip(dir);
    ASSERT_FALSE(outer.empty());
    // Kept outside the block, because the folder is checked once more after the window that used
    // it has been destroyed.
    QString preview;
    {
        ShownWindow shown({Str(outer)});
        testing::ModalCloser unexpected;
        TfrmVornZipMain& window = shown.window;
        TZipView& view = window.ZipView1();
        QStringList previewed;
        // Stores the entry's name rather than its row, since the same row number means something
        // else after another archive is listed.
        window.OnPreviewEntry = [&](int row) { previewed << view.CellText(row, 0); };
        ASSERT_EQ(view.RowCount(), 2);
        const int inner = RowNamed(view, "sample.zip");
        const int readme = RowNamed(view, "readme.txt");

        // A plain entry goes to the viewer; moving onto the nested archive with the keys
        // and a Ctrl+click only select it.
        ClickRow(view, readme, 10);
        EXPECT_EQ(previewed, QStringList{"readme.txt"});
        view.ListBox().setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.ListBox().hasFocus(); }, kPatienceMs));
        // The order of the two rows is not taken for granted. With the nested archive in row 0 and
        // the readme in row 1 the key is Up, otherwise Down; one step is enough either way.
        QTest::keyClick(&view.ListBox(), inner < readme ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(view.GetItemIndex(), inner);
        EXPECT_EQ(window.StatusPanels()[1], "Files: 1");
        // Releasing Ctrl after Ctrl+E on it (Extract) opens nothing either.
        Triggers extract(window, "mnuExtract1");
        QTest::keyClick(&view.ListBox(), Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(extract.count, 1);
        ClickRow(view, inner, 10, Qt::ControlModifier);
        // Two rows are the outer archive's list; the nested one would show three.
        EXPECT_EQ(view.RowCount(), 2);
        EXPECT_EQ(previewed.size(), 1);

        // Enter on it lists it.
        view.SetSelected(inner, true);
        QTest::keyClick(&view.ListBox(), Qt::Key_Return);
        ASSERT_EQ(view.RowCount(), 3);
        preview = shown.context.PreviewFolder();
        // The added slash makes this a test for the folder itself: a path in "/tmp/p10" also
        // starts with "/tmp/p1", but not with "/tmp/p1/".
        EXPECT_TRUE(shown.context.ArchiveFile().startsWith(preview + "/"));
        EXPECT_TRUE(shown.context.ArchiveFile().endsWith("/sample.zip"));
        EXPECT_EQ(window.windowTitle(), "Quillmark file viewer - " + shown.context.ArchiveFile());

        // A click on it does the same.
        window.DisplayFile(Str(outer));
        // The row is looked up again, because the list has been filled anew since inner was found.
        ClickRow(view, RowNamed(view, "sample.zip"), 10);
        EXPECT_EQ(view.RowCount(), 3);
        EXPECT_TRUE(QFileInfo::exists(shown.context.ArchiveFile()));
        EXPECT_TRUE(unexpected.closed.isEmpty()) << unexpected.closed.join(" | ").toStdString();
    }
    // An empty path does not exist either, so without this check the next one would pass even if
    // no folder had ever been named.
    EXPECT_FALSE(preview.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(preview));
}

TEST(ArchiverWindowRename, RenameNeverReplacesAFileAndListsTheArchiveUnderItsNewName) {
    QM_REQUIRE_TOOL("zip");
    testing::TempDir dir;
    const auto archive = testing::MakeSampleZip(dir);
    testing::WriteFile(dir / "taken.zip", "keep me");
    ShownWindow shown({Str(archive)});
    TfrmVornZipMain& window = shown.window;

    {
        // The block ends this helper before the next one starts; two alive at once would both try
        // to answer the same dialog.
        ModalAnswers answers({Str(dir / "taken.zip")});
        window.Command("mnuRenameArchive1")->trigger();
        EXPECT_EQ(answers.prompts, QStringList{Str(archive)});
        // Stops the test before messages[0] is read from an empty list.
        ASSERT_EQ(answers.messages.size(), 1);
        EXPECT_TRUE(answers.messages[0].startsWith("Cannot rename"))
            << answers.messages[0].toStdString();
    }
    EXPECT_TRUE(std::filesystem::exists(archive));
    // The refused rename must leave both files as they were: the archive under its old name, and
    // this one with its old content.
    EXPECT_EQ(testing::ReadFile(dir / "taken.zip"), "keep me");
    EXPECT_EQ(window.windowTitle(), "Quillmark file viewer - " + Str(archive));

    {
        ModalAnswers answers({Str(dir / "renamed.zip")});
        window.Command("mnuRenameArchive1")->trigger();
        EXPECT_TRUE(answers.messages.isEmpty());
    }
    EXPECT_FALSE(std::filesystem::exists(archive));
    EXPECT_EQ(window.windowTitle(), "Quillmark file viewer - " + Str(dir / "renamed.zip"));
    EXPECT_EQ(window.ZipView1().RowCount(), 3);
    // The hidden combo mirrors the recent list, the current archive chosen.
    QComboBox& combo = window.ComboBox1();
    EXPECT_FALSE(combo.isVisible());
    ASSERT_EQ(combo.count(), 2);
    // The recent list holds paths in lower case, newest first, so the expected path is lowered as
    // well.
    EXPECT_EQ(combo.itemText(0), Str(dir / "renamed.zip").toLower());
    EXPECT_EQ(combo.currentIndex(), 0);
    window.Command("mnuClose1")->trigger();
    // -1 is Qt's value for no choice: closing the archive clears the combo's current entry.
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST(ArchiverWindowStatus, AClickOnTheStatusBarShowsTheWholeArchivesTotals) {
    QM_REQUIRE_TOOL("zip");
    testing::TempDir dir;
    const auto archive = testing::MakeSampleZip(dir);
    ShownWindow shown({Str(archive)});
    TfrmVornZipMain& window = shown.window;
    ClickRow(window.ZipView1(), 0, 10);
    // With one row selected the strip counts the selection, which gives the click on the bar
    // something to change back.
    EXPECT_EQ(window.StatusPanels()[1], "Files: 1");
    QTest::mouseClick(&window.StatusBar1(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(window.StatusPanels()[1], "Files: 3");
}

// The cast is unchecked and relies on the tree using a QFileSystemModel. With no current item the
// result is an empty string.
QString TreeFolder(TfrmVornZipMain& window) {
    QTreeView& tree = window.StShellTreeView1();
    return static_cast<QFileSystemModel*>(tree.model())->filePath(tree.currentIndex());
}

// Reads the current row, which Qt keeps apart from the selection. It is empty until a row becomes
// current, so a caller can poll it.
QString ListSelection(TfrmVornZipMain& window) {
    QTreeView& list = window.StShellListView1();
    return static_cast<QFileSystemModel*>(list.model())->filePath(list.currentIndex());
}

TEST(ArchiverWindowCommandLine, EachKindOfArgumentPointsTheTreeAndListsWhatItNames) {
    QM_REQUIRE_TOOL("zip");
    testing::TempDir dir;
    const auto archive = testing::MakeSampleZip(dir);
    // ".\" stands for the program's folder: a folder of the test there.
    const QString programFolder = QCoreApplication::applicationDirPath();
    // The process id keeps test runs that share the program's folder apart.
    const std::filesystem::path sub =
        programFolder.toStdString() + "/bc-cmdline-" + std::to_string(::getpid());
    std::filesystem::create_directories(sub);
    std::filesystem::copy_file(archive, sub / "a.zip");
    // For process 4711 this gives ".\bc-cmdline-4711\a.zip", with backslashes as on a Windows
    // command line.
    const QString relative = ".\\" + QString::fromStdString(sub.filename().string()) + "\\a.zip";

    // A missing file ends like no argument at all: home folder, no archive page, plain title.
    const struct {
        QStringList arguments;
        QString tree;     // the tree's folder
        bool zipview;     // the archive page shows at the end
        QString listed;   // the archive listed at the end (empty: none)
        QString selected; // the file list's selected file
    } cases[] = {
        {{}, QDir::homePath(), false, {}, {}},
        {{Str(dir.path())}, Str(dir.path()), false, {}, {}},
        {{Str(archive)}, Str(dir.path()), true, Str(archive), Str(archive)},
        // The selection finds the file named with ".\" and lists it by its full path.
        {{relative}, Str(sub), true, Str(sub / "a.zip"), Str(sub / "a.zip")},
        {{Str(dir / "missing.zip")}, QDir::homePath(), false, {}, {}},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.arguments.value(0).toStdString());
        ShownWindow shown(expected.arguments);
        TfrmVornZipMain& window = shown.window;
        EXPECT_EQ(TreeFolder(window), expected.tree);
        // The file list loads in the background, so the selection is waited for. The archive page,
        // title and rows are read after that, because the selection can be what starts the
        // listing.
        if (!expected.selected.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return ListSelection(window) == expected.selected; },
                                        kPatienceMs));
        }
        EXPECT_EQ(window.ZipviewActive(), expected.zipview);
        EXPECT_EQ(window.windowTitle(), expected.listed.isEmpty()
                                            ? QStringLiteral("Quillmark file viewer")
                                            : "Quillmark file viewer - " + expected.listed);
        EXPECT_EQ(window.ZipView1().RowCount(), expected.listed.isEmpty() ? 0 : 3);
    }
    // The checks in the loop are all EXPECTs, which do not leave the test, so the folder is
    // removed after a failed case too.
    std::filesystem::remove_all(sub);
}

TEST(ArchiverWindowSorting, RatiosSortAsNumbersAndTwoDigitYearsByTheirCentury) {
    ShownWindow shown({});
    TZipView& view = shown.window.ZipView1();
    // Rows go straight into the context, without an archive, which allows exact dates and ratios
    // to be chosen.
    const auto row = [](const char* name, TDateTime date, int ratio) {
        TArchiveRow cells;
        cells.Path = name;
        cells.Date = date;
        cells.Ratio = ratio;
        return cells;
    };
    shown.context.Rows.Add(row("new", EncodeDateTime(2001, 1, 1), 10));
    shown.context.Rows.Add(row("old", EncodeDateTime(1999, 12, 31, 23, 59), 9));
    shown.context.Rows.Add(row("mid", EncodeDateTime(2000, 6, 15, 12), 100));
    // Confirms that the cells are shown as text that would sort wrongly by characters: "10%",
    // "100%", "9%" for the ratios, and "01-01-01", "06-15-00", "12-31-99" for the dates.
    ASSERT_EQ(view.CellText(1, 1), "12-31-99 23:59");
    ASSERT_EQ(view.CellText(0, 4), "10%");
    const auto names = [&] {
        QStringList order;
        for (int r = 0; r < view.RowCount(); ++r)
            order << view.CellText(r, 0);
        return order;
    };
    QTest::mouseClick(view.Header().viewport(), Qt::LeftButton, {},
                      QPoint(view.Header().sectionViewportPosition(4) + 5, 5));
    // By number the order is 9, 10, 100. By characters it would be new, mid, old.
    EXPECT_EQ(names(), (QStringList{"old", "new", "mid"}));
    QTest::mouseClick(view.Header().viewport(), Qt::LeftButton, {},
                      QPoint(view.Header().sectionViewportPosition(1) + 5, 5));
    // By date the order is 1999, 2000, 2001. By characters the month would decide and the order
    // would be new, mid, old.
    EXPECT_EQ(names(), (QStringList{"old", "mid", "new"}));
}

TEST(ArchiverWindowRouting, TheListOpensArchivesByExtensionOrLinkAndTheTreeAlsoTakesAce) {
    QM_REQUIRE_TOOL("zip");
    testing::TempDir dir;
    const auto archive = testing::MakeSampleZip(dir);
    // The copies have the same content as sample.zip, so a difference in the results can come only
    // from the name or the link.
    std::filesystem::copy_file(archive, dir / "a.ace");
    std::filesystem::copy_file(archive, dir / "noext");
    std::filesystem::create_symlink(archive, dir / "shortcut");
    ShownWindow shown({Str(dir.path())});
    TfrmVornZipMain& window = shown.window;
    const struct {
        const char* file;
        bool listed;
    } cases[] = {{"a.ace", false}, {"noext", false}, {"shortcut", true}, {"sample.zip", true}};
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.file);
        // Closing first sets the rows back to 0; otherwise a case that must not list could show
        // the three rows of an earlier one.
        window.Command("mnuClose1")->trigger();
        window.OpenShellItem(Str(dir / expected.file));
        EXPECT_EQ(window.ZipviewActive(), expected.listed);
        EXPECT_EQ(window.ZipView1().RowCount(), expected.listed ? 3 : 0);
    }
    EXPECT_EQ(shown.context.ArchiveFile(), Str(archive));

    // The tree shows the .ace file and a click on it lists it.
    window.Command("mnuClose1")->trigger();
    QTreeView& tree = window.StShellTreeView1();
    auto* model = static_cast<QFileSystemModel*>(tree.model());
    tree.expand(tree.currentIndex());
    QModelIndex ace;
    // The index is fetched anew on each try, since the model may not know the file yet. The
    // rectangle stays empty until the row is laid out, and the click below needs a real position.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ace = model->index(Str(dir / "a.ace"));
            tree.scrollTo(ace);
            return ace.isValid() && !tree.visualRect(ace).isEmpty();
        },
        5000));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(ace).center());
    EXPECT_TRUE(window.ZipviewActive());
    EXPECT_EQ(window.ZipView1().RowCount(), 3);
    EXPECT_EQ(shown.context.ArchiveFile(), Str(dir / "a.ace"));
}

TEST(ArchiverWindowSettings, TheSkinNameAndThePlacementComeFromTheRegistry) {
    testing::ScopedRegistry registry;
    // 60 characters go in and 50 are expected back: a longer skin name is cut, not refused.
    WriteProductSetting(kControlSubkey, "Skin", std::string(60, 's'));
    WriteProductSetting(kControlSubkey, "Bellcrate_Width", "640");
    WriteProductSetting(kControlSubkey, "Bellcrate_Height", "420");
    ArchiverContext context;
    {
        TfrmVornZipMain window(context, {});
        EXPECT_EQ(SkinName(), std::string(50, 's'));
        EXPECT_EQ(window.size(), QSize(640, 420));
        // A size different from the one read in, so that the values checked after the block must
        // have been written by this window when it was destroyed.
        window.resize(700, 450);
    }
    EXPECT_EQ(ReadProductSetting(kControlSubkey, "Bellcrate_Width", ""), "700");
    EXPECT_EQ(ReadProductSetting(kControlSubkey, "Bellcrate_Height", ""), "450");
}

} // namespace
} // namespace qm
