/*
 * Gives the archive components their starting options and hands them out as arrays of base
 * pointers. The constructor sets the options once, with SetWriter for those the archive writers
 * have in common. The arrays point at members of the object itself, so they must not outlive it.
 */
#include "archiver/ArchiveComponents.h"

namespace qm {

namespace {

void SetWriter(TCompBase& writer, TCompressMethod method, const char* ext, bool recurseDirs) {
    writer.SetCompressMethod(method);
    writer.SetDefaultExt(ext);
    writer.RecurseDirs = recurseDirs;
    writer.DeleteOptions = doAllowUndo;
    writer.Switch = swAdd;
}

} // namespace

TArchiveComponents::TArchiveComponents() {
    ZipLister1.RecurseDirs = true;

    UnZIP1.CreateStoredDirs = true;
    UnZIP1.DateAttribute = daMaxFileDate;
    UnZIP1.RestoreFileAttr = false;
    UnARJ1.CreateStoredDirs = true;
    UnRAR1.CreateStoredDirs = true;
    // Line-end translation of gzip members stays off: on this system it would corrupt
    // every binary member.
    UnGZIP1.AsciiTranslation = false;
    UUDecode1.SetVolumeStartNum(0);
    ZipRun1.RecurseDirs = false;
    ZipRun1.ExecutionMethod = emExecuteAndWait;

    SetWriter(Zip1, cmDeflate, ".zip", false);
    Zip1.EncryptHeaders = true;
    Zip1.LeaveSpaceOnFirstDisk = 50000;
    SetWriter(Jar1, cmDeflate, ".jar", false);
    Jar1.EncryptHeaders = true;
    SetWriter(BlakHole1, cmDeflate, ".bh", false);
    // Passing its own RecurseDirs back keeps the value GZip1 was constructed with, where the other
    // calls set false.
    SetWriter(GZip1, cmDeflate, ".gz", GZip1.RecurseDirs);
    GZip1.ConfirmOverwrites = true;
    SetWriter(Tar1, cmTarred, ".tar", false);
    Tar1.UnixUName = "root";
    Tar1.UnixGName = "root";
    SetWriter(MakeCab1, cmMsZip, ".cab", false);
    SetWriter(Lha1, cmFrozen6, ".lha", false);
    // Set by hand because it differs from the writers above: it deletes with doFinal instead of
    // doAllowUndo, and its RecurseDirs and Switch are left as constructed.
    UUEncode1.SetCompressMethod(cmUUEncode);
    UUEncode1.SetDefaultExt(".uue");
    UUEncode1.KBytesPerVolume = 0;
    UUEncode1.WriteTableToFile = false;
    UUEncode1.DeleteOptions = doFinal;
}

std::array<TUnBase*, 11> TArchiveComponents::Readers() {
    return {&UnZIP1, &UnARJ1, &UnRAR1, &UnARC1, &UnCAB1, &UnBH1,
            &UnZOO1, &UnTAR1, &UnGZIP1, &UnLHA1, &UnJar1};
}

// UUEncode1 is not in this list, so a loop over the writers does not reach it; All() has it.
std::array<TCompBase*, 7> TArchiveComponents::Writers() {
    return {&Zip1, &BlakHole1, &GZip1, &Tar1, &MakeCab1, &Jar1, &Lha1};
}

// The lister, 11 readers, UUDecode1, 7 writers, UUEncode1 and ZipRun1 make 22. The list is kept by
// hand, so a new component needs an entry here and a larger array size.
std::array<TZipCommon*, 22> TArchiveComponents::All() {
    return {&ZipLister1, &UnZIP1, &UnARJ1, &UnRAR1,   &UnARC1,    &UnCAB1, &UnBH1, &UnZOO1,
            &UnTAR1,     &UnGZIP1, &UnLHA1, &UnJar1,  &UUDecode1, &Zip1,   &BlakHole1,
            &GZip1,      &Tar1,    &MakeCab1, &Jar1,  &Lha1,      &UUEncode1, &ZipRun1};
}

} // namespace qm
