#pragma once
// Compresses each selected file into a gzip file of its own (one deflated member,
// the file's name in FNAME). ArchiveFile, or DefaultDir when set, only decides the
// folder the gzip files go to. Each gzip file is built beside its target and renamed
// over it when complete.
#include "archive/core/CompBase.h"

#include <cstdint>
#include <set>
#include <string>

namespace qm {

// How a gzip file's name is made from its source's.
enum TGZipExt {
    exNone,       // the source's name (with DefaultExt when that would be the source)
    exAppendGZ,   // the name up to its first dot, then DefaultExt
    exUnderScore, // the name with its last character turned into '_'
};

class TGZip : public TCompBase {
public:
    TGZip();

    // The number of gzip files written. swDelete reports 25243; swRead does nothing.
    int Compress() override;

    TGZipExt Extension = exAppendGZ;
    // Set by the tar writer: the one source is that writer's tar, stored under its own
    // name and written to ArchiveFile itself.
    bool TarMode = false;

protected:
    std::string OwnDefaultExt() const override { return ".gz"; }
    int GetHeadSize() const override { return 0; }
    const void* GetHeadPtr() const override { return nullptr; }

private:
    struct Source {
        std::string path;
        std::int64_t modTime = 0; // Unix seconds
    };
    int CompressAll();
    void ScanFileFound(const std::string& folder, const std::string& name, std::int64_t modTime);
    // The target name of source in folder by Extension.
    std::string TargetName(const std::string& folder, const std::string& source) const;
    // False when the run must end; skip is set for a file left out.
    bool MayWrite(const std::string& source, const std::string& target, std::int64_t modTime,
                  bool& skip);
    bool CompressOneFile(const Source& source, const std::string& target);
    // Moves a gzip file about to be replaced to the trash when deletions may be undone;
    // false (reported) when it could not be moved.
    bool TrashReplaced(const std::string& target);
    bool WriteMember(TStream32& source, TStream32& target, const std::string& storedName,
                     std::uint32_t modTime, std::uint32_t& crc);

    std::vector<Source> sources_;
    std::set<std::string> written_;
};

} // namespace qm
