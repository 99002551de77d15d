#include "archive/formats/tar/Tar.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/Crc.h"
#include "archive/core/DateTime.h"
#include "archive/core/EngineNames.h"
#include "archive/core/LocalFiles.h"
#include "archive/formats/tar/Octal.h"
#include "archive/formats/HeaderSource.h"
#include "archive/formats/tar/TarHeader.h"
#include "platform/InterruptCleanup.h"
#include "platform/PosixFile.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <strings.h>
#include <vector>
#include <zlib.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBlock = 65536;
constexpr std::int64_t kRecordSize = 10240;

bool HasExtension(const std::string& name, const char* ext) {
    const std::string e = fs::path(name).extension().string();
    return ::strcasecmp(e.c_str(), ext) == 0;
}

// Whether source holds only zero bytes from `from` to its end.
bool ZerosToEnd(TStream32& source, std::int64_t from) {
    std::vector<char> block(kCopyBlock);
    if (source.Seek64(from, soFromBeginning) != from) return false;
    for (;;) {
        const std::int32_t got = source.Read(block.data(), static_cast<std::int32_t>(block.size()));
        if (got <= 0) return true;
        if (std::any_of(block.begin(), block.begin() + got, [](char c) { return c != 0; }))
            return false;
    }
}

// The header list keeps of each header only its fields from the mode to the type flag
// (the name is the item's own): what the update, the copy and the report read.
constexpr std::size_t kKeptFrom = 100;
constexpr std::size_t kKeptSize = 57;

// A field of the part of a header that the header list keeps, by its offset in the
// whole header; the maximum when the item keeps none.
std::uint64_t KeptNumber(const std::vector<std::uint8_t>& kept, std::size_t at, std::size_t width) {
    if (kept.size() != kKeptSize) return std::numeric_limits<std::uint64_t>::max();
    return TarNumber(kept.data() + at - kKeptFrom, width);
}

std::uint64_t HeaderSize(const std::vector<std::uint8_t>& kept) {
    return kept.size() == kKeptSize ? KeptNumber(kept, 124, 12) : 0;
}

std::int64_t KeptTime(const std::vector<std::uint8_t>& kept) {
    if (kept.size() != kKeptSize) return 0;
    return TarSignedField(kept.data() + 136 - kKeptFrom, 12).value_or(0);
}

void KeepHeader(TCompHeaderItem& item, const std::uint8_t* header) {
    item.Header.assign(header + kKeptFrom, header + kKeptFrom + kKeptSize);
}

// An old entry's header as the walk read it: its size that of the data that follows
// it (none for a folder or a plain hard link, a pax entry's own), its type a folder's
// for a folder stored as a file named with a trailing '/'.
void KeepEntry(TCompHeaderItem& item, const TarEntry& entry) {
    KeepHeader(item, entry.Header.data());
    auto* size = reinterpret_cast<char*>(item.Header.data() + 124 - kKeptFrom);
    if (entry.Size <= 077777777777ull) {
        IntToOctal(entry.Size, 12, true, size);
    } else {
        size[0] = static_cast<char>(0x80);
        for (int i = 11, shift = 0; i > 0; --i, shift += 8)
            size[i] = static_cast<char>(shift < 64 ? entry.Size >> shift & 0xFF : 0);
    }
    item.Header[156 - kKeptFrom] = static_cast<std::uint8_t>(entry.TypeFlag);
}

} // namespace

TTar::TTar() {
    SupportedMethods = (1u << cmTarred) | (1u << cmTarGzip);
    SetCompressMethod(cmTarred);
    SetDefaultExt(".TAR");
    StoreArcType(atTar);
}

int TTar::GetHeadSize() const {
    return static_cast<int>(kKeptSize);
}

void TTar::SetArcType(TArcType) {
    StoreArcType(CompressMethod() == cmTarGzip ? atTarGZip : atTar);
    AddDefaultExt();
}

