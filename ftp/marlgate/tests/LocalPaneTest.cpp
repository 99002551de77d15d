// The local pane's views: the context menu's commands by right click and menu click,
// a folder opened by holding a drag over it, compressed files painted blue; and the
// log pane and tree widths that Connect sets, by dragging the splitters.
#include "common/tests/QtTestApplication.h"
#include "ftp/marlgate/tests/WindowFixture.h"
#include "platform/FileAttributes.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace qm::marlgate::testing {
namespace {

using qm::testing::WriteFile;

// Runs the window with its home and trash folders inside the test's own directory, so deleting and
// renaming stay off the user's files. The members below build on the base fixture's `dir`, and
// they are set before a test body can call Open.
class LocalPaneTest : public WindowTest {
protected:
    // A shown window whose local pane shows `folder`, which holds the given files.
    void OpenOn(const std::vector<std::string>& files) {
        std::filesystem::create_directories(folder / "sub" / "inner");
        for (const std::string& name : files) WriteFile(folder / name, name);
        Open();
        window->resize(800, 600);
        window->show();
        // Answers yes at once and keeps the question, so that tests can check both the wording and
        // how often the user was asked.
        window->Confirm = [this](const QString& text) {
            asked << text;
            return true;
        };
        auto* folders = static_cast<QFileSystemModel*>(window->StShellTreeView1->model());
        window->StShellTreeView1->setCurrentIndex(folders->index(Q(folder)));
        // QFileSystemModel reads folders in the background, so rows appear only while events are
        // processed. The expected count is the files plus "sub": two files give 3 rows.
        ASSERT_TRUE(Pump([&] { return Files()->rowCount(window->StShellListView1->rootIndex()) ==
                                      static_cast<int>(files.size()) + 1; }));
    }
    static QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
    // The cast is unchecked: it holds as long as the view sits directly on a QFileSystemModel,
    // with no proxy model between.
    QFileSystemModel* Files() const { return static_cast<QFileSystemModel*>(window->StShellListView1->model()); }
    QFileSystemModel* Folders() const {
        return static_cast<QFileSystemModel*>(window->StShellTreeView1->model());
    }
    // Where the item is shown, once the model has read it (its folder opened).
    QRect RowRect(QTreeView* view, const std::filesystem::path& path) {
        auto* model = static_cast<QFileSystemModel*>(view->model());
        QRect rect;
        // The index is looked up anew in each round, as rows move while the model loads. The
        // layout counts as settled once the point at the rectangle's centre leads back to the same
        // index.
        Pump([&] {
            const QModelIndex index = model->index(Q(path));
            view->scrollTo(index);
            rect = view->visualRect(index);
            return rect.isValid() && view->indexAt(rect.center()) == index;
        });
        // After a timeout this is the last rectangle seen, which may be invalid; a caller that
        // depends on it has to check isValid.
        return rect;
    }
    // A right click on the item, then a click on the menu's `command`.
    void MenuCommand(QTreeView* view, const std::filesystem::path& item, const QString& command) {
        const QPoint at = RowRect(view, item).center();
        // The simulated click sends only the press and release. The context menu event, which
        // normally comes from the platform, is sent by hand below at the same point.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &menuEvent);
        // The menu has to be open already when sendEvent returns. A menu run in a blocking loop
        // would keep the test from getting here.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no menu at the right click";
        QAction* action = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->text() == command) action = a;
        }
        ASSERT_NE(action, nullptr) << command.toStdString();
        // actionGeometry is in the menu's own coordinates, which is what a click on the menu
        // widget needs.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        // Waits until the menu is gone, so that the next call cannot take it for its own.
        ASSERT_TRUE(Pump([] { return QApplication::activePopupWidget() == nullptr; }));
    }

    // The local pane starts at the home folder: the test's own folder.
    qm::testing::ScopedEnv home{"HOME", (dir / "home").string()};
    // The home trash lies below XDG_DATA_HOME, so deleted items turn up in "data/Trash/files" of
    // the test's directory.
    qm::testing::ScopedEnv trash{"XDG_DATA_HOME", (dir / "data").string()};
    std::filesystem::path folder = dir / "home" / "files";
    QStringList asked;
};

