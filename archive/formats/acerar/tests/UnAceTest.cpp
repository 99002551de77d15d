// The ACE reader against a fake library that plays the callbacks an ACE library
// makes, over archives whose headers ace_headers.py writes.
#include "archive/formats/acerar/UnAce.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/cab/tests/CabTestSupport.h"
#include "archive/formats/testing/ReaderRun.h"
#include "platform/LibraryLoader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace platform::acelib;
using testing::ReaderRun;
using testing::RunReader;

struct FakeEntry {
    FakeEntry(std::string n, std::string d, std::string pw = {}, int vol = 0)
        : name(std::move(n)), data(std::move(d)), password(std::move(pw)), volume(vol) {}
    std::string name;
    std::string data;
    std::string password; // asked for when set; a wrong answer fails the check
    int volume = 0;       // asked for before the entry when set
    bool folder = false;
};

// The fake library: what it plays, what it was told.
struct Fake {
    // Static because the library's entry points are plain functions with no object to reach. The
    // state outlives a test: SetUp clears told, Ace replaces entries and ACEInitDll overwrites
    // global.
    static inline std::vector<FakeEntry> entries;
    static inline AceGlobalData global;
    static inline std::vector<std::string> told;
};

// Fills in Global for every call, so callers leave it null. The struct is passed by value, so a
// caller's own copy keeps its fields for the next event.
int Ask(AceCallback callback, AceCallbackData d) {
    d.Global = &Fake::global;
    return callback(d);
}