void TTar::SetArchiveFile(const std::string& value) {
    StoreArcType(CompressMethod() == cmTarGzip ? atTarGZip : atTar);
    const bool gzip = CompressMethod() == cmTarGzip;
    const bool tgz = gzip && HasExtension(value, ".tgz");
    // The tar is written under the name without ".gz" (or with ".tar" for ".tgz").
    std::string name = tgz ? fs::path(value).replace_extension(".tar").string() : value;
    if (gzip && HasExtension(name, ".gz")) name.resize(name.size() - 3);
    TCompBase::SetArchiveFile(name);
    gzipFile_.clear();
    if (CompressMethod() == cmTarGzip && !ArchiveFile().empty())
        gzipFile_ = tgz ? BackslashToSlash(value) : ArchiveFile() + ".gz";
}

void TTar::Refuse(const std::string& detail) {
    RaiseError(TExceptClass::Raise, ArchiveFile(), detail, "0", msgUpdateFailed);
    throw E_RAISE(msgUpdateFailed, ArchiveFile());
}

bool TTar::UnpackGzip(const std::string& tarFile) {
    gzFile in = ::gzopen(gzipFile_.c_str(), "rb");
    if (!in) return false;
    int error = 0;
    TFileStream32 out(tarFile, error, fmCreate);
    bool ok = error == 0;
    std::vector<char> block(kCopyBlock);
    while (ok) {
        const int got = ::gzread(in, block.data(), static_cast<unsigned>(block.size()));
        if (got < 0) ok = false;
        if (got <= 0) break;
        out.WriteBuffer(block.data(), got);
    }
    int gzError = Z_OK;
    ::gzerror(in, &gzError);
    ::gzclose(in);
    return ok && gzError == Z_OK;
}

// A tar bound for gzip is built in a folder of its own in TempDir, from the old gzip
// file's tar when there is one; the gzip step puts the result over the gzip file.
void TTar::DoCompress(TCompHeaderObj& headerList) {
    // The folder of the sources is held for one run only.
    struct ReleaseAfterRun {
        platform::HeldFolder& held;
        ~ReleaseAfterRun() { held.Release(); }
    } const release{sources_};
    written_.clear();
    headers_.emplace(UnixUID, UnixGID, UnixUName, UnixGName);
    if (ArcType() != atTarGZip || gzipFile_.empty()) {
        TCompBase::DoCompress(headerList);
        return;
    }
    std::error_code ec;
    const bool update = fs::exists(gzipFile_, ec);
    if (Switch == swDelete && !update) {
        ReportError(gzipFile_, {}, "0", msgNothingToDo);
        return;
    }
    if (update && Switch != swRead && !CanWriteArchive(gzipFile_)) return;
    std::string folder = GetTempDir();
    if (folder.empty() || !DirExists(folder)) folder = GetSystemTempDir();
    const std::string work = platform::CreateUniqueFolder(folder, "tgz").string();
    if (work.empty()) {
        ReportError(gzipFile_, {}, "0", msgErrorOpeningFile);
        return;
    }
    const std::string tarName = ArchiveFile();
    const std::string intermediate = AppendDirTail(work) + fs::path(tarName).filename().string();
    const auto cleanUp = [&] {
        StoreArchiveFile(tarName);
        fs::remove_all(work, ec);
        platform::DropTempPath(work);
    };
    if (update && !UnpackGzip(intermediate)) {
        ReportError(gzipFile_, {}, "0", msgUpdateFailed);
        cleanUp();
        return;
    }
    gzipFailed_ = false;
    StoreArchiveFile(intermediate);
    NoteOwnFile(gzipFile_);
    // Reports name the user's gzip file where they would name the tar built for it.
    struct NameGzipFile {
        TZipCommon& writer;
        const TOnError heard;
        ~NameGzipFile() { writer.OnError = heard; }
    } const naming{*this, OnError};
    if (naming.heard)
        OnError = [&](TZipCommon& c, const std::string& name, const std::string& extended,
                      const std::string& volume, int code) {
            naming.heard(c, name == intermediate ? gzipFile_ : name, extended, volume, code);
        };
    try {
        TCompBase::DoCompress(headerList);
    } catch (...) {
        cleanUp();
        throw;
    }
    if (gzipFailed_) FilesCompressed = EntriesDeleted = 0;
    cleanUp();
}

