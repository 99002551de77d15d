/*
 * Drives the shell browser of the real main window with clicks and keys, and checks the outcome on
 * disk as well as on screen. A test first lays out files in a temporary home, then calls Open, and
 * mostly waits for the object count in the status before it touches an item, because the folder is
 * listed in the background. Questions and errors go to the fixture's hooks instead of dialogs, so
 * a test sets the answer beforehand and reads the collected texts afterwards.
 */
#include "archiver/ui/ShellBrowser.h"
#include "archive/view/ZipView.h"
#include "archiver/ui/MainWindow.h"
#include "archiver/ui/ShellPropertiesDialog.h"
#include "common/tests/QtTestApplication.h"
#include "platform/testing/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::kPatienceMs;
using testing::ReadFile;
using testing::WriteFile;

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The window on a folder of a temporary home (the trash lives under it), with its
// questions answered by the test and its messages collected.
class ShellBrowserTest : public ::testing::Test {
protected:
    // The environment is set while the members are built, before any window exists, so trash and
    // data paths resolve below dir. The body runs last, when folder already has its value.
    ShellBrowserTest()
        : home_("HOME", dir.path().string()), data_("XDG_DATA_HOME", (dir / "data").string()) {
        fs::create_directories(folder);
    }

    void Open(const fs::path& start) {
        window.emplace(context, QStringList{Q(start)});
        // The hook reads answer when the question comes, not now, so a test can change its reply
        // between two key presses.
        browser().Confirm = [this](const QString& question) {
            questions << question;
            return answer;
        };
        browser().ShowError = [this](const QString& message) { errors << message; };
        window->show();
        window->activateWindow();
        // Key events and focus need an active window. A failed assertion here leaves only Open,
        // not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&*window));
    }
    TShellBrowser& browser() { return window->ShellBrowser(); }
    QTreeView& list() { return window->StShellListView1(); }
    QFileSystemModel& files() { return *static_cast<QFileSystemModel*>(list().model()); }

    // Waits until the status reads exactly this text. On a timeout it records the text that was
    // there instead, and the returned value lets the caller stop.
    bool WaitForObjects(const QString& status) {
        const bool seen =
            QTest::qWaitFor([&] { return window->LblStatus() == status; }, kPatienceMs);
        if (!seen) ADD_FAILURE() << window->LblStatus().toStdString();
        return seen;
    }
    // A real click on the item, which selects it alone and gives the list the focus.
    void Click(const fs::path& path) {
        const QModelIndex index = files().index(Q(path));
        ASSERT_TRUE(index.isValid()) << path;
        // An item outside the viewport has a rectangle outside it too, and a click there would
        // miss; scrolling comes before the rectangle is taken.
        list().scrollTo(index);
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().visualRect(index).center());
        ASSERT_TRUE(list().hasFocus());
    }

    // The order of these members matters: dir must exist before the two environment values and
    // folder, which are made from its path. Destruction runs backwards, so the window goes before
    // the context it was given and before the directory.
    testing::TempDir dir;
    testing::ScopedEnv home_, data_;
    const fs::path folder = dir / "files";
    ArchiverContext context;
    // Empty until Open, so that a test can write its files before the window first lists them.
    std::optional<TfrmVornZipMain> window;
    QStringList questions, errors;
    bool answer = true;
};

