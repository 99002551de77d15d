/*
 * Does the work around the coding itself: learning the archive's type, reporting errors,
 * formatting entry columns, choosing file dates and translating names. StoredName turns local
 * names into stored ones, and MatchesExclude puts its masks through it; SetOutputName goes the
 * other way, building a path below AbsoluteExtractDir or refusing the name. The flag behind
 * GetCancel steers error handling: while it is set, reports carry the cancel code and RaiseError
 * returns instead of throwing, so the code after such a call must be ready to run.
 */
#include "archive/core/ZipCommon.h"

#include "archive/core/ArcDetect.h"
#include "archive/core/ArchiveFormats.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/core/FileHandles.h"
#include "archive/core/LocalFiles.h"
#include "archive/core/OutputPath.h"
#include "archive/core/WildcardMask.h"
#include "platform/Text.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>

namespace qm {

namespace fs = std::filesystem;
using namespace std::placeholders;

void TRegisterZipLister::SetArchiveFile(const std::string& name) {
    std::error_code ec;
    // With the error_code overload a failed lookup does not throw and counts as a missing file.
    // Size, start, detail and volume values of the previous archive are left as they were.
    if (name.empty() || !fs::exists(name, ec)) {
        archiveFile_.clear();
        arcType_ = atNA;
        return;
    }
    archiveFile_ = name;
    arcType_ = GetArcType(name);
    if (IsArcValid(arcType_)) VolumeNaming(arcType_, name, VolumeLetter, VolumeNumber);
}

void TRegisterZipLister::SetArcType(TArcType value) {
    // Without an archive there is nothing to detect: the value is kept.
    arcType_ = archiveFile_.empty() ? value : GetArcType(archiveFile_);
}

// Overwrites the size, start and detail of this object whichever file is asked about, so a call
// for another file replaces what was known of the current archive.
TArcType TRegisterZipLister::GetArcType(const std::string& fileName) {
    TZipKeys keys;
    return TakeDetection(DetectArchive(fileName, keys));
}

TArcType TRegisterZipLister::TakeDetection(TDetectResult found) {
    ArchiveSize = found.ArchiveSize;
    ArchiveStart = found.ArchiveStart;
    ArchiveDetail = std::move(found.Detail);
    return found.Type;
}

bool TRegisterZipLister::OpenArchiveHandle(platform::FileHandle& handle,
                                           const std::string& fileName) {
    handle = OpenRegularForRead(fileName);
    const std::int64_t size =
        handle == platform::kInvalidHandle ? -1 : platform::FileHandleSize(handle);
    // A size that cannot be read becomes 0, as does a failed open or an empty file; only the
    // return value tells whether the handle is usable.
    ArchiveSize = std::max<std::int64_t>(size, 0);
    return handle != platform::kInvalidHandle;
}

void TRegisterZipLister::SetZipCmntBufSize(int value) {
    zipCmntBufSize_ = std::clamp(value, 2000, 32767);
}

TZipCommon::TZipCommon() : CancelPtr(&cancel_) {
    // The bound members capture this, so the routines stay tied to this very object. Binding a
    // virtual member still reaches the override of a derived class.
    ReadBlockProc = std::bind(&TZipCommon::ReadBlock, this, _1, _2, _3, _4, _5);
    EncryptAndWriteProc = std::bind(&TZipCommon::EncryptAndWrite, this, _1, _2, _3, _4, _5, _6);
    DecryptAndWriteProc = std::bind(&TZipCommon::DecryptAndWrite, this, _1, _2, _3, _4, _5, _6);
    ProgressProc = std::bind(&TZipCommon::ProgressPump, this, _1, _2);
    tempDir_ = GetSystemTempDir();
}

void TZipCommon::SetAttribute(TarcFileAttr attr, bool include) {
    Attributes = include ? Attributes | AttrSet(attr) : Attributes & ~AttrSet(attr);
}

void TZipCommon::SetAttributeEx(TarcFileAttr attr, bool include) {
    AttributesEx = include ? AttributesEx | AttrSet(attr) : AttributesEx & ~AttrSet(attr);
}

void TZipCommon::SetTempDir(const std::string& value) {
    std::string dir = AppendDirTail(value);
    if (!dir.empty() && !DirExists(dir)) {
        const std::string question =
            dir + "\n\n" + std::string(MessageText(msgDirectoryDoesNotExist));
        if (Prompt && Prompt->AskYesNo(question))
            ForceDirectories(dir);
        else
            dir.clear();
    }
    // The folder is looked up again because its creation may have failed; a refusal, or having no
    // Prompt to ask, arrives here as an empty dir.
    tempDir_ = dir.empty() || !DirExists(dir) ? GetSystemTempDir() : dir;
}

std::string TZipCommon::GetTempDir() {
    if (tempDir_.empty() || !DirExists(tempDir_)) tempDir_ = GetSystemTempDir();
    return tempDir_;
}

void TZipCommon::SetExtractDir(const std::string& value) {
    std::string dir = value;
    if (dir.empty() && !ArchiveFile().empty()) dir = fs::path(ArchiveFile()).parent_path().string();
    extractDir_ = AppendDirTail(dir);
}

void TZipCommon::SetCancel(bool value) {
    *CancelPtr = value;
    // The flag is already set here, so an OnError handler that asks GetCancel sees true. Clearing
    // the flag reports nothing.
    if (value) ReportError(ArchiveFile(), OutputName, "0", msgUserCanceled);
}

void TZipCommon::ReportError(const std::string& fileName, const std::string& extendedMsg,
                             const std::string& volumeID, int code) {
    TimerPause pause(Timer);
    if (GetCancel()) code = msgUserCanceled;
    if (OnError) OnError(*this, fileName, extendedMsg, volumeID, code);
}

void TZipCommon::RaiseError(TExceptClass kind, const std::string& fileName,
                            const std::string& extendedMsg, const std::string& volumeID, int code) {
    TimerPause pause(Timer);
    if (GetCancel()) code = msgUserCanceled;
    if (OnError) OnError(*this, fileName, extendedMsg, volumeID, code);
    // The flag is read a second time because the OnError handler may have cancelled. The handler
    // then saw the original code, yet nothing is thrown and the caller carries on.
    if (!GetCancel()) ThrowEngineException(kind, code);
}

void TZipCommon::RaiseWriteError() {
    RaiseError(TExceptClass::Raise, OutputName, {}, "0", msgErrorWritingFile);
}

void TZipCommon::RaiseWriteFailure(bool diskFull) {
    RaiseError(diskFull ? TExceptClass::WriteError : TExceptClass::Raise, OutputName, {}, "0",
               diskFull ? msgDiskFull : msgErrorWritingFile);
}

TDateTime TZipCommon::DosDateToDateTime(std::uint32_t dosDate) const {
    return DosDateTimeToDateTime(dosDate);
}

std::string TZipCommon::GetMethodName(int method, int flags) const {
    return ArchiveMethodName(method, flags, {ArcType(), Entry.IsFolder, ArchiveSignature});
}

std::string TZipCommon::GetAttrString(int attr, char fillChar) const {
    if (!IsArcValid(ArcType())) return {};
    const bool unixForm =
        Entry.HostOS == 3 && ShowsUnixAttributes(ArcType());
    if (!unixForm) {
        std::string s(4, fillChar);
        if (attr & faArchive) s[0] = 'a';
        // Both letters share the first position and the folder is tested last, so it wins: a
        // read-only folder with the archive bit and '-' as filler gives "dr--".
        if (attr & faDirectory) s[0] = 'd';
        if (attr & faReadOnly) s[1] = 'r';
        if (attr & faSysFile) s[2] = 's';
        if (attr & faHidden) s[3] = 'h';
        return s;
    }
    std::string s(10, fillChar);
    const auto set = [&](int pos, int bit, char c) {
        if (attr & bit) s[static_cast<size_t>(pos)] = c;
    };
    // A special bit shares its position with the execute bit: lower case when both are set, upper
    // case when only the special bit is. Mode 04755 has 0x800 and 0x40, giving "-rwsr-xr-x" with
    // '-' as filler; without 0x40 the 's' becomes 'S'.
    const auto execute = [&](int pos, int exec, int special, char c) {
        if ((attr & exec) && (attr & special))
            s[static_cast<size_t>(pos)] = c;
        else if (attr & special)
            s[static_cast<size_t>(pos)] = static_cast<char>(c - 'a' + 'A');
        else if (attr & exec)
            s[static_cast<size_t>(pos)] = 'x';
    };
    set(0, 0x4000, 'd');
    set(1, 0x100, 'r');
    set(2, 0x80, 'w');
    execute(3, 0x40, 0x800, 's');
    set(4, 0x20, 'r');
    set(5, 0x10, 'w');
    execute(6, 0x08, 0x400, 's');
    set(7, 0x04, 'r');
    set(8, 0x02, 'w');
    set(9, 0x01, 'x');
    return s;
}

std::string TZipCommon::GetFileTypeName(const std::string& fileName) {
    const std::string ext = fs::path(fileName).extension().string();
    // Covers a missing extension and a lone trailing '.'. A name such as ".profile" has no
    // extension for std::filesystem either, while "a.txt" gives "TXT File".
    if (ext.size() < 2) return "File";
    return platform::ToUpperAscii(ext.substr(1)) + " File";
}

std::uint32_t TZipCommon::GetFileDate(std::uint32_t dosDate) const {
    switch (DateAttribute) {
    case daSysDate:
        return FileTimeToDosDateTime(std::time(nullptr));
    case daMaxFileDate:
        // Until a date has been noted there is no newest one, and the entry keeps its own. The
        // noted value is in Unix seconds, hence the conversion.
        return MaxFileTime ? FileTimeToDosDateTime(static_cast<std::time_t>(*MaxFileTime)) : dosDate;
    default:
        return dosDate;
    }
}

std::int64_t TZipCommon::GetFileTime(std::int64_t unixTime) const {
    switch (DateAttribute) {
    case daSysDate:
        return std::time(nullptr);
    case daMaxFileDate:
        return MaxFileTime.value_or(unixTime);
    default:
        return unixTime;
    }
}

std::string TZipCommon::StoredName(const std::string& name, const std::string& rootDir) const {
    // A plain text comparison that returns the name whole when the prefix is empty or differs. The
    // prefix has to end in '/', or the result would begin with one.
    const auto withoutPrefix = [&](const std::string& prefix) {
        return !prefix.empty() && name.compare(0, prefix.size(), prefix) == 0
                   ? name.substr(prefix.size())
                   : name;
    };
    switch (StoredDirNames) {
    case sdNone:
        return fs::path(name).filename().string();
    case sdAbsolute:
    case sdAbsoluteNoDrv: // local paths carry no drive
        return name;
    case sdAbsoluteNoRoot:
        return name.empty() || name[0] != '/' ? name : name.substr(1);
    case sdRelative:
        return withoutPrefix(rootDir);
    case sdRelativeStoreStart: {
        const std::string root = RemoveDirTail(rootDir);
        const size_t slash = root.rfind('/');
        // Cutting after the last '/' keeps the start folder's own name: root "/home/u/docs" gives
        // the prefix "/home/u/", so "/home/u/docs/a.txt" is stored as "docs/a.txt".
        return slash == std::string::npos ? name : withoutPrefix(root.substr(0, slash + 1));
    }
    case sdExplorer_Auto:
    case sdExplorer_UserDefineDefaultDir: {
        // DefaultDir, as AppendDirTail gives it, taken off the front (a root folder
        // equal to it would take off the same).
        const std::string_view folder = WithoutDirTail(DefaultDir);
        // The character after the folder must be '/', so that the match ends at a whole path part:
        // "/data/a/" shortens "/data/a/x" to "x" but leaves "/data/ab/x" alone. The size test
        // comes first and keeps the index in range.
        if (DefaultDir.empty() || name.size() <= folder.size() ||
            name.compare(0, folder.size(), folder) != 0 || name[folder.size()] != '/')
            return name;
        return name.substr(folder.size() + 1);
    }
    }
    return name;
}

bool TZipCommon::MatchesExclude(const std::string& name, const std::string& rootDir) const {
    return std::any_of(ExcludeSpec.begin(), ExcludeSpec.end(), [&](const std::string& mask) {
        return MatchesMask(name, StoredName(mask, rootDir));
    });
}

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Appends to path the folders and the file part of a stored name (only the file part
// without keepFolders), each after a '/', its root taken away: a drive letter, a UNC
// server and share, leading separators. False for a name that names no file or climbs
// out with "..".
bool AppendStoredSegments(std::string_view name, bool keepFolders, std::string& path) {
    // A NUL inside the name would end the path early in system calls, so the file opened would not
    // be the one checked. A trailing separator means that no file part follows.
    if (name.empty() || name.find('\0') != std::string_view::npos || IsSeparator(name.back()))
        return false;
    size_t at = 0;
    if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) {
        at = 2;
        // Skips two parts, so \\srv\share\d\f goes on from d. A name that ends within them leaves
        // at at the end, and the empty last below refuses it.
        for (int part = 0; part < 2; ++part) { // server, share
            while (at < name.size() && !IsSeparator(name[at]))
                ++at;
            if (at < name.size()) ++at;
        }
    } else if (name.size() >= 2 && name[1] == ':' &&
               std::isalpha(static_cast<unsigned char>(name[0]))) {
        at = 2;
    }
    const auto append = [&path](std::string_view segment) {
        // The base has no trailing '/' except when it is the root folder itself, where adding
        // another would double it.
        if (path.empty() || path.back() != '/') path += '/';
        path += segment;
    };
    std::string_view last;
    while (at < name.size()) {
        size_t end = at;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::string_view segment = name.substr(at, end - at);
        // Refused even when keepFolders is off and only the last part would be used. Folders
        // before it may already be in path, so the caller must discard path when false comes back.
        if (segment == "..") return false;
        // Empty parts come from doubled separators or from the one after a drive: "C:\d\.\f" and
        // "C:d\\f" both append "/d/f".
        if (!segment.empty() && segment != ".") {
            last = segment;
            if (keepFolders) append(segment);
        }
        at = end + 1;
    }
    if (last.empty()) return false;
    if (!keepFolders) append(last);
    return true;
}

} // namespace

