#include "ftp/marlgate/ui/ShellViews.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QMenu>

namespace qm::marlgate {

ShellView::ShellView(QWidget* parent) : QTreeView(parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
}

// The view's own handling runs first (the delayed opening of the folder under the
// mouse and the scrolling at the edges need it); the drag is then taken whatever
// its data.
void ShellView::dragEnterEvent(QDragEnterEvent* event) {
    QTreeView::dragEnterEvent(event);
    setState(DraggingState);
    event->acceptProposedAction();
}

void ShellView::dragMoveEvent(QDragMoveEvent* event) {
    QTreeView::dragMoveEvent(event);
    event->acceptProposedAction();
}

// The model's own drop (a copy of dropped files) is never run.
void ShellView::dropEvent(QDropEvent* event) {
    setState(NoState);
    if (OnDragDrop) OnDragDrop(event);
    viewport()->update();
}

void ShellView::startDrag(Qt::DropActions supportedActions) {
    if (supportedActions & Qt::CopyAction) QTreeView::startDrag(Qt::CopyAction);
}

void ShellView::contextMenuEvent(QContextMenuEvent* event) {
    if (!ContextMenu) return;
    const QModelIndex item = indexAt(event->pos());
    if (item.isValid() && !selectionModel()->isSelected(item)) {
        setCurrentIndex(item);
    }
    ContextMenu->popup(event->globalPos());
}

CompressedItemDelegate::CompressedItemDelegate(std::function<bool(const QString& path)> isCompressed,
                                               QObject* parent)
    : QStyledItemDelegate(parent), isCompressed_(std::move(isCompressed)) {}

void CompressedItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* model = qobject_cast<const QFileSystemModel*>(index.model());
    if (model && index.column() == 0 && isCompressed_(model->filePath(index))) {
        option->palette.setColor(QPalette::Text, Qt::blue);
    }
}

} // namespace qm::marlgate
