#include "ftp/marlgate/ui/RemoteRow.h"

#include <QMimeData>

namespace qm::marlgate {

namespace {
QString U(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

RemoteRow::RemoteRow(ListingRow row, QIcon icon) : icon_(std::move(icon)) {
    if (!row.hasAttributes) row.attributes.clear();
    SetCells({&row.name, &row.size, &row.type, &row.modified, &row.attributes});
    commandLength_ = static_cast<std::uint32_t>(row.commandName.size());
    setFlags(flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
}

void RemoteRow::SetCells(const std::string* const (&cells)[kCells]) {
    std::size_t length = 0;
    for (const std::string* cell : cells) length += cell->size();
    auto text = std::make_unique_for_overwrite<char[]>(length);
    std::size_t at = 0;
    for (std::size_t i = 0; i < kCells; ++i) {
        cells[i]->copy(text.get() + at, cells[i]->size());
        at += cells[i]->size();
        ends_[i] = static_cast<std::uint32_t>(at);
    }
    text_ = std::move(text);
}

std::string_view RemoteRow::Cell(std::size_t column) const {
    const std::uint32_t begin = column == 0 ? 0 : ends_[column - 1];
    return std::string_view(text_.get() + begin, ends_[column] - begin);
}

QVariant RemoteRow::data(int column, int role) const {
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        QVariant edited = QTreeWidgetItem::data(column, role);
        if (edited.isValid() || column < 0 || column >= static_cast<int>(kCells)) return edited;
        const std::string_view cell = Cell(static_cast<std::size_t>(column));
        return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
    }
    if (column == 0 && role == Qt::DecorationRole) return icon_;
    if (column == 1 && role == Qt::TextAlignmentRole) return int{Qt::AlignRight | Qt::AlignVCenter};
    return QTreeWidgetItem::data(column, role);
}

ListingRow RemoteRow::Listed() const {
    ListingRow row;
    row.name = Caption();
    row.commandName = CommandName();
    row.size = Cell(1);
    row.type = Cell(2);
    row.folder = row.type == kFolderType;
    return row;
}

void RemoteRow::Renamed(const std::string& name) {
    renaming = false;
    std::string cells[kCells];
    for (std::size_t i = 0; i < kCells; ++i) cells[i] = i == 0 ? name : std::string(Cell(i));
    SetCells({&cells[0], &cells[1], &cells[2], &cells[3], &cells[4]});
    commandLength_ = static_cast<std::uint32_t>(name.size());
}

void RemoteRow::RestoreCaption() {
    renaming = false;
    setText(0, U(Caption()));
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