TEST_F(LocalPaneTest, ContextMenuOpensRenamesDeletesAndRefreshes) {
    std::filesystem::create_directories(dir / "data" / "Trash");
    OpenOn({"a.txt", "b.txt"});
    ShellView* list = window->StShellListView1;

    MenuCommand(list, folder / "a.txt", "Delete");
    EXPECT_EQ(asked, QStringList{"Move 1 items to the trash?"});
    EXPECT_FALSE(std::filesystem::exists(folder / "a.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "Trash" / "files" / "a.txt"));

    MenuCommand(list, folder / "b.txt", "Rename");
    // An item view places its in-place editor as a child of the viewport, which is why it is
    // looked for there.
    auto* editor = list->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "Rename edits the name in place";
    editor->selectAll();
    QTest::keyClicks(editor, "c.txt");
    // Qt's item delegate commits on Return through a queued call, so the file is renamed only once
    // events are processed; hence the Pump below.
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(Pump([&] { return std::filesystem::exists(folder / "c.txt"); }));
    EXPECT_FALSE(std::filesystem::exists(folder / "b.txt"));

    // A file made behind the pane's back shows after Refresh.
    WriteFile(folder / "late.txt", "late");
    MenuCommand(list, folder / "c.txt", "Refresh");
    EXPECT_TRUE(Pump([&] { return Files()->index(Q(folder / "late.txt")).isValid(); }));

    MenuCommand(list, folder / "sub", "Open");
    // Opening a folder in the list has to move both views: the tree's current item and the list's
    // root.
    EXPECT_EQ(Folders()->filePath(window->StShellTreeView1->currentIndex()), Q(folder / "sub"));
    EXPECT_EQ(Files()->rootPath(), Q(folder / "sub"));

    // In the tree the commands act on the folder clicked.
    MenuCommand(window->StShellTreeView1, folder / "sub" / "inner", "Delete");
    // Two questions in all, for "a.txt" and "inner": Rename, Refresh and Open ask nothing.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "sub" / "inner"));
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "Trash" / "files" / "inner"));
}

TEST_F(LocalPaneTest, FolderHeldUnderADragOpensAfterTheDelay) {
    OpenOn({"a.txt"});
    ShellView* tree = window->StShellTreeView1;
    const QModelIndex sub = Folders()->index(Q(folder / "sub"));
    // Starts from a closed folder, as OpenOn may have left the tree in another state; an open one
    // would make the final check pass without any drag.
    tree->collapse(sub);
    const QRect row = RowRect(tree, folder / "sub");
    ASSERT_TRUE(row.isValid());
    ASSERT_FALSE(tree->isExpanded(sub));
    const QPoint at = row.center();
    // The drag events carry their own position, but Qt's tree view reads the real cursor when its
    // auto-expand timer fires, so the cursor is put over the same row.
    QCursor::setPos(tree->viewport()->mapToGlobal(at));
    // The events keep only a pointer to this data, so it has to outlive them.
    QMimeData data;
    data.setText("anything");
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << "every drag is taken";
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    // One round of events rules out that the folder opens directly on the move, before the delay
    // has passed.
    QApplication::processEvents();
    EXPECT_FALSE(tree->isExpanded(sub)) << "not at once";
    EXPECT_TRUE(Pump([&] { return tree->isExpanded(sub); })) << "open after the delay";
    // Ends the simulated drag, so that the tree is not left waiting for a drop.
    QDragLeaveEvent leave;
    QApplication::sendEvent(tree->viewport(), &leave);
}

// Counts the clearly blue pixels of a part of the picture.
int BluePixels(const QImage& image, const QRect& part) {
    int blue = 0;
    // QRect's bottom and right are the last pixels inside the rectangle, so both loops include
    // them.
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pure blue (0, 0, 255) counts. White fails on red and green, black fails on blue, and
            // a pale edge pixel such as (120, 120, 255) fails on red.
            if (c.blue() > 150 && c.red() < 100 && c.green() < 100) ++blue;
        }
    }
    return blue;
}

