// The list's rows: cells by field, and the sort order by kind.
#include "archive/view/ZipRows.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TZipRows RowsOf(std::initializer_list<QStringList> rows) {
    TZipRows result;
    for (const QStringList& row : rows) result.Add(row);
    return result;
}

// The semicolon inside the first field is the point of row 0. Splitting its joined text
// "a;b.txt;01-02-03 04:05;10" would give four parts and put the date into cell (0, 2), where the
// test expects "10".
TEST(ZipRows, CellsAreFieldsNotSplitsOfTheJoinedText) {
    TZipRows rows = RowsOf({{"a;b.txt", "01-02-03 04:05", "10"}, {"short"}});
    // AddText takes a row in its joined form and does split it at the semicolons, so the date
    // lands in column 1.
    rows.AddText("x.txt;12-31-99 23:59;7");
    EXPECT_EQ(rows.Cell(0, 0), "a;b.txt");
    EXPECT_EQ(rows.Cell(0, 2), "10");
    EXPECT_EQ(rows.Cell(1, 1), "") << "a short row has empty cells";
    EXPECT_EQ(rows.Cell(2, 1), "12-31-99 23:59");
    EXPECT_EQ(rows.Cell(5, 0), "");
    EXPECT_EQ(rows.Cell(-1, 0), "");
    EXPECT_EQ(rows.Cell(0, -1), "");
    EXPECT_EQ(rows.Items(), (QStringList{"a;b.txt;01-02-03 04:05;10", "short",
                                          "x.txt;12-31-99 23:59;7"}));
}

TEST(ZipRows, SortOrderByKind) {
    const struct {
        const char* name;
        QStringList fields; // one field per row, column 0
        int kind;
        bool descending;
        // The row number at each sorted position: for "b", "A", "c" the order {1, 0, 2} puts "A"
        // first.
        std::vector<int> order;
    } cases[] = {
        {"text ignores case", {"b", "A", "c"}, skText, false, {1, 0, 2}},
        {"text descending", {"b", "A", "c"}, skText, true, {2, 0, 1}},
        {"equal keys keep their order", {"x", "a", "X", "a"}, skText, false, {1, 3, 0, 2}},
        {"dates as mm-dd-yy hh:mm across the century",
         {"01-02-03 10:00", "12-31-99 23:59", "01-02-03 09:59"}, skDateTime, false, {1, 2, 0}},
        {"a date that does not convert sorts first",
         {"01-02-03 10:00", "not a date", "12-31-99 23:59"}, skDateTime, false, {1, 2, 0}},
        {"times", {"10:00", "9:30", "23:59:59"}, skTime, false, {1, 0, 2}},
        {"integers numerically", {"10", "9", "100", "x"}, skInteger, false, {3, 1, 0, 2}},
        {"floats", {"1.5", "-2", "1.25"}, skFloat, false, {1, 2, 0}},
        {"an unknown kind compares as text", {"10", "9"}, 9, false, {0, 1}},
    };
    // The date cases need 99 read as an earlier year than 03, or row 1 would come last in the
    // first of them. In the case of equal keys both "a" rows come first, in their old order 1, 3,
    // and then "x" before "X".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZipRows rows;
        for (const QString& field : c.fields) rows.Add({field});
        EXPECT_EQ(rows.SortedOrder(0, c.kind, c.descending), c.order);
    }
}

TEST(ZipRows, KeyHookRewritesTheFieldOnceAndReorderKeepsRowsWhole) {
    TZipRows rows = RowsOf({{"b", "45%"}, {"a", "5%"}, {"c", "100%"}});
    int calls = 0;
    // The hook strips the percent sign, so the keys are 45, 5 and 100 and compare as numbers.
    // Three calls for three rows show that it runs once per row and not once per comparison.
    const auto order = rows.SortedOrder(1, skInteger, false, [&](QString& field) {
        ++calls;
        field.chop(1);
    });
    EXPECT_EQ(calls, 3);
    rows.Reorder(order);
    // The percent signs are still there: the hook changed the sort key and not the stored cell.
    EXPECT_EQ(rows.Items(), (QStringList{"a;5%", "b;45%", "c;100%"}));
}

} // namespace
} // namespace qm
