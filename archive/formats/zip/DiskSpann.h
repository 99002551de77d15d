#pragma once
// The volumes of a zip archive spread over several disks, as the reader and the lister
// ask for them. A volume is whatever file stands at the component's ArchiveFile when
// the disk question returns: the application changes the disk (or the file) in its
// handler.
#include "archive/core/Stream32.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qm {

class TZipCommon;

class TDiskSpannObj {
public:
    // Serves component from now on and starts again from the last volume.
    void Init(TZipCommon& component);

    // Asks for volume VolumeNumber until it is in place, then opens it into stream
    // (replacing what stream held) and records its size as the archive size. Volume 0 is
    // the last one (it holds the end record; it is detected again and the number becomes
    // 1); volume 1 is the first, n the n-th: a zip record must begin at CheckOffset,
    // and the number then grows by 1. Each question is fired with cancel true on entry;
    // a question left cancelled, a question without a handler (25270), answers that
    // leave the same wrong file in place (25235, after kSameAnswerLimit of them) or a
    // volume that cannot be opened at last (25235) fail the request and set the
    // component's cancel flag, so that its run ends.
    bool OpenVolume(std::unique_ptr<TFileStream32>& stream);

    int VolumeNumber = 0;
    // Where a zip record must begin on the volume asked for.
    std::int64_t CheckOffset = 0;
    // Set when CheckOffset counts the bytes of an entry still to be read that go on
    // at the start of the volume: a volume no longer than that holds nothing but the
    // entry's data, and is taken unless it is the volume opened last, the first or the
    // last of the set. The next volume of an entry is always asked for.
    bool ContinuesEntry = false;

private:
    bool ObtainLast();
    bool Obtain();
    // Whether the file in place holds the zip end record, taking what its detection
    // found.
    bool LastInPlace();
    // Asks the question of the volume number until inPlace() holds; false when an
    // answer is refused or kSameAnswerLimit answers in a row changed nothing.
    bool AskUntil(const std::function<bool()>& inPlace);
    // Fires the question of the volume number; true when it was answered (cancel
    // cleared and the run not cancelled).
    bool Ask();
    // Whether the file in place has a zip record at the check offset; an open failure
    // is reported (25235) and counts as no.
    bool VolumeInPlace();
    bool Fail();

    TZipCommon* component_ = nullptr;
    // The size and first bytes of the volume opened last, and of the last volume of
    // the set.
    std::string lastOpened_;
    std::string lastOfSet_;
};

} // namespace qm
