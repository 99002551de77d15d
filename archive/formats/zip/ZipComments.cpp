// Editing the entry comments and the archive comment of an existing zip archive: only
// the directory and the end record are rewritten.
#include "archive/formats/zip/Zip.h"

#include "archive/core/UnBase.h"

namespace qm {

namespace {
// The largest length that the 16-bit comment length fields of zip records can hold.
constexpr size_t kMaxComment = 0xFFFF;
constexpr int msgInvalidComment = 25122;
} // namespace

bool TZip::CommentFits(const std::string& text, const std::string& name) {
    // Readers look for the end record from the archive's end backwards: its signature
    // in the archive comment, which follows that record, would be taken for it.
    const bool archiveComment = name.empty();
    // The length is tested first, so an oversized text gets that message even when it also holds
    // the signature. A text of 65535 bytes passes, one of 65536 does not.
    const char* why = text.size() > kMaxComment ? "comment longer than 65535 bytes"
                      : archiveComment && text.find(std::string_view("PK\5\6", 4)) != std::string::npos
                          ? "comment holds the end record's signature PK\\5\\6"
                          : nullptr;
    if (!why) return true;
    ReportError(ArchiveFile(), name + (name.empty() ? "" : ": ") + why, "0", msgInvalidComment);
    return false;
}

// Reads the directory into a fresh list and gives its number of entries, or 0 on failure. The
// getters and setters work on that list until CommitComments writes it back.
int TZip::LoadComments() {
    FileCount = 0;
    comments_.reset();
    // A cancel left over from earlier work would make CommitComments drop the edits.
    SetCancel(false);
    const TArcType type = ArcType();
    if (ArchiveFile().empty() || !(type == atZip || type == atZipExe || type == atJar ||
                                   type == atJarExe || type == atZipMV))
        return 0;
    int error = 0;
    TFileStream32 archive(ArchiveFile(), error, fmOpenRead | fmShareDenyNone);
    if (error != 0) {
        ReportError(ArchiveFile(), {}, "0", msgErrorOpeningFile);
        return 0;
    }
    auto list = std::make_unique<TCompHeaderObj>();
    const TSwitch saved = Switch;
    // The directory is read as for an add, whatever Switch the caller had set, because a delete
    // would mark selected entries for deletion. The normal path and the EngineError path both put
    // the caller's value back.
    Switch = swAdd;
    // Negative means the directory's place is unknown and makes CommitComments refuse, so the
    // value of an earlier archive must not survive here.
    commentDirAt_ = -1;
    try {
        ReadDirectory(archive, *list);
    } catch (const EngineError&) {
        Switch = saved;
        return 0;
    }
    Switch = saved;
    // Set only after a complete read: after a failure comments_ stays null, the getters give empty
    // texts and the setters do nothing.
    comments_ = std::move(list);
    return comments_->Count();
}

void TZip::GetFileComment(int index, std::string& fileName, std::string& comment) {
    fileName.clear();
    comment.clear();
    if (!comments_ || index < 0 || index >= comments_->Count()) return;
    const TCompHeaderItem& item = comments_->Item(index);
    fileName = item.Name;
    comment = item.Info.Comment;
    std::copy(item.Header.begin(), item.Header.end(), reinterpret_cast<std::uint8_t*>(&CentralHeader));
}

void TZip::SetFileComment(int index, const std::string& text) {
    if (!comments_ || index < 0 || index >= comments_->Count()) return;
    TCompFileInfo& info = comments_->GetItem(index);
    // Text equal to the present comment returns before Changed is set, so a commit without real
    // edits does not rewrite the archive.
    if (text == info.Comment || !CommentFits(text, comments_->Item(index).Name)) return;
    comments_->Changed = true;
    info.Comment = text;
}

void TZip::GetArchiveComment(std::string& text) {
    text = comments_ ? comments_->ArchiveComment : std::string();
}

void TZip::SetArchiveComment(const std::string& text) {
    if (!comments_ || text == comments_->ArchiveComment || !CommentFits(text, {})) return;
    comments_->Changed = true;
    comments_->ArchiveComment = text;
}

// Takes the list out of comments_ first, so the edits are gone after this call even when it fails
// or is cancelled; LoadComments must run again before further editing.
void TZip::CommitComments() {
    std::unique_ptr<TCompHeaderObj> list = std::move(comments_);
    if (!list || GetCancel() || !list->Changed) return;
    // Everything before the directory is copied as it stands: only an archive whose
    // directory lies where its end record says can be rewritten that way.
    if (commentDirAt_ < 0) {
        ReportError(ArchiveFile(), {}, "0", msgUpdateFailed);
        return;
    }
    try {
        TTempFileStream temp(&Counters, fmCreate, ArchiveFile(), GetTempDir());
        temp.DeleteOptions = static_cast<std::uint16_t>(DeleteOptions);
        int error = 0;
        TFileStream32 archive(ArchiveFile(), error, fmOpenRead | fmShareDenyNone);
        if (error != 0 || !temp.IsValid()) {
            ReportError(ArchiveFile(), {}, "0", msgErrorOpeningFile);
            return;
        }
        archive.SetPosition(0);
        // With the directory at 4096, bytes 0 to 4095 are copied. In an archive without entries it
        // can lie at 0, and there is nothing to copy.
        if (commentDirAt_ > 0 && temp.CopyFrom(archive, nullptr, {}, commentDirAt_) != commentDirAt_) {
            ReportError(ArchiveFile(), {}, "0", msgUpdateFailed);
            return;
        }
        FileCount = list->Count();
        WriteCentralDirectory(temp, *list);
        temp.Close();
    } catch (const EWriteError& e) {
        // A full disk keeps its own message; other write errors share the general one.
        ReportError(ArchiveFile(), {}, "0", e.ECode() == msgDiskFull ? msgDiskFull : msgErrorWritingFile);
    } catch (const EngineError&) {
        ReportError(ArchiveFile(), {}, "0", msgErrorWritingFile);
    }
}

} // namespace qm