void TTar::FinishWrittenArchive() {
    if (ArcType() != atTarGZip || CompressMethod() != cmTarGzip || gzipFile_.empty()) return;
    const std::string tarFile = ArchiveFile();
    int written = 0;
    try {
        const TArchiveFormat* format = FindArchiveFormat(atGZip);
        const std::unique_ptr<TCompBase> writer =
            format && format->MakeTarFilter ? format->MakeTarFilter() : nullptr;
        if (!writer) throw std::runtime_error("no gzip writer");
        TCompBase& gzip = *writer;
        // The gzip step packs the one file this run wrote, with settings of its own
        // (no second overwrite question: the run already decided to write it).
        TComponentSettings settings;
        settings.FileSpec = {tarFile};
        settings.RecurseDirs = false;
        settings.StoredDirNames = sdNone;
        settings.TranslateOemChar = TranslateOemChar;
        settings.DateAttribute = DateAttribute;
        gzip.Settings() = settings;
        TComponentEvents events;
        events.OnProgress = OnProgress;
        events.OnError = OnError;
        gzip.Events() = events;
        gzip.SetTempDir(GetTempDir());
        gzip.SetArchiveFile(gzipFile_);
        gzip.Switch = swAdd;
        gzip.DeflateType = DeflateType;
        gzip.CancelPtr = CancelPtr;
        gzip.Pump = Pump;
        written = gzip.Compress();
    } catch (...) {
        written = 0;
    }
    if (written == 1) return;
    // Without its gzip file the run wrote nothing: the moved files stay.
    gzipFailed_ = true;
    std::error_code ec;
    fs::remove(tarFile, ec);
}

void TTar::ReadDirectory(TStream32& old, TCompHeaderObj& headerList) {
    EntriesMarked = 0;
    ArchiveStart = 0;
    const std::int64_t size = old.GetSize();
    const ReadAtFn readAt = StreamReadAt(old);
    std::int64_t at = 0;
    TarEntry entry;
    for (;;) {
        const TarRead read = ReadTarEntry(readAt, at, entry);
        if (read == TarRead::TooLong || read == TarRead::Cut || !entry.Damage.empty())
            Refuse(BackslashToSlash(entry.Name));
        if (read == TarRead::End) break;
        const std::int64_t next = entry.Next();
        if (next > size) Refuse(entry.Name);
        const std::string name =
            BackslashToSlash(DecodeArchiveName(atTar, entry.Name, {}, TranslateOemChar));
        TCompFileInfo info;
        info.Offset = entry.ExtentStart;
        info.CopyLength = next - entry.ExtentStart;
        info.Action = caCopy;
        if (DeleteSelects(name)) {
            info.Action = caLeaveOut;
            ++EntriesMarked;
        } else {
            Counters.ArchiveTotal += static_cast<double>(info.CopyLength);
        }
        const int index = headerList.AddItem(info, name, 0, 0, nullptr);
        TCompHeaderItem& item = headerList.Item(index);
        item.StoredName = entry.Name;
        KeepEntry(item, entry);
        at = next;
    }
    // Whatever follows the last entry must be the end blocks: anything else is an
    // archive this writer cannot rewrite without losing it.
    if (!ZerosToEnd(old, at)) Refuse({});
}

bool TTar::ReadFirstHeader(std::string& name, TStream32& stream, bool& central) {
    central = false;
    NextHeaderPos = 0;
    return ReadHeader(stream, name, central);
}

bool TTar::ReadHeader(TStream32& stream, std::string& name, bool) {
    TarEntry entry;
    if (ReadTarEntry(StreamReadAt(stream), NextHeaderPos, entry) != TarRead::Entry) return false;
    CurrentHeaderPos = NextHeaderPos;
    NextHeaderPos = entry.Next();
    std::copy(entry.Header.begin(), entry.Header.end(), header_.begin());
    name = DecodeArchiveName(atTar, entry.Name, {}, TranslateOemChar);
    Entry.FileName = name;
    return true;
}

void TTar::GetFileInfo(const TCompHeaderItem& item, TCompFileInfo& info) {
    if (item.Header.size() != kKeptSize) return;
    info.Date = TarDosDate(KeptTime(item.Header));
    info.Attr = item.Header[156 - kKeptFrom] == '5' ? faDirectory : faArchive;
    const std::uint64_t size = HeaderSize(item.Header);
    info.PackedSize = info.UnpackedSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
}

