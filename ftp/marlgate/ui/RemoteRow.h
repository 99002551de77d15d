#pragma once
// A row of the remote list: the listing row's cells, the name commands use, and the
// order of a column click (always ascending; Size by number).
#include "ftp/marlgate/ListingParser.h"

#include <QIcon>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qm::marlgate {

class RemoteRow : public QTreeWidgetItem {
public:
    RemoteRow(ListingRow row, QIcon icon);

    // The name the server knows the row by, and the name commands use (a link's name
    // without " -> target").
    std::string Caption() const { return std::string(Cell(0)); }
    std::string CommandName() const { return std::string(Cell(0).substr(0, commandLength_)); }
    // The listing row the row shows (attributes and date left out).
    ListingRow Listed() const;
    bool renaming = false;

    // A rename the server took: the row is known by its new name from now on.
    void Renamed(const std::string& name);
    // A refused rename: the caption the row had before.
    void RestoreCaption();
    bool operator<(const QTreeWidgetItem& other) const override;
    // A listing may fill the list with a million rows: the cells are kept as the
    // listing's text in one string and become display text only when asked for (an
    // edited caption is stored by the item as usual), and the icon and the Size
    // column's alignment are answered here rather than stored per cell.
    QVariant data(int column, int role) const override;

private:
    static constexpr std::size_t kCells = 5;
    std::string_view Cell(std::size_t column) const;
    // Makes the text of the cells, one after another.
    void SetCells(const std::string* const (&cells)[kCells]);

    std::unique_ptr<char[]> text_;             // the cells one after another
    std::array<std::uint32_t, kCells> ends_{}; // where each cell ends in text_
    std::uint32_t commandLength_ = 0;
    QIcon icon_;
};

// The remote list: its rows drag out under a private type whose data marks this
// window of this process, so only its own local panes take them.
class RemoteListWidget : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr const char* kMimeType = "application/x-quillmark-remote-rows";
    RemoteListWidget(QByteArray mark, QWidget* parent);

protected:
    QStringList mimeTypes() const override { return {kMimeType}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;

private:
    QByteArray mark_;
};

} // namespace qm::marlgate
