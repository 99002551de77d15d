#pragma once
// The local pane's folder tree and file list: views over the file system that take
// every drag over them (a drop is handed to the window), open a folder held under a
// drag after a delay, show files the file system keeps compressed in blue, and offer
// a context menu.
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>

class QDropEvent;
class QMenu;

namespace qm::marlgate {

class ShellView : public QTreeView {
    Q_OBJECT
public:
    explicit ShellView(QWidget* parent);

    // Called with every drop on the view; only the window decides what a drop does.
    std::function<void(QDropEvent*)> OnDragDrop;
    // Shown at a right click, after the item under the mouse is made current.
    QMenu* ContextMenu = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Items dragged out are offered for copying only: a target that took them as a
    // move would have the view remove them.
    void startDrag(Qt::DropActions supportedActions) override;
};

// Paints the names of compressed files in blue.
class CompressedItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `isCompressed` answers for a file path.
    CompressedItemDelegate(std::function<bool(const QString& path)> isCompressed, QObject* parent);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    std::function<bool(const QString&)> isCompressed_;
};

} // namespace qm::marlgate