// An item to be written keeps no header: what the report needs of the one written for
// it goes to written_.
void TTar::SetFileInfo(TCompHeaderItem& item, const TCompFileInfo&) {
    std::vector<std::uint8_t>().swap(item.Header);
}

bool TTar::CompressStream(TStream32& target, int index, TCompHeaderObj& headerList) {
    TCompHeaderItem& item = headerList.Item(index);
    entryComplete_ = false;
    Codec.Crc32 = kCrc32Start;
    const bool folder = (item.Info.Attr & faDirectory) != 0;
    std::string name = BackslashToSlash(EncodeArchiveName(atTar, item.StoredName, TranslateOemChar));
    if (folder && (name.empty() || name.back() != '/')) name += '/';
    // Longer names would need records other tools may not read.
    if (name.size() > kTarNameSize) {
        ReportError(item.SourcePath, name, "0", msgInvalidFileName);
        return false;
    }
    platform::UniqueFd source;
    if (!folder) {
        const platform::HeldFolder::Place at = sources_.Reach(item.SourcePath);
        sourceName_.assign(at.name);
        source = platform::UniqueFd(::openat(at.dir, sourceName_.c_str(), O_RDONLY | O_CLOEXEC));
        if (!source.valid()) throw EFOpenError(msgErrorOpeningFile, item.SourcePath);
    }
    const std::int64_t fileSize = folder ? 0 : platform::FileHandleSize(source.get());
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(fileSize, 0));
    if (static_cast<std::int64_t>(size) > MaxEntrySize()) {
        ReportError(item.SourcePath, {}, "0", msgMaxFileSizeExceeded);
        return false;
    }
    const std::int64_t modTime = GetFileTime(item.Info.ModTime);
    headers_->Write(name, folder, size, modTime, header_.data());
    Counters.CurrentFileSize = static_cast<double>(size);
    if (source.valid()) {
        if (!WriteEntry(source.get(), target, size)) return false;
    } else {
        target.WriteBuffer(header_.data(), kBlock);
    }
    item.Info.CopyLength = kBlock + static_cast<std::int64_t>(size + TarPadding(size));
    written_.push_back({index, TarChecksumField(header_.data()), size, modTime});
    entryComplete_ = true;
    return true;
}

bool TTar::WriteEntry(platform::FileHandle source, TStream32& target, std::uint64_t size) {
    const auto padding = static_cast<std::size_t>(TarPadding(size));
    const std::uint64_t whole = kBlock + size + padding;
    // A small entry is read straight into the room the archive gives at its end, with
    // one byte more for the read that shows where the file ends; a larger one goes
    // through the writer's own block.
    std::uint8_t* const room = whole < kCopyBlock ? target.WriteRoom(whole + 1) : nullptr;
    if (!room) block_.resize(kCopyBlock);
    std::uint8_t* const buffer = room ? room : block_.data();
    const std::size_t capacity = room ? whole + 1 : block_.size();
    std::memcpy(buffer, header_.data(), kBlock);
    std::size_t fill = kBlock;
    const auto flush = [&] {
        target.WriteBuffer(buffer, static_cast<std::int32_t>(fill));
        fill = 0;
        TempFileProgress(target);
    };
    std::uint64_t left = size;
    bool grew = false;
    for (bool ended = false; !ended;) {
        if (fill == capacity) {
            flush();
            if (GetCancel()) return false;
        }
        // One byte more than is left, where there is room for it: a read that gives
        // exactly the rest then also shows that the file ends there, without a read of
        // its own for the end.
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left + 1, capacity - fill));
        const std::int64_t read = platform::ReadFileHandleOnce(source, buffer + fill,
                                                               static_cast<std::int64_t>(want));
        const auto got = static_cast<std::size_t>(std::max<std::int64_t>(read, 0));
        if (got > left) {
            grew = true;
            break;
        }
        ended = got == 0 || (got == left && got < want);
        fill += got;
        left -= got;
        Counters.BytesLeft -= static_cast<double>(got);
    }
    if (grew || left != 0) {
        ReportError(OutputName, {}, "0", msgFileSizeDifferent);
        return false;
    }
    if (fill + padding > capacity) flush();
    std::memset(buffer + fill, 0, padding);
    fill += padding;
    if (room) {
        target.TakeRoom(fill);
        TempFileProgress(target);
    } else {
        flush();
    }
    if (size > 0 && GetCancel()) return false;
    return true;
}

