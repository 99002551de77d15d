/*
 * Append queues lines and starts a one-shot timer whose timeout runs Flush, which puts the whole
 * queue into the pane as one edit; Clear drops the queue and the text together.
 */
#include "common/BatchedLines.h"

#include <QTextCursor>

namespace qm {

TBatchedLines::TBatchedLines(QPlainTextEdit& pane, int intervalMs) : QObject(&pane), pane_(pane) {
    pane_.setUndoRedoEnabled(false);
    timer_.setSingleShot(true);
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &TBatchedLines::Flush);
}

void TBatchedLines::Append(const QString& text, const QTextCharFormat& format) {
    pending_.push_back({text, format});
    // A running timer is left alone: restarting it for each line would put the flush off while
    // lines keep coming.
    if (!timer_.isActive()) timer_.start();
}

void TBatchedLines::Flush() {
    timer_.stop();
    if (pending_.empty()) return;
    QTextCursor cursor(pane_.document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    for (const Line& line : pending_) {
        // started_ covers an empty first line: the document still counts as empty then, yet the
        // next line needs its own block.
        if (started_ || !pane_.document()->isEmpty()) cursor.insertBlock();
        cursor.insertText(line.text, line.format);
        started_ = true;
    }
    cursor.endEditBlock();
    pending_.clear();
    pane_.moveCursor(QTextCursor::End);
    pane_.ensureCursorVisible();
}

void TBatchedLines::Clear() {
    pending_.clear();
    timer_.stop();
    started_ = false;
    pane_.clear();
}

} // namespace qm
