/*
 * Writes cabinets through the system library's compressor. DoCompress builds the new cabinet in a
 * file beside the target and swaps it in only when every stage passed. A cabinet is not changed in
 * place: kept entries are unpacked to a temporary folder and added again, ahead of the new files
 * that CompressFile adds. The library opens, reads and writes through callbacks that return to
 * this object. Two flags share the outcome: entryFailed_ costs one entry, failed_ the whole
 * cabinet.
 */
#include "archive/formats/cab/MakeCab.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/CompHeaderObj.h"
#include "archive/core/DateTime.h"
#include "archive/core/DosDate.h"
#include "archive/core/EngineNames.h"
#include "archive/core/LocalFiles.h"
#include "archive/core/MemoryStream32.h"
#include "archive/formats/cab/CabNames.h"
#include "archive/formats/cab/UnCab.h"
#include "platform/InterruptCleanup.h"
#include "platform/LibraryLoader.h"
#include "platform/PosixFile.h"
#include "platform/Text.h"
#include "platform/cabinet/CabinetRecords.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qm {

using namespace platform::cabinet;
namespace fs = std::filesystem;

namespace {

// The largest signed 32-bit number, used as both media size and folder threshold so that neither
// limit splits the output.
constexpr std::uint32_t kWholeMedia = 2147483647;
// A cabinet's file count and a folder's block count are 16-bit fields; a block holds
// at most 32 KiB.
constexpr int kMaxEntries = 0xFFFF;
// 65535 blocks of 32768 bytes make 2147450880 bytes, which is 2 GiB less 32 KiB.
constexpr std::int64_t kMaxFolderBytes = std::int64_t(0xFFFF) * 32768;

// Goes back through TCabinetCaller because CreateContext passed that base pointer; a direct cast
// from void* to TMakeCab could give a wrong address.
TMakeCab& Writer(void* context) {
    return *static_cast<TMakeCab*>(static_cast<TCabinetCaller*>(context));
}

// Keeps the trailing slash, so that path and name can simply be joined: "a/b/x.cab" gives "a/b/",
// and "x.cab" gives an empty string.
std::string FolderOf(const std::string& name) {
    const std::string folder = fs::path(name).parent_path().string();
    return folder.empty() ? std::string() : folder + "/";
}

// Copies text into a library buffer; false when it does not fit.
bool Fill(char* buffer, std::size_t size, const std::string& text) {
    // An equal size is refused too, since the terminating zero needs a byte: a 256-byte buffer
    // takes 255 characters.
    if (text.size() >= size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// The compression type word of the folder of each entry of cabinet, in the order of its
// file records; empty when the records cannot be read.
std::vector<int> EntryFolderTypes(const std::string& cabinet) {
    std::ifstream in(cabinet, std::ios::binary);
    const CabReadAt readAt = [&in](std::int64_t offset, void* buffer, std::size_t count) {
        // A read that ran past the end leaves the stream failed, and seekg would then do nothing.
        in.clear();
        in.seekg(offset);
        in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(in.gcount());
    };
    CabinetHeader header;
    std::vector<CabinetFileRecord> records;
    if (!ReadCabinetHeader(readAt, 0, header) || !ReadCabinetFileRecords(readAt, 0, header, records))
        return {};
    std::vector<int> folderTypes;
    for (unsigned i = 0; i < header.FolderCount; ++i) {
        CabinetFolder folder;
        if (!ReadCabinetFolder(readAt, CabinetFolderOffset(header, i), folder)) return {};
        folderTypes.push_back(folder.CompressionType);
    }
    std::vector<int> types;
    for (const CabinetFileRecord& r : records) {
        // Also met by entries continued from or to another cabinet, whose index is a marker; the
        // caller then falls back to the run's own method.
        if (r.FolderIndex >= folderTypes.size()) return {};
        types.push_back(folderTypes[r.FolderIndex]);
    }
    return types;
}

} // namespace

// Unlike BindFdiLibrary this puts in no substitutes, so pointers may be null and Loaded must be
// checked before any call.
TFciLibrary BindFciLibrary() {
    TFciLibrary lib;
    const platform::ModuleHandle module = platform::LoadLibraryQuiet(kCabinetLibrary);
    lib.Create = platform::GetProc<FciCreateFn>(module, "FCICreate");
    lib.AddFile = platform::GetProc<FciAddFileFn>(module, "FCIAddFile");
    lib.FlushCabinet = platform::GetProc<FciFlushCabinetFn>(module, "FCIFlushCabinet");
    lib.Destroy = platform::GetProc<FciDestroyFn>(module, "FCIDestroy");
    lib.Loaded = lib.Create && lib.AddFile && lib.FlushCabinet && lib.Destroy;
    return lib;
}

TMakeCab::TMakeCab() {
    SupportedMethods = (1u << cmStore) | (1u << cmMsZip) | (1u << cmLzx) | (1u << cmQuantum);
    SetCompressMethod(cmMsZip);
    SetDefaultExt(".cab");
    StoreArcType(atCab);
}

TMakeCab::~TMakeCab() {
    DestroyContext();
}

void TMakeCab::SetLzxLevel(int value) {
    lzxLevel_ = std::clamp(value, 15, 21);
}
void TMakeCab::SetQuantumLevel(int value) {
    quantumLevel_ = std::clamp(value, 1, 7);
}
void TMakeCab::SetQuantumMemory(int value) {
    quantumMemory_ = std::clamp(value, 10, 21);
}

// The requested type is ignored: this class writes cabinets only.
void TMakeCab::SetArcType(TArcType) {
    StoreArcType(atCab);
    AddDefaultExt();
}

// Packs the method and its settings into the one word the library takes. LZX level 21 gives 0x1500
// plus kTypeLzx; Quantum level 7 with memory 21 gives 0x1570 plus kTypeQuantum. The setters'
// clamping keeps each value inside its own bits.
int TMakeCab::CompressionTypeWord() const {
    switch (CompressMethod()) {
    case cmMsZip:
        return kTypeMsZip;
    case cmLzx:
        return lzxLevel_ * 256 + kTypeLzx;
    case cmQuantum:
        return kTypeQuantum + quantumLevel_ * 16 + quantumMemory_ * 256;
    default:
        return kTypeStore;
    }
}

// Runs the whole job. Listing and refused switches return early, before any file is made. After
// that, failures only clear ok and the code runs on to the end, so that the context, the temporary
// files and the timer are dealt with on each path.
void TMakeCab::DoCompress(TCompHeaderObj& headerList) {
    library_ = BindFciLibrary();
    if (!library_.Loaded)
        RaiseError(TExceptClass::Raise, ArchiveFile(), {}, "0", 25261);
    if (Switch == swDelete) {
        ReportUnsupportedOperation();
        return;
    }
    const std::string archive = ArchiveFile();
    std::error_code ec;
    NewArchive = !fs::exists(archive, ec);
    if (Switch == swRead) {
        if (!NewArchive) ListArchive();
        return;
    }
    if (!NewArchive && !CanWriteArchive(archive)) return;
    StoreEmptySubDirs = false;
    failed_ = false;
    if (OnActivate) OnActivate(*this);
    Timer.Start();
    // Built beside the target, which is replaced only when all went well.
    const std::string building = platform::CreateSiblingFile(archive).string();
    if (building.empty()) ReportError(archive, {}, "0", msgErrorOpeningFile);
    // Both names are noted so that IsOwnFile in CompressFile can skip them when the file
    // specification matches the run's own output.
    NoteOwnFile(building);
    NoteOwnFile(archive);
    // An empty file holds no entries to keep.
    const bool entriesToKeep = !NewArchive && fs::file_size(archive, ec) > 0;
    // Old entries must be in headerList before ProcessFiles runs, because their places at the
    // front decide the order in the cabinet.
    bool ok = !building.empty() && CreateContext(building) &&
              (!entriesToKeep || ReadOldEntries(headerList));
    if (ok) {
        // ProcessFiles wants a target stream, but the library writes through CabWrite, so
        // CompressFile ignores this one.
        TMemoryStream32 unused;
        ProcessFiles(nullptr, unused, headerList);
        // Without at least one new file the old archive stays as it is. AddOldEntries then adds
        // the kept entries that no CompressFile call has reached, which must happen before the
        // flush completes the cabinet.
        ok = !failed_ && !GetCancel() && FilesCompressed > 0 &&
             AddOldEntries(headerList.Count(), headerList) && FlushCabinet();
    }
    // The library must let go of the new file before it is moved over the target or removed.
    DestroyContext();
    if (ok && !platform::ReplaceFile(building, archive)) {
        ReportError(archive, {}, "0", msgErrorWritingFile);
        ok = false;
    }
    // The file now is the archive, so its former name leaves the cleanup list.
    if (ok) platform::DropTempPath(building);
    if (!ok && !building.empty()) platform::RemoveTempFile(building);
    DropOldEntries();
    ArchiveWritten = ok;
    if (!ok) FilesCompressed = 0;
    Timer.Stop();
    if (OnElapsedTime) OnElapsedTime(*this, static_cast<float>(Timer.ElapsedTime()));
    if (OnDeactivate) OnDeactivate(*this);
}

// Unpacks the existing archive into a temporary folder and enters each file at the front of
// headerList. Afterwards items 0 to firstNew_ - 1 are the old ones, and oldTypes_ has a type word
// for each under the same index. One failed entry fails the update, since going on would lose it
// from the new cabinet.
bool TMakeCab::ReadOldEntries(TCompHeaderObj& headerList) {
    std::string folder = GetTempDir();
    if (folder.empty() || !DirExists(folder)) folder = GetSystemTempDir();
    oldFolder_ = platform::CreateUniqueFolder(folder, "cab").string();
    if (oldFolder_.empty()) {
        ReportError(ArchiveFile(), {}, "0", msgErrorOpeningFile);
        return false;
    }
    TUnCab reader;
    bool passed = true;
    std::vector<std::string> names;
    reader.OnEnd = [&](TZipCommon& c, const std::string&, bool pass) {
        passed = passed && pass;
        // Names are collected in the order the reader finishes them; oldTypes_ is matched to them
        // by position.
        names.push_back(BackslashToSlash(c.Entry.FileName));
    };
    reader.OnError = [&passed](TZipCommon&, const std::string&, const std::string&,
                               const std::string&, int) { passed = false; };
    reader.CreateStoredDirs = true;
    reader.FileSpec = {"*"};
    reader.SetArchiveFile(ArchiveFile());
    reader.SetExtractDir(oldFolder_);
    // This run holds the engine already.
    reader.RunWithin(omFile);
    // An archive that yields no names at all fails as well, rather than being replaced as if it
    // had been empty.
    if (!passed || names.empty()) {
        ReportError(ArchiveFile(), {}, "0", msgUpdateFailed);
        return false;
    }
    // Each old entry keeps its folder's method unless the run asks to recompress.
    oldTypes_ = RecompressOldEntries ? std::vector<int>() : EntryFolderTypes(ArchiveFile());
    // Covers both an empty list and one of another length: for three names and no types, all three
    // get the run's own type word.
    if (oldTypes_.size() != names.size()) oldTypes_.assign(names.size(), CompressionTypeWord());
    firstNew_ = 0;
    for (const std::string& name : names) {
        const std::string path = AppendDirTail(oldFolder_) + name;
        struct stat st {};
        if (FileAttributes(path, st) < 0) {
            ReportError(ArchiveFile(), name, "0", msgUpdateFailed);
            return false;
        }
        const int index = AddOldItem(headerList, name, 0, st.st_size);
        TCompHeaderItem& item = headerList.Item(index);
        item.SourcePath = path;
        item.StoredName = name;
        item.Info.Date = FileTimeToDosDateTime(st.st_mtime);
        item.Info.UnpackedSize = static_cast<std::uint32_t>(st.st_size);
        item.Info.FileSize = st.st_size;
        item.Info.Attr = FileAttributes(path) & ~faArchive;
        // Ends up one past the last old item, and so separates old from new.
        firstNew_ = index + 1;
    }
    addedOld_ = 0;
    return true;
}

// Adds the old entries that stand before the given index and are still to be kept. addedOld_
// remembers the place between calls: with firstNew_ 3, a call for index 5 adds items 0 to 2, and
// later calls add nothing. Items with an action other than copy or rename are passed over.
bool TMakeCab::AddOldEntries(int before, TCompHeaderObj& headerList) {
    for (; addedOld_ < std::min(before, firstNew_); ++addedOld_) {
        TCompHeaderItem& item = headerList.Item(addedOld_);
        if ((item.Info.Action == caCopy || item.Info.Action == caRename) &&
            !AddOldEntry(addedOld_, item))
            return false;
    }
    return true;
}

bool TMakeCab::AddOldEntry(int index, TCompHeaderItem& item) {
    // AddFile takes the name and the size from these members, not from parameters, so they must be
    // set before the call.
    OutputName = item.StoredName.empty() ? item.Name : item.StoredName;
    Entry.UnpackedSize = Entry.PackedSize = item.Info.UnpackedSize;
    // The copy was made by this run: a failure here fails the cabinet.
    if (!AddFile(item.SourcePath, false, oldTypes_[static_cast<std::size_t>(index)]) && !failed_) {
        // Reached when AddFile gave up on the entry alone, which leaves failed_ clear. For an old
        // entry that is raised to a failure of the whole cabinet, as its data would be lost.
        ReportError(ArchiveFile(), item.Name, "0", msgUpdateFailed);
        failed_ = true;
    }
    return !failed_;
}

void TMakeCab::DropOldEntries() {
    // An empty folder name means nothing was unpacked, so this can be called after any outcome.
    if (oldFolder_.empty()) return;
    std::error_code ec;
    fs::remove_all(oldFolder_, ec);
    // Taken off the cleanup list only after the removal, so that an interruption in between still
    // finds the folder listed.
    platform::DropTempPath(oldFolder_);
    oldFolder_.clear();
    oldTypes_.clear();
    firstNew_ = addedOld_ = 0;
}

bool TMakeCab::CreateContext(const std::string& cabinet) {
    DestroyContext();
    entries_ = 0;
    // No type word is negative, so the first file starts its folder's byte count at zero.
    folderType_ = -1;
    folderBytes_ = 0;
    CabParameters p;
    p.MediaSize = p.FolderThreshold = kWholeMedia;
    p.FailOnIncompressible = FailOnIncompressible;
    p.SetID = 0;
    if (!Fill(p.CabinetName, sizeof p.CabinetName, fs::path(cabinet).filename().string()) ||
        !Fill(p.CabinetPath, sizeof p.CabinetPath, FolderOf(cabinet)))
        return LibraryFailed(cabinet);
    static const FciCallbacks own{
        [](void* c, char* name, int size) { return Writer(c).GetTempName(name, size); },
        [](void* c, const char* name, std::uint16_t& date, std::uint16_t& time,
           std::uint16_t& attributes, int& error) {
            return Writer(c).GetOpenInfo(name, date, time, attributes, error);
        }};
    // The library keeps using error_ after this call, so it is a member that lives as long as the
    // context. The cast to the base matches what Caller and Writer expect.
    context_ = library_.Create(error_, CallerCallbacks(), own, static_cast<TCabinetCaller*>(this), p);
    return context_ ? true : LibraryFailed(ArchiveFile());
}

// Clearing the pointer makes a repeated call harmless: DoCompress and the destructor both call
// this.
void TMakeCab::DestroyContext() {
    if (context_) library_.Destroy(context_);
    context_ = nullptr;
}

// Turns a library error into at most one message and marks the cabinet as failed. Once failed_ is
// set, or when the user cancelled, nothing more is reported. The result is false so that callers
// can return it directly.
bool TMakeCab::LibraryFailed(const std::string& name) {
    if (!failed_ && !GetCancel() && error_.Code != fcieUserAbort)
        ReportError(name, {}, "0", error_.Code == fcieOpenSource ? msgErrorOpeningFile : msgErrorWritingFile);
    failed_ = true;
    return false;
}

void TMakeCab::CompressFile(TStream32& /*target*/, int index, bool& done,
                            TCompHeaderObj& headerList) {
    done = false;
    // Old entries keep their place in front of the new ones.
    if (!AddOldEntries(index, headerList)) return;
    TCompHeaderItem& item = headerList.Item(index);
    if (IsOwnFile(item)) return;
    // BeginFile receives this copy, and OnEnd later gets the same variable, so the item's own name
    // is not involved.
    std::string name = item.Name;
    Entry.FileName = item.SourcePath;
    Entry.UnpackedSize = Entry.PackedSize = item.Info.UnpackedSize;
    try {
        if (failed_ || !BeginFile(name, index, headerList)) return;
        // A cancel during the call counts as not done even when the library accepted the file.
        done = AddFile(item.SourcePath, true, CompressionTypeWord()) && !GetCancel();
    } catch (const EngineError&) {
        done = false;
    }
    if (OnEnd) OnEnd(*this, name, done);
    // The old entry this file was to replace stays.
    if (!done && item.Replaces >= 0 && item.Replaces < firstNew_) {
        TCompHeaderItem& old = headerList.Item(item.Replaces);
        old.Info.Action = caCopy;
        old.ReplacedLater = false;
        AddOldEntry(item.Replaces, old);
    }
}

bool TMakeCab::MethodHasLevels() const {
    return CompressMethod() == cmLzx || CompressMethod() == cmQuantum;
}

// Refuses a level out of range instead of clamping it as the setters do: for LZX, 22 returns false
// here while SetLzxLevel(22) stores 21.
bool TMakeCab::SetMethodLevel(int level) {
    if (CompressMethod() == cmLzx && level >= 15 && level <= 21)
        SetLzxLevel(level);
    else if (CompressMethod() == cmQuantum && level >= 1 && level <= 7)
        SetQuantumLevel(level);
    else
        return false;
    return true;
}

// Checks the cabinet's limits before the library sees the file, so that a refusal costs one new
// entry and leaves the context usable. Each refusal reports its own reason.
bool TMakeCab::Fits(const std::string& source, const std::string& stored, int typeWord) {
    // The library starts a folder when the type word changes.
    const std::int64_t inFolder = typeWord == folderType_ ? folderBytes_ : 0;
    if (stored.size() > kCabMaxName)
        ReportError(source, "a cabinet's names hold at most 255 bytes", "0", msgInvalidFileName);
    // Without the UTF-8 attribute a name reads as code page 437; with it, the peers
    // drop or refuse the bytes that are no UTF-8.
    else if (!platform::IsValidUtf8(stored))
        ReportError(source, "a cabinet's names are UTF-8 or code page 437", "0", msgInvalidFileName);
    else if (entries_ >= kMaxEntries)
        ReportError(source, "a cabinet holds at most 65535 files", "0", msgErrorWritingFile);
    else if (inFolder + static_cast<std::int64_t>(Entry.UnpackedSize) > kMaxFolderBytes)
        ReportError(source, "a cabinet's folder holds at most 2 GiB - 32 KiB", "0",
                    msgMaxFileSizeExceeded);
    else
        return true;
    return false;
}

// Hands one file to the library, which during the call comes back through GetOpenInfo and CabRead.
// OutputName and the Entry sizes must be set beforehand. False with failed_ still clear means that
// only this entry was lost.
bool TMakeCab::AddFile(const std::string& source, bool report, int typeWord) {
    // Cabinets separate folders with backslashes.
    std::string stored = EncodeArchiveName(atCab, OutputName, TranslateOemChar);
    std::replace(stored.begin(), stored.end(), '/', '\\');
    // The limit on names applies to the encoded bytes, so the check comes after the encoding.
    if (!Fits(source, stored, typeWord)) return false;
    switch (CompressMethod()) {
    case cmMsZip:
        Entry.Method = 1;
        Entry.MethodName = "MsZIP";
        break;
    case cmLzx:
        Entry.Method = 2;
        Entry.MethodName = "Lzx";
        break;
    case cmQuantum:
        Entry.Method = QuantumType;
        Entry.MethodName = "Quantum";
        break;
    default:
        Entry.Method = 0;
        Entry.MethodName = "Stored";
    }
    // CabRead counts this down to notice a source whose length changed after it was listed.
    remaining_ = static_cast<std::int64_t>(Entry.UnpackedSize);
    // A source that cannot be read whole fails its entry only: its bytes read so far
    // stay in the folder's data, where no entry points.
    entryFailed_ = false;
    const bool added =
        library_.AddFile(context_, source.c_str(), stored.c_str(), false, typeWord);
    // The handle's number may come back for the library's own files.
    source_ = -1;
    // When a callback already reported the source, entryFailed_ is set and the cabinet goes on;
    // any other refusal comes from the library and ends it.
    if (!added) return entryFailed_ ? false : LibraryFailed(source);
    ++entries_;
    // Must come before folderType_ is updated, since the comparison needs the type of the previous
    // file.
    folderBytes_ = (typeWord == folderType_ ? folderBytes_ : 0) +
                   static_cast<std::int64_t>(Entry.UnpackedSize);
    folderType_ = typeWord;
    // While the file was read this held the source path; from here on it is the name in the
    // archive.
    Entry.FileName = OutputName;
    if (report && !GetCancel() && OnRead) OnRead(*this, 0, 0);
    return true;
}

bool TMakeCab::FlushCabinet() {
    // LibraryFailed returns false, so the expression is true only when the flush itself succeeded.
    return library_.FlushCabinet(context_, false) || LibraryFailed(ArchiveFile());
}

bool TMakeCab::GetNextCabinet(CabParameters& parameters, int previousSize) {
    std::string name;
    bool abort = true;
    if (OnGetNextCabinet) OnGetNextCabinet(*this, parameters, name, previousSize, abort);
    if (abort || !Fill(parameters.CabinetName, sizeof parameters.CabinetName,
                       fs::path(name).filename().string()) ||
        !Fill(parameters.CabinetPath, sizeof parameters.CabinetPath, FolderOf(name))) {
        std::memset(parameters.CabinetName, 0, sizeof parameters.CabinetName);
        std::memset(parameters.CabinetPath, 0, sizeof parameters.CabinetPath);
        return false;
    }
    return true;
}

// Fails when no name could be made or when it does not fit the library's buffer, rather than
// passing on a shortened path.
bool TMakeCab::GetTempName(char* name, int size) {
    const std::string temp = CreateTempFileName(GetTempDir());
    return !temp.empty() && Fill(name, static_cast<std::size_t>(size), temp);
}

// The library calls this to open a source and learn its date, time and attributes. A failure is
// reported here and sets entryFailed_, so that AddFile neither reports it again nor fails the
// cabinet.
std::intptr_t TMakeCab::GetOpenInfo(const std::string& name, std::uint16_t& date,
                                    std::uint16_t& time, std::uint16_t& attributes, int& error) {
    struct stat st {};
    const int attr = FileAttributes(name, st);
    // The attributes are read first, so a missing file is told apart from one that exists but
    // cannot be opened.
    const std::intptr_t handle = attr < 0 ? -1 : files_.Open(name, kOpenBinary, 0, error);
    if (handle == -1) {
        if (attr < 0) error = errno;
        ReportError(name, {}, "0", attr < 0 ? msgFileNotFound : msgErrorOpeningFile);
        entryFailed_ = true;
        return -1;
    }
    // Marks the handle whose reads CabRead must check against the expected size; the library's own
    // files use the same callback.
    source_ = handle;
    const std::uint32_t dos = GetFileDate(DateTimeToDosDateTime(UnixToDateTime(st.st_mtime)));
    // The high word is the date and the low word the time: 0x5A216000 splits into 0x5A21 and
    // 0x6000.
    date = static_cast<std::uint16_t>(dos >> 16);
    time = static_cast<std::uint16_t>(dos);
    // Only the low six bits are stored, so bit 0x80 cannot come from the file system and says one
    // thing only, that the name is UTF-8. Attributes 0xA0 become 0x20, and 0xA0 again if the name
    // has non-ASCII characters.
    attributes = static_cast<std::uint16_t>(attr & 0x3F);
    if (HasNonAscii(OutputName)) attributes |= kCabAttrNameIsUtf8;
    if (OnRead) {
        Entry.Date = DosDateToDateTime(dos);
        Entry.Attr = attributes;
        Entry.Crc = 0;
        Entry.Ratio = 0;
        Entry.Encrypted = false;
        Entry.VolumeID = ArchiveFile();
    }
    return handle;
}

std::uint32_t TMakeCab::CabRead(std::intptr_t handle, void* buffer, std::uint32_t count,
                                int& error) {
    // Cancel is looked at in each read, write and seek, so the library stops at its next file
    // operation and not only after the entry.
    if (GetCancel()) {
        remaining_ = 0;
        error = -1;
        return static_cast<std::uint32_t>(-1);
    }
    const std::uint32_t got = files_.Read(handle, buffer, count, error);
    // With 100 bytes still expected, a read of 120 means the source grew, and a read of 0 that it
    // shrank. A failed read lands here too, as the file handler returns it as 0 bytes. A read of 0
    // with nothing remaining is the normal end.
    if (handle == source_ && got != static_cast<std::uint32_t>(-1) &&
        (got > remaining_ || (got == 0 && remaining_ > 0))) {
        ReportError(Entry.FileName, {}, "0", msgFileSizeDifferent);
        entryFailed_ = true;
        error = -1;
        return static_cast<std::uint32_t>(-1);
    }
    remaining_ = std::max<std::int64_t>(0, remaining_ - got);
    // Held at zero, because the total was worked out beforehand and the reads may add up to more.
    Counters.BytesLeft = std::max(0.0, Counters.BytesLeft - got);
    DoProgress(static_cast<double>(Entry.UnpackedSize - remaining_), Counters.ArchiveTotal,
               static_cast<double>(Entry.UnpackedSize));
    return got;
}

std::uint32_t TMakeCab::CabWrite(std::intptr_t handle, const void* buffer, std::uint32_t count,
                                 int& error) {
    if (GetCancel()) {
        error = -1;
        return static_cast<std::uint32_t>(-1);
    }
    const std::uint32_t put = files_.Write(handle, buffer, count, error);
    // A full disk gets its own message, and setting failed_ keeps LibraryFailed from adding a
    // general one. Other short writes are left for the library to return as an error.
    if (put != count && error == ENOSPC && !failed_) {
        ReportError(ArchiveFile(), {}, "0", msgDiskFull);
        failed_ = true;
    }
    return put;
}

std::int64_t TMakeCab::CabSeek(std::intptr_t handle, std::int64_t distance, int origin,
                               int& error) {
    if (GetCancel()) {
        error = -1;
        return -1;
    }
    return files_.Seek(handle, distance, origin, error);
}

} // namespace qm