// Runs the four pairings of plain or Shift Delete with yes or no in one window. Only a plain
// Delete answered yes may leave a trash entry; Shift with yes leaves neither the file nor an
// entry.
TEST_F(ShellBrowserTest, DeleteGoesToTheTrashShiftDeleteForGoodAndANoKeepsTheFile) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool answer;
        const char* question;
        bool kept, trashed;
    } cases[] = {
        {"trash me.txt", {}, true, "Move \"trash me.txt\" to the trash?", false, true},
        {"gone.txt", Qt::ShiftModifier, true, "Delete \"gone.txt\" for good?", false, false},
        {"keep1.txt", {}, false, "Move \"keep1.txt\" to the trash?", true, false},
        {"keep2.txt", Qt::ShiftModifier, false, "Delete \"keep2.txt\" for good?", true, false},
    };
    for (const Case& c : cases)
        WriteFile(folder / c.name, c.name);
    Open(folder);
    ASSERT_TRUE(WaitForObjects("4 object(s)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The click selects this file alone, so the question names just one item and the earlier
        // cases have no effect on it.
        Click(folder / c.name);
        questions.clear();
        answer = c.answer;
        QTest::keyClick(&list(), Qt::Key_Delete, c.modifiers);
        EXPECT_EQ(questions, QStringList{c.question});
        EXPECT_EQ(fs::exists(folder / c.name), c.kept);
        EXPECT_EQ(fs::exists(dir / "data/Trash/files" / c.name), c.trashed);
        // A trashed file has two parts: its content under files and a record under info with the
        // same name plus .trashinfo. Both must appear together, or neither.
        EXPECT_EQ(fs::exists(dir / "data/Trash/info" / (std::string(c.name) + ".trashinfo")),
                  c.trashed);
    }
    if (fs::exists(dir / "data/Trash/files/trash me.txt")) {
        EXPECT_EQ(ReadFile(dir / "data/Trash/files/trash me.txt"), "trash me.txt");
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Two of the four files were answered with no, so two remain listed.
    EXPECT_TRUE(WaitForObjects("2 object(s)"));
}

TEST_F(ShellBrowserTest, WithoutATrashNothingIsDeletedAndTheUserIsTold) {
    // A plain file on the path of the trash folder keeps that folder from being created, which
    // makes the move fail after the user has agreed; answer is still true here.
    WriteFile(dir / "data/Trash", "a file where the trash folder would be");
    WriteFile(folder / "precious.txt", "p");
    Open(folder);
    ASSERT_TRUE(WaitForObjects("1 object(s)"));
    Click(folder / "precious.txt");
    QTest::keyClick(&list(), Qt::Key_Delete);
    // The failed move must not turn into a deletion for good: the content is intact and one error
    // says so.
    EXPECT_EQ(ReadFile(folder / "precious.txt"), "p");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Could not move \"precious.txt\" to the trash"))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith("nothing was deleted.")) << errors[0].toStdString();
}

TEST_F(ShellBrowserTest, DeleteInTheTreeTakesTheSelectedFolder) {
    WriteFile(folder / "old/inner.txt", "i");
    // The window starts in the folder that is to go, so the tree already has it as its current
    // item and needs only the focus. The folder is not empty, so its content has to go with it.
    Open(folder / "old");
    ASSERT_TRUE(WaitForObjects("1 object(s)"));
    QTreeView& tree = window->StShellTreeView1();
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(questions, QStringList{"Delete \"old\" for good?"});
    EXPECT_FALSE(fs::exists(folder / "old"));
    EXPECT_TRUE(fs::exists(folder));
    // The list leaves the folder that is gone.
    EXPECT_EQ(files().rootPath(), Q(folder));
}

TEST_F(ShellBrowserTest, TheTreeRenamesItsFolderNeverOverAnotherAndRereadsBelowIt) {
    fs::create_directories(folder / "mine/deeper");
    fs::create_directories(folder / "taken");
    Open(folder / "mine");
    ASSERT_TRUE(WaitForObjects("1 object(s)"));
    QTreeView& tree = window->StShellTreeView1();
    auto& folders = *static_cast<QFileSystemModel*>(tree.model());
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_F2);
    // The name editor takes the focus when it opens, so the focus widget is the editor; a null
    // here means that F2 started no edit.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "taken");
    // The view destroys its editor once the edit is over, which clears this pointer. Waiting for
    // that makes sure that the rename has been tried before its result is checked.
    const QPointer<QLineEdit> open(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, kPatienceMs));
    EXPECT_EQ(errors, QStringList{"Could not rename \"mine\": \"taken\" already exists."});
    // Both folders are as before: mine still holds deeper, and nothing was moved into taken.
    EXPECT_TRUE(fs::is_directory(folder / "mine/deeper"));
    EXPECT_TRUE(fs::is_empty(folder / "taken"));

    // With change notices off, only the re-read shows a folder made since.
    const QModelIndex mine = folders.index(Q(folder / "mine"));
    // The model reads a folder's children on demand and in the background. The count must settle
    // at one, for deeper, before notices go off, or the second count would prove nothing.
    folders.fetchMore(mine);
    ASSERT_TRUE(QTest::qWaitFor([&] { return folders.rowCount(mine) == 1; }, kPatienceMs));
    folders.setOption(QFileSystemModel::DontWatchForChanges);
    fs::create_directories(folder / "mine/later");
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_F5);
    // Two rows are deeper and later, the folder made after the notices were switched off.
    EXPECT_TRUE(QTest::qWaitFor([&] { return folders.rowCount(mine) == 2; }, kPatienceMs));
}