const std::string& TZipCommon::AbsoluteExtractDir() {
    // An empty absoluteFor_ means nothing is remembered. A relative folder stays resolved against
    // the current folder of that first call until the value changes or is forgotten.
    if (absoluteFor_.empty() || absoluteFor_ != extractDir_) {
        std::error_code ec;
        fs::path path = fs::absolute(extractDir_, ec).lexically_normal();
        // A normalized path that ends in '/' has no file name, and its parent is the same path
        // without the slash: "/out/" becomes "/out", while "/" stays "/".
        absoluteExtractDir_ = (path.has_filename() ? path : path.parent_path()).string();
        absoluteFor_ = extractDir_;
    }
    return absoluteExtractDir_;
}

bool TZipCommon::SetOutputName(const std::string& name) {
    OutputName.clear();
    // A carriage return that ended the previous output must not pair with a line feed that begins
    // this one, which text translation would then leave without its own CR.
    lastWrittenCr_ = false;
    if (name.empty()) return true;
    if (extractDir_.empty()) SetExtractDir({});
    std::error_code ec;
    // Reached when there is no archive, or when its name has no folder part, as in "a.zip".
    if (extractDir_.empty()) extractDir_ = AppendDirTail(fs::current_path(ec).string());

    const std::string& base = AbsoluteExtractDir();
    if (NamesNoPath(name)) {
        OutputName = base;
        return true;
    }
    std::string path;
    path.reserve(base.size() + name.size() + 1);
    path = base;
    // Nothing is written through a link planted by an earlier entry.
    if (!AppendStoredSegments(name, UseStoredDirs, path) || LinkOnOutputPath(path, base)) {
        ReportError(name, {}, "0", msgInvalidFileName);
        return false;
    }
    // Assigned only after both checks have passed, so a refused name leaves the output name empty,
    // as cleared at the start.
    OutputName = std::move(path);
    return true;
}

} // namespace qm
