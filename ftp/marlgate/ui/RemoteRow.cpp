#include "ftp/marlgate/ui/RemoteRow.h"

#include <QMimeData>

namespace qm::marlgate {

namespace {
QString U(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

RemoteRow::RemoteRow(ListingRow row, QIcon icon)
    : commandName(std::move(row.commandName)), caption(row.name),
      cells_{std::move(row.name), std::move(row.size), std::move(row.type), std::move(row.modified),
             row.hasAttributes ? std::move(row.attributes) : std::string()},
      icon_(std::move(icon)) {
    setFlags(flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
}

QVariant RemoteRow::data(int column, int role) const {
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        QVariant edited = QTreeWidgetItem::data(column, role);
        if (edited.isValid() || column < 0 || column >= static_cast<int>(cells_.size())) return edited;
        return U(cells_[static_cast<std::size_t>(column)]);
    }
    if (column == 0 && role == Qt::DecorationRole) return icon_;
    if (column == 1 && role == Qt::TextAlignmentRole) return int{Qt::AlignRight | Qt::AlignVCenter};
    return QTreeWidgetItem::data(column, role);
}

void RemoteRow::RestoreCaption() {
    renaming = false;
    setText(0, U(caption));
}

bool RemoteRow::operator<(const QTreeWidgetItem& other) const {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column == 1) {
        return CompareSizeText(text(1).toStdString(), other.text(1).toStdString()) < 0;
    }
    return QString::compare(text(column), other.text(column), Qt::CaseInsensitive) < 0;
}

RemoteListWidget::RemoteListWidget(QByteArray mark, QWidget* parent)
    : QTreeWidget(parent), mark_(std::move(mark)) {}

QMimeData* RemoteListWidget::mimeData(const QList<QTreeWidgetItem*>&) const {
    auto* data = new QMimeData;
    data->setData(kMimeType, mark_);
    return data;
}

} // namespace qm::marlgate
