/*
 * Keeps error rows in a six-column list in a window of its own and lets the keyboard remove them.
 * A row's strings fill the columns by position, so whoever calls AddRow must supply them in the
 * order of the header labels.
 */
#include "archiver/ui/ErrorMessages.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace qm {

// Qt::Window makes this a separate top-level window although it has a parent.
TfrmErrorMsgs::TfrmErrorMsgs(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmErrorMsgs");
    setWindowTitle(QStringLiteral("Error messages"));
    ListView1 = new QTreeWidget;
    ListView1->setObjectName("ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setHeaderLabels(
        {"Classname", "Archive", "Filename", "Error #", "Error Message", "Extended Message"});
    const int widths[] = {80, 100, 100, 60, 150, 150};
    for (int column = 0; column < 6; ++column)
        ListView1->setColumnWidth(column, widths[column]);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListView1);
    resize(660, 240);
}

void TfrmErrorMsgs::AddRow(const QStringList& row) {
    ListView1->insertTopLevelItem(0, new QTreeWidgetItem(row));
}

void TfrmErrorMsgs::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QTreeWidgetItem* selected = ListView1->currentItem();
    // Delete needs a current row that is also selected. A row that merely has the focus is left
    // alone and the key is passed on.
    if (event->key() != Qt::Key_Delete || !selected || !selected->isSelected()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int index = ListView1->indexOfTopLevelItem(selected);
    const int count = ListView1->topLevelItemCount();
    // The selection moves to the row that takes the deleted one's place, or to the one above at
    // the end: of 5 rows, deleting index 2 selects index 2 again, and deleting index 4 selects 3.
    // Deleting the only row gives -1, which the count check below keeps from being used.
    const int next = index < count - 1 ? index : index - 1;
    delete selected;
    if (ListView1->topLevelItemCount() > 0) {
        ListView1->setCurrentItem(ListView1->topLevelItem(next));
        ListView1->topLevelItem(next)->setSelected(true);
    }
}

} // namespace qm