// F2 on a folder scrolled out of view brings it into view before its name is edited.
TEST_F(ShellBrowserTest, F2InTheTreeRenamesOnlyAFolderTheUserCanSee) {
    // Sixty folders, f00 to f59, are meant to overfill the tree, so that the last one can be
    // scrolled out of view.
    for (int i = 0; i < 60; ++i)
        fs::create_directories(folder / QString::asprintf("f%02d", i).toStdString());
    Open(folder / "f59");
    QTreeView& tree = window->StShellTreeView1();
    auto& folders = *static_cast<QFileSystemModel*>(tree.model());
    const QModelIndex last = folders.index(Q(folder / "f59"));
    // Waits for all sixty rows, since rows that arrive later would shift the positions the test
    // relies on.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return folders.rowCount(last.parent()) == 60; }, kPatienceMs));
    tree.setCurrentIndex(last);
    tree.scrollToTop();
    // Sets the condition under test: the current folder must really be out of view before F2, or
    // the check on the editor below would pass without any scrolling.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !tree.viewport()->rect().intersects(tree.visualRect(last)); }, kPatienceMs));
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // The editor is a child of the viewport, so its geometry and the viewport's rectangle share
    // the same coordinates.
    EXPECT_TRUE(tree.viewport()->rect().contains(editor->geometry()))
        << editor->geometry().y() << " outside " << tree.viewport()->height();
    editor->selectAll();
    QTest::keyClicks(editor, "renamed");
    const QPointer<QLineEdit> open(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, kPatienceMs));
    EXPECT_TRUE(fs::is_directory(folder / "renamed"));
}

// The file list is a report: name with its icon, size, type and date of each file.
TEST_F(ShellBrowserTest, TheFileListShowsNameSizeTypeAndDateColumns) {
    WriteFile(folder / "notes.txt", "12345");
    Open(folder);
    ASSERT_TRUE(WaitForObjects("1 object(s)"));
    QStringList titles;
    for (int column = 0; column < files().columnCount(); ++column) {
        EXPECT_FALSE(list().isColumnHidden(column)) << column;
        titles << files().headerData(column, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titles, (QStringList{"Name", "Size", "Type", "Date Modified"}));
    EXPECT_FALSE(list().header()->isHidden());
    const QModelIndex name = files().index(Q(folder / "notes.txt"));
    // The icon may be filled in after the row itself, so it is waited for rather than read once.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !name.data(Qt::DecorationRole).value<QIcon>().isNull(); }, kPatienceMs));
    // The five characters written above give the exact size text. Type and date depend on the
    // system, so they are only required to be there.
    EXPECT_EQ(name.siblingAtColumn(1).data().toString(), "5 bytes");
    EXPECT_FALSE(name.siblingAtColumn(2).data().toString().isEmpty());
    EXPECT_FALSE(name.siblingAtColumn(3).data().toString().isEmpty());
    // A column can count as shown and still have no width; this makes sure the date takes up room.
    EXPECT_GT(list().visualRect(name.siblingAtColumn(3)).width(), 0);
}

TEST_F(ShellBrowserTest, RenameNeverReplacesAnExistingFile) {
    WriteFile(folder / "a.txt", "A");
    WriteFile(folder / "b.txt", "B");
    Open(folder);
    ASSERT_TRUE(WaitForObjects("2 object(s)"));
    struct Case {
        const char* newName;
        bool refused;
    } cases[] = {{"b.txt", true}, {"c.txt", false}};
    // Follows the file through the cases: it stays a.txt after the refused b.txt and becomes c.txt
    // after the accepted name.
    fs::path current = folder / "a.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newName);
        errors.clear();
        Click(current);
        QTest::keyClick(&list(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, c.newName);
        const QPointer<QLineEdit> open(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, kPatienceMs));
        EXPECT_EQ(errors.size(), c.refused ? 1 : 0) << errors.join('\n').toStdString();
        // Checked in both rounds: b.txt keeps its own content whether or not the rename went
        // through.
        EXPECT_EQ(ReadFile(folder / "b.txt"), "B");
        if (!c.refused) current = folder / c.newName;
        EXPECT_EQ(ReadFile(current), "A");
        // The next round clicks current, which needs a valid index, so the model must have caught
        // up with the new name first.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return files().index(Q(current)).isValid(); }, kPatienceMs));
    }
    EXPECT_FALSE(fs::exists(folder / "a.txt"));
}

