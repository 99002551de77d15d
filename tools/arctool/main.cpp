// arctool: a thin command-line driver over the archive engine for peer tests and
// benchmarks. Output is tab-separated text, one record a line.
//   arctool detect FILE
//   arctool list [--password PW] ARCHIVE
//   arctool scan FOLDER        (every file below FOLDER: path and size)
//   arctool test [--quiet] [--password PW] ARCHIVE (name and OK or FAILED per entry;
//       --quiet: only what failed, on standard error)
//   arctool extract [--password PW] ARCHIVE DIR [MASK...]
//   arctool add [--password PW] [--level L] [--method M] [--recurse] ARCHIVE FILE|MASK...
//       (M: Store, Deflate, Fuse, Frozen5, Frozen6, MsZip, Lzx or Quantum, as the archive
//       type's writer supports; L: 0, 1, 6 or 9, for Lzx its window bits 15-21, for
//       Quantum its level 1-7)
//   arctool add OUT.uue|OUT.xxe|OUT.b64 FILE         (FILE encoded as UU, XX or Base64 text)
//   arctool delete ARCHIVE MASK...
//   arctool comment [--entry NAME] ARCHIVE [TEXT]   (without TEXT: shows the comment)
#include "archive/core/ArchiveFormats.h"
#include "archive/core/DateTime.h"
#include "archive/core/EngineError.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EntrySelection.h"
#include "archive/core/FileHandles.h"
#include "archive/core/FileScan.h"
#include "archive/core/UnBase.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
#include "tools/arctool/Encode.h"
#include "tools/arctool/Output.h"
#include "tools/arctool/Update.h"
#include "tools/arctool/ZipDisks.h"
#include "platform/InterruptCleanup.h"
#include "platform/PosixFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qm;
using arctool::CollectErrors;
using arctool::Shown;

int NotFound(const std::string& archive) {
    std::fprintf(stderr, "%s: %s\n", std::string(MessageText(msgFileNotFound)).c_str(),
                 archive.c_str());
    return 1;
}

// A file no reader takes: a pipe, device or folder is not opened at all, anything else
// is of no type the engine reads.
int Refused(const std::string& archive) {
    const std::string detail = NotRegularDetail(archive);
    if (!detail.empty())
        std::fprintf(stderr, "%s: %s (%s)\n", std::string(MessageText(msgErrorOpeningFile)).c_str(),
                     archive.c_str(), detail.c_str());
    else
        std::fprintf(stderr, "%s: %s\n",
                     std::string(MessageText(msgUnsupportedArchiveType)).c_str(), archive.c_str());
    return 1;
}

