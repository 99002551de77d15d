#pragma once
// A row of the remote list: the listing row's cells, the name commands use, and the
// order of a column click (always ascending; Size by number).
#include "ftp/marlgate/ListingParser.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <functional>

namespace qm::marlgate {

class RemoteRow : public QTreeWidgetItem {
public:
    explicit RemoteRow(const ListingRow& row);

    std::string commandName;
    QString caption; // the caption the server knows the row by
    bool renaming = false;

    // A refused rename: the caption the row had before.
    void RestoreCaption();
    bool operator<(const QTreeWidgetItem& other) const override;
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
