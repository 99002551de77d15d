// Names both ways between our writers and readers and the Linux peers, compared byte for
// byte: every format x the names below, written by a peer and extracted by ours, and
// written by ours and extracted by the peers.
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;
using testing::TempDir;

const std::vector<std::string> kGoodNames = {"café.txt", "ünï €.txt", "名前/ファイル.txt",
                                             "Привет.txt"};
// A name whose byte 0xFF is no UTF-8.
const std::string kBadName = "bad\xFF.txt";
// How ours shows and writes it: U+FFFD and the byte's hex digits.
const std::string kBadEscaped = "bad\xEF\xBF\xBD" "FF.txt";
// The byte read as code page 437 (U+00A0), as peers that take such a name for a DOS one
// write it.
const std::string kBadAsCp437 = "bad\xC2\xA0.txt";
// Debian's unzip leaves out a byte that is no UTF-8 in a Unix host's name.
const std::string kBadDropped = "bad.txt";

using Names = std::set<std::string>;

Names With(const std::string& bad) {
    Names names(kGoodNames.begin(), kGoodNames.end());
    names.insert(bad);
    return names;
}

void MakeSources(const fs::path& root) {
    for (const std::string& name : With(kBadName))
        testing::WriteFile(root / name, "hi\n");
}

// The files below root, as paths relative to it.
Names FilesBelow(const fs::path& root) {
    Names names;
    if (!fs::exists(root)) return names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) names.insert(fs::relative(e.path(), root).string());
    return names;
}

// The argv with {A} replaced by the archive and {D} by the folder.
std::vector<std::string> Filled(std::vector<std::string> argv, const fs::path& archive,
                                const fs::path& dir) {
    const auto replace = [](std::string& a, const std::string& mark, const std::string& value) {
        if (const auto at = a.find(mark); at != std::string::npos) a.replace(at, mark.size(), value);
    };
    for (std::string& a : argv) {
        replace(a, "{A}", archive.string());
        replace(a, "{D}", dir.string());
    }
    return argv;
}

std::string Arctool() {
    const char* tool = std::getenv("QM_ARCTOOL");
    return tool ? tool : "arctool";
}

