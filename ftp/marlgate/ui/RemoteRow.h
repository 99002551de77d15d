#pragma once
// A row of the remote list: the listing row's cells, the name commands use, and the
// order of a column click (always ascending; Size by number).
#include "ftp/marlgate/ListingParser.h"

#include <QIcon>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <array>
#include <string>

namespace qm::marlgate {

class RemoteRow : public QTreeWidgetItem {
public:
    RemoteRow(ListingRow row, QIcon icon);

    std::string commandName;
    std::string caption; // the name the server knows the row by
    bool renaming = false;

    // A refused rename: the caption the row had before.
    void RestoreCaption();
    bool operator<(const QTreeWidgetItem& other) const override;
    // A listing may fill the list with a hundred thousand rows: the cells keep the
    // listing's text and become display text only when asked for (an edited caption is
    // stored by the item as usual), and the icon and the Size column's alignment are
    // answered here rather than stored per cell.
    QVariant data(int column, int role) const override;

private:
    std::array<std::string, 5> cells_;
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