// lstat does not follow links, so a link to a missing file still counts as existing.
bool Exists(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

// One run over the entries; op is kAceOperationTest or kAceOperationExtract.
int Play(const std::string& dest, int op) {
    // Plays each entry in a fixed order: volume question, entry start, password question,
    // overwrite question, the write, progress, result. Returns 1 as soon as an answer stops the
    // run and 0 after the last entry. An entry the reader skips gets no result event.
    const AceGlobalData& g = Fake::global;
    Ask(g.InfoCallback, {nullptr, kAceInfoCountRestart});
    for (const FakeEntry& e : Fake::entries) {
        if (e.volume) {
            char buffer[512] = {};
            AceCallbackData v;
            v.Code = kAceRequestNextVolume;
            v.Type = kAceRequestArchive;
            v.Volume = e.volume;
            v.Buffer = buffer;
            v.BufferSize = sizeof buffer;
            const int answer = Ask(g.RequestCallback, v);
            // Noted before the abort check, so a test can see the answer that stopped the run.
            Fake::told.push_back("volume " + std::to_string(answer));
            if (answer == kAceAbort) return 1;
        }
        char target[1024] = {};
        // The folder and the name are joined without a separator, so dest has to end in one. The
        // zeroed buffer and the size minus one keep the last byte zero however long the name is.
        // The reader is handed the buffer itself, and the write below goes to whatever path it
        // then holds.
        std::strncpy(target, (dest + e.name).c_str(), sizeof target - 1);
        AceCallbackData s;
        s.Type = op;
        s.FileName = e.name.c_str();
        s.Target = target;
        s.TargetSize = sizeof target;
        s.PackedSize = s.UnpackedSize = static_cast<std::uint32_t>(e.data.size());
        s.FileTime = 0x5A216000;
        s.Attributes = e.folder ? 0x10 : 0x20;
        s.Code = kAceStateEntry;
        const int begin = Ask(g.StateCallback, s);
        if (begin == kAceAbort) return 1;
        if (begin == kAceSkip) continue;
        bool ok = true;
        if (!e.password.empty()) {
            char password[16] = {};
            AceCallbackData p;
            p.Code = kAceRequestPassword;
            p.Type = kAceRequestFile;
            p.Buffer = password;
            p.BufferSize = sizeof password;
            if (Ask(g.RequestCallback, p) != kAceContinue) return 1;
            // A wrong password does not stop the entry: its data is still written and passed on,
            // and only CrcOk in the result event says that it failed.
            ok = e.password == password;
            Fake::told.push_back(std::string("password ") + password);
        }
        if (op == kAceOperationExtract && !e.folder) {
            if (Exists(target)) {
                // Asked on a copy, so the entry's own event data stays as it is for the progress
                // and result events.
                AceCallbackData q = s;
                q.Code = kAceRequestTargetExists;
                q.Type = kAceRequestFile;
                const int answer = Ask(g.RequestCallback, q);
                if (answer == kAceAbort) return 1;
                if (answer == kAceSkip) continue;
            }
            // The file is on disk before the progress event, so a reader that aborts there has a
            // written file to deal with.
            testing::WriteFile(target, e.data);
        }
        s.Code = kAceStateProgress;
        s.Block = e.data.data();
        s.BlockSize = e.data.size();
        if (Ask(g.StateCallback, s) == kAceAbort) return 1;
        s.Code = kAceStateResult;
        s.CrcOk = ok;
        Ask(g.StateCallback, s);
    }
    return 0;
}

// The lambdas capture nothing, which lets them serve as plain function pointers. Testing and
// extracting run Play; reading and listing answer 0 without calling back.
void RegisterFake() {
    platform::RegisterLibrary(
        kAceLibrary,
        {{"ACEInitDll", platform::AsProc<AceInitDllFn>([](AceInitDllData& d) {
              Fake::global = d.GlobalData;
              return 0;
          })},
         {"ACEReadArchiveData", platform::AsProc<AceReadArchiveDataFn>([](const char*, void*) {
              return 0;
          })},
         {"ACEList", platform::AsProc<AceListFn>([](const char*, void*) { return 0; })},
         {"ACETest", platform::AsProc<AceTestFn>([](const char*, AceTestData&) {
              return Play({}, kAceOperationTest);
          })},
         {"ACEExtract", platform::AsProc<AceExtractFn>([](const char*, AceExtractData& d) {
              return Play(d.DestinationDir, kAceOperationExtract);
          })}});
}

class UnAceTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterArchiveFormats();
        RegisterFake();
        // The notes are static and would otherwise carry over from the test before.
        Fake::told.clear();
    }
    // Turns the fake off for whatever runs next. Ace turns it on again, so a test that needs the
    // library has to call Ace first.
    void TearDown() override { platform::SetLibraryEnabled(kAceLibrary, false); }
    // An archive with the entries' headers, and the fake playing them.
    fs::path Ace(std::vector<FakeEntry> entries) {
        std::string args;
        for (const FakeEntry& e : entries) {
            if (e.folder) {
                args += " " + testing::Quoted(e.name + "/");
                continue;
            }
            // Data files are named by the length of the arguments so far: data0 first, then larger
            // numbers, as each entry adds text. Entry names would not do, since one test uses
            // names like ../x.
            const std::string file = "data" + std::to_string(args.size());
            testing::WriteFile(dir / file, e.data);
            args += " " + testing::Quoted(e.name + "=" + file);
        }
        // QM_SOURCE_DIR has to be set, as a std::string cannot be built from a null pointer.
        const std::string script = std::string(std::getenv("QM_SOURCE_DIR")) +
                                   "/archive/formats/acerar/tests/ace_headers.py";
        EXPECT_EQ(testing::Shell(dir.path(), "python3 " + testing::Quoted(script) + " t.ace" + args), 0);
        platform::SetLibraryEnabled(kAceLibrary, true);
        // Moved only after the loop above has read the entries for the script.
        Fake::entries = std::move(entries);
        return dir / "t.ace";
    }
    // Overwrite questions answered by writing the entry under another name.
    static void RenameExistingTo(TUnACE& reader, std::string renamed) {
        reader.ConfirmOverwrites = true;
        // Captures the name by value, because the handler runs after this function has returned.
        reader.TUnBase::OnFileExists = [renamed](TZipCommon&, const std::string&, std::string& newName,
                                                 TOverwriteMode& mode) {
            newName = renamed;
            mode = omOverwrite;
        };
    }
    testing::TempDir dir;
};