std::string DateText(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    long seconds = std::lround((date - std::floor(date)) * 86400.0);
    if (seconds >= 86400) seconds = 86399;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02ld:%02ld:%02ld", year, month, day,
                  seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// The next volume is the proposed one, when that file exists.
void AnswerNextVolume(TZipCommon&, std::string&, const std::string&, bool exists, bool& cancel) {
    cancel = !exists;
}

int Usage() {
    std::fputs("usage: arctool detect FILE\n       arctool list [--password PW] ARCHIVE\n       "
               "arctool scan FOLDER\n       arctool test [--quiet] [--password PW] ARCHIVE\n       "
               "arctool extract [--password PW] ARCHIVE DIR [MASK...]\n       "
               "arctool add [--password PW] [--level L] [--method M] [--recurse] ARCHIVE "
               "FILE|MASK...\n"
               "       arctool add OUT.uue|OUT.xxe|OUT.b64 FILE\n"
               "       arctool delete ARCHIVE MASK...\n"
               "       arctool comment [--entry NAME] ARCHIVE [TEXT]\n",
               stderr);
    return 2;
}

int Detect(const std::string& file) {
    TZipLister lister;
    lister.SetArchiveFile(file);
    std::printf("%s\t%lld\n", platform::Trim(ArcTypeName(lister.ArcType())).c_str(),
                static_cast<long long>(lister.ArchiveStart));
    return 0;
}

int List(const std::string& archive, const std::string& password) {
    TZipLister lister;
    std::vector<std::string> errors;
    CollectErrors(lister, errors);
    lister.OnNextVolume = AnswerNextVolume;
    arctool::AnswerZipDisks(lister, archive);
    lister.OnRead = [&](TZipCommon& c, std::int64_t, int) {
        std::printf("%s\t%lld\t%lld\t%08X\t%s\t%s\t%s\n", Shown(c.Entry.FileName).c_str(),
                    static_cast<long long>(c.Entry.UnpackedSize),
                    static_cast<long long>(c.Entry.PackedSize), c.Entry.Crc,
                    c.Entry.MethodName.c_str(), DateText(c.Entry.Date).c_str(),
                    c.GetAttrString(c.Entry.Attr, '-').c_str());
    };
    lister.OnTotals = [](TZipCommon&, double unpacked, double packed, int, int count) {
        std::printf("total\t%d\t%.0f\t%.0f\n", count, unpacked, packed);
    };
    lister.Password = password;
    lister.FileSpec = {"*"};
    lister.SetArchiveFile(archive);
    if (lister.ArchiveFile().empty()) return NotFound(archive);
    if (!IsArcValid(lister.ArcType())) {
        return Refused(archive);
    }
    const bool ok = lister.Activate();
    for (const std::string& e : errors)
        std::fprintf(stderr, "%s\n", e.c_str());
    return ok && errors.empty() ? 0 : 1;
}

int Scan(const std::string& folder) {
    TarcFileScan scan;
    scan.SetRootDir(folder);
    scan.AddFileProc = [](const std::string& path, const TFindData& data, void*) {
        std::printf("%s%s\t%lld\n", path.c_str(), data.Name.c_str(),
                    static_cast<long long>(data.Size));
    };
    scan.Activate();
    return 0;
}

// The reader that the format table gives for the detected type of archive; null when
// no format reads it.
std::unique_ptr<TUnBase> ReaderFor(const std::string& archive) {
    TZipLister probe;
    probe.SetArchiveFile(archive);
    const TArchiveFormat* format = FindArchiveFormat(probe.ArcType());
    return format && format->MakeReader ? format->MakeReader(probe.ArcType()) : nullptr;
}

// Runs a test (dir empty) or an extraction of archive; exit 0 when every entry passed
// and nothing was reported.
int Unpack(const std::vector<std::string>& rest, bool test) {
    std::string password;
    size_t i = 0;
    const bool quiet = test && !rest.empty() && rest[0] == "--quiet";
    if (quiet) ++i;
    if (rest.size() >= i + 2 && rest[i] == "--password") {
        password = rest[i + 1];
        i += 2;
    }
    const size_t needed = test ? 1 : 2;
    if (rest.size() < i + needed || (test && rest.size() != i + 1)) return Usage();
    std::error_code ec;
    if (!std::filesystem::exists(rest[i], ec)) return NotFound(rest[i]);
    const std::unique_ptr<TUnBase> found = ReaderFor(rest[i]);
    if (!found) {
        return Refused(rest[i]);
    }
    TUnBase& reader = *found;
    std::vector<std::string> errors;
    CollectErrors(reader, errors);
    bool allPassed = true;
    // Errors reported since the last entry ended belong to the entry ending now.
    std::size_t errorsBefore = 0;
    std::vector<bool> matched;
    reader.OnEnd = [&](TZipCommon& c, const std::string&, bool pass) {
        allPassed = allPassed && pass;
        if (test && !quiet) {
            std::fputs(Shown(c.Entry.FileName).c_str(), stdout);
            std::fputs(pass ? "\tOK\n" : "\tFAILED\n", stdout);
        }
        // A failed entry is named, with why, also where the reader left that to this
        // event or reported something about the archive only.
        if (!pass) {
            const std::string shown = Shown(c.Entry.FileName);
            const auto names = [&shown](const std::string& e) {
                return e.find(shown) != std::string::npos;
            };
            if (std::none_of(errors.begin() + static_cast<std::ptrdiff_t>(errorsBefore),
                             errors.end(), names))
                errors.push_back(std::string(MessageText(msgFileFailsCrc)) + ": " + shown);
        }
        for (std::size_t m = 0; m < matched.size(); ++m)
            matched[m] = matched[m] || MatchesFileSpec(c.Entry.FileName, {reader.FileSpec[m]}, {},
                                                       reader.RecurseDirs);
        errorsBefore = errors.size();
    };
    // A gzip holding a tar is unpacked through the tar; a test run writes that tar into
    // a folder of its own, removed afterwards.
    reader.OnNestedTarFile = [](TZipCommon&, const std::string&, bool& doUnTar) { doUnTar = true; };
    reader.TUnBase::OnFileExists = [](TZipCommon&, const std::string&, std::string&,
                                      TOverwriteMode& mode) { mode = omOverwrite; };
    if (!password.empty()) reader.Passwords = {password};
    // Readers that ask for the password per entry get it once.
    reader.OnGetPassword = [password, asked = false](TZipCommon&, const std::string&,
                                                     std::string& answer, bool& tryAgain) mutable {
        tryAgain = !asked && !password.empty();
        answer = password;
        asked = true;
    };
    reader.OnNextVolume = AnswerNextVolume;
    arctool::AnswerZipDisks(reader, rest[i]);
    reader.FileSpec = {"*"};
    if (!test) {
        reader.SetExtractDir(rest[i + 1]);
        if (rest.size() > i + 2) {
            reader.FileSpec.assign(rest.begin() + i + 2, rest.end());
            matched.assign(reader.FileSpec.size(), false);
        }
    }
    reader.SetArchiveFile(rest[i]);
    if (reader.ArchiveFile().empty()) return NotFound(rest[i]);
    if (!IsArcValid(reader.ArcType())) {
        return Refused(rest[i]);
    }
    if (test) {
        const std::string tempFolder = platform::CreateUniqueFolder("/tmp", "arctool-").string();
        if (tempFolder.empty()) return 1;
        reader.SetTempDir(tempFolder);
        reader.Test();
        std::error_code ec;
        std::filesystem::remove_all(tempFolder, ec);
        platform::DropTempPath(tempFolder);
    } else {
        reader.Extract();
    }
    for (std::size_t m = 0; m < matched.size(); ++m)
        if (!matched[m]) errors.push_back("No entry matches: " + reader.FileSpec[m]);
    for (const std::string& e : errors)
        std::fprintf(stderr, "%s\n", e.c_str());
    return allPassed && errors.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // The lines of a run over many files go out in large blocks when no terminal shows
    // them as they come.
    static char lines[1 << 16];
    if (::isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, lines, _IOFBF, sizeof lines);
    platform::RemoveTempPathsOnInterrupt();
    RegisterArchiveFormats();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "detect") return Detect(args[1]);
    if (args.size() == 2 && args[0] == "list") return List(args[1], {});
    if (args.size() == 2 && args[0] == "scan") return Scan(args[1]);
    if (args.size() == 4 && args[0] == "list" && args[1] == "--password")
        return List(args[3], args[2]);
    if (!args.empty() && (args[0] == "test" || args[0] == "extract"))
        return Unpack({args.begin() + 1, args.end()}, args[0] == "test");
    const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
    int status = 2;
    if (rest.size() == 2 && args[0] == "add" && arctool::IsEncodingTarget(rest[0]))
        return arctool::Encode(rest[0], rest[1]);
    if (!args.empty() && args[0] == "add") status = arctool::Add(rest);
    if (!args.empty() && args[0] == "delete") status = arctool::Delete(rest);
    if (!args.empty() && args[0] == "comment") status = arctool::Comment(rest);
    return status == 2 ? Usage() : status;
}
