// What the writer base does with each file: the archive-name and folder setters, the
// scan and the merge with the old archive's entries, and one file into one entry.
#include "archive/core/CompBase.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/DeflateCoders.h"
#include "archive/core/DosDate.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/core/FileScan.h"
#include "archive/core/LocalFiles.h"
#include "archive/core/MemoryStream32.h"
#include "archive/core/NameCodec.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <strings.h>
#include <sys/stat.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

// Deflated sources below this size are deflated into memory first, so that a file
// that grows is stored instead.
constexpr std::int64_t kSmallSource = 257;
// Bounds the rename questions of a handler that keeps giving taken names.
constexpr int kMaxRenameQuestions = 100;

// The comparison stops at the first NUL and folds case by the current C locale, so in the default
// locale bytes above ASCII have to match exactly.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// A stored name that stays inside the folder it is extracted to: not absolute, no
// drive, no ".." part.
bool IsContainedName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    // The loop runs one step past the last character so that the final part is tested too. In
    // "a/../b" the separator at 4 ends a part that started at 2, two characters long and both
    // dots, so the name is refused; "a..b" is one part of four characters and passes.
    for (size_t at = 0, start = 0; at <= name.size(); ++at) {
        if (at < name.size() && name[at] != '/' && name[at] != '\\') continue;
        if (at - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
        start = at + 1;
    }
    return true;
}

