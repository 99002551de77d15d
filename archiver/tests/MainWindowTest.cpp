/*
 * Opens the main window with different command lines and checks what the user sees: title, rows,
 * status panels and enabled commands. Archives are opened both from an argument and by a click in
 * the file list, and both ways must end in the same state. The last test calls the engine handlers
 * directly to hold the window in its busy state while pane widths are measured. Each test has its
 * own temporary folder, declared before the window so that it outlasts it.
 */
#include "archiver/tests/ArchiverFixtures.h"
#include "archiver/tests/ShownWindow.h"
#include "archiver/ui/ArchiverDialogs.h"
#include "archiver/ui/StatusStrip.h"

#include <QAction>
#include <QFileSystemModel>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ClickRow;
using testing::kPatienceMs;
using testing::ShownWindow;

TEST(ArchiverWindow, AnArchiveOnTheCommandLineIsListedWithItsTotals) {
    QM_REQUIRE_TOOL("zip");
    testing::TempDir dir;
    const QString archive = QString::fromStdString(testing::MakeSampleZip(dir).string());
    ASSERT_FALSE(archive.isEmpty());
    ShownWindow shown({archive});
    TfrmVornZipMain& window = shown.window;
    EXPECT_EQ(window.windowTitle(), "Quillmark file viewer - " + archive);
    EXPECT_TRUE(window.ZipviewActive());
    TZipView& view = window.ZipView1();
    ASSERT_EQ(view.RowCount(), 3);
    EXPECT_EQ(view.SectionCount(), 14);
    EXPECT_EQ(view.SectionText(13), "File Comment");
    EXPECT_EQ(window.StatusPanels()[1], "Files: 3");
    EXPECT_EQ(window.StatusPanels()[3], "Unpacked: 5,005");
    EXPECT_TRUE(window.ActionMenu()->menuAction()->isVisible());
    EXPECT_TRUE(window.Command("mnuAddFiles1")->isEnabled());
    // The recent list keeps the path in lower case, while the title above shows it as given.
    EXPECT_EQ(shown.context.RecentArchives.Items(), QStringList{archive.toLower()});

    // A click on a name shows the selected rows' totals; on another column the whole archive's.
    ClickRow(view, 1, view.SectionWidth(0) / 2);
    EXPECT_EQ(window.StatusPanels()[1], "Files: 1");
    EXPECT_EQ(window.StatusPanels()[3], "Unpacked: 5");
    // Adding the whole first column to half of the second puts the click in the second, on the
    // same row as before.
    ClickRow(view, 1, view.SectionWidth(0) + view.SectionWidth(1) / 2);
    EXPECT_EQ(window.StatusPanels()[1], "Files: 3");

    // Sorting by "Unpacked" orders the sizes as numbers.
    view.HeaderSectionClick(3);
    QString first;
    view.GetCellText(0, 3, first);
    EXPECT_EQ(first, "5");

    // Closing has to undo everything opening did: the rows, the path in the title and the visible
    // action menu.
    window.Command("mnuClose1")->trigger();
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_EQ(window.windowTitle(), "Quillmark file viewer");
    EXPECT_FALSE(window.ActionMenu()->menuAction()->isVisible());
}

TEST(ArchiverWindow, NoArchiveLeavesTheListEmptyAndTheCommandsOff) {
    testing::TempDir dir;
    testing::WriteFile(dir / "plain.zip", "not an archive");
    for (const QStringList& arguments :
         {QStringList{}, QStringList{QString::fromStdString((dir / "missing.zip").string())},
          QStringList{QString::fromStdString((dir / "plain.zip").string())},
          QStringList{QString::fromStdString(dir.path().string())}}) {
        // Only the file named as an archive that is none says so.
        testing::ModalCloser closer;
        // The closer must exist first, because the message about a file that is no archive comes
        // up while the window is being set up and would otherwise wait for a click.
        ShownWindow shown(arguments);
        EXPECT_EQ(shown.window.windowTitle(), "Quillmark file viewer")
            << arguments.value(0).toStdString();
        // With no arguments value(0) is an empty string, so that case expects no message, like the
        // missing file and the folder.
        EXPECT_EQ(closer.closed.size(), arguments.value(0).endsWith("plain.zip") ? 1 : 0)
            << closer.closed.join('|').toStdString();
        EXPECT_EQ(shown.window.ZipView1().RowCount(), 0);
        EXPECT_FALSE(shown.window.ActionMenu()->menuAction()->isVisible());
        EXPECT_FALSE(shown.window.Command("mnuExtract1")->isEnabled());
    }
}

