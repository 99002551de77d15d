#pragma once
// Lines for a read-only text pane, gathered and put in together, in one edit, at most
// every interval: laying out and painting each line alone costs more than the work
// that produced it when lines come by the thousand.
#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCharFormat>
#include <QTimer>

#include <vector>

namespace qm {

class TBatchedLines : public QObject {
public:
    // Turns the pane's undo off: an appended log is never undone.
    explicit TBatchedLines(QPlainTextEdit& pane, int intervalMs = 50);

    void Append(const QString& text, const QTextCharFormat& format = {});
    // Puts the waiting lines into the pane now and scrolls to the last.
    void Flush();
    // Drops the waiting lines and empties the pane (empty it only through here).
    void Clear();

private:
    struct Line {
        QString text;
        QTextCharFormat format;
    };
    QPlainTextEdit& pane_;
    std::vector<Line> pending_;
    QTimer timer_;
    bool started_ = false; // a line is in the pane, perhaps an empty one
};

} // namespace qm
