#include "ftp/marlgate/ui/RemoteRow.h"

#include <QMimeData>

namespace qm::marlgate {

namespace {
QString U(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

RemoteRow::RemoteRow(const ListingRow& row, QIcon icon)
    : QTreeWidgetItem(QStringList{U(row.name), U(row.size), U(row.type), U(row.modified),
                                  row.hasAttributes ? U(row.attributes) : QString()}),
      commandName(row.commandName), caption(text(0)), icon_(std::move(icon)) {
    setFlags(flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
}

QVariant RemoteRow::data(int column, int role) const {
    if (column == 0 && role == Qt::DecorationRole) return icon_;
    if (column == 1 && role == Qt::TextAlignmentRole) return int{Qt::AlignRight | Qt::AlignVCenter};
    return QTreeWidgetItem::data(column, role);
}

void RemoteRow::RestoreCaption() {
    renaming = false;
    setText(0, caption);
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
