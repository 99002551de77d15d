/*
 * Checks on a real QPlainTextEdit that appended lines are held back until the timer or a Flush
 * writes them.
 */
#include "QtTestApplication.h"
#include "common/BatchedLines.h"

#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(BatchedLines, LinesWaitForTheTimerOrAFlushAndKeepOrderEmptyLinesAndFormats) {
    QPlainTextEdit pane;
    TBatchedLines lines(pane, 10);
    EXPECT_FALSE(pane.isUndoRedoEnabled());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    lines.Append({});
    lines.Append(QStringLiteral("one"), bold);
    EXPECT_TRUE(pane.toPlainText().isEmpty());
    // Bounded wait for the timer's flush.
    EXPECT_TRUE(QTest::qWaitFor([&pane] { return !pane.document()->isEmpty(); }, 5000));
    lines.Append(QStringLiteral("two"));
    lines.Flush();
    // The leading newline is the empty first line, so "one" is block 1 and must still carry its
    // bold format.
    EXPECT_EQ(pane.toPlainText(), QStringLiteral("\none\ntwo"));
    EXPECT_EQ(pane.document()->findBlockByNumber(1).begin().fragment().charFormat().fontWeight(),
              QFont::Bold);

    lines.Append(QStringLiteral("dropped"));
    // Clear has to drop waiting lines as well as shown ones, or the next Flush would bring
    // "dropped" back.
    lines.Clear();
    lines.Flush();
    EXPECT_TRUE(pane.toPlainText().isEmpty());
    lines.Append(QStringLiteral("first"));
    lines.Flush();
    EXPECT_EQ(pane.toPlainText(), QStringLiteral("first"));
}

} // namespace
} // namespace qm
