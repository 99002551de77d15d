#include "tools/arctool/Update.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/CompBase.h"
#include "archive/core/EngineError.h"
#include "archive/core/LocalFiles.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
#include "tools/arctool/Output.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace arctool {

using namespace qm;
namespace fs = std::filesystem;

namespace {

// The writer of the archive, by the format table: a name that decides the type whatever the
// file holds (.gz: one gzip file per source in the archive's folder; .tgz, .tar.gz: a
// gzipped tar); else the type detected for an archive that exists, or the written type the
// name's extension gives (zip when none does).
std::unique_ptr<TCompBase> WriterFor(const std::string& archive) {
    RegisterArchiveFormats();
    TArcType type = atZip;
    std::error_code ec;
    if (const TArcTypeInfo* named = FindArcTypeByName(archive, fcWrittenByName)) {
        type = named->Type;
    } else if (fs::exists(archive, ec) && fs::file_size(archive, ec) > 0) {
        TZipLister probe;
        probe.SetArchiveFile(archive);
        type = probe.ArcType();
    } else if (const TArcTypeInfo* written = FindArcTypeByName(archive, fcWrite)) {
        type = written->Type;
    }
    return MakeArchiveWriter(type);
}

// The method of a --method name; false for a name the writer does not support.
bool SetMethod(TCompBase& writer, const std::string& name) {
    static const std::pair<const char*, TCompressMethod> names[] = {
        {"Store", cmStore}, {"Deflate", cmDeflate}, {"Fuse", cmFuse},
        {"Frozen5", cmFrozen5}, {"Frozen6", cmFrozen6}, {"MsZip", cmMsZip},
        {"Lzx", cmLzx},         {"Quantum", cmQuantum}};
    for (const auto& [n, method] : names)
        if (name == n && (writer.SupportedMethods & (1u << method))) {
            writer.SetCompressMethod(method);
            return true;
        }
    return false;
}


// Collects the writer's errors; an archive that is read-only stays as it is, named.
void AnswerWriter(TCompBase& writer, std::vector<std::string>& errors) {
    CollectErrors(writer, errors);
    writer.OnNonWriteableArchive = [&errors](TZipCommon&, const std::string& archive, bool& write) {
        write = (FileAttributes(archive) & faReadOnly) == 0;
        if (!write) errors.push_back(std::string(MessageText(msgFileReadOnly)) + ": " + archive);
    };
}

// Prints the errors; "Nothing to do" is a notice. The exit status.
int Finish(const std::vector<std::string>& errors, bool done) {
    const std::string nothing(MessageText(msgNothingToDo));
    bool failed = !done;
    for (const std::string& e : errors) {
        std::fprintf(stderr, "%s\n", e.c_str());
        if (e.compare(0, nothing.size(), nothing) != 0) failed = true;
    }
    if (!done && errors.size() == 1 && errors[0].compare(0, nothing.size(), nothing) == 0)
        failed = false;
    return failed ? 1 : 0;
}

// LZX takes --level as its window bits (15-21), Quantum as its level (1-7); others
// take 0, 1, 6 or 9. A level the method does not have is refused, never brought into
// range.
bool SetLevel(TCompBase& zip, const std::string& level) {
    if (zip.MethodHasLevels()) {
        if (level.empty()) return true;
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(level.c_str(), &end, 10);
        return end != level.c_str() && !*end && errno == 0 && value >= INT_MIN &&
               value <= INT_MAX && zip.SetMethodLevel(static_cast<int>(value));
    }
    if (level == "0")
        zip.SetCompressMethod(cmStore);
    else if (level == "1")
        zip.DeflateType = dtDeflateF;
    else if (level == "6" || level.empty())
        zip.DeflateType = dtDeflateN;
    else if (level == "9")
        zip.DeflateType = dtDeflateX;
    else
        return false;
    return true;
}

} // namespace

