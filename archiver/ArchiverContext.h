#pragma once
// The archiver's engine state: its archive components, the command running on them,
// the rows of the open archive and the recent list. Listing is widget-free: the window
// shows the rows.
#include "archiver/ArchiveComponents.h"
#include "archiver/ArchiveRowStore.h"
#include "archiver/RecentArchives.h"
#include "archiver/Totals.h"

#include <functional>

namespace qm {

class ArchiverContext : public TArchiveComponents {
public:
    ArchiverContext();
    ~ArchiverContext();
    ArchiverContext(const ArchiverContext&) = delete;
    ArchiverContext& operator=(const ArchiverContext&) = delete;

    // Points the lister at name and, when its type is valid, adds its entries to Rows.
    // True when the type is valid (a listing that failed part-way keeps its rows).
    bool RefreshList(const QString& name);
    // Reports through the lister's error event that name, which is no regular file (a
    // pipe, a device), is not opened, as the lister reports an archive it cannot open.
    void RefuseNotRegular(const QString& name);
    // After RefreshList: records a valid archive in the recent list and gives the caption.
    QString CaptionAfterOpen(const QString& name);
    void Close();

    int ArcType() const { return ZipLister1.ArcType(); }
    QString ArchiveFile() const { return QString::fromStdString(ZipLister1.ArchiveFile()); }
    // The totals of the entries the last listing reported (all of them unless it was
    // cancelled part-way).
    TListTotals WholeTotals(int count) const { return {count, listedPacked_, listedUnpacked_}; }

    // One command or listing at a time: Begin refuses a second one while one runs.
    // component is the one a cancel reaches.
    bool Busy() const { return running_ != nullptr; }
    bool Begin(TZipCommon& component);
    void End();
    // Cancels the running command; idle, it does nothing.
    void Cancel();
    // Whether the running or last command was cancelled (a component's own flag may be
    // reset by the steps it runs after the cancel).
    bool Cancelled() const { return cancelled_; }
    // Fires when a command or listing has ended and the context is idle again.
    std::function<void()> OnCommandEnded;

    // The writer of the running or last write command, the reader of the last
    // extraction.
    TCompBase* CurrentWriter = nullptr;
    TUnBase* CurrentReader = nullptr;
    TRecentArchives RecentArchives;
    // The rows the archive list shows.
    TArchiveRows Rows;

    // The private folder (mode 0700) that archive entries are previewed from, made on
    // first use and removed with everything in it when the context ends. Empty when it
    // cannot be made.
    QString PreviewFolder();
    // A new folder of its own inside the preview folder (gone with it); empty when it
    // cannot be made.
    QString NewPrivateFolder(const QString& prefix);

private:
    TZipCommon* running_ = nullptr;
    bool cancelled_ = false;
    std::int64_t listedPacked_ = 0;
    std::int64_t listedUnpacked_ = 0;
    QString previewFolder_;
};

// Holds the context busy with component for its scope; false when another command
// already runs.
class TBusyScope {
public:
    TBusyScope(ArchiverContext& context, TZipCommon& component)
        : context_(context), began_(context.Begin(component)) {}
    ~TBusyScope() {
        if (began_) context_.End();
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;
    explicit operator bool() const { return began_; }

private:
    ArchiverContext& context_;
    bool began_;
};

inline const QString kCaption = QStringLiteral("Quillmark file viewer");

} // namespace qm
