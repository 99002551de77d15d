/*
 * Runs listings and tracks the one component that may be busy at a time. RefreshList points the
 * lister at a file, holds the context busy through TBusyScope and lets the OnRead callback add
 * rows and sums; CaptionAfterOpen then relies on the type that call left in the lister. Begin and
 * End bracket each run, and Cancel reaches whichever component Begin was given.
 */
#include "archiver/ArchiverContext.h"

#include "archive/core/EngineError.h"
#include "archive/core/FileHandles.h"
#include "archive/formats/check/RemoveFolderTree.h"
#include "archiver/ArchiveRows.h"

#include <QDir>

#include <cstdlib>

#include <exception>

namespace qm {

ArchiverContext::ArchiverContext() {
    ZipLister1.FileSpec = {"*.*"};
}

ArchiverContext::~ArchiverContext() {
    if (!previewFolder_.isEmpty()) RemoveFolderTree(previewFolder_.toStdString());
}

QString ArchiverContext::PreviewFolder() {
    if (previewFolder_.isEmpty()) {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/bellcrate-XXXXXX";
        // mkdtemp replaces the X's in the array itself, so pattern holds the real path afterwards.
        // On failure previewFolder_ stays empty and the next call tries again.
        if (mkdtemp(pattern.data())) previewFolder_ = QString::fromLocal8Bit(pattern);
    }
    return previewFolder_;
}

QString ArchiverContext::NewPrivateFolder(const QString& prefix) {
    const QString preview = PreviewFolder();
    if (preview.isEmpty()) return {};
    QByteArray folder = QDir(preview).filePath(prefix + QStringLiteral("-XXXXXX")).toLocal8Bit();
    return mkdtemp(folder.data()) ? QString::fromLocal8Bit(folder) : QString();
}

bool ArchiverContext::Begin(TZipCommon& component) {
    if (running_) return false;
    running_ = &component;
    // Reset here and not in End, so Cancelled still answers for the last command once it is over.
    cancelled_ = false;
    component.SetCancel(false);
    return true;
}

void ArchiverContext::End() {
    // Cleared before the callback, so a handler finds the context idle and may begin another
    // command.
    running_ = nullptr;
    if (OnCommandEnded) OnCommandEnded();
}

void ArchiverContext::Cancel() {
    if (!running_) return;
    cancelled_ = true;
    running_->SetCancel(true);
}

bool ArchiverContext::RefreshList(const QString& name) {
    if (Busy()) return false;
    // Zeroed before the checks that can fail, so a refused name leaves no totals from the previous
    // archive.
    listedPacked_ = listedUnpacked_ = 0;
    if (name.isEmpty()) return false;
    try {
        ZipLister1.SetArchiveFile(name.toStdString());
    } catch (const std::exception&) {
        // An unreadable file leaves an invalid type, checked below.
    }
    if (!IsArcValid(ZipLister1.ArcType())) return false;
    if (ZipLister1.FileSpec.empty()) ZipLister1.FileSpec = {"*.*"};
    TBusyScope busy(*this, ZipLister1);
    if (!busy) return false;
    // Rows are appended and never cleared here; the sums grow with them, so a cancelled listing
    // has totals for just the entries it reported.
    ZipLister1.OnRead = [this](TZipCommon& entry, std::int64_t offset, int) {
        listedPacked_ += entry.Entry.PackedSize;
        listedUnpacked_ += entry.Entry.UnpackedSize;
        Rows.Add(ArchiveRow(entry, offset));
    };
    ZipLister1.Activate();
    ZipLister1.OnRead = nullptr;
    return true;
}

void ArchiverContext::RefuseNotRegular(const QString& name) {
    const std::string file = name.toStdString();
    ZipLister1.ReportError(file, NotRegularDetail(file), "0", msgErrorOpeningFile);
}

QString ArchiverContext::CaptionAfterOpen(const QString& name) {
    if (!IsArcValid(ZipLister1.ArcType()) || ZipLister1.FileSpec.empty()) return kCaption;
    RecentArchives.Update(name);
    return kCaption + QStringLiteral(" - ") + ArchiveFile();
}

void ArchiverContext::Close() {
    listedPacked_ = listedUnpacked_ = 0;
    ZipLister1.SetArchiveFile({});
}

} // namespace qm