int Add(const std::vector<std::string>& args) {
    std::string password, level, method;
    bool recurse = false;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        if (args[i] == "--password" && i + 1 < args.size())
            password = args[++i];
        else if (args[i] == "--level" && i + 1 < args.size())
            level = args[++i];
        else if (args[i] == "--method" && i + 1 < args.size())
            method = args[++i];
        else if (args[i] == "--recurse")
            recurse = true;
        else
            break;
    }
    if (args.size() < i + 2) return 2;
    std::unique_ptr<TCompBase> zip = WriterFor(args[i]);
    if (!zip || (!method.empty() && !SetMethod(*zip, method))) return 2;
    if (!SetLevel(*zip, level)) {
        std::fprintf(stderr, "Level not offered by the method: %s\n", level.c_str());
        return 2;
    }
    // Old entries keep their methods unless one is asked for.
    zip->RecompressOldEntries = !method.empty();
    const TArchiveFormat* format = FindArchiveFormat(zip->ArcType());
    const bool gzip = format && format->WritesOneFilePerSource;
    std::vector<std::string> errors;
    AnswerWriter(*zip, errors);
    std::error_code ec;
    const std::string cwd = fs::current_path(ec).string();
    // A writer of one file per source takes DefaultDir for its output folder.
    if (!gzip) {
        zip->StoredDirNames = sdExplorer_UserDefineDefaultDir;
        zip->DefaultDir = cwd + "/";
    }
    zip->OnFileExists = [](TZipCommon&, const std::string&, TDateTime, TOverwriteMode& mode) {
        mode = omOverwrite;
    };
    zip->RecurseDirs = recurse;
    // As the peers do, a recursive add stores empty folders.
    zip->StoreEmptySubDirs = recurse;
    zip->Password = password;
    zip->OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, TDateTime,
                            TDateTime, std::uint32_t, std::uint32_t, int, int,
                            bool& replace) { replace = true; };
    zip->OnRenameDupeFile = [](TZipCommon&, const std::string&, std::string&, bool& rename) {
        rename = false;
    };
    zip->OnRead = [](TZipCommon& c, std::int64_t, int) { PrintRecord("added", c.Entry.FileName); };
    for (size_t f = i + 1; f < args.size(); ++f) {
        const fs::path path = fs::absolute(args[f], ec).lexically_normal();
        if (fs::is_directory(path, ec)) {
            if (recurse)
                zip->FileSpec.push_back((path / "*").string());
            else
                errors.push_back(args[f] + ": is a folder; use --recurse");
        } else {
            zip->FileSpec.push_back(path.string());
        }
    }
    zip->SetArchiveFile(args[i]);
    const int added = zip->FileSpec.empty() ? 0 : zip->Compress();
    return Finish(errors, added > 0);
}

int Delete(const std::vector<std::string>& args) {
    if (args.size() < 2) return 2;
    std::unique_ptr<TCompBase> zip = WriterFor(args[0]);
    if (!zip) return 2;
    std::vector<std::string> errors;
    AnswerWriter(*zip, errors);
    zip->Switch = swDelete;
    zip->FileSpec.assign(args.begin() + 1, args.end());
    zip->OnDeleteFile = [](TZipCommon&, const std::string& name, int, int) {
        PrintRecord("deleted", name);
    };
    zip->SetArchiveFile(args[0]);
    return Finish(errors, zip->Compress() > 0);
}

int Comment(const std::vector<std::string>& args) {
    std::string entry;
    size_t i = 0;
    if (args.size() >= 2 && args[0] == "--entry") {
        entry = args[1];
        i = 2;
    }
    if (args.size() != i + 1 && args.size() != i + 2) return 2;
    std::unique_ptr<TCompBase> zip = WriterFor(args[i]);
    if (!zip) return 2;
    std::vector<std::string> errors;
    AnswerWriter(*zip, errors);
    zip->SetArchiveFile(args[i]);
    const int count = zip->LoadComments();
    int index = -1;
    std::string name, comment;
    for (int e = 0; e < count && !entry.empty(); ++e) {
        zip->GetFileComment(e, name, comment);
        if (name == entry) {
            index = e;
            break;
        }
    }
    if (!entry.empty() && index < 0) {
        errors.push_back("No entry matches: " + entry);
        zip->CommitComments();
        return Finish(errors, false);
    }
    if (args.size() == i + 1) {
        if (entry.empty()) zip->GetArchiveComment(comment);
        std::fwrite(comment.data(), 1, comment.size(), stdout);
        zip->CommitComments();
        return Finish(errors, true);
    }
    if (entry.empty())
        zip->SetArchiveComment(args[i + 1]);
    else
        zip->SetFileComment(index, args[i + 1]);
    zip->CommitComments();
    return Finish(errors, true);
}

} // namespace arctool