TEST_F(LocalPaneTest, CompressedFilesArePaintedBlue) {
    OpenOn({"packed.txt", "plain.txt"});
    ShellView* list = window->StShellListView1;
    // Goes by the file name in place of the real attribute, so the painting can be tested on a
    // file system without compression.
    list->setItemDelegate(new CompressedItemDelegate(
        [](const QString& path) { return path.endsWith("packed.txt"); }, list));
    // A selected or current row may be drawn with a blue highlight, which would count as blue
    // pixels even for the plain file.
    list->clearSelection();
    list->setCurrentIndex({});
    // RowRect scrolls to its item, so the first rectangle stays true only if the second call does
    // not scroll. The folder has just three rows.
    const QRect packed = RowRect(list, folder / "packed.txt");
    const QRect plain = RowRect(list, folder / "plain.txt");
    // The viewport is grabbed, not the whole view, because the rectangles are in viewport
    // coordinates.
    const QImage picture = list->viewport()->grab().toImage();
    EXPECT_GT(BluePixels(picture, packed), 0);
    EXPECT_EQ(BluePixels(picture, plain), 0);
    // The file system's own answer: ordinary and missing files are not compressed.
    EXPECT_FALSE(platform::IsCompressedFile((folder / "plain.txt").string()));
    EXPECT_FALSE(platform::IsCompressedFile((folder / "missing").string()));
}

// Drags a splitter handle by `by` pixels along the splitter.
void DragHandle(QSplitter* splitter, int index, int by) {
    // QSplitter's handle `index` lies before the widget of the same index, so a positive `by`
    // pushes that widget's leading edge towards its end.
    QWidget* handle = splitter->handle(index);
    const QPoint from = handle->rect().center();
    const QPoint to = from + (splitter->orientation() == Qt::Vertical ? QPoint(0, by) : QPoint(by, 0));
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, to);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
}

TEST_F(WindowTest, ConnectOpensTheLogAgainAndGivesTheRemoteTreeTheLocalTreesWidth) {
    Open();
    window->resize(800, 600);
    window->show();
    auto* areas = qobject_cast<QSplitter*>(window->centralWidget());
    ASSERT_NE(areas, nullptr);
    const int log = areas->indexOf(window->DisplayMemo);
    // Moving the log's upper edge down by the full height leaves it no room. The splitter
    // collapses it to 0, the state Connect has to undo.
    DragHandle(areas, log, areas->height());
    ASSERT_EQ(areas->sizes()[log], 0) << "the log was dragged shut";
    QWidget* localTree = window->StShellTreeView1->parentWidget();
    QWidget* remoteTree = window->TreeView2->parentWidget();
    auto* local = qobject_cast<QSplitter*>(window->StShellListView1->parentWidget());
    ASSERT_NE(local, nullptr);
    // Handle 1 lies between the local tree and the list. Dragging it makes the two trees' widths
    // differ, which is asserted below; otherwise their equality after Connect would prove nothing.
    DragHandle(local, 1, 150);
    QApplication::processEvents();
    ASSERT_NE(localTree->width(), remoteTree->width());
    EXPECT_FALSE(window->btnFTP->isChecked());

    SelectSite("127.0.0.1");
    // The test starts no server, and events are processed just once: the panes have to be arranged
    // as connecting begins, not after a login.
    window->actConnect->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(window->btnFTP->isChecked());
    EXPECT_GE(areas->sizes()[log], window->DisplayMemo->minimumHeight());
    EXPECT_TRUE(window->DisplayMemo->isVisible());
    EXPECT_EQ(remoteTree->width(), localTree->width());
    // std::pair turns both literals into const char*, so the two pairs have one type although the
    // texts differ in length. Each text is the kind of entry its column shows, and the column must
    // be wider than it.
    for (const auto& [column, text] : {std::pair{2, "File Folder"}, std::pair{4, "drwxr-xr-x"}}) {
        EXPECT_GT(window->ListView1->columnWidth(column), window->ListView1->fontMetrics().horizontalAdvance(text))
            << text << " is not cut";
    }
}

} // namespace
} // namespace qm::marlgate::testing
