#pragma once
// One session of the comment editor over a writer's comment list: the entry being
// edited, the store rule, the archive comment, and the commit. Comments keep their
// bytes unless their text is changed.
#include "archive/core/CompBase.h"

#include <QString>

namespace qm {

class TCommentSession {
public:
    explicit TCommentSession(TCompBase& writer) : writer_(writer) {}

    // Loads the comments of archive (a zip archive only) and shows the entry stored as
    // entryName ('/' and '\\' alike), or the first one. False when nothing was loaded.
    bool Load(const QString& archive, int arcType, const QString& entryName);
    bool Loaded() const { return loaded_; }
    int Count() const { return count_; }
    // The entry being edited (Tag), its name and the comment shown.
    int Tag() const { return tag_; }
    const QString& FileName() const { return fileName_; }
    const QString& Comment() const { return shown_; }

    // Makes index the entry being edited.
    void ShowEntry(int index);
    // Stores text as the current entry's comment: a non-empty text, or removal of an
    // existing comment. False (nothing stored) when the text is longer than a comment
    // may be.
    bool StoreEntry(const QString& text);
    // Loads the archive comment into Comment.
    void ShowArchiveComment();
    bool StoreArchiveComment(const QString& text);

    // Writes the changed comments into the archive (none when cancelled) and ends the
    // session.
    void Commit();
    // Ends the session without writing.
    void Discard();

    static constexpr int kMaxCommentBytes = 65535;

private:
    // The bytes to store for text: the loaded ones when the text was not changed.
    std::string Bytes(const QString& text) const;
    void Shown(const std::string& bytes);
    // The index of the entry stored as entryName; -1 when none is.
    int IndexOf(const QString& entryName) const;

    TCompBase& writer_;
    bool loaded_ = false;
    int count_ = 0;
    int tag_ = 0;
    QString fileName_;
    std::string loadedBytes_;
    QString shown_;
};

// A comment's bytes as text: UTF-8 when they are valid, else one character per byte.
QString CommentText(const std::string& bytes);

} // namespace qm
