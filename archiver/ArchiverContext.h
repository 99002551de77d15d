#pragma once
// The archiver's engine state: the lister of the open archive and the recent list.
// Listing is widget-free: rows go to a sink, the window shows them.
#include "archive/core/ZipLister.h"
#include "archiver/RecentArchives.h"
#include "archiver/Totals.h"

#include <QStringList>

#include <functional>

namespace qm {

class ArchiverContext {
public:
    using TRowSink = std::function<void(QStringList row)>;

    ArchiverContext();

    // Points the lister at name and, when its type is valid, lists it into sink.
    // True when the type is valid (a listing that failed part-way keeps its rows).
    bool RefreshList(const QString& name, const TRowSink& sink);
    // After RefreshList: records a valid archive in the recent list and gives the caption.
    QString CaptionAfterOpen(const QString& name);
    void Close();

    int ArcType() const { return ZipLister1.ArcType(); }
    QString ArchiveFile() const { return QString::fromStdString(ZipLister1.ArchiveFile()); }
    TListTotals WholeTotals(int count) const;

    TZipLister ZipLister1;
    TRecentArchives RecentArchives;
};

inline const QString kCaption = QStringLiteral("Quillmark file viewer");

} // namespace qm