void TTar::EndFile() {
    if (OnEnd) OnEnd(*this, OutputName, entryComplete_);
}

std::int64_t TTar::GetEntryCopySize(TStream32&, std::int64_t newOffset, TCompHeaderItem& item) {
    item.Info.Offset = newOffset;
    return item.Info.CopyLength;
}

// The entry's own header gets the new name; the records that named it before are
// dropped with the old name.
void TTar::RenameEntry(TStream32& source, TStream32& target, TCompHeaderObj& headerList, int index) {
    TCompHeaderItem& item = headerList.Item(index);
    const std::uint64_t size = HeaderSize(item.Header);
    const std::int64_t data = static_cast<std::int64_t>(size + TarPadding(size));
    const std::int64_t headerAt = item.Info.Offset + item.Info.CopyLength - data - kBlock;
    std::array<std::uint8_t, kBlock> header{};
    source.SetPosition(headerAt);
    source.ReadBuffer(header.data(), kBlock);
    SetOutputName(item.Name);
    const std::string name =
        BackslashToSlash(EncodeArchiveName(atTar, item.StoredName, TranslateOemChar));
    if (!RenameTarHeader(header.data(), name)) Refuse(item.Name);
    const std::int64_t at = target.GetSize();
    target.SetPosition(at);
    target.WriteBuffer(header.data(), kBlock);
    if (data > 0 && target.CopyFrom(source, nullptr, {}, data) != data) RaiseWriteError();
    KeepHeader(item, header.data());
    item.Info.Offset = at;
    item.Info.CopyLength = kBlock + data;
}

void TTar::WriteEmptyArchive(TStream32& target) {
    WriteDirectory(target, *HeaderList);
}

TDirectoryResult TTar::WriteDirectory(TStream32& target, TCompHeaderObj&) {
    ProgressProc(0, 0);
    const std::int64_t end = target.GetSize();
    // Two zero blocks end the entries; the padding fills the last record.
    std::int64_t length = end + 2 * kBlock;
    length = (length + kRecordSize - 1) / kRecordSize * kRecordSize;
    const std::vector<char> zeros(static_cast<std::size_t>(length - end), 0);
    target.SetPosition(end);
    target.WriteBuffer(zeros.data(), static_cast<std::int32_t>(zeros.size()));
    return drWritten;
}

int TTar::CalcHeaderChecksum() {
    return static_cast<int>(TarHeaderSum(header_.data()));
}

void TTar::ReportEntries(TCompHeaderObj& headerList) {
    TotalPackedSize = TotalUnpackedSize = 0;
    if (Switch == swDelete && EntriesDeleted == headerList.Count()) return;
    auto next = written_.cbegin();
    for (int i = 0; i < headerList.Count(); ++i) {
        const TCompHeaderItem& item = headerList.Item(i);
        if (item.Info.Action == caLeaveOut) continue;
        while (next != written_.cend() && next->Index < i)
            ++next;
        const WrittenEntry* written = next != written_.cend() && next->Index == i ? &*next : nullptr;
        const std::uint64_t size = written ? written->Size : HeaderSize(item.Header);
        TotalPackedSize += static_cast<double>(size);
        TotalUnpackedSize += static_cast<double>(size);
        if (Switch == swDelete || !written) continue;
        if (!OnRead) return;
        Entry.FileName = item.Name;
        Entry.Date = TarDateTime(written->ModTime);
        Entry.PackedSize = Entry.UnpackedSize = static_cast<std::uint32_t>(size);
        Entry.Crc = written->Checksum;
        Entry.Encrypted = false;
        Entry.MethodName = "Tarred";
        Entry.Attr = faArchive;
        Entry.Ratio = 0;
        Entry.Comment.clear();
        OnRead(*this, item.Info.Offset, i);
    }
}

} // namespace qm