TEST_F(ShellBrowserTest, F5RereadsTheFolderAndASelectsEveryItem) {
    WriteFile(folder / "one", "1");
    WriteFile(folder / "two", "2");
    Open(folder);
    ASSERT_TRUE(WaitForObjects("2 object(s)"));
    // Change notices off: only the re-read can show the new file.
    files().setOption(QFileSystemModel::DontWatchForChanges);
    WriteFile(folder / "three", "3");
    // Gives the list the focus, without which F5 and A would go elsewhere, and leaves one file
    // selected, so the later count of three must come from the A key.
    Click(folder / "one");
    QTest::keyClick(&list(), Qt::Key_F5);
    ASSERT_TRUE(WaitForObjects("3 object(s)"));
    QTest::keyClick(&list(), Qt::Key_A);
    // Counts rows selected across all their columns, so a file counts once and not once for each
    // column.
    EXPECT_EQ(list().selectionModel()->selectedRows().size(), 3);
}

TEST_F(ShellBrowserTest, FilesCopiedOnTheClipboardArePastedIntoAnotherFolderNeverOver) {
    WriteFile(folder / "doc.txt", "document");
    const fs::path other = dir / "other";
    WriteFile(other / "keep.txt", "k");
    Open(folder);
    ASSERT_TRUE(WaitForObjects("1 object(s)"));
    Click(folder / "doc.txt");
    QTest::keyClick(&list(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(Q(folder / "doc.txt"))});
    // File managers read this format to tell a copy from a cut: the first line is the action, and
    // the file addresses follow.
    EXPECT_TRUE(data->data("x-special/gnome-copied-files").startsWith("copy\nfile://"));

    QTreeView& tree = window->StShellTreeView1();
    // Picks the target in the tree, which leaves the clipboard as it was and makes the list show
    // the other folder.
    const QModelIndex target = static_cast<QFileSystemModel*>(tree.model())->index(Q(other));
    tree.scrollTo(target);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(target).center());
    ASSERT_TRUE(WaitForObjects("1 object(s)"));
    Click(other / "keep.txt");
    QTest::keyClick(&list(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(other / "doc.txt"), "document");
    // The source is still there, so the paste copied the file and did not move it.
    EXPECT_EQ(ReadFile(folder / "doc.txt"), "document");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // A second paste finds the name taken and leaves the file alone.
    WriteFile(other / "doc.txt", "changed");
    // The clipboard still holds doc.txt and the list still has the focus, so the same key repeats
    // the paste, now onto a taken name.
    QTest::keyClick(&list(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(other / "doc.txt"), "changed");
    EXPECT_EQ(errors.size(), 1);

    // Dropped with Shift held, a file moves.
    WriteFile(dir / "dropped.txt", "d");
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(Q(dir / "dropped.txt"))});
    // A point near the far corner, away from the first rows, so that the drop is meant for the
    // folder shown and not for a file in it.
    const QPoint at = list().viewport()->rect().bottomRight() - QPoint(2, 2);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &dropped, Qt::LeftButton,
                          Qt::ShiftModifier);
    // The enter event comes first, as in a real drag. Sent directly, it is handled before the call
    // returns, so the action can be read at once. Copy and move are both offered, and Shift
    // settles it.
    QApplication::sendEvent(list().viewport(), &enter);
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &dropped, Qt::LeftButton,
                    Qt::ShiftModifier);
    QApplication::sendEvent(list().viewport(), &drop);
    EXPECT_EQ(ReadFile(other / "dropped.txt"), "d");
    EXPECT_FALSE(fs::exists(dir / "dropped.txt"));
}

