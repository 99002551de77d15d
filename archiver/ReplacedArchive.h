#pragma once
// An existing file that a new archive of the same name replaces. It is moved aside
// (beside it, under a name of its own) while the new archive is written, then sent
// to the trash once the new one is in place, or moved back when the run made none.
// It is never deleted for good.
#include "platform/DesktopTrash.h"

#include <QString>

#include <functional>

namespace qm {

class TReplacedArchive {
public:
    using TTrash = std::function<bool(const QString& fileName, const QString& recordedName)>;
    // trash: sends a file to the desktop's trash, to be given back under recordedName (in
    // its folder); whether it went.
    explicit TReplacedArchive(QString fileName, TTrash trash = DesktopTrash)
        : fileName_(std::move(fileName)), trash_(std::move(trash)) {}
    TReplacedArchive(const TReplacedArchive&) = delete;
    TReplacedArchive& operator=(const TReplacedArchive&) = delete;
    // Puts the old file back unless Finish settled it.
    ~TReplacedArchive() {
        if (!settled_) PutBack();
    }

    // True when no file of that name exists or it was moved aside.
    bool MoveAside();
    // After the run: written (files went into a new archive now in place) sends the
    // old file to the trash, else it comes back. False when it went nowhere (no trash
    // took it, or its name was taken meanwhile): it stays under AsideName().
    bool Finish(bool written);
    const QString& AsideName() const { return aside_; }

    static bool DesktopTrash(const QString& fileName, const QString& recordedName) {
        return platform::MoveToDesktopTrash(fileName, recordedName).isEmpty();
    }

private:
    bool PutBack();

    QString fileName_;
    TTrash trash_;
    QString aside_;
    bool settled_ = false;
};

} // namespace qm