TEST(ArchiverWindow, AClickOnAnArchiveInTheFileListOpensIt) {
    QM_REQUIRE_TOOL("zip");
    testing::TempDir dir;
    const auto archive = testing::MakeSampleZip(dir);
    ASSERT_FALSE(archive.empty());
    testing::WriteFile(dir / "notes", "plain text");
    ShownWindow shown({QString::fromStdString(dir.path().string())});
    TfrmVornZipMain& window = shown.window;
    QTreeView& list = window.StShellListView1();
    auto* model = static_cast<QFileSystemModel*>(list.model());
    // QFileSystemModel reads folders in the background. Until the rows are there, visualRect has
    // no place to give and the clicks below would miss.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.LblStatus().startsWith("3 object(s)"); }, kPatienceMs))
        << window.LblStatus().toStdString();
    EXPECT_FALSE(window.ZipviewActive());

    const QModelIndex notes = model->index(QString::fromStdString((dir / "notes").string()));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(notes).center());
    // A click on an ordinary file must leave the file list in front; this also shows that the
    // switch after the next click is due to the archive.
    EXPECT_FALSE(window.ZipviewActive());
    EXPECT_EQ(window.ZipView1().RowCount(), 0);

    const QModelIndex zip = model->index(QString::fromStdString(archive.string()));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(zip).center());
    EXPECT_TRUE(window.ZipviewActive());
    EXPECT_EQ(window.ZipView1().RowCount(), 3);
    EXPECT_EQ(window.windowTitle(),
              "Quillmark file viewer - " + QString::fromStdString(archive.string()));
}

// While a command runs the strip shows one text, the gauges and the red lamp in place
// of the totals; the panes beside and above it keep their widths meanwhile and after.
TEST(ArchiverWindow, TheLayoutHoldsStillWhileACommandRuns) {
    QM_REQUIRE_TOOL("zip");
    testing::TempDir dir;
    const QString archive = QString::fromStdString(testing::MakeSampleZip(dir).string());
    ASSERT_FALSE(archive.isEmpty());
    ShownWindow shown({archive});
    TfrmVornZipMain& window = shown.window;
    // Calling the handlers without a real command lets the busy display stay up for as long as the
    // measuring takes.
    TEngineHandlers& handlers = window.Dialogs().Handlers;
    // The layouts follow a change once the posted layout requests are handled.
    const auto widths = [&window] {
        // Handling one layout request can post another for a parent or child widget, so a single
        // pass might measure a layout that is still moving.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::sendPostedEvents();
        return std::make_pair(window.StShellTreeView1().width(), window.ZipView1().width());
    };
    // Taken while idle with the archive listed; both commands are compared with these widths,
    // during and after.
    const auto before = widths();
    const struct {
        const char* what;
        std::function<void()> start;
    } commands[] = {
        {"extract",
         [&] {
             window.ApplicationBusy();
             window.Dialogs().StartProgress();
             // The handler receives this by reference, so it needs a variable even though the test
             // does not look at the answer.
             bool go = true;
             handlers.UnZIP1Begin(shown.context.UnZIP1, "sub/b.txt", 0, go);
             handlers.UnZIP1Progress(shown.context.UnZIP1, 40, 20);
         }},
        {"add",
         [&] {
             handlers.Zip1Activate(shown.context.Zip1);
             bool go = true;
             handlers.Zip1Begin(shown.context.Zip1, "a.txt", 0, go);
         }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        command.start();
        // Makes sure the strip really changed to its busy look; equal widths would mean nothing if
        // the window had stayed idle.
        ASSERT_TRUE(window.pbxLed().Busy());
        ASSERT_FALSE(window.StatusMessage().isEmpty());
        EXPECT_EQ(widths(), before);
        // Brings back the idle display by hand, since no command is there to finish. The next
        // command in the table starts from this state.
        window.StatusBar1().clearMessage();
        window.DisplayTotals(0);
        window.ApplicationWaiting();
        EXPECT_EQ(widths(), before);
    }
}

} // namespace
} // namespace qm