// A name that ends in a separator gives an empty part, which both rename questions take as no
// answer.
std::string FilePart(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The separator stays on the result, so FolderPart(name) + FilePart(name) gives the name back; a
// name without a folder gives an empty string.
std::string FolderPart(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

} // namespace

// Entry names are formed against this folder and AppendNew records its length, so it must be set
// before SetOutputName. An empty argument means the current folder, fetched through the overload
// that fills ec instead of throwing.
void TCompBase::SetRootDir(const std::string& dir) {
    std::error_code ec;
    rootDir_ = AppendDirTail(dir.empty() ? fs::current_path(ec).string() : dir);
}

bool TCompBase::SetOutputName(const std::string& name) {
    // In the engine's form, as the names read from the archive, so an entry added
    // before is found again; the writer stores the bytes.
    OutputName = LocalFileName(StoredName(name, rootDir_));
    return true;
}

// With ".zip" as the default, "backup" becomes "backup.zip" while "backup.old" stays. ArchiveStart
// and the cancel flag go back to their starting values, so nothing of the previous archive carries
// over through them.
void TCompBase::SetArchiveFile(const std::string& value) {
    std::string name = value;
    if (!name.empty() && !fs::path(name).has_extension()) name += defaultExt_;
    StoreArchiveFile(name);
    ArchiveStart = 0;
    SetCancel(false);
}

// The extension ends as a dot and at most three characters in lower case: "JPEG" becomes ".JPEG",
// is cut to ".JPE" and ends as ".jpe". An empty value or a lone dot selects OwnDefaultExt.
void TCompBase::SetDefaultExt(const std::string& value) {
    const std::string old = defaultExt_;
    std::string ext = value.empty() || value == "." ? OwnDefaultExt() : value;
    if (ext[0] != '.') ext.insert(ext.begin(), '.');
    if (ext.size() > 4) ext.resize(4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    defaultExt_ = ext;
    const std::string& archive = ArchiveFile();
    if (archive.empty()) return;
    // An archive already named follows the new default if it has no extension or still carries the
    // old one: going from ".zip" to ".jar", "a.zip" becomes "a.jar" but "a.dat" stays. For this
    // test the old default was saved before it was overwritten.
    const std::string current = fs::path(archive).extension().string();
    if (current.empty())
        StoreArchiveFile(archive + defaultExt_);
    else if (!old.empty() && EqualNoCase(current, old))
        StoreArchiveFile(archive.substr(0, archive.size() - current.size()) + defaultExt_);
}

// Unlike SetArchiveFile, this leaves ArchiveStart and the cancel flag as they are.
void TCompBase::AddDefaultExt() {
    if (!ArchiveFile().empty() && !fs::path(ArchiveFile()).has_extension())
        StoreArchiveFile(ArchiveFile() + defaultExt_);
}

// A set cancel flag or another overwrite mode refuses before the file is looked at. A read-only
// archive is a question for the handler; without a handler the missing event is reported and the
// answer is no.
bool TCompBase::CanWriteArchive(const std::string& fileName) {
    if (GetCancel() || OverwriteMode != omOverwrite) return false;
    if (IsFileWriteable(fileName)) return true;
    if (!OnNonWriteableArchive) {
        ReportError(fileName, "OnNonWriteableArchive", "0", msgRequiredEventNotAssigned);
        return false;
    }
    bool writeToFile = false;
    {
        TimerPause pause(Timer);
        OnNonWriteableArchive(*this, fileName, writeToFile);
    }
    if (!writeToFile) return false;
    struct stat st {};
    // Adds the owner's write bit and keeps the other mode bits. If the file cannot be examined or
    // changed, the archive counts as not writeable despite the handler's consent.
    return ::stat(fileName.c_str(), &st) == 0 &&
           ::chmod(fileName.c_str(), st.st_mode | S_IWUSR) == 0;
}

// Runs in two ways. Before writing, it fills headerList and the byte totals; with ArchiveWritten
// set, the same masks are walked again, AddScanned then collects the verified files in MoveList,
// and entries and totals stay as they are.
void TCompBase::ScanFiles(TCompHeaderObj& headerList) {
    // The scan after the archive was written starts where the run's scan started, and
    // runs even after a cancel: the files finished before it were committed.
    if (!ArchiveWritten) scanStart_ = rootDir_.empty() ? fs::current_path().string() : rootDir_;
    const bool cancelled = GetCancel();
    TarcFileScan scan;
    // Folders are reported only to be stored as empty folder entries.
    scan.Attributes = StoreEmptySubDirs ? Attributes | AttrSet(fsDirectory) : Attributes;
    scan.AttributesEx = AttributesEx;
    scan.RecurseDirs = RecurseDirs;
    scan.IncludeHiddenDirs = IncludeHiddenDirs;
    scan.CancelPtr = CancelPtr;
    scan.Pump = Pump;
    scan.SetRootDir(scanStart_);
    scan.SetFileSpec(FileSpec);
    scan.OnScanFile = [this](TarcFileScan&, const std::string& name, int count, double size) {
        if (OnFileScanStatus) OnFileScanStatus(*this, name, count, size);
    };
    scan.OnRecurseDir = [this](TarcFileScan&, const std::string& dir) {
        if (OnRecurseDir) OnRecurseDir(*this, dir);
    };
    // Relative names keep their folders below the run's start (the current folder); a
    // mask elsewhere is stored relative to its own folder.
    scan.OnRootDirChange = [this](TarcFileScan&, const std::string& dir) {
        const std::string start = AppendDirTail(scanStart_);
        // Both paths get their tail before the comparison, so "/home/ab" does not pass as lying
        // below "/home/a". When relative names are wanted, "/home/a/docs" keeps the start
        // "/home/a/" as root, while "/tmp/x" becomes its own root.
        const bool below = AppendDirTail(dir).compare(0, start.size(), start) == 0;
        SetRootDir(StoredDirNames == sdRelative && below ? start : dir);
    };
    // The scan after the archive was written reported nothing new.
    if (!ArchiveWritten) ReportScanProblems(scan);
    scan.AddFileProc = [&](const std::string& folder, const TFindData& data, void*) {
        AddScanned(folder, data, headerList);
    };
    waitingFolders_.clear();
    // In a new archive a folder is entered when the scan meets it, before its content is known;
    // this event tells later whether it held a file.
    if (StoreEmptySubDirs && NewArchive && !ArchiveWritten)
        scan.OnFolderListed = [this](TarcFileScan&, const std::string& folder, bool holdsFile) {
            const auto waiting = waitingFolders_.find(folder);
            // Folders that were excluded, refused or taken before have no waiting entry and are
            // passed over.
            if (waiting == waitingFolders_.end()) return;
            waiting->second.Listed = true;
            waiting->second.HoldsFile = holdsFile;
        };
    scan.Activate();
    if (ArchiveWritten) {
        // The scan cleared the flag; it was reported already.
        if (cancelled) *CancelPtr = true;
        return;
    }
    // Must follow the whole scan, because folders are judged by what their listings found.
    SettleFolders(headerList);
    // Added to the total, not assigned, since AddOldItem counts the bytes of copied entries in the
    // same field.
    Counters.ArchiveTotal += scan.FilesSize;
    Counters.BytesLeft = Counters.ArchiveTotal;
}

// An empty data.Name marks the folder itself. OutputName is set early because the duplicate check,
// the exclusion, the name check and later Merge and AppendNew all read it.
void TCompBase::AddScanned(const std::string& folder, const TFindData& data, TCompHeaderObj& headerList) {
    const std::string& name = data.Name;
    const std::int64_t size = data.Size;
    const std::uint32_t date = FileTimeToDosDateTime(data.ModifiedTime);
    const bool isFolder = name.empty();
    // Only a folder that holds no file is stored; a new archive's scan tells which.
    const bool waits = isFolder && NewArchive && !ArchiveWritten;
    // Outside the waiting case no later event settles a folder, so the disc is asked right away
    // whether it is empty.
    if (isFolder && (!StoreEmptySubDirs || (!waits && !DirIsEmpty(folder)))) return;
    std::string full = AppendDirTail(folder);
    if (!isFolder) full += name;
    SetOutputName(full);
    // The folder names are made relative to is no entry; a folder met by the scans of
    // two masks is taken once (one mask's scan meets each folder once).
    if (isFolder && (OutputName.empty() || OutputName == "/" ||
                     (NewArchive && FileSpec.size() > 1 && headerList.IndexOf(OutputName) >= 0)))
        return;
    if (ArchiveWritten) {
        if (!isFolder) TakeVerifiedMove(full, size, date, headerList);
        return;
    }
    if (MatchesExclude(OutputName, rootDir_)) return;
    // The engine takes a backslash for a folder separator, as DOS names have it: a
    // local name holding one would come back as a folder.
    if (!IsContainedName(OutputName) || OutputName.find('\\') != std::string::npos) {
        // A folder that holds files is no entry of its own to refuse.
        if (!waits || DirIsEmpty(folder)) ReportError(full, OutputName, "0", msgInvalidFileName);
        return;
    }
    // Tested while the size is still 64 bits wide: UnpackedSize below takes it cut to 32 bits, and
    // FileSize is what TakeVerifiedMove compares later.
    if (size > MaxEntrySize()) {
        ReportError(full, {}, "0", msgMaxFileSizeExceeded);
        return;
    }
    TCompFileInfo scanned;
    scanned.Date = date;
    scanned.ModTime = data.ModifiedTime;
    scanned.UnpackedSize = static_cast<std::uint32_t>(size);
    scanned.FileSize = size;
    scanned.Attr = data.Attr;
    scanned.Source = data.Identity;
    // The folder's time is not noted yet, since the entry may still be dropped; SettleFolders
    // notes it for the folders that stay.
    if (waits) {
        WaitForListing(full, scanned, headerList);
        return;
    }
    NoteFileTime(data.ModifiedTime);
    Merge(full, scanned, headerList);
}

void TCompBase::WaitForListing(const std::string& folder, const TCompFileInfo& info,
                               TCompHeaderObj& headerList) {
    // A new archive has no entry to merge with: as Merge, a refresh adds nothing.
    if (Switch == swRefresh) return;
    // The folder is entered at once, which keeps its place in scan order, and its index is
    // remembered. AppendNew is used instead of AddNew because an entry that may be removed again
    // must not set SomethingToDo.
    const int index = AppendNew(folder, info, headerList);
    if (index >= 0) waitingFolders_[folder] = {index, info.ModTime};
}

void TCompBase::SettleFolders(TCompHeaderObj& headerList) {
    std::vector<int> holdingFiles;
    for (const auto& [folder, waiting] : waitingFolders_) {
        // A folder whose listing was not reported is looked up on the disc instead.
        if (waiting.Listed ? waiting.HoldsFile : !DirIsEmpty(folder)) {
            holdingFiles.push_back(waiting.Index);
            continue;
        }
        SomethingToDo = true;
        NoteFileTime(waiting.ModTime);
    }
    waitingFolders_.clear();
    // RemoveItems needs ascending indexes, which walking the map by folder does not give. The
    // removal renumbers later entries, so the old numbers in waitingFolders_ are dropped before
    // it.
    std::sort(holdingFiles.begin(), holdingFiles.end());
    headerList.RemoveItems(holdingFiles);
}

void TCompBase::TakeVerifiedMove(const std::string& fullName, std::int64_t size, std::uint32_t date,
                                 TCompHeaderObj& headerList) {
    // The path has to equal an entry's SourcePath exactly. TakeWritten hands an entry out once, so
    // a file met again by a second mask is not listed twice.
    const int index = headerList.TakeWritten(fullName);
    if (index < 0) return;
    // A file changed since it was written is not what the archive holds.
    const TCompFileInfo& info = headerList.Item(index).Info;
    if (info.FileSize == size && info.Date == date) MoveList.push_back(fullName);
}

// Without a matching entry the file is added, except in a refresh. With one, a refresh rewrites
// that entry in its place; otherwise the replace question comes first, and a refusal or an
// unchanged file leads to the rename question.
void TCompBase::Merge(const std::string& fullName, const TCompFileInfo& scanned,
                      TCompHeaderObj& headerList) {
    const int attr = scanned.Attr;
    const std::uint32_t date = scanned.Date;
    int found = NewArchive ? -1 : headerList.IndexOf(OutputName);
    // With more than one mask the full path is tried as a second name.
    if (found < 0 && !NewArchive && FileSpec.size() > 1) found = headerList.IndexOf(fullName);
    if (found < 0) {
        if (Switch != swRefresh) AddNew(fullName, scanned, headerList);
        return;
    }
    TCompHeaderItem& old = headerList.Item(found);
    // A file named twice by the masks is taken once.
    if (old.Info.Action == caCompress || old.ReplacedLater) return;
    TCompFileInfo stored = old.Info;
    GetFileInfo(old, stored);
    // For a format that KeepsWholeAttributes, storedAttr takes the scanned value, so attributes
    // cannot make the file differ and date and size decide alone. For the others the masked stored
    // value has to equal the scanned one.
    const int storedAttr = KeepsWholeAttributes(ArcType()) ? attr : MaskFileAttr(stored.Attr);
    const bool same = stored.Date == date && stored.UnpackedSize == scanned.UnpackedSize &&
                      storedAttr == attr;
    if (Switch == swRefresh) {
        // An unchanged file leaves the entry with the action it had and does not set
        // SomethingToDo.
        if (same) return;
        SomethingToDo = true;
        old.Info.Action = caCompress;
        old.RootLength = 0;
        old.SourcePath = fullName;
        // Written anew: under the name as read (UTF-8), not its old bytes.
        old.StoredName = old.Name;
        old.Info.Date = date;
        old.Info.ModTime = scanned.ModTime;
        old.Info.UnpackedSize = scanned.UnpackedSize;
        old.Info.FileSize = scanned.FileSize;
        old.Info.Attr = attr;
        old.Info.Source = scanned.Source;
        old.Info.HeaderEnciphered = EncryptHeaders;
        old.Info.Comment.clear();
        old.Info.Extra.clear();
        // Comes last so that it receives the values set above. The old entry's comment and extra
        // data are not carried into the rewritten one.
        SetFileInfo(old, old.Info);
        return;
    }
    if (!same && AskReplace(found, fullName, scanned, stored)) {
        // The old entry is marked, not removed, so the indexes held elsewhere stay valid. The new
        // entry goes to the end and points back through Replaces, a link that RemoveItems
        // renumbers.
        headerList.Item(found).Info.Action = caLeaveOut;
        headerList.Item(found).ReplacedLater = true;
        AddNew(fullName, scanned, headerList);
        headerList.Item(headerList.Count() - 1).Replaces = found;
        return;
    }
    // Set before the question, so it also holds when the answer leaves the old entry as a plain
    // copy.
    SomethingToDo = true;
    std::string newName;
    if (AskRenameDupe(found, newName, headerList)) {
        // The old entry gives up its name, then the file takes it over through OutputName. If
        // "a.txt" is renamed to "b.txt", the list holds "b.txt" with the old data and a new
        // "a.txt"; a second mask naming the file finds the new one with caCompress and stops.
        headerList.Item(found).Info.Action = caRename;
        headerList.SetName(found, newName);
        headerList.Item(found).StoredName = newName;
        AddNew(fullName, scanned, headerList);
    } else {
        // The old data stays and the file is not added.
        headerList.Item(found).Info.Action = caCopy;
    }
}

void TCompBase::AddNew(const std::string& fullName, const TCompFileInfo& info,
                       TCompHeaderObj& headerList) {
    if (AppendNew(fullName, info, headerList) >= 0) SomethingToDo = true;
}

// Gives the new index, or -1 when nothing was added: the header size is 0, or the item is a folder
// and empty folders are not stored. The entry's name is OutputName, which the caller must have set
// for this same file.
int TCompBase::AppendNew(const std::string& fullName, const TCompFileInfo& info,
                          TCompHeaderObj& headerList) {
    if (GetHeadSize() == 0 || ((info.Attr & faDirectory) && !StoreEmptySubDirs)) return -1;
    TCompFileInfo item = info;
    item.Action = caCompress;
    item.HeaderEnciphered = EncryptHeaders;
    const int index =
        headerList.AddItem(item, OutputName, 0, static_cast<int>(rootDir_.size()), nullptr);
    // AddItem was given no header bytes, so a zero-filled header of the format's size is put in
    // place before SetFileInfo gets the item.
    headerList.Item(index).Header.assign(static_cast<size_t>(GetHeadSize()), 0);
    headerList.Item(index).SourcePath = fullName;
    SetFileInfo(headerList.Item(index), item);
    return index;
}

bool TCompBase::AskReplace(int index, const std::string& fullName, const TCompFileInfo& scanned,
                           const TCompFileInfo& stored) {
    if (!OnReplaceFile) {
        ReportError(fullName, "OnReplaceFile", "0", msgRequiredEventNotAssigned);
        // Counts as a refusal, so Merge goes on to the rename question.
        return false;
    }
    // Starts as a refusal: a handler that leaves it alone keeps the old entry. In each pair of
    // arguments the archive's value comes before the file's.
    bool replace = false;
    TimerPause pause(Timer);
    OnReplaceFile(*this, HeaderList ? HeaderList->Item(index).Name : OutputName, fullName,
                  DosDateToDateTime(stored.Date), DosDateToDateTime(scanned.Date),
                  stored.UnpackedSize, scanned.UnpackedSize, stored.Attr, scanned.Attr, replace);
    return replace;
}

bool TCompBase::AskRenameDupe(int index, std::string& newName, TCompHeaderObj& headerList) {
    if (!OnRenameDupeFile) {
        ReportError(headerList.Item(index).Name, "OnRenameDupeFile", "0",
                    msgRequiredEventNotAssigned);
        return false;
    }
    const std::string oldName = headerList.Item(index).Name;
    std::string name = oldName;
    TimerPause pause(Timer);
    for (int asked = 0; asked < kMaxRenameQuestions; ++asked) {
        // Starts as true, so a handler that gives a name need not set it. An empty answer to the
        // first question leaves the name equal to oldName and ends in false.
        bool rename = true;
        std::string answer;
        OnRenameDupeFile(*this, name, answer, rename);
        if (!rename) return false;
        // The answer is taken whole, with its folder, unlike in AskRename. If it names "b.txt" and
        // that is taken, the next question shows "b.txt" instead of the first name.
        if (!FilePart(answer).empty()) name = answer;
        if (EqualNoCase(name, oldName)) return false;
        if (!IsContainedName(name)) {
            ReportError(name, {}, "0", msgInvalidFileName);
            return false;
        }
        if (headerList.IndexOf(name) < 0) {
            newName = name;
            return true;
        }
    }
    return false;
}

void TCompBase::AskRename(std::string& fileName, int index, TCompHeaderObj& headerList) {
    if (!OnRenameFile) return;
    TimerPause pause(Timer);
    for (int asked = 0; asked < kMaxRenameQuestions; ++asked) {
        std::string answer;
        OnRenameFile(*this, fileName, answer);
        if (FilePart(answer).empty()) return;
        // The folder of the entry is kept and a folder in the answer is ignored: "docs/a.txt"
        // answered with "x/b.txt" becomes "docs/b.txt".
        const std::string candidate = FolderPart(fileName) + FilePart(answer);
        if (EqualNoCase(candidate, fileName)) return;
        if (!IsContainedName(candidate) || FilePart(answer) == "..") {
            ReportError(candidate, {}, "0", msgInvalidFileName);
            return;
        }
        // A taken name repeats the question for the unchanged fileName; when the questions run
        // out, the entry keeps its name.
        if (headerList.IndexOf(candidate) >= 0) continue;
        // Going through SetName keeps the list's name index in step; assigning Name directly would
        // leave the entry filed under its old name.
        headerList.SetName(index, candidate);
        headerList.Item(index).StoredName = candidate;
        fileName = candidate;
        return;
    }
}

bool TCompBase::BeginFile(std::string& fileName, int index, TCompHeaderObj& headerList) {
    bool extract = true;
    if (OnBegin) {
        TimerPause pause(Timer);
        OnBegin(*this, fileName, index, extract);
    }
    OutputName = fileName;
    // Merge marks an entry caRename after its name was chosen, so the user is not asked a second
    // time. AskRename may change fileName, which is why OutputName is set again below.
    if (extract && headerList.Item(index).Info.Action != caRename)
        AskRename(fileName, index, headerList);
    OutputName = fileName;
    return extract && !GetCancel();
}

void TCompBase::NoteOwnFile(const std::string& fileName) {
    // An unknown identity is left out, since it could not tell one file from another.
    if (const TFileIdentity id = FileIdentity(fileName); id.Known()) ownFiles_.push_back(id);
}

bool TCompBase::IsOwnFile(const TCompHeaderItem& item) const {
    // A scanned file is known by what the scan found; only the run's own files are
    // looked at once for the run.
    const TFileIdentity source =
        item.Info.Source.Known() ? item.Info.Source : FileIdentity(item.SourcePath);
    // Files are matched by identity, not by path. An unknown identity counts as not own, so such a
    // file goes on to the ordinary opening and its error report.
    return source.Known() &&
           std::find(ownFiles_.begin(), ownFiles_.end(), source) != ownFiles_.end();
}

// The flag done becomes true once the whole entry is written. It stays false for one of the run's
// own files, a declined or cancelled entry and a reported error; the target may then hold part of
// an entry after Info.Offset, which is not cut off here.
void TCompBase::CompressFile(TStream32& target, int index, bool& done, TCompHeaderObj& headerList) {
    done = false;
    TCompHeaderItem& item = headerList.Item(index);
    if (IsOwnFile(item)) return;
    std::string name = item.Name;
    try {
        if (!BeginFile(name, index, headerList)) return;
        target.SetPosition(target.GetSize());
        // Noted before the first header byte is written, so it is where the local header begins.
        headerList.Item(index).Info.Offset = target.GetSize();
        try {
            done = CompressStream(target, index, headerList);
        } catch (...) {
            // EndFile pairs with a BeginFile that returned true, so it runs on the failing way out
            // as well as on the normal one.
            EndFile();
            throw;
        }
        EndFile();
    } catch (const EFOpenError&) {
        // The errors caught here are reported and cost this one entry; an exception of another
        // type passes through to the caller.
        ReportError(headerList.Item(index).SourcePath, {}, "0", msgErrorOpeningFile);
    } catch (const EReadError&) {
        // Only the source is read here: it ended before its size.
        ReportError(headerList.Item(index).SourcePath, {}, "0", msgFileSizeDifferent);
    } catch (const std::bad_alloc&) {
        ReportError(headerList.Item(index).SourcePath, {}, "0", msgOutOfMemory);
    }
}

// Merely attaches the handler, so it has to be called before Activate.
void TCompBase::ReportScanProblems(TarcFileScan& scan) {
    scan.OnScanProblem = [this](TarcFileScan&, const std::string& path, int code) {
        ReportError(path, {}, "0", code);
    };
}

bool TCompBase::SourceKeptSize(TFileStream32& source, std::int64_t size, const std::string& name) {
    // Asks the open handle, not the path, so the answer concerns the file that was read even if
    // the path has since been given to another one.
    if (platform::FileHandleSize(source.Handle()) == size) return true;
    ReportError(name, {}, "0", msgFileSizeDifferent);
    return false;
}

bool TCompBase::StoredType(const std::string& name) const {
    const std::string ext = fs::path(name).extension().string();
    if (ext.empty()) return false;
    std::string upper = ext;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // A line is compared as it stands with the upper-case extension, so it must be in upper case
    // itself; its dot is optional. "JPG" and ".JPG" both match "photo.jpg", and "a.tar.gz" is
    // judged by ".GZ" alone.
    return std::any_of(StoreFilesOfType.begin(), StoreFilesOfType.end(), [&](std::string line) {
        if (line.empty()) return false;
        if (line[0] != '.') line.insert(line.begin(), '.');
        return line == upper;
    });
}

// The pointers lead to this object's own counter, cancel flag and codec state, so what a coder
// changes there is seen by the steps after it.
TCoderInfo TCompBase::EntryCoderInfo(bool encrypted) {
    TCoderInfo info;
    info.Encrypted = encrypted;
    info.BytesLeft = &Counters.BytesLeft;
    info.Cancel = CancelPtr;
    info.Codec = &Codec;
    info.Pump = Pump;
    return info;
}

bool TCompBase::StoreFile(TStream32& source, TStream32& target, int crcKind) {
    // Set here as well because a small file that grew under deflate arrives with 8, and the
    // completed header has to name the method really used.
    MethodCode = 0;
    const TCoderInfo info = EntryCoderInfo(Entry.Encrypted);
    TStoreStream store(target, crcKind, info, CancelPtr,
                       [this](TStream32& s) { TempFileProgress(s); });
    const std::int64_t stored = store.Store(source);
    // The store stream holds the running register, whose complement is the finished CRC-32. An
    // encrypted entry already has its value from the first pass in CompressStream.
    if (crcKind == ckCrc16)
        Codec.Crc16 = store.Info().Crc;
    else if (!Entry.Encrypted)
        Codec.Crc32 = ~store.Info().Crc;
    // A copy shorter than the source counts as a failure.
    return stored == source.GetSize();
}

// An entry selected for deletion is still listed, marked to be left out and counted in
// EntriesMarked; the others add their length to the bytes to process.
int TCompBase::AddOldItem(TCompHeaderObj& headerList, const std::string& name, std::int64_t offset,
                          std::int64_t length) {
    TCompFileInfo info;
    info.Offset = offset;
    info.CopyLength = length;
    info.Action = caCopy;
    if (DeleteSelects(name)) {
        info.Action = caLeaveOut;
        ++EntriesMarked;
    } else {
        Counters.ArchiveTotal += static_cast<double>(length);
    }
    return headerList.AddItem(info, name, 0, 0, nullptr);
}

void TCompBase::RefuseUpdate(const std::string& detail) {
    RaiseError(TExceptClass::Raise, ArchiveFile(), detail, "0", msgUpdateFailed);
    // Thrown even when RaiseError returns, so control does not come back to the caller.
    throw E_RAISE(msgUpdateFailed, ArchiveFile());
}

// The local header is written twice: first to hold its place, then over itself once method, sizes
// and CRC are known. The target must therefore allow seeking back, and both writes must have the
// same length.
bool TCompBase::CompressStream(TStream32& target, int index, TCompHeaderObj& headerList) {
    TCompHeaderItem& item = headerList.Item(index);
    // From here on the item's stored name is the bytes its headers hold.
    item.StoredName = EncodeArchiveName(ArcType(), item.StoredName, TranslateOemChar);
    Codec.Crc32 = kCrc32Start;
    Codec.Crc16 = kCrc16Start;
    const std::int64_t headerAt = target.GetPosition();
    const auto writeHeader = [&] {
        target.WriteBuffer(GetHeadPtr(), GetLocalHeadSize());
        target.WriteBuffer(CurrentStoredName.data(),
                           static_cast<std::int32_t>(CurrentStoredName.size()));
    };
    if (item.Info.Attr & faDirectory) {
        // Emptiness is tested again at this point, as files may have come into the folder since
        // the scan.
        if (!StoreEmptySubDirs || !DirIsEmpty(item.SourcePath)) return false;
        MethodCode = 0;
        Entry.Encrypted = false;
        CurrentStoredName = AppendDirTail(item.StoredName);
        // A folder has no data, so its header can be completed before its single write.
        CompleteLocalHeader(0, 0);
        writeHeader();
        BuildCentralHeader(index, item.Info.Attr, headerList);
        return true;
    }
    const bool store = DeflateType == dtDeflateS || StoredType(item.Name);
    int error = 0;
    TFileStream32 source(item.SourcePath, error, fmOpenRead | fmShareDenyNone);
    if (error != 0) throw EFOpenError(msgErrorOpeningFile, item.SourcePath);
    source.Pump = Pump;
    const std::int64_t size = source.GetSize();
    // The scan made the same test, but the file may have grown since.
    if (size > MaxEntrySize()) {
        ReportError(item.SourcePath, {}, "0", msgMaxFileSizeExceeded);
        return false;
    }
    // An empty file is neither encrypted nor deflated, whatever the settings.
    Entry.Encrypted = size > 0 && !Password.empty();
    MethodCode = size == 0 || store ? 0 : 8;
    Counters.CurrentFileSize = static_cast<double>(size);
    CurrentStoredName = item.StoredName;
    writeHeader();
    const std::int64_t dataAt = target.GetPosition();
    if (Entry.Encrypted) {
        TCoderInfo info;
        info.BytesLeft = &Counters.BytesLeft;
        info.Pump = Pump;
        const double left = Counters.BytesLeft;
        // The encryption header is made from the CRC, so the source is read through once
        // beforehand and rewound for the real pass. BytesLeft is put back because this extra
        // reading is not progress.
        const std::uint32_t reg = GetStreamCrc(source, info, CancelPtr, {});
        Counters.BytesLeft = left;
        if (GetCancel()) return false;
        Codec.Crc32 = ~reg;
        const TEncryptionHeader header = MakeEncryptionHeader(Codec.Keys, Password, Codec.Crc32);
        target.WriteBuffer(header.data(), static_cast<std::int32_t>(header.size()));
        source.SetPosition(0);
    }
    if (!WriteEntryData(source, target, Entry.Encrypted, dataAt, size) ||
        !SourceKeptSize(source, size, item.SourcePath))
        return false;
    const std::int64_t end = target.GetSize();
    CurrentStoredName = item.StoredName;
    // The packed size runs from dataAt and so includes the encryption header: with dataAt at 140
    // and the end at 1152 it is 1012.
    CompleteLocalHeader(static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(end - dataAt));
    target.SetPosition(headerAt);
    // Overwrites the first header in place; a name of another length would shift into the data or
    // leave a gap. The position then returns to the end of the entry.
    writeHeader();
    target.SetPosition(end);
    BuildCentralHeader(index, item.Info.Attr, headerList);
    return true;
}

bool TCompBase::WriteEntryData(TStream32& source, TStream32& target, bool encrypted,
                               std::int64_t dataAt, std::int64_t sourceSize) {
    if (MethodCode == 0) return StoreFile(source, target);
    const TCoderInfo info = EntryCoderInfo(encrypted);
    const TProgressCallback progress = [this](TStream32& s) { TempFileProgress(s); };
    std::uint32_t crc = 0;
    // From 257 bytes on, the data goes straight to the target and stays deflated even if it grew.
    if (sourceSize >= kSmallSource) {
        const bool ok = DeflateStream(source, target, info, DeflateType, progress,
                                      kRawDeflateWindowBits, crc, &Deflater());
        if (ok && !encrypted) Codec.Crc32 = crc;
        return ok;
    }
    TMemoryStream32 packed;
    if (!DeflateStream(source, packed, info, DeflateType, progress, kRawDeflateWindowBits, crc,
                       &Deflater()))
        return false;
    // A 3-byte source packed into 5 bytes is stored instead, while an equal size stays deflated.
    // Nothing of the packed data has reached the target yet, so there is nothing to take back.
    if (packed.GetSize() > sourceSize) {
        source.SetPosition(0);
        if (encrypted) {
            // The keys moved on while deflating: a fresh encryption header restarts them.
            const TEncryptionHeader header =
                MakeEncryptionHeader(Codec.Keys, Password, Codec.Crc32);
            // Back to the start of the data, so that the new encryption header covers the first
            // one instead of following it.
            target.SetPosition(dataAt);
            target.WriteBuffer(header.data(), static_cast<std::int32_t>(header.size()));
        }
        return StoreFile(source, target);
    }
    // An encrypted entry keeps the CRC of the first pass, which its encryption header was made
    // from.
    if (!encrypted) Codec.Crc32 = crc;
    packed.SetPosition(0);
    target.CopyFrom(packed, nullptr, {}, packed.GetSize());
    return true;
}

} // namespace qm
