/*
 * Moves an existing file out of the way before a run, and afterwards trashes it or puts it back; a
 * non-empty aside_ means the old file is still waiting.
 */
#include "archiver/ReplacedArchive.h"

#include <QFile>
#include <QFileInfo>

namespace qm {

bool TReplacedArchive::MoveAside() {
    if (!QFileInfo::exists(fileName_)) return true;
    // QFile::rename never replaces an existing file.
    for (int n = 0; n < 100; ++n) {
        // For a.zip the names tried are a.zip.replaced, a.zip.replaced1 and so on up to
        // a.zip.replaced99.
        const QString candidate =
            fileName_ + QStringLiteral(".replaced") + (n ? QString::number(n) : QString());
        if (QFile::rename(fileName_, candidate)) {
            aside_ = candidate;
            return true;
        }
    }
    return false;
}

bool TReplacedArchive::Finish(bool written) {
    // Set before anything can fail, so the destructor makes no second attempt.
    settled_ = true;
    if (aside_.isEmpty()) return true;
    if (!written || !QFileInfo::exists(fileName_)) return PutBack();
    // Restored from the trash, it comes back under its own name.
    if (!trash_(aside_, QFileInfo(fileName_).fileName())) return false;
    aside_.clear();
    return true;
}

bool TReplacedArchive::PutBack() {
    if (aside_.isEmpty()) return true;
    if (!QFile::rename(aside_, fileName_)) return false;
    aside_.clear();
    return true;
}

} // namespace qm