TEST_F(ShellBrowserTest, ArchiveOnlyShowsTheMaskAndCountsTheHiddenItLetsThrough) {
    for (const char* name : {"a.zip", "B.ZIP", "c.txt", "d.log", "e.Z", ".h.zip", ".h.txt"})
        WriteFile(folder / name, "x");
    fs::create_directories(folder / "sub.dir");
    Open(folder);
    // Six are the five files without a leading dot plus sub.dir; the two dot files are counted
    // apart.
    ASSERT_TRUE(WaitForObjects("6 object(s) (plus 2 hidden)"));
    QAction* archiveOnly = window->Command("btnArchiveOnly");
    ASSERT_TRUE(archiveOnly->isCheckable());
    archiveOnly->trigger();
    // Only c.txt drops out of the visible six, so the folder stays listed whatever the mask says.
    // Of the hidden two, .h.zip passes and .h.txt does not.
    EXPECT_TRUE(WaitForObjects("5 object(s) (plus 1 hidden)"));
    EXPECT_FALSE(files().index(Q(folder / "c.txt")).isValid());
    // The capital letters show that the mask is matched without regard to case.
    EXPECT_TRUE(files().index(Q(folder / "B.ZIP")).isValid());
    archiveOnly->trigger();
    // Switching the command off must bring back the first count, the hidden files included.
    EXPECT_TRUE(WaitForObjects("6 object(s) (plus 2 hidden)"));
    EXPECT_TRUE(files().index(Q(folder / "c.txt")).isValid());
}

TEST_F(ShellBrowserTest, TheContextMenuOpensThePropertiesOfTheItem) {
    WriteFile(folder / "notes.txt", "12345");
    Open(folder);
    ASSERT_TRUE(WaitForObjects("1 object(s)"));
    const QModelIndex index = files().index(Q(folder / "notes.txt"));
    const QPoint at = list().visualRect(index).center();
    // The event carries the point twice, in the viewport's coordinates and in the screen's, and
    // the two must name the same spot.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, list().viewport()->mapToGlobal(at));
    QApplication::sendEvent(list().viewport(), &request);
    QMenu& menu = browser().ContextMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, kPatienceMs));
    QStringList captions;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator()) captions << action->text();
    }
    EXPECT_EQ(captions, (QStringList{"Open", "&Cut", "&Copy", "&Paste", "Delete", "Rename",
                                     "&Properties", "New folder"}));
    QAction* properties = window->Command("btnProperties");
    // Clicks the entry where the menu drew it, so the test covers the menu itself and not just the
    // command behind it.
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(properties).center());
    TfrmShellProperties* dialog = browser().PropertiesWindow();
    // The dialog is looked up right after the click, so opening it must not block until it is
    // closed.
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Value("Name"), "notes.txt");
    EXPECT_EQ(dialog->Value("Type"), "TXT file");
    EXPECT_EQ(dialog->Value("Size"), "5 bytes");
    EXPECT_EQ(dialog->Value("Location"), Q(folder));
    dialog->close();
}

TEST_F(ShellBrowserTest, EditCommandsAwayFromTheShellViewsGoToTheViewer) {
    Open(folder);
    QStringList calls;
    TViewerEditHooks& viewer = browser().Viewer;
    viewer.Undo = [&] { calls << "undo"; };
    viewer.Cut = [&] { calls << "cut"; };
    viewer.Copy = [&] { calls << "copy"; };
    viewer.Paste = [&] { calls << "paste"; };
    viewer.Find = [&] { calls << "find"; };
    // Puts the focus on the window itself, so neither the list nor the tree has it and the
    // commands have to go to the viewer's hooks.
    window->setFocus();
    for (const char* name : {"btnUndo", "btnCut", "btnCopy", "btnPaste", "btnFind"})
        window->Command(name)->trigger();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    // The five commands come in the order triggered; the second find is from Ctrl+F, which must
    // take the same way as the button.
    EXPECT_EQ(calls, (QStringList{"undo", "cut", "copy", "paste", "find", "find"}));

    // New folder in the selected folder; a taken name gets a number.
    list().setFocus();
    window->Command("btnNewFolder")->trigger();
    window->Command("btnNewFolder")->trigger();
    EXPECT_TRUE(fs::is_directory(folder / "New folder"));
    EXPECT_TRUE(fs::is_directory(folder / "New folder (2)"));
}

} // namespace
} // namespace qm