TEST_F(UnAceTest, SelectionLeavesNoOtherFiles) {
    const fs::path ace = Ace({{"a", "alpha"}, {"b", "beta"}, {"c", "gamma"}});
    TUnACE reader;
    // The fake offers a, b and c in turn. The reader has to skip the two that were not selected,
    // so neither a verdict nor a file may appear for them.
    const ReaderRun run = RunReader(reader, ace, dir / "out", {"b"});
    EXPECT_EQ(run.verdicts, (std::vector<std::pair<std::string, bool>>{{"b", true}}));
    EXPECT_EQ(testing::Tree(dir / "out"), (std::map<std::string, std::string>{{"b", "beta"}}));

    TUnACE tester;
    const ReaderRun test = RunReader(tester, ace);
    EXPECT_EQ(test.verdicts.size(), 3u);
    EXPECT_TRUE(test.AllPassed());
}

// An entry renamed in OnFileExists is written under the new name; the file at the
// library's target is back in place afterwards.
TEST_F(UnAceTest, RenamedEntryKeepsTheFileAtTheTarget) {
    const fs::path ace = Ace({{"a", "new a"}});
    testing::WriteFile(dir / "out/a", "old a");
    TUnACE reader;
    RenameExistingTo(reader, "renamed");
    const ReaderRun run = RunReader(reader, ace, dir / "out");
    EXPECT_TRUE(run.AllPassed());
    EXPECT_EQ(testing::Tree(dir / "out"),
              (std::map<std::string, std::string>{{"a", "old a"}, {"renamed", "new a"}}));
}

// A run the library stops inside a renamed entry puts the file it moved aside back.
TEST_F(UnAceTest, StoppedEntryPutsTheFileAtTheTargetBack) {
    // The password question comes before the write, so the refusal stops Play with nothing written
    // and no result event. The failed verdict and the restored file are the reader's own doing.
    const fs::path ace = Ace({{"a", "new a", "pw"}});
    testing::WriteFile(dir / "out/a", "old a");
    TUnACE reader;
    RenameExistingTo(reader, "renamed");
    reader.OnGetPassword = [](TZipCommon&, const std::string&, std::string&, bool& go) {
        go = false;
    };
    const ReaderRun run = RunReader(reader, ace, dir / "out");
    EXPECT_EQ(run.verdicts, (std::vector<std::pair<std::string, bool>>{{"a", false}}));
    EXPECT_EQ(testing::Tree(dir / "out"), (std::map<std::string, std::string>{{"a", "old a"}}));
}

