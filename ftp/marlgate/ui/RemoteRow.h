#pragma once
// A row of the remote list: the listing row's cells, the name commands use, and the
// order of a column click (always ascending; Size by number).
#include "ftp/marlgate/ListingParser.h"

#include <QIcon>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qm::marlgate {

class SystemImages;

class RemoteRow final : public QTreeWidgetItem {
public:
    // `icon`: the row's icon by its index in the list's images. The row's cells live in
    // the same allocation as the item, just behind it.
    static RemoteRow* Make(ListingRow row, int icon);
    RemoteRow(const RemoteRow&) = delete;
    RemoteRow& operator=(const RemoteRow&) = delete;
    // Deleted through the item's virtual destructor, which frees the whole allocation.
    static void operator delete(void* row) { ::operator delete(row); }

    // The name the server knows the row by, and the name commands use (a link's name
    // without " -> target").
    std::string Caption() const;
    std::string CommandName() const;
    // The listing row the row shows (attributes and date left out).
    ListingRow Listed() const;
    bool renaming = false;

    // A rename the server took: the row is known by its new name from now on.
    void Renamed(const std::string& name);
    // A refused rename: the caption the row had before.
    void RestoreCaption();
    bool operator<(const QTreeWidgetItem& other) const override;
    // A listing may fill the list with a million rows: a row keeps one block behind the
    // item, its icon's index, the lengths and the listing's text of its cells, which
    // become display text only when asked for (an edited caption, and a name a rename
    // gave the row, are stored by the item as usual); the icon and the Size column's
    // alignment are answered here rather than stored per cell.
    QVariant data(int column, int role) const override;

private:
    static constexpr std::size_t kCells = 5;
    struct Cells;
    struct Layout;
    struct Tail {
        std::size_t bytes;
    };
    static void* operator new(std::size_t size, Tail tail) { return ::operator new(size + tail.bytes); }
    static void operator delete(void* row, Tail) { ::operator delete(row); }
    explicit RemoteRow(const Cells& cells);

    char* Block() { return reinterpret_cast<char*>(this) + sizeof(RemoteRow); }
    const char* Block() const { return reinterpret_cast<const char*>(this) + sizeof(RemoteRow); }
    Layout Read() const;
    std::string_view Cell(std::size_t column) const;
    // The name a rename gave the row, when one did.
    std::optional<std::string> NewName() const;
};

// The remote list: its rows drag out under a private type whose data marks this
// window of this process, so only its own local panes take them.
class RemoteListWidget : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr const char* kMimeType = "application/x-quillmark-remote-rows";
    RemoteListWidget(QByteArray mark, QWidget* parent);
    // The rows' icons, by their index in `images`: kept here so that a row holds only
    // the index.
    void KeepIcon(int index, SystemImages& images);
    QIcon Icon(int index) const;

protected:
    QStringList mimeTypes() const override { return {kMimeType}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;

private:
    QByteArray mark_;
    std::map<int, QIcon> icons_;
};

} // namespace qm::marlgate
