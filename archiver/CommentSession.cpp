/*
 * Edits comments through the writer's own list: Load fills it, the Show methods pick what is being
 * edited, the Store methods change the list, and Commit or Discard ends the session. The bytes
 * last shown are kept beside their text, which is how an untouched comment is recognised and
 * stored back unaltered.
 */
#include "archiver/CommentSession.h"

#include "archive/core/ArchiveFormats.h"

#include <QStringDecoder>

namespace qm {

QString CommentText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Assigning to QString makes the decoder run now, so hasError below has a result to report.
    // Stateless makes a sequence cut off at the end count as an error too.
    const QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool TCommentSession::Load(const QString& archive, int arcType, const QString& entryName) {
    loaded_ = false;
    if (!ArcTypeHas(arcType, fcComments)) return false;
    writer_.SetArchiveFile(archive.toStdString());
    count_ = writer_.LoadComments();
    loaded_ = true;
    // An unknown or empty name gives -1, which becomes entry 0.
    ShowEntry(std::max(IndexOf(entryName), 0));
    return true;
}

int TCommentSession::IndexOf(const QString& entryName) const {
    const auto slashed = [](QString name) { return name.replace('\\', '/'); };
    const QString wanted = slashed(entryName);
    for (int index = 0; index < count_ && !wanted.isEmpty(); ++index) {
        std::string name, comment;
        writer_.GetFileComment(index, name, comment);
        if (slashed(QString::fromStdString(name)) == wanted) return index;
    }
    return -1;
}

// Shared by entry and archive comments, so a Store call must follow the Show call for the same
// comment; Bytes compares with whatever was shown last.
void TCommentSession::Shown(const std::string& bytes) {
    loadedBytes_ = bytes;
    shown_ = CommentText(bytes);
}

void TCommentSession::ShowEntry(int index) {
    tag_ = index;
    std::string name, comment;
    writer_.GetFileComment(index, name, comment);
    fileName_ = QString::fromStdString(name);
    Shown(comment);
}

std::string TCommentSession::Bytes(const QString& text) const {
    // A lone byte E9 is shown as "é" and, left alone, goes back as E9; edited to "é!" it is stored
    // as UTF-8, C3 A9 21.
    if (text == shown_) return loadedBytes_;
    return text.toStdString();
}

bool TCommentSession::StoreEntry(const QString& text) {
    const std::string bytes = Bytes(text);
    // The limit counts bytes, not characters: 40000 "é" typed in take 80000 bytes and are refused.
    if (bytes.size() > kMaxCommentBytes) return false;
    // Empty text over an empty comment is skipped, so merely visiting an entry sets nothing; empty
    // text over an existing comment is passed on to remove it.
    if (!bytes.empty() || !loadedBytes_.empty()) writer_.SetFileComment(tag_, bytes);
    return true;
}

void TCommentSession::ShowArchiveComment() {
    std::string comment;
    writer_.GetArchiveComment(comment);
    Shown(comment);
}

bool TCommentSession::StoreArchiveComment(const QString& text) {
    const std::string bytes = Bytes(text);
    if (bytes.size() > kMaxCommentBytes) return false;
    writer_.SetArchiveComment(bytes);
    return true;
}

void TCommentSession::Commit() {
    if (!loaded_) return;
    loaded_ = false;
    writer_.CommitComments();
}

void TCommentSession::Discard() {
    if (!loaded_) return;
    loaded_ = false;
    // A cancelled writer frees its comment list without writing.
    const bool cancelled = *writer_.CancelPtr;
    *writer_.CancelPtr = true;
    // CommitComments is called even to discard, because it is what frees the list. The flag is
    // raised just for this call and then put back, so a real cancel state survives.
    writer_.CommitComments();
    *writer_.CancelPtr = cancelled;
}

} // namespace qm
