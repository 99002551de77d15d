/*
 * Keeps each remote row's cells as raw bytes behind the item and turns them into text on demand.
 * Make measures the cells through Cells, allocates item and block together, and the constructor
 * copies the bytes in; from then on the block is only read, with Read decoding its head at each
 * access. A rename leaves the block alone and is kept in the item's own data, which is asked
 * first. The list widget holds the icons that rows refer to by index.
 */
#include "ftp/marlgate/ui/RemoteRow.h"

#include "ftp/marlgate/ui/SystemImages.h"

#include <QMimeData>

#include <algorithm>
#include <cstdint>

namespace qm::marlgate {

namespace {
QString U(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Numbers of the block's head, seven bits a byte, low bits first: a length below 128
// takes one byte.
constexpr std::size_t kMaxNumberBytes = 10;
// The high bit says that more bytes follow: 300 becomes 0xAC 0x02, and 0 still takes one byte. Ten
// bytes hold 64 bits at seven a byte.
std::size_t PutNumber(char* at, std::uint64_t value) {
    std::size_t n = 0;
    for (; value >= 0x80; value >>= 7) at[n++] = static_cast<char>(0x80 | (value & 0x7f));
    at[n++] = static_cast<char>(value);
    return n;
}
// Moves `at` past the number, so calls in a row read the head in order. There is no end check: the
// bytes must come from PutNumber.
std::uint64_t TakeNumber(const char*& at) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= std::uint64_t{byte & 0x7fu} << shift;
        if (byte < 0x80) return value;
    }
}

// A name a rename gave the row, in the item's own data beside the edited caption.
constexpr int kNewNameRole = Qt::UserRole;
} // namespace

// The block behind the item: its head (the icon, the command name's length and the
// cells' lengths) and the cells one after another.
struct RemoteRow::Cells {
    const std::string* text[kCells];
    char head[(kCells + 2) * kMaxNumberBytes];
    std::size_t headLength = 0;
    std::size_t textLength = 0;

    // Only pointers to the row's strings are kept, so the row must outlive this object. The cells
    // stand in column order.
    Cells(int icon, const ListingRow& row) : text{&row.name, &row.size, &row.type, &row.modified, &row.attributes} {
        // Going through 32 bits keeps a negative index to five bytes instead of ten; Read casts it
        // back.
        headLength = PutNumber(head, static_cast<std::uint32_t>(icon));
        // Only the length is stored, so the command name must be the beginning of the name: for
        // "docs -> /srv/docs" a length of 4 gives "docs".
        headLength += PutNumber(head + headLength, row.commandName.size());
        for (const std::string* cell : text) {
            headLength += PutNumber(head + headLength, cell->size());
            textLength += cell->size();
        }
    }
    std::size_t Size() const { return headLength + textLength; }
    void CopyTo(char* at) const {
        at = std::copy_n(head, headLength, at);
        for (const std::string* cell : text) at += cell->copy(at, cell->size());
    }
};

struct RemoteRow::Layout {
    int icon;
    std::size_t commandLength;
    std::size_t lengths[kCells];
    const char* text; // the cells one after another
};

RemoteRow* RemoteRow::Make(ListingRow row, int icon) {
    if (!row.hasAttributes) row.attributes.clear();
    const Cells cells(icon, row);
    // Tail adds the block's bytes to the allocation. The class is final because Block() starts at
    // sizeof(RemoteRow), where a derived class would have its own members.
    return new (Tail{cells.Size()}) RemoteRow(cells);
}

RemoteRow::RemoteRow(const Cells& cells) {
    cells.CopyTo(Block());
    setFlags(flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
}

// Must read the numbers in the order Cells puts them.
RemoteRow::Layout RemoteRow::Read() const {
    Layout layout{};
    const char* at = Block();
    layout.icon = static_cast<int>(static_cast<std::uint32_t>(TakeNumber(at)));
    layout.commandLength = TakeNumber(at);
    for (std::size_t& length : layout.lengths) length = TakeNumber(at);
    layout.text = at;
    return layout;
}

// With a name of 5 bytes and a size of 3, column 2 starts at byte 8. The view lives as long as the
// row, and `column` must be below kCells.
std::string_view RemoteRow::Cell(std::size_t column) const {
    const Layout layout = Read();
    const char* begin = layout.text;
    for (std::size_t i = 0; i < column; ++i) begin += layout.lengths[i];
    return std::string_view(begin, layout.lengths[column]);
}

std::optional<std::string> RemoteRow::NewName() const {
    const QVariant name = QTreeWidgetItem::data(0, kNewNameRole);
    // An invalid value means that no rename took place.
    if (!name.isValid()) return std::nullopt;
    return name.toByteArray().toStdString();
}

std::string RemoteRow::Caption() const { return NewName().value_or(std::string(Cell(0))); }

std::string RemoteRow::CommandName() const {
    // The stored length belongs to the listed name, so it says nothing about a new one.
    if (std::optional<std::string> name = NewName()) return *std::move(name);
    const Layout layout = Read();
    return std::string(layout.text, layout.commandLength);
}

QVariant RemoteRow::data(int column, int role) const {
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // Text set on the item, such as an edited caption, goes before the block's cell.
        QVariant edited = QTreeWidgetItem::data(column, role);
        if (edited.isValid() || column < 0 || column >= static_cast<int>(kCells)) return edited;
        const std::string_view cell = Cell(static_cast<std::size_t>(column));
        return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
    }
    if (column == 0 && role == Qt::DecorationRole) {
        const auto* list = qobject_cast<const RemoteListWidget*>(treeWidget());
        return list ? QVariant(list->Icon(Read().icon)) : QVariant();
    }
    if (column == 1 && role == Qt::TextAlignmentRole) return int{Qt::AlignRight | Qt::AlignVCenter};
    return QTreeWidgetItem::data(column, role);
}

ListingRow RemoteRow::Listed() const {
    ListingRow row;
    row.name = Caption();
    row.commandName = CommandName();
    row.size = Cell(1);
    row.type = Cell(2);
    // The block holds no folder flag; the type text decides.
    row.folder = row.type == kFolderType;
    return row;
}

void RemoteRow::Renamed(const std::string& name) {
    // Cleared first, as changing the item can make the list emit itemChanged at once.
    renaming = false;
    setData(0, kNewNameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

void RemoteRow::RestoreCaption() {
    renaming = false;
    // After an earlier rename this is the new name, not the listed one.
    setText(0, U(Caption()));
}

bool RemoteRow::operator<(const QTreeWidgetItem& other) const {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column == 1) {
        // Compared as plain text, "10" would come before "9".
        return CompareSizeText(text(1).toStdString(), other.text(1).toStdString()) < 0;
    }
    return QString::compare(text(column), other.text(column), Qt::CaseInsensitive) < 0;
}

RemoteListWidget::RemoteListWidget(QByteArray mark, QWidget* parent)
    : QTreeWidget(parent), mark_(std::move(mark)) {}

void RemoteListWidget::KeepIcon(int index, SystemImages& images) {
    if (!icons_.contains(index)) icons_.emplace(index, images.Icon(index));
}

// An index not yet given to KeepIcon yields an empty icon.
QIcon RemoteListWidget::Icon(int index) const {
    const auto icon = icons_.find(index);
    return icon == icons_.end() ? QIcon() : icon->second;
}

QMimeData* RemoteListWidget::mimeData(const QList<QTreeWidgetItem*>&) const {
    auto* data = new QMimeData;
    // The rows are not in the data, just the mark.
    data->setData(kMimeType, mark_);
    return data;
}

} // namespace qm::marlgate