std::string Shown(const Names& names) {
    std::string out;
    for (const std::string& n : names) {
        out += "\n  ";
        for (const unsigned char c : n) {
            if (c >= 0x80 || c < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// Extracts archive into out with ours; the tar that ours unpacks from a .tar.gz is
// extracted in its turn.
void ExtractByOurs(const fs::path& archive, const fs::path& out) {
    const auto run = RunCommand({Arctool(), "extract", archive.string(), out.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const fs::path tar = out / archive.stem();
    if (archive.extension() != ".gz" || !fs::exists(tar)) return;
    const auto inner = RunCommand({Arctool(), "extract", tar.string(), out.string()});
    EXPECT_EQ(inner.exitCode, 0) << inner.output;
    fs::remove(tar);
}

class NameTable : public ::testing::Test {
protected:
    void SetUp() override { MakeSources(tmp_ / "src"); }
    fs::path Src() const { return tmp_ / "src"; }
    TempDir tmp_;
    // The peers read and write names in a UTF-8 locale, as on a Linux desktop.
    testing::ScopedEnv locale_{"LC_ALL", "C.UTF-8"};
};

// How the peers extract: {A} the archive, {D} the folder to extract into.
const std::vector<std::string> kUnzip = {"unzip", "-q", "{A}", "-d", "{D}"};
const std::vector<std::string> k7zz = {"7zz", "x", "-y", "-bd", "-o{D}", "{A}"};
const std::vector<std::string> kBsdtar = {"bsdtar", "-xf", "{A}", "-C", "{D}"};
const std::vector<std::string> kTar = {"tar", "-xf", "{A}", "-C", "{D}"};
const std::vector<std::string> kPython = {
    "python3", "-c", "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])",
    "{A}", "{D}"};
const std::vector<std::string> kLhasa = {"env", "-C", "{D}", "lhasa", "xq", "{A}"};
const std::vector<std::string> kCabextract = {"cabextract", "-q", "-d", "{D}", "{A}"};

// ---- written by a peer, extracted by ours -------------------------------------------

struct PeerWritten {
    const char* label;
    const char* peer;
    const char* archive;
    // Run in the source folder; {A} the archive, the names follow.
    std::vector<std::string> create;
};

const PeerWritten kPeerWritten[] = {
    {"zip (Info-ZIP)", "zip", "p.zip", {"zip", "-q", "{A}"}},
    {"jar (Info-ZIP)", "zip", "p.jar", {"zip", "-q", "{A}"}},
    {"tar gnu", "tar", "p.tar", {"tar", "--format=gnu", "-cf", "{A}"}},
    {"tar ustar", "tar", "p.tar", {"tar", "--format=ustar", "-cf", "{A}"}},
    {"tar pax", "tar", "p.tar", {"tar", "--format=pax", "-cf", "{A}"}},
    {"tar.gz", "tar", "p.tar.gz", {"tar", "-czf", "{A}"}},
    {"cabinet (gcab)", "gcab", "p.cab", {"gcab", "-c", "{A}"}},
    {"ARJ", "arj", "p.arj", {"arj", "a", "-y", "{A}"}},
};

// Whether peer is missing (a failure under CI=true, else a skip of what label says).
bool PeerMissing(const std::string& label, const char* peer) {
    if (testing::HaveTool(peer)) return false;
    if (std::getenv("CI")) ADD_FAILURE() << "peer tool missing: " << peer;
    std::printf("[  SKIPPED ] %s: peer tool missing: %s\n", label.c_str(), peer);
    return true;
}

// Has row's peer put the files names (below src) into archive.
void MakeByPeer(const PeerWritten& row, const fs::path& src, const fs::path& archive,
                const Names& names) {
    fs::create_directories(archive.parent_path());
    std::vector<std::string> argv = {"env", "-C", src.string()};
    for (const std::string& a : Filled(row.create, archive, {}))
        argv.push_back(a);
    argv.insert(argv.end(), names.begin(), names.end());
    const auto run = RunCommand(argv);
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

// The files below the folder ours extracted archive into.
Names OursExtracted(const fs::path& archive) {
    const fs::path out = archive.parent_path() / "by-ours";
    fs::create_directories(out);
    ExtractByOurs(archive, out);
    return FilesBelow(out);
}

TEST_F(NameTable, PeerWrittenNamesExtractByOursUnchanged) {
    for (const PeerWritten& row : kPeerWritten) {
        SCOPED_TRACE(row.label);
        if (PeerMissing(row.label, row.peer)) continue;
        const fs::path archive = tmp_ / row.label / row.archive;
        MakeByPeer(row, Src(), archive, With(kBadName));
        // The invalid byte comes out in the escaped form, which adding it again undoes.
        const Names got = OursExtracted(archive);
        EXPECT_EQ(got, With(kBadEscaped)) << Shown(got);
    }
}

// Writes a RAR fixture of the files names below src: no Debian tool writes RAR. The
// names are in RAR's Unicode form, as a Windows host stores them (one that is no UTF-8
// as its bytes from a Unix host).
void MakeRar(const fs::path& src, const fs::path& archive, const Names& names) {
    const char* script = std::getenv("QM_RAR_FIXTURE");
    ASSERT_NE(script, nullptr);
    fs::create_directories(archive.parent_path());
    std::vector<std::string> argv = {"python3", script, archive.string(), "--unicode", "1"};
    for (const std::string& n : names)
        argv.push_back(n + "=" + (src / n).string());
    const auto run = RunCommand(argv);
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

// Writes an LHA fixture of the files names below src, as an LHA writer on a Unix host
// does (no Debian tool writes LHA): level-2 headers from host 'U', the UTF-8 name in the
// name header and its folders in the folder header, 0xFF after each.
void MakeLhaLevel2(const fs::path& src, const fs::path& archive, const Names& names) {
    const char* script = std::getenv("QM_LHA_MAKE");
    ASSERT_NE(script, nullptr);
    fs::create_directories(archive.parent_path());
    // The script takes each character of a JSON string as a byte.
    const auto bytes = [](std::string_view s) {
        std::string out;
        for (const unsigned char c : s) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        }
        return out;
    };
    std::vector<std::string> argv = {"python3", script, archive.string()};
    for (const std::string& n : names) {
        const size_t slash = n.rfind('/');
        std::string entry = R"({"level": 2, "os": "U", "file": ")" + (src / n).string() +
                            R"(", "name": ")" + bytes(n.substr(slash + 1)) + '"';
        if (slash != std::string::npos) {
            std::string folder = n.substr(0, slash + 1);
            std::replace(folder.begin(), folder.end(), '/', '\xFF');
            entry += R"(, "folder": ")" + bytes(folder) + '"';
        }
        argv.push_back(entry + "}");
    }
    const auto run = RunCommand(argv);
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

TEST_F(NameTable, RarUnicodeNamesExtractByOursUnchanged) {
    const fs::path archive = tmp_ / "rar" / "u.rar";
    MakeRar(Src(), archive, With(kBadName));
    const Names got = OursExtracted(archive);
    EXPECT_EQ(got, With(kBadEscaped)) << Shown(got);
}

// UTF-8 names in level-2 headers from a Unix host come out as lhasa extracts them.
TEST_F(NameTable, LhaUnixNamesExtractByOursAsByLhasa) {
    QM_REQUIRE_TOOL("lhasa");
    const Names names(kGoodNames.begin(), kGoodNames.end());
    const fs::path archive = tmp_ / "lha" / "u.lzh";
    MakeLhaLevel2(Src(), archive, names);
    const fs::path byLhasa = tmp_ / "lha" / "by-lhasa";
    fs::create_directories(byLhasa);
    const auto run = RunCommand(Filled(kLhasa, archive, byLhasa));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(FilesBelow(byLhasa), names) << Shown(FilesBelow(byLhasa));
    const Names got = OursExtracted(archive);
    EXPECT_EQ(got, names) << Shown(got);
}

std::string Repeated(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}
// A name longer than any fixed name buffer: two parts of about 240 bytes each (Linux
// takes at most 255 bytes a part), 485 bytes in all.
const std::string kLongName = Repeated("長い名前", 20) + "/" + Repeated("ファイル", 20) + ".txt";

// Every reader gives a long multi-byte name whole, from each writer whose format holds it.
TEST_F(NameTable, LongNamesExtractByOursWhole) {
    const fs::path src = tmp_ / "long-src";
    testing::WriteFile(src / kLongName, "hi\n");
    const Names names = {kLongName};
    for (const PeerWritten& row : kPeerWritten) {
        // ustar's parts hold 155 and 100 bytes, a cabinet's names 255.
        const std::string label = row.label;
        if (label == "tar ustar" || label == "cabinet (gcab)") continue;
        SCOPED_TRACE(label);
        if (PeerMissing(label, row.peer)) continue;
        const fs::path archive = tmp_ / "long" / label / row.archive;
        MakeByPeer(row, src, archive, names);
        EXPECT_EQ(OursExtracted(archive), names);
    }
    const fs::path rar = tmp_ / "long" / "rar" / "l.rar";
    MakeRar(src, rar, names);
    EXPECT_EQ(OursExtracted(rar), names) << "RAR";
    const fs::path lha = tmp_ / "long" / "lha" / "l.lzh";
    MakeLhaLevel2(src, lha, names);
    EXPECT_EQ(OursExtracted(lha), names) << "LHA";
}

// A RAR name longer than a Linux path (4,095 bytes) is never cut: the entry is reported
// and left out, and the entries after it are extracted.
TEST_F(NameTable, RarNameTooLongToHoldFailsAloud) {
    const std::string tooLong = Repeated(std::string(200, 'a') + "/", 25) + "x.txt";
    const fs::path file = Src() / "café.txt";
    const fs::path archive = tmp_ / "rar" / "l.rar";
    fs::create_directories(archive.parent_path());
    const auto made = RunCommand({"python3", std::getenv("QM_RAR_FIXTURE"), archive.string(),
                                  tooLong + "=" + file.string(), "short.txt=" + file.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const fs::path out = tmp_ / "rar" / "out";
    fs::create_directories(out);
    const auto run = RunCommand({Arctool(), "extract", archive.string(), out.string()});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_EQ(FilesBelow(out), Names{"short.txt"});
}

// ---- written by ours, extracted by the peers ----------------------------------------

struct PeerReader {
    const char* peer;
    // {A} the archive, {D} the folder to extract into.
    std::vector<std::string> extract;
    // What the peer makes of the invalid byte; none when it stops at such a name, so it
    // reads an archive of the other names.
    std::optional<std::string> bad;
};

// Ours: arctool extract (ExtractByOurs).
const std::vector<std::string> kOurs = {};

struct OursWritten {
    const char* label;
    const char* archive;
    std::vector<PeerReader> readers;
    // The format cannot hold the invalid byte so that it reads back: the add refuses
    // that name aloud and stores the others.
    bool refused = false;
};

std::vector<OursWritten> OursWrittenRows() {
    // A zip name that is no UTF-8 has no flag bit 11: python reads it as code page 437,
    // unzip leaves the byte out, the others keep it.
    const std::vector<PeerReader> zipReaders = {{"unzip", kUnzip, kBadDropped},
                                                {"7zz", k7zz, kBadName},
                                                {"bsdtar", kBsdtar, kBadName},
                                                {"python3", kPython, kBadAsCp437},
                                                {"ours", kOurs, kBadEscaped}};
    const std::vector<PeerReader> tarReaders = {{"tar", kTar, kBadName},
                                                {"bsdtar", kBsdtar, kBadName},
                                                {"7zz", k7zz, kBadName},
                                                {"ours", kOurs, kBadEscaped}};
    return {
        {"zip", "o.zip", zipReaders},
        {"jar", "o.jar", zipReaders},
        {"tar", "o.tar", tarReaders},
        {"tar.gz", "o.tar.gz", {{"tar", kTar, kBadName}, {"bsdtar", kBsdtar, kBadName},
                             {"ours", kOurs, kBadEscaped}}},
        // The byte 0xFF is LHA's folder separator (and bsdtar stops at an LHA name that
        // is no UTF-8).
        {"LHA", "o.lzh", {{"lhasa", kLhasa, std::nullopt},
                          {"bsdtar", kBsdtar, std::nullopt},
                          {"ours", kOurs, std::nullopt}}, true},
        // A cabinet name is code page 437, or UTF-8 under an attribute that the peers
        // take at its word (cabextract makes U+FFFD of a byte that is none, bsdtar
        // skips the entry).
        {"cabinet", "o.cab", {{"cabextract", kCabextract, std::nullopt},
                              {"bsdtar", kBsdtar, std::nullopt},
                              {"ours", kOurs, std::nullopt}}, true},
        // BH names say nothing of their encoding: the byte would read as code page 437.
        {"BH", "o.bh", {{"ours", kOurs, std::nullopt}}, true},
    };
}

// Adds the files below src to row's archive with ours and has each reader extract it.
void CheckOursWritten(const OursWritten& row, const fs::path& src, const fs::path& work) {
    SCOPED_TRACE(row.label);
    // The archive of every name, and one without the invalid byte.
    const fs::path archive = work / row.label / row.archive;
    const fs::path goodOnly = work / row.label / "good" / row.archive;
    for (const fs::path& a : {archive, goodOnly}) {
        fs::create_directories(a.parent_path());
        std::vector<std::string> argv = {"env", "-C", src.string(), Arctool(), "add", "--recurse",
                                         a.string()};
        if (a == archive)
            argv.push_back("*");
        else
            argv.insert(argv.end(), kGoodNames.begin(), kGoodNames.end());
        if (a == archive && row.refused) {
            argv = {"sh", "-c", "\"$@\" 2>&1", "sh"};
            argv.insert(argv.end(), {"env", "-C", src.string(), Arctool(), "add", "--recurse",
                                     a.string(), "*"});
        }
        const auto add = RunCommand(argv);
        if (a == archive && row.refused) {
            EXPECT_EQ(add.exitCode, 1) << add.output;
            EXPECT_NE(add.output.find("Invalid file name: "), std::string::npos) << add.output;
        } else {
            ASSERT_EQ(add.exitCode, 0) << add.output;
        }
    }
    for (const PeerReader& reader : row.readers) {
        SCOPED_TRACE(reader.peer);
        const bool ours = std::string(reader.peer) == "ours";
        if (!ours && PeerMissing(std::string(row.label) + " by " + reader.peer, reader.peer)) continue;
        const fs::path out = work / row.label / (std::string("by-") + reader.peer);
        fs::create_directories(out);
        const fs::path& read = reader.bad || row.refused ? archive : goodOnly;
        if (ours) {
            ExtractByOurs(read, out);
        } else {
            const auto run = RunCommand(Filled(reader.extract, read, out));
            EXPECT_EQ(run.exitCode, 0) << run.output;
        }
        const Names got = FilesBelow(out);
        EXPECT_EQ(got, reader.bad ? With(*reader.bad) : Names(kGoodNames.begin(), kGoodNames.end()))
            << Shown(got);
    }
}

// The sources as their names are on disk, and as ours extracted them (the invalid byte
// escaped): both are stored as the same bytes.
struct SourceForm {
    const char* label;
    std::string bad;
};
const SourceForm kSourceForms[] = {{"real bytes", kBadName}, {"escaped", kBadEscaped}};

TEST_F(NameTable, OursWrittenNamesExtractByPeersUnchanged) {
    for (const SourceForm& form : kSourceForms) {
        SCOPED_TRACE(form.label);
        const fs::path src = tmp_ / form.label / "src";
        for (const std::string& name : With(form.bad))
            testing::WriteFile(src / name, "hi\n");
        for (const OursWritten& row : OursWrittenRows())
            CheckOursWritten(row, src, tmp_ / form.label);
    }
}

// A name ours extracted in the escaped form goes back into an archive as the byte it
// stands for.
TEST_F(NameTable, EscapedNameIsStoredAsItsByteAgain) {
    QM_REQUIRE_TOOL("tar");
    const fs::path first = tmp_ / "first.tar";
    ASSERT_EQ(RunCommand({"tar", "-cf", first.string(), "-C", Src().string(), kBadName}).exitCode, 0);
    const fs::path out = tmp_ / "out";
    fs::create_directories(out);
    ASSERT_EQ(RunCommand({Arctool(), "extract", first.string(), out.string()}).exitCode, 0);
    ASSERT_EQ(FilesBelow(out), Names{kBadEscaped});
    const fs::path again = tmp_ / "again.tar";
    ASSERT_EQ(RunCommand({"env", "-C", out.string(), Arctool(), "add", again.string(), "*"}).exitCode,
              0);
    const auto listed = RunCommand({"tar", "--quoting-style=literal", "-tf", again.string()});
    EXPECT_EQ(listed.output, kBadName + "\n");
}

// A gzip file keeps the name byte for byte: gzip restores it, and ours gives it in the
// escaped form.
TEST_F(NameTable, GzipNamesReadBackByGzipAndOurs) {
    QM_REQUIRE_TOOL("gzip");
    for (const SourceForm& form : kSourceForms) {
        SCOPED_TRACE(form.label);
        const fs::path work = tmp_ / "gzip" / form.label;
        testing::WriteFile(work / "src" / form.bad, "hi\n");
        fs::create_directories(work / "gz");
        const auto add = RunCommand({"env", "-C", (work / "src").string(), Arctool(), "add",
                                     (work / "gz" / "x.gz").string(), form.bad});
        ASSERT_EQ(add.exitCode, 0) << add.output;
        Names made;
        for (const auto& e : fs::directory_iterator(work / "gz"))
            made.insert(e.path().filename().string());
        ASSERT_EQ(made.size(), 1u) << Shown(made);
        const fs::path gz = work / "gz" / *made.begin();
        const fs::path byGzip = work / "by-gzip";
        fs::create_directories(byGzip);
        fs::copy_file(gz, byGzip / gz.filename());
        const auto run = RunCommand({"gzip", "-dN", (byGzip / gz.filename()).string()});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(FilesBelow(byGzip), Names{kBadName}) << Shown(FilesBelow(byGzip));
        const fs::path byOurs = work / "by-ours";
        fs::create_directories(byOurs);
        ExtractByOurs(gz, byOurs);
        EXPECT_EQ(FilesBelow(byOurs), Names{kBadEscaped}) << Shown(FilesBelow(byOurs));
    }
}

// The engine takes a backslash for a folder separator, so a Linux name holding one is
// refused aloud in every format (status 1, named) and the other files are added.
TEST_F(NameTable, BackslashNamesAreRefusedAloud) {
    const std::string slashed = "a\\b.txt";
    testing::WriteFile(Src() / slashed, "hi\n");
    for (const char* archive : {"o.zip", "o.jar", "o.tar", "o.tar.gz", "o.lzh", "o.bh", "o.cab", "x.gz"}) {
        SCOPED_TRACE(archive);
        const fs::path path = tmp_ / "backslash" / archive;
        fs::create_directories(path.parent_path());
        const auto add = RunCommand({"sh", "-c", "\"$@\" 2>&1", "sh", "env", "-C", Src().string(),
                                     Arctool(), "add", path.string(), slashed, "café.txt"});
        EXPECT_EQ(add.exitCode, 1) << add.output;
        EXPECT_NE(add.output.find("Invalid file name: " + (Src() / slashed).string()),
                  std::string::npos) << add.output;
        const fs::path out = tmp_ / "backslash" / (std::string("by-ours-") + archive);
        fs::create_directories(out);
        // The gzip writer makes one file a source, named after it.
        ExtractByOurs(std::string(archive) == "x.gz" ? path.parent_path() / "café.gz" : path, out);
        EXPECT_EQ(FilesBelow(out), Names{"café.txt"}) << Shown(FilesBelow(out));
    }
}

// Names keep their case here: a name given whole, without wildcards, deletes or adds only
// the entry it spells, never one that differs from it in case alone.
TEST_F(NameTable, ANameGivenWholeKeepsTheOtherCase) {
    const fs::path src = tmp_ / "case" / "src";
    using Contents = std::map<std::string, std::string>;
    struct Run {
        const char* command;
        Contents extracted; // afterwards, by ours
    };
    const Run runs[] = {
        {"delete", {{"A.txt", "old A\n"}, {"keep.txt", "keep\n"}}},
        {"add", {{"A.txt", "old A\n"}, {"a.txt", "new a\n"}, {"keep.txt", "keep\n"}}}};
    for (const char* archive : {"o.zip", "o.tar", "o.tar.gz", "o.lzh", "o.bh"})
        for (const Run& run : runs) {
            SCOPED_TRACE(std::string(archive) + " " + run.command);
            fs::remove_all(tmp_ / "case");
            testing::WriteFile(src / "A.txt", "old A\n");
            testing::WriteFile(src / "a.txt", "old a\n");
            testing::WriteFile(src / "keep.txt", "keep\n");
            const fs::path path = tmp_ / "case" / archive;
            ASSERT_EQ(RunCommand({"env", "-C", src.string(), Arctool(), "add", path.string(), "*"})
                          .exitCode, 0);
            // Both sources change; only the one named goes in again.
            for (const char* name : {"A.txt", "a.txt"}) {
                testing::WriteFile(src / name, std::string("new ") + name[0] + "\n");
                fs::last_write_time(src / name, fs::last_write_time(src / name) + std::chrono::hours(1));
            }
            const auto edit = RunCommand(
                {"env", "-C", src.string(), Arctool(), run.command, path.string(), "a.txt"});
            EXPECT_EQ(edit.exitCode, 0) << edit.output;
            const fs::path out = tmp_ / "case" / "out";
            fs::create_directories(out);
            ExtractByOurs(path, out);
            Contents extracted;
            for (const std::string& name : FilesBelow(out))
                extracted[name] = testing::ReadFile(out / name);
            EXPECT_EQ(extracted, run.extracted);
        }
}

// A file added again under a name with an invalid byte replaces its entry, in the
// formats where such a name reads back as it was added (in LHA the byte is a folder
// separator, BH and cabinets read it as code page 437).
TEST_F(NameTable, FileAddedAgainReplacesItsEntry) {
    const fs::path file = Src() / kBadName;
    for (const char* archive : {"o.zip", "o.jar", "o.tar"}) {
        SCOPED_TRACE(archive);
        const fs::path path = tmp_ / archive;
        for (const char* text : {"hi\n", "hello\n"}) {
            testing::WriteFile(file, text);
            fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1));
            const auto add = RunCommand(
                {"env", "-C", Src().string(), Arctool(), "add", path.string(), kBadName});
            ASSERT_EQ(add.exitCode, 0) << add.output;
        }
        const auto listed = RunCommand({Arctool(), "list", path.string()});
        EXPECT_EQ(listed.output.substr(0, listed.output.find('\n')).substr(0, kBadEscaped.size()),
                  kBadEscaped);
        EXPECT_NE(listed.output.find("total\t1\t"), std::string::npos) << listed.output;
    }
}

} // namespace
} // namespace qm
