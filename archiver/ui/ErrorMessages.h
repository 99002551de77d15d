#pragma once
// The list of the engine's errors of this run, newest first. Esc closes it; Delete
// removes the selected row.
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>

namespace qm {

class TfrmErrorMsgs : public QWidget {
public:
    explicit TfrmErrorMsgs(QWidget* parent = nullptr);

    // Inserts row at the top.
    void AddRow(const QStringList& row);
    QTreeWidget* ListView1;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qm
