// The archive list control driven as a user drives it: clicks on the header, keys in
// the list, the mouse over cells, files dropped on it.
#include "archive/view/ZipView.h"
#include "common/tests/QtTestApplication.h"
#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <fstream>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Rows of cells; a cell that reads as a whole number holds the number, so it sorts as one.
void AddRows(QStandardItemModel& model, const std::vector<QStringList>& rows) {
    for (const QStringList& row : rows) {
        QList<QStandardItem*> items;
        for (const QString& cell : row) {
            auto* item = new QStandardItem;
            bool number = false;
            // The flag is set only if the whole text parses, so "" and "a.txt" stay text while
            // "20" becomes an int.
            const int value = cell.toInt(&number);
            item->setData(number ? QVariant(value) : QVariant(cell), Qt::DisplayRole);
            items.append(item);
        }
        // The model takes ownership of the items here, so nothing in this function deletes them.
        model.appendRow(items);
    }
}

// A shown form holding a list of the given rows and a button to take the focus.
struct ViewForm {
    explicit ViewForm(const std::vector<QStringList>& rows) {
        // Adding the view and the button to this layout makes them children of form, although they
        // are members of this struct.
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(&view);
        layout->addWidget(&other);
        AddRows(model, rows);
        form.resize(400, 300);
        form.show();
        // The tests send mouse events to computed positions, so the window must be on screen and
        // laid out first. An ASSERT cannot be used in a constructor, so a timeout is recorded as a
        // failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // The order of the members matters. The model must exist before the view that is built on it,
    // and the view and the button must be destroyed before form, which would otherwise delete them
    // as its children.
    QStandardItemModel model;
    QWidget form;
    TZipView view{model};
    QPushButton other{"other"};
};

// A point in the coordinates of the header's viewport. With the default widths 120, 100 and 75,
// section 2 starts at 220 and its centre is at x = 220 + 37 = 257.
QPoint SectionCentre(TZipView& view, int section) {
    TListHeader& header = view.Header();
    return {header.sectionViewportPosition(section) + header.sectionSize(section) / 2,
            header.height() / 2};
}

// The row's rectangle gives only the y value; x comes from the header's sections, as the columns
// are laid out by them. Cell (0, 2) has x = 220 + 37 = 257 with the default widths.
QPoint CellCentre(TZipView& view, int row, int col) {
    const QRect rowRect = view.ListBox().visualRect(view.ListBox().model()->index(row, 0));
    return {view.Header().sectionPosition(col) + view.SectionWidth(col) / 2, rowRect.center().y()};
}

// Reads the cells from the top row down, so a test sees the order that a sort or a deletion has
// left.
QStringList Column(TZipView& view, int col) {
    QStringList cells;
    for (int row = 0; row < view.RowCount(); ++row)
        cells.append(view.CellText(row, col));
    return cells;
}

TEST(ZipView, StartsWithTheFourteenColumnsAndItsDefaults) {
    QStandardItemModel model;
    TZipView view(model);
    const QStringList titles{"Filename", "Date / Time", "Packed", "Unpacked", "Ratio",
                             "Method", "Attr", "Folder", "File Type", "Crc",
                             "File Offset", "Encrypted", "Volume ID", "File Comment"};
    // The widths add up to 1330, far more than the 400 of ViewForm, and the scrolling test depends
    // on that.
    const int widths[] = {120, 100, 75, 75, 70, 90, 60, 150, 120, 90, 80, 60, 120, 120};
    ASSERT_EQ(view.SectionCount(), 14);
    for (int col = 0; col < 14; ++col) {
        EXPECT_EQ(view.SectionText(col), titles[col]);
        EXPECT_EQ(view.SectionWidth(col), widths[col]);
    }
    EXPECT_EQ(view.ItemHeight(), 16);
    EXPECT_EQ(view.HeaderHeight(), 21);
    EXPECT_EQ(view.SelectColor(), 0x008000u);
    EXPECT_EQ(view.SeperatorWidth(), 1);
    // No column is chosen for sorting until a header is clicked.
    EXPECT_EQ(view.SortColumn(), -1);
}

TEST(ZipView, CellTextOfShortRowsAndOutsideTheColumns) {
    QStandardItemModel model;
    AddRows(model, {{"a.txt", "01-02-03 04:05", "10"}, {"semi;colon.txt", "x"}});
    TZipView view(model);
    // The old text shows that the call overwrites its argument even if the cell has nothing to
    // give.
    QString text = "stale";
    // The result tells whether the cell lies inside the grid, not whether it has text. Row 0 has
    // three fields, so column 5 is true with an empty text, while column 14 is false.
    EXPECT_TRUE(view.GetCellText(0, 5, text));
    EXPECT_EQ(text, "") << "a missing field is an empty cell";
    EXPECT_FALSE(view.GetCellText(0, 14, text)) << "past the last column";
    EXPECT_EQ(text, "");
    EXPECT_FALSE(view.GetCellText(2, 0, text));
    EXPECT_TRUE(view.GetCellText(1, 0, text));
    EXPECT_EQ(text, "semi;colon.txt");
    EXPECT_TRUE(view.GetCellText(1, 1, text));
    EXPECT_EQ(text, "x");
}

TEST(ZipView, HeaderClicksSortAndToggleTheDirection) {
    ViewForm f({{"b.txt", "", "20"}, {"a.txt", "", "3"}, {"c.txt", "", "100"}});
    std::vector<int> clicked;
    // Sort() is given no column, so the view must have set its sort column and direction before it
    // calls this handler. The handler is also what starts the sort in this test.
    f.view.OnHeaderClick = [&](TZipView& view, int section) {
        clicked.push_back(section);
        view.Sort();
    };
    QTest::mouseClick(f.view.Header().viewport(), Qt::LeftButton, {}, SectionCentre(f.view, 2));
    // The cells hold numbers, so 3 comes before 20. Compared as text, the ascending order would be
    // "100", "20", "3".
    EXPECT_EQ(Column(f.view, 2), (QStringList{"3", "20", "100"}));
    QTest::mouseClick(f.view.Header().viewport(), Qt::LeftButton, {}, SectionCentre(f.view, 2));
    EXPECT_TRUE(f.view.SortDescending);
    EXPECT_EQ(Column(f.view, 2), (QStringList{"100", "20", "3"}));
    QTest::mouseClick(f.view.Header().viewport(), Qt::LeftButton, {}, SectionCentre(f.view, 2));
    EXPECT_EQ(Column(f.view, 2), (QStringList{"3", "20", "100"}));
    QTest::mouseClick(f.view.Header().viewport(), Qt::LeftButton, {}, SectionCentre(f.view, 0));
    EXPECT_FALSE(f.view.SortDescending) << "another column starts ascending";
    EXPECT_EQ(Column(f.view, 0), (QStringList{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(clicked, (std::vector<int>{2, 2, 2, 0}));

    f.view.Clear();
    EXPECT_EQ(f.view.SortColumn(), -1);
    QTest::mouseClick(f.view.Header().viewport(), Qt::LeftButton, {}, SectionCentre(f.view, 1));
    EXPECT_EQ(clicked.size(), 4u) << "no rows, no header click event";
}

TEST(ZipView, SelectionAndDeletion) {
    ViewForm f({{"a"}, {"b"}, {"c"}, {"d"}});
    QTest::mouseClick(f.view.ListBox().viewport(), Qt::LeftButton, {}, CellCentre(f.view, 1, 0));
    // With Ctrl held the click adds row 3 to the selection and keeps row 1 in it.
    QTest::mouseClick(f.view.ListBox().viewport(), Qt::LeftButton, Qt::ControlModifier,
                      CellCentre(f.view, 3, 0));
    EXPECT_EQ(f.view.GetSelCount(), 2);
    EXPECT_TRUE(f.view.GetSelected(1));
    EXPECT_FALSE(f.view.GetSelected(2));
    // The item index follows the row clicked last, even with two rows selected.
    EXPECT_EQ(f.view.GetItemIndex(), 3);
    // The result is the number of rows removed. Removing "b" from row 1 moves "d" from row 3 to
    // row 2, so the remaining "a" and "c" show that the deletion copes with shifting row numbers.
    EXPECT_EQ(f.view.DeleteSelected(), 2);
    EXPECT_EQ(Column(f.view, 0), (QStringList{"a", "c"}));
}

TEST(ZipView, ClickReportsRowAndColumnEnterAndExitFollowTheFocus) {
    ViewForm f({{"a.txt", "x", "y"}});
    std::vector<std::pair<int, int>> clicks;
    int enters = 0, exits = 0;
    f.view.OnClick = [&](TZipView&, int row, int col) { clicks.emplace_back(row, col); };
    f.view.OnEnter = [&](TZipView&) { ++enters; };
    f.view.OnExit = [&](TZipView&) { ++exits; };
    // The button takes the focus first, so that the click on the list is what brings the focus
    // into the view.
    f.other.setFocus();
    QTest::mouseClick(f.view.ListBox().viewport(), Qt::LeftButton, {}, CellCentre(f.view, 0, 2));
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(enters, 1);
    // Whether or not Tab has already moved the focus to the button, the next line leaves it there.
    // Setting the focus on a widget that has it does nothing, so one exit is expected either way.
    QTest::keyClick(&f.view.ListBox(), Qt::Key_Tab);
    f.other.setFocus();
    EXPECT_EQ(exits, 1);
}

TEST(ZipView, KeysScrollSidewaysByColumns) {
    ViewForm f({{"a"}});
    TScrlBar& bar = f.view.HorzScrollBar();
    // With no room to scroll, the key cases below would say nothing about the keys, so the test
    // ends here.
    ASSERT_GT(bar.Max(), 0) << "fourteen columns are wider than the form";
    f.view.ListBox().setFocus();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers shift;
        int start;
        // -2 stands for a position that depends on the client's width and is worked out in the
        // loop.
        int expected; // -1: the maximum
    } cases[] = {
        {"ctrl+right to the end", Qt::Key_Right, Qt::ControlModifier, 0, -1},
        {"ctrl+left to the start", Qt::Key_Left, Qt::ControlModifier, 300, 0},
        {"alt does nothing", Qt::Key_Right, Qt::AltModifier, 0, 0},
        {"right to the next column edge past the border", Qt::Key_Right, {}, 0, -2},
        {"left to the column before the first visible one", Qt::Key_Left, {}, 130, 120},
        {"left from a column edge to the one before", Qt::Key_Left, {}, 220, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the start here keeps a case independent of the one before it. The columns start
        // at 0, 120, 220 and so on: 130 lies inside column 1, so Left goes back to 120, and from
        // 220, already an edge, it goes one whole column back, also to 120.
        bar.SetPosition(c.start);
        QTest::keyClick(&f.view.ListBox(), c.key, c.shift);
        int expected = c.expected == -1 ? bar.Max() : c.expected;
        if (c.expected == -2) {
            // The first column whose right edge lies beyond the client's right border.
            const int client = f.view.viewport()->width();
            int edge = 0;
            // The right edges run 120, 220, 295, 370, 440. For a client 380 wide the loop stops at
            // 440, and the bar should move by 60 to bring that edge to the border. An edge exactly
            // on the border counts as visible, so the loop goes on past it.
            for (int col = 0; edge <= client; ++col) edge += f.view.SectionWidth(col);
            expected = std::min(edge - client, bar.Max());
        }
        EXPECT_EQ(bar.Position(), expected);
        // The header scrolls by being moved as a widget: at position 120 its x is -120.
        EXPECT_EQ(f.view.Header().x(), -bar.Position()) << "the header moves with the bar";
    }
}

TEST(ZipView, ThumbStopsOnMultiplesOfThumbValue) {
    ViewForm f({{"a"}});
    TScrlBar& bar = f.view.HorzScrollBar();
    bar.SetThumbValue(50);
    // Holding the slider down makes the move count as a drag of the thumb, which a call of
    // SetPosition would not.
    f.view.horizontalScrollBar()->setSliderDown(true);
    f.view.horizontalScrollBar()->setSliderPosition(137);
    f.view.horizontalScrollBar()->setSliderDown(false);
    // The position goes down to a multiple of 50 and not to the nearest one, which would be 150
    // for 137.
    EXPECT_EQ(bar.Position(), 100);
}

TEST(ZipView, CellTipShowsTheWholeTextOfANarrowCell) {
    const QString longName = QString("a-very-long-file-name-that-does-not-fit.txt");
    ViewForm f({{longName, "x"}, {"b", "y"}});
    // The name is far wider than the 120 pixels of column 0, so resting on the cell brings up the
    // tip. LongEdit() is null without a tip, hence the assertion before it is used.
    QTest::mouseMove(f.view.ListBox().viewport(), CellCentre(f.view, 0, 0));
    ASSERT_NE(f.view.LongEdit(), nullptr);
    EXPECT_EQ(f.view.LongEdit()->text(), longName);
    EXPECT_TRUE(f.view.LongEdit()->isReadOnly());
    EXPECT_EQ(f.view.LongEdit()->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xEA));

    QTest::mouseClick(f.view.LongEdit(), Qt::LeftButton);
    EXPECT_TRUE(f.view.GetSelected(0)) << "a click on the tip goes to the row under it";

    QTest::mouseMove(f.view.ListBox().viewport(), CellCentre(f.view, 1, 1));
    EXPECT_EQ(f.view.LongEdit(), nullptr) << "a short cell has no tip";
    QTest::mouseMove(f.view.ListBox().viewport(), CellCentre(f.view, 0, 0));
    ASSERT_NE(f.view.LongEdit(), nullptr);
    QTest::keyClick(&f.view.ListBox(), Qt::Key_Down);
    EXPECT_EQ(f.view.LongEdit(), nullptr) << "a key removes the tip";

    f.view.SetExpandColText(false);
    // The pointer is still over cell (0, 0), so it goes to another cell first. Otherwise the
    // second move would change nothing, and the absence of a tip would not show that the option
    // works.
    QTest::mouseMove(f.view.ListBox().viewport(), CellCentre(f.view, 1, 0));
    QTest::mouseMove(f.view.ListBox().viewport(), CellCentre(f.view, 0, 0));
    EXPECT_EQ(f.view.LongEdit(), nullptr);
}

TEST(ZipView, SeparatorLinesFollowTheirWidth) {
    ViewForm f({QStringList{"a", "b"}});
    f.view.SetShowIcons(false);
    // The separator is drawn in the last pixel column of its section, x = 119 for a width of 120.
    const int edge = f.view.SectionWidth(0) - 1;
    const int y = CellCentre(f.view, 0, 0).y();
    // Each call renders the list again, so the second one sees the new separator width.
    auto pixelAtEdge = [&] {
        return f.view.ListBox().viewport()->grab().toImage().pixelColor(edge, y);
    };
    EXPECT_EQ(pixelAtEdge(), QColor(0xC0, 0xC0, 0xC0));
    f.view.SetSeperatorWidth(0);
    EXPECT_NE(pixelAtEdge(), QColor(0xC0, 0xC0, 0xC0));
}

TEST(ZipView, DroppedNamesWithTheStartEventsMask) {
    testing::TempDir dir;
    // The temporary stream is closed at the end of the statement, so the one byte is on disk
    // before the drop. The size check below counts on it.
    std::ofstream(dir / "file.txt") << "x";
    std::filesystem::create_directory(dir / "folder");
    const QString file = QString::fromStdString((dir / "file.txt").string());
    const QString folder = QString::fromStdString((dir / "folder").string());
    const QString missing = QString::fromStdString((dir / "gone").string());
    const struct {
        const char* name;
        QStringList dropped;
        QString mask; // what the start event answers
        QStringList handed; // empty: OnDroppedFiles does not fire
    } cases[] = {
        {"a folder gets the mask", {folder}, "*.txt", {folder + "/*.txt"}},
        {"an empty answer is *.*", {folder, file}, "", {folder + "/*.*", file}},
        {"a name not found is left out", {missing, file}, "*.*", {file}},
        {"nothing found, nothing handed", {missing}, "*.*", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model and view for each case, so that no handler or count carries over.
        QStandardItemModel model;
        TZipView view(model);
        QStringList handed;
        int ends = 0;
        bool fileDataSeen = false;
        view.OnDroppedFilesStart = [&](TScrlBox&, QString& mask) {
            EXPECT_EQ(mask, "*.*");
            mask = c.mask;
        };
        view.OnDroppedFiles = [&](TScrlBox&, const TDroppedFiles& files) {
            for (const TDroppedFile& f : files) {
                handed.append(f.Name);
                if (f.Name == file) fileDataSeen = !f.Data.IsFolder && f.Data.Size == 1;
            }
        };
        view.OnDroppedFilesEnd = [&](TScrlBox&) { ++ends; };
        view.DropFiles(c.dropped);
        EXPECT_EQ(handed, c.handed);
        // The file's data must have been seen in exactly those cases that hand the file over.
        EXPECT_EQ(fileDataSeen, c.handed.contains(file));
        // The end event comes once per drop, even if no name was found and nothing was handed
        // over.
        EXPECT_EQ(ends, 1);
    }
}

} // namespace
} // namespace qm