TEST_F(UnAceTest, Passwords) {
    const fs::path ace = Ace({{"p", "secret data", "pw"}});
    const struct {
        const char* what;
        std::vector<std::pair<std::string, bool>> answers; // password, go
        std::vector<std::string> errors;
        std::vector<std::pair<std::string, bool>> verdicts;
    } rows[] = {
        {"right", {{"pw", true}}, {}, {{"p", true}}},
        {"wrong", {{"nope", true}}, {}, {{"p", false}}},
        // The library stops inside the entry: it fails all the same.
        {"refused", {{"", false}}, {"26517 p"}, {{"p", false}}},
        {"empty three times", {{"", true}, {"", true}, {"", true}}, {"26522 p"}, {{"p", false}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A file left by the row before would bring up the overwrite question.
        fs::remove_all(dir / "out");
        std::size_t asked = 0;
        TUnACE reader;
        reader.OnGetPassword = [&](TZipCommon&, const std::string&, std::string& password,
                                   bool& go) {
            // Past the end of the list the last answer repeats, so a reader that asks too often
            // still gets an answer and fails on the count below.
            const auto& answer = row.answers.at(std::min(asked++, row.answers.size() - 1));
            password = answer.first;
            go = answer.second;
        };
        const ReaderRun run = RunReader(reader, ace, dir / "out");
        EXPECT_EQ(run.errors, row.errors);
        EXPECT_EQ(run.verdicts, row.verdicts);
        // Play puts the question once per entry, so the three calls of the last row come from the
        // reader asking again after an empty answer.
        EXPECT_EQ(asked, row.answers.size());
    }
    // With no handler at all the error has a code of its own, apart from the refused and the empty
    // answer.
    TUnACE unasked;
    const ReaderRun run = RunReader(unasked, ace, dir / "out2");
    EXPECT_EQ(run.errors, std::vector<std::string>{"25270 p"});
    EXPECT_EQ(run.verdicts, (std::vector<std::pair<std::string, bool>>{{"p", false}}));
}

TEST_F(UnAceTest, NextVolume) {
    const fs::path ace = Ace({{"a", "alpha"}, {"b", "beta", "", 1}});
    // The handler points the reader to this empty file; the fake does not open volumes itself.
    testing::WriteFile(dir / "t.c00", "");
    std::string asked;
    TUnACE reader;
    reader.OnNextVolume = [&](TZipCommon&, std::string& name, const std::string&, bool,
                              bool& cancel) {
        asked = fs::path(name).filename().string();
        name = (dir / "t.c00").string();
        cancel = false;
    };
    ReaderRun run = RunReader(reader, ace, dir / "out");
    EXPECT_FALSE(asked.empty());
    EXPECT_EQ(run.verdicts.size(), 2u);

    TUnACE without;
    run = RunReader(without, ace, dir / "out2");
    EXPECT_EQ(run.errors, std::vector<std::string>{"25270 t.ace"});
    // Only the first entry was played: the fake noted the answer 2 and stopped before the second
    // one started.
    EXPECT_EQ(run.verdicts.size(), 1u);
    EXPECT_EQ(Fake::told.back(), "volume 2");
}

TEST_F(UnAceTest, TraversalNamesStayInside) {
    const fs::path ace =
        Ace({{"../x", "1"}, {"/abs", "2"}, {"a\\..\\..\\x", "3"}, {"C:\\x", "4"}, {"ok", "5"}});
    // The target lies one level below work, so a file that climbs out of it once lands where Tree
    // finds it.
    fs::create_directories(dir / "work/out");
    TUnACE reader;
    RunReader(reader, ace, dir / "work/out");
    // A search with rfind at position 0 matches only at the start, so this asks for paths that
    // begin with out.
    for (const auto& entry : testing::Tree(dir / "work"))
        EXPECT_EQ(entry.first.rfind("out", 0), 0u) << entry.first;
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_FALSE(fs::exists("/abs"));
    // The plain entry after the four odd names is still extracted.
    EXPECT_EQ(testing::ReadFile(dir / "work/out/ok"), "5");
}

// Each selected file fails by name, with why, in a test and an extraction.
TEST_F(UnAceTest, WithoutTheLibrary) {
    const fs::path ace = Ace({{"a", "alpha"}, {"b", "beta"}});
    // Has to follow Ace, which enables the library.
    platform::SetLibraryEnabled(kAceLibrary, false);
    for (const bool test : {true, false}) {
        TUnACE reader;
        std::vector<std::string> errors;
        std::vector<std::pair<std::string, bool>> verdicts;
        // The handlers are set by hand here, to record the extended text next to the code and the
        // name.
        reader.OnError = [&errors](TZipCommon&, const std::string& file,
                                   const std::string& extended, const std::string&, int code) {
            errors.push_back(std::to_string(code) + " " + file + " " + extended);
        };
        reader.OnEnd = [&verdicts](TZipCommon& c, const std::string&, bool pass) {
            verdicts.emplace_back(c.Entry.FileName, pass);
        };
        reader.FileSpec = {"*"};
        reader.SetArchiveFile(ace.string());
        if (test) {
            reader.Test();
        } else {
            reader.SetExtractDir((dir / "out").string());
            EXPECT_EQ(reader.Extract(), 0);
        }
        EXPECT_EQ(errors, (std::vector<std::string>{"25262 a not supported by this build",
                                                    "25262 b not supported by this build"}));
        EXPECT_EQ(verdicts,
                  (std::vector<std::pair<std::string, bool>>{{"a", false}, {"b", false}}));
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
}

} // namespace
} // namespace qm
