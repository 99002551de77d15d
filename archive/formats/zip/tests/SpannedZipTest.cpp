// Zip archives spread over volumes: split sets written by the peer (x.z01, x.z02, ...,
// x.zip carry the same records and disk numbers as a set spread over disks), and sets
// we spread over the disks of a fake drive, are read through the disk questions, whose
// handlers put the wanted volume in place at the archive's name, as an application
// swaps disks.
#include "archive/core/tests/CoreTestSupport.h"
#include "archive/formats/zip/tests/DiskSpanRig.h"
#include "archive/formats/zip/tests/ZipFixture.h"
#include "archive/core/EngineError.h"
#include "archive/formats/zip/UnZip.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/testing/ReaderRun.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

// The files of got whose bytes differ from those of want, or that either lacks.
std::vector<std::string> Differences(const fs::path& got, const fs::path& want) {
    // Maps relative paths to file contents. A root that does not exist gives an empty map, so a
    // run that wrote nothing shows all wanted files as missing. Folders are left out, so an absent
    // empty folder is not noticed.
    const auto tree = [](const fs::path& root) {
        std::map<std::string, std::string> files;
        if (fs::exists(root))
            for (const auto& e : fs::recursive_directory_iterator(root))
                if (e.is_regular_file())
                    files[fs::relative(e.path(), root).string()] = testing::ReadFile(e.path());
        return files;
    };
    const auto a = tree(got), b = tree(want);
    std::vector<std::string> names;
    // The first pass finds extra and differing files, the second those that got lacks. With a and
    // a changed b in got, and a, b and c in want, the result is "b", "c (missing)".
    for (const auto& [name, bytes] : a)
        if (!b.contains(name) || b.at(name) != bytes) names.push_back(name);
    for (const auto& [name, bytes] : b)
        if (!a.contains(name)) names.push_back(name + " (missing)");
    return names;
}

// Sources in src are packed into volumes in set, and one volume at a time is copied to drive, the
// path the reader opens. The reader's disk questions go through Answer, which records them and
// swaps the volume. Errors, verdicts and requests pile up over runs, so a test that runs the
// reader again must clear those it compares and put the starting volume back. The member volumes
// must be right before Volume or Insert is used, because the last volume has a different name from
// the others.
class SpannedZipTest : public ::testing::Test {
protected:
    // UnassignedQuestionIsReported calls this again to restore the handlers, so it has to stand
    // being repeated: folders may exist already, and the volumes in set are left alone.
    void SetUp() override {
        RegisterArchiveFormats();
        fs::create_directories(dir / "src/sub");
        fs::create_directories(dir / "set");
        fs::create_directories(dir / "drive");
        // Stored (.bin) and deflated entries, three of them longer than a volume.
        testing::WriteFile(dir / "src/big.bin", testing::NoiseBytes(150000, 3));
        testing::WriteFile(dir / "src/text.txt", testing::MixedBytes(300000, 5));
        testing::WriteFile(dir / "src/small.txt", "hello\n");
        testing::WriteFile(dir / "src/sub/noise.dat", testing::NoiseBytes(70000, 9));
        testing::WriteFile(dir / "src/sub/mid.txt", testing::MixedBytes(40000, 7));

        // An error becomes "code file ext volume", with the folder cut from the file since the
        // temporary path differs between runs. An empty field still leaves its space, so two
        // spaces in a row mean an empty ext.
        reader.OnError = [this](TZipCommon&, const std::string& file, const std::string& ext,
                                const std::string& volume, int code) {
            errors.push_back(std::to_string(code) + " " + fs::path(file).filename().string() + " " +
                             ext + " " + volume);
        };
        // Keyed by the file name without its folder: a second report for the same name replaces
        // the first, so names in a test set should differ.
        reader.OnEnd = [this](TZipCommon&, const std::string& file, bool pass) {
            verdicts[fs::path(file).filename().string()] = pass;
        };
        // This question carries no volume number, so it is recorded as "last" and answered with
        // the highest number.
        reader.OnGetZipLastDisk = [this](TZipCommon&, bool& cancel) {
            cancel = !Answer("last", volumes);
        };
        reader.OnGetZipFirstDisk = [this](TZipCommon&, bool& cancel) { cancel = !Answer("1", 1); };
        // The number arrives as text and must begin with digits, or std::stoi throws. The text
        // itself is what gets recorded and compared.
        reader.OnGetZipNextDisk = [this](TZipCommon&, const std::string& number, bool& cancel) {
            cancel = !Answer(number, std::stoi(number));
        };
    }

    // Splits the peer's archive of src into 64 KB volumes; options go to zip.
    void PeerSet(const std::vector<std::string>& options) {
        // The shell takes src as $0 and the rest as "$@", so no argument needs quoting. Changing
        // into src first makes the stored names relative to it. The options come first, then the
        // archive path, then the "." that ends the script.
        std::vector<std::string> argv = {"sh", "-c",
                                         "cd \"$0\" && exec zip -q -r -s 64k -n .bin \"$@\" . ",
                                         (dir / "src").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back((dir / "set/x.zip").string());
        // A failed ASSERT leaves this helper but not the test that called it; the volumes are then
        // not counted again.
        ASSERT_EQ(testing::RunCommand(argv).exitCode, 0);
        CountVolumes();
    }
    void CountVolumes() {
        volumes = 0;
        // Counts x.z01, x.z02 and so on together with x.zip, as they share the stem x. Volumes
        // left over from an earlier, longer set would be counted too, so the folder has to be
        // emptied before a new set is made.
        for (const auto& e : fs::directory_iterator(dir / "set"))
            if (e.path().stem() == "x") ++volumes;
        // The tests put questions about volumes 2 and 3 and expect others to follow or precede
        // them, which a shorter set could not provide.
        ASSERT_GE(volumes, 4) << "the set is expected to spread over several volumes";
        // The reader starts with the first volume in the drive.
        Insert(1);
    }
    // With volumes at 4, Volume(3) is x.z03 and Volume(4) is x.zip. A stale count would give the
    // last volume the wrong name.
    fs::path Volume(int number) const {
        char ext[16];
        std::snprintf(ext, sizeof ext, ".z%02d", number);
        return dir / "set" / (number == volumes ? std::string("x.zip") : "x" + std::string(ext));
    }
    // The path stays the same while its content changes, as with a disk drive. A volume that does
    // not exist makes copy_file throw.
    void Insert(int number) {
        fs::copy_file(Volume(number), drive, fs::copy_options::overwrite_existing);
    }
    // Records the question and answers it through the scripted answer, if any, else
    // by putting the volume in place. A run that asks more than any set here needs is
    // refused, so that it ends.
    bool Answer(const std::string& question, int number) {
        // Recorded before the limit is looked at, so a refused question is in the list too: the
        // 65th is recorded and then refused.
        requests.push_back(question);
        if (requests.size() > kQuestionLimit) return false;
        // A scripted answer takes over completely and has to call Insert itself if a volume is to
        // be in place.
        if (answer) return answer(question, number);
        Insert(number);
        return true;
    }
    // The file selection is set anew each time, so a narrow one does not carry over to the next
    // run. The result is the reader's count of entries, which the tests expect to leave out
    // folders. Recorded questions, errors and verdicts are not cleared here.
    int Run(bool test, std::vector<std::string> spec = {"*"}) {
        reader.SetArchiveFile(drive.string());
        reader.SetExtractDir((dir / "out").string());
        reader.FileSpec = std::move(spec);
        return test ? reader.Test() : reader.Extract();
    }
    // The questions of a run that asks for every volume once, in order.
    std::vector<std::string> EveryVolumeInOrder() const {
        // For four volumes this is last, 1, 2, 3, 4. The last volume appears twice: first for the
        // directory, then again when the data reaches it.
        std::vector<std::string> expected = {"last"};
        for (int n = 1; n <= volumes; ++n)
            expected.push_back(std::to_string(n));
        return expected;
    }
    // No verdicts at all counts as a failure, so a run that stops before its first entry cannot
    // look like a success.
    bool AllPassed() const {
        for (const auto& [name, pass] : verdicts)
            if (!pass) return false;
        return !verdicts.empty();
    }

    // A set spread by hand over four volumes of 4096 bytes: a.bin runs from the first
    // into the last, which begins with head (inside a.bin's data), then b.txt and the
    // directory.
    void HandSet(const std::string& head) {
        // The volumes are cut from one built archive, so the place of head depends on the exact
        // length of all that comes before it.
        testing::ZipFixture set;
        set.prefix = "PK\7\x08";
        set.volumeSize = 4096;
        // Where a.bin's data start: prefix, local header and the five letters of its name. With
        // the 30-byte zip header that is 4 + 30 + 5 = 39, so 12288 - 39 = 12249 bytes of noise
        // fill three volumes exactly and head opens the fourth. Changing the name or the prefix
        // moves this.
        const std::size_t dataAt = set.prefix.size() + sizeof(TZipLocalHeader) + 5;
        handFiles = {{"a.bin", testing::NoiseBytes(3 * 4096 - dataAt, 5) + head +
                                   testing::NoiseBytes(300, 6)},
                     {"b.txt", "hello\n"}};
        // The map runs in name order, which puts a.bin before b.txt as the layout needs.
        for (const auto& [name, data] : handFiles) {
            testing::FixtureEntry e = testing::Entry(name, data);
            e.crc = static_cast<std::uint32_t>(
                ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
            set.entries.push_back(std::move(e));
        }
        const std::vector<std::string> cut = set.Volumes(set.Build());
        ASSERT_EQ(cut.size(), 4u);
        // Confirms the computed layout: a shift by one byte would leave the test running without
        // the head it is about.
        ASSERT_EQ(cut.back().substr(0, head.size()), head);
        fs::remove_all(dir / "set");
        fs::create_directories(dir / "set");
        // Has to be set before the files are written, since Volume names the last one x.zip by
        // comparing with it. CountVolumes then counts again from the folder and puts volume 1 in
        // the drive.
        volumes = static_cast<int>(cut.size());
        for (int n = 1; n <= volumes; ++n)
            testing::WriteFile(Volume(n), cut[n - 1]);
        CountVolumes();
    }
    // Gives the names of files that are absent or differ; an empty result means both came out
    // whole.
    std::vector<std::string> HandFilesExtracted() const {
        std::vector<std::string> wrong;
        for (const auto& [name, data] : handFiles)
            if (!fs::is_regular_file(dir / "out" / name) ||
                testing::ReadFile(dir / "out" / name) != data)
                wrong.push_back(name);
        return wrong;
    }

    static constexpr std::size_t kQuestionLimit = 64;
    testing::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // declaration.
    fs::path drive = dir / "drive/x.zip";
    std::map<std::string, std::string> handFiles;
    int volumes = 0;
    TUnZip reader;
    std::vector<std::string> errors;
    std::map<std::string, bool> verdicts;
    std::vector<std::string> requests;
    // Empty means the default answer. A script stays in force until it is replaced, and those that
    // capture locals by reference must not be used once these are gone.
    std::function<bool(const std::string& question, int number)> answer;
};

TEST_F(SpannedZipTest, ExtractsAndTestsAcrossVolumes) {
    QM_REQUIRE_TOOL("zip");
    struct Case {
        const char* label;
        std::vector<std::string> options;
        std::string password;
    };
    // The encrypted set's bytes differ with every run (and with the password, which a
    // loop may change through QM_SPAN_PASSWORD): each volume may begin with any bytes.
    const char* given = std::getenv("QM_SPAN_PASSWORD");
    const std::string password = given && *given ? given : "secret";
    const Case cases[] = {{"plain", {}, ""}, {"encrypted", {"-P", password}, password}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The plain and the encrypted set may differ in the number of volumes, so nothing of the
        // former one may stay behind.
        fs::remove_all(dir / "set");
        fs::create_directories(dir / "set");
        fs::remove_all(dir / "out");
        PeerSet(c.options);
        reader.Passwords = {c.password};
        errors.clear();
        verdicts.clear();
        requests.clear();
        // Five files are counted here, while the verdicts below number six because the folder has
        // one of its own.
        EXPECT_EQ(Run(false), 5);
        EXPECT_EQ(Differences(dir / "out", dir / "src"), std::vector<std::string>{});
        EXPECT_TRUE(AllPassed());
        EXPECT_EQ(verdicts.size(), 6u); // with the folder sub
        EXPECT_EQ(errors, std::vector<std::string>{});
        // The directory first, then each volume once as the data runs on.
        EXPECT_EQ(requests, EveryVolumeInOrder());

        // The extraction ends with the last volume in the drive. Left there, it would give the
        // directory at once and the "last" question would not come.
        Insert(1);
        fs::remove_all(dir / "out");
        verdicts.clear();
        requests.clear();
        EXPECT_EQ(Run(true), 5);
        // Testing reads the same data over the same volumes but must write nothing, so the folder
        // removed above may not come back.
        EXPECT_FALSE(fs::exists(dir / "out"));
        EXPECT_TRUE(AllPassed());
        EXPECT_EQ(verdicts.size(), 6u); // with the folder sub
        EXPECT_EQ(requests, EveryVolumeInOrder());
    }
}

TEST_F(SpannedZipTest, LastVolumeThatBeginsLikeAnotherFormat) {
    struct Case {
        const char* label;
        std::string head;
        TArcType detected; // the last volume's type when it is named alone
    };
    using testing::Le;
    // Each head lies inside a.bin's data, so it must come out as file content again. The lengths
    // of 13 passed to std::string keep the zeros in the name field, where a plain literal would
    // end at the first.
    const Case cases[] = {
        // ARC's marker and a method, but no header of its: the zip directory is found.
        {"ARC name not ended", "\x1A\x09" + std::string(13, 'N') + Le(16, 4), atZipMV},
        {"ARC data past the end",
         "\x1A\x09" + std::string("NAME.TXT\0\0\0\0\0", 13) + Le(0x7FFFFFFF, 4), atZipMV},
        // Heads that do read as another format's: the end record is looked for all the same.
        {"ARC header",
         "\x1A\x08" + std::string("A.TXT\0\0\0\0\0\0\0\0", 13) + Le(16, 4) + Le(0, 6) + Le(16, 4),
         atArc},
        {"gzip head", "\x1F\x8B\x08\x00", atGZip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandSet(c.head);
        // A separate lister looks at the last volume under its own name, without the drive or any
        // disk questions, which shows what detection makes of the head by itself.
        TZipLister alone;
        alone.SetArchiveFile(Volume(volumes).string());
        EXPECT_EQ(alone.ArcType(), c.detected);
        // Whatever type the volume shows alone, both modes must read the whole set with the same
        // questions and verdicts.
        for (const bool test : {false, true}) {
            SCOPED_TRACE(test ? "test" : "extract");
            fs::remove_all(dir / "out");
            Insert(1);
            errors.clear();
            verdicts.clear();
            requests.clear();
            EXPECT_EQ(Run(test), 2);
            EXPECT_EQ(requests, EveryVolumeInOrder());
            EXPECT_TRUE(AllPassed());
            EXPECT_EQ(verdicts.size(), 2u);
            EXPECT_EQ(errors, std::vector<std::string>{});
            if (!test) {
                EXPECT_EQ(HandFilesExtracted(), std::vector<std::string>{});
            }
        }
    }
}

TEST_F(SpannedZipTest, SameWrongAnswerEndsTheRun) {
    HandSet("\x1A\x09");
    struct Case {
        const char* question;
        int offered; // put in place at every answer to the question
        std::size_t asked;
    };
    // Volume 1 is the wrong answer to both questions. The limit bounds how often the same wrong
    // volume is accepted before the run is given up.
    const Case cases[] = {
        {"last", 1, kSameAnswerLimit},
        // The next volume is asked for once before the one in place is looked at.
        {"2", 1, kSameAnswerLimit + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        Insert(1);
        errors.clear();
        requests.clear();
        // Other questions get the right volume, so the run reaches the one under test and fails
        // there.
        answer = [&](const std::string& question, int number) {
            Insert(question == c.question ? c.offered : number);
            return true;
        };
        fs::remove_all(dir / "out");
        Run(false);
        EXPECT_TRUE(reader.GetCancel());
        EXPECT_EQ(
            static_cast<std::size_t>(std::count(requests.begin(), requests.end(), c.question)),
            c.asked);
        // Matched by its beginning, since the rest of the message is not part of the check.
        // Exactly one such error is expected, however many times the question was asked.
        const std::string bound = std::to_string(msgErrorOpeningFile) + " x.zip the volume";
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                [&](const std::string& e) { return e.starts_with(bound); }),
                  1)
            << ::testing::PrintToString(errors);
        // In the second case a.bin's data begin on volume 1, so extraction is under way when the
        // run ends; the unfinished file must not be left in the target.
        EXPECT_FALSE(fs::exists(dir / "out/a.bin"));
    }
}

TEST_F(SpannedZipTest, OurOwnSpreadReadsBack) {
    QM_REQUIRE_TOOL("zip");
    const fs::path whole = dir / "whole.zip";
    ASSERT_EQ(testing::RunCommand({"sh", "-c", "cd \"$0\" && exec zip -q -r -n .bin \"$1\" .",
                                   (dir / "src").string(), whole.string()})
                  .exitCode,
              0);
    // The same files stored under enciphered headers, with comments.
    testing::ZipFixture enciphered;
    // This archive goes through the same spreading as the peer's, so the disk questions must also
    // work when the headers are enciphered.
    enciphered.encipherHeaders = true;
    enciphered.archiveComment = "spread";
    for (const char* name : {"big.bin", "text.txt", "small.txt", "sub/noise.dat", "sub/mid.txt"}) {
        testing::FixtureEntry e = testing::Entry(name, testing::ReadFile(dir / "src" / name));
        e.crc = static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
        e.comment = "about " + e.name;
        enciphered.entries.push_back(std::move(e));
    }
    struct Case {
        const char* label;
        std::string archive;
    };
    const Case cases[] = {{"the peer's archive", testing::ReadFile(whole)},
                          {"enciphered headers", enciphered.Build()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The distance of c from the start of the array is its index, so the cases work in fd-0
        // and fd-1 and do not see each other's disks.
        testing::SpanRig rig(dir / ("fd-" + std::to_string(&c - cases)));
        // The file data come to 560,006 bytes, and the second case stores them unpacked. Twelve
        // disks of 100,000 bytes leave ample room for them and the headers.
        rig.AddDisks(12, 100000);
        const auto source = testing::MemoryWith(c.archive);
        ASSERT_TRUE(rig.Spread(*source));
        EXPECT_EQ(rig.errors, std::vector<std::string>{});
        fs::remove_all(dir / "set");
        fs::remove_all(dir / "out");
        // The rig's last question names the last disk it needed, and that number is how many
        // volumes are copied out.
        rig.CopyOut(dir / "set", std::stoi(rig.questions.back()));
        // The set has been replaced, so the count and the volume in the drive must be renewed
        // before the reader runs.
        CountVolumes();
        verdicts.clear();
        requests.clear();
        EXPECT_EQ(Run(false), 5);
        EXPECT_EQ(Differences(dir / "out", dir / "src"), std::vector<std::string>{});
        EXPECT_TRUE(AllPassed());
        // Errors are not cleared between the cases, so one from the first would show up here in
        // the second as well.
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_EQ(requests, EveryVolumeInOrder());
    }
}

TEST_F(SpannedZipTest, OneSelectedEntryAsksForItsOwnVolume) {
    QM_REQUIRE_TOOL("zip");
    PeerSet({});
    // The last volume is in place: only the volume where the entry begins is asked for.
    Insert(volumes);
    // The bare name is enough to select sub/mid.txt; the folder need not be given.
    EXPECT_EQ(Run(false, {"mid.txt"}), 1);
    // Fatal, because the next line reads requests[0]. One question also means that the entry's
    // data end on the volume where they begin.
    ASSERT_EQ(requests.size(), 1u);
    // A volume after the first shows that the reader goes straight to the entry instead of walking
    // the set from its start.
    EXPECT_GT(std::stoi(requests[0]), 1);
    EXPECT_EQ(testing::ReadFile(dir / "out/sub/mid.txt"),
              testing::ReadFile(dir / "src/sub/mid.txt"));
    EXPECT_TRUE(AllPassed());
    EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(SpannedZipTest, LegacyEntriesReadAcrossVolumes) {
    QM_REQUIRE_TOOL("zip");
    QM_REQUIRE_TOOL("python3");
    // The usual sources are dropped, so that the comparison of out with src covers just the two
    // legacy entries.
    fs::remove_all(dir / "src");
    fs::create_directories(dir / "src");
    testing::WriteFile(dir / "src/a.txt", testing::MixedBytes(200000, 11));
    testing::WriteFile(dir / "src/b.txt", testing::MixedBytes(150000, 13));
    const fs::path whole = dir / "legacy.zip";
    // The number before each "=" is the zip method for that file: 1 is shrinking, 3 is one of the
    // reducing methods.
    ASSERT_EQ(testing::RunCommand(
                  {"python3",
                   std::string(std::getenv("QM_SOURCE_DIR")) + "/archive/formats/zip/tests/zip_legacy.py",
                   whole.string(), "1=" + (dir / "src/a.txt").string(),
                   "3=" + (dir / "src/b.txt").string()})
                  .exitCode,
              0);
    // The peer copies the shrunk and reduced entries into the split set as they are.
    ASSERT_EQ(testing::RunCommand(
                  {"zip", "-q", "-s", "64k", whole.string(), "--out", (dir / "set/x.zip").string()})
                  .exitCode,
              0);
    CountVolumes();
    EXPECT_EQ(Run(false), 2);
    EXPECT_EQ(Differences(dir / "out", dir / "src"), std::vector<std::string>{});
    EXPECT_TRUE(AllPassed());
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(requests, EveryVolumeInOrder());
}

TEST_F(SpannedZipTest, DirectoryThatBeginsOnAnEarlierVolume) {
    QM_REQUIRE_TOOL("zip");
    fs::remove_all(dir / "src");
    fs::create_directories(dir / "src");
    // Many small files make the directory large against its volume. The sizes run from 1 to 3000
    // and are the same at each run: i = 0 gives 1 byte, i = 1 gives 1 + 7919 % 3000 = 1920.
    for (int i = 0; i < 400; ++i)
        testing::WriteFile(dir / "src" / ("f" + std::to_string(i) + ".bin"),
                           testing::NoiseBytes(1 + (i * 7919) % 3000, i + 1));
    PeerSet({});
    // The set's end record: the directory begins on the volume before the last.
    const std::string last = testing::ReadFile(Volume(volumes));
    // Searched from the back, since the end record closes the archive.
    const std::size_t end = last.rfind("PK\5\6");
    ASSERT_NE(end, std::string::npos);
    // Reads a 16-bit little-endian number. Without the casts a byte such as 0x90 could be taken as
    // negative and spoil the upper bits.
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned char>(last[at]) | static_cast<unsigned char>(last[at + 1]) << 8;
    };
    // Disk numbers in the record count from 0, so the last volume is volumes - 1 and the one
    // before it volumes - 2. If the sizes above change and the directory no longer crosses a
    // volume border, these checks stop the test.
    ASSERT_EQ(word(end + 4), volumes - 1);
    ASSERT_EQ(word(end + 6), volumes - 2);

    EXPECT_EQ(Run(false), 400);
    EXPECT_EQ(Differences(dir / "out", dir / "src"), std::vector<std::string>{});
    EXPECT_TRUE(AllPassed());
    EXPECT_EQ(errors, std::vector<std::string>{});
    // The directory from the volume where it begins on, then the entries from the first.
    std::vector<std::string> expected = {"last", std::to_string(volumes - 1),
                                         std::to_string(volumes)};
    // The last volume holds nothing but the rest of the directory and the end record, so no entry
    // asks for it. With five volumes the whole list is last, 4, 5, 1, 2, 3, 4.
    for (int n = 1; n < volumes; ++n)
        expected.push_back(std::to_string(n));
    EXPECT_EQ(requests, expected);
}

TEST_F(SpannedZipTest, RefusedQuestionEndsTheRun) {
    QM_REQUIRE_TOOL("zip");
    PeerSet({});
    answer = [this](const std::string& question, int number) {
        // Refusing at volume 3 lets the directory and the first entries be read before the run is
        // cut off.
        if (question == "3") return false;
        Insert(number);
        return true;
    };
    Run(false);
    EXPECT_TRUE(reader.GetCancel());
    // The list ends with the refused question: after a refusal the reader must not ask again or go
    // on to another volume.
    EXPECT_EQ(requests, (std::vector<std::string>{"last", "1", "2", "3"}));
    // The entry whose data went on to volume 3 fails.
    EXPECT_FALSE(AllPassed());
    // rfind with position 0 tests the beginning of the text. Errors are not required, but those
    // that come must be about the cancellation.
    for (const std::string& e : errors)
        EXPECT_EQ(e.rfind(std::to_string(msgUserCanceled), 0), 0u) << e;
}

TEST_F(SpannedZipTest, UnassignedQuestionIsReported) {
    QM_REQUIRE_TOOL("zip");
    PeerSet({});
    struct Case {
        const char* event;
        std::function<void(TUnZip&)> clear;
        std::string volume;
        std::vector<std::string> asked;
    };
    // The handlers do the recording, so the question without one does not appear in asked. The
    // third case gets through "last" and "1" before it needs the handler that is not there.
    const Case cases[] = {
        {"OnGetZipLastDisk", [](TUnZip& r) { r.OnGetZipLastDisk = nullptr; }, "0", {}},
        {"OnGetZipFirstDisk", [](TUnZip& r) { r.OnGetZipFirstDisk = nullptr; }, "1", {"last"}},
        {"OnGetZipNextDisk", [](TUnZip& r) { r.OnGetZipNextDisk = nullptr; }, "2", {"last", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Brings back the handler that the case before set to null, so that one is unassigned at a
        // time.
        SetUp();
        c.clear(reader);
        Insert(1);
        errors.clear();
        requests.clear();
        Run(false);
        EXPECT_TRUE(reader.GetCancel());
        ASSERT_FALSE(errors.empty());
        // The first error must name the event and the volume wanted; later errors that follow from
        // it are not checked.
        EXPECT_EQ(errors.front(), std::to_string(msgRequiredEventNotAssigned) + " x.zip " +
                                      c.event + " " + c.volume);
        EXPECT_EQ(requests, c.asked);
    }
}

TEST_F(SpannedZipTest, WrongVolumeIsAskedForAgain) {
    QM_REQUIRE_TOOL("zip");
    PeerSet({});
    struct Case {
        const char* label;
        int offered; // put in place at the first question for volume 2
    };
    // The number of volumes is known only at run time, so 0 stands for the last one and is turned
    // into its number in the answer.
    const Case cases[] = {{"the first volume left in", 1}, {"the last volume", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir / "out");
        Insert(1);
        errors.clear();
        verdicts.clear();
        requests.clear();
        // Set anew for each case, so that the first question for volume 2 goes wrong and the
        // repeated one gets the right volume.
        bool offeredWrong = false;
        answer = [&](const std::string& question, int number) {
            if (question == "2" && !offeredWrong) {
                offeredWrong = true;
                Insert(c.offered == 0 ? volumes : c.offered);
                return true;
            }
            Insert(number);
            return true;
        };
        EXPECT_EQ(Run(false), 5);
        std::vector<std::string> expected = EveryVolumeInOrder();
        // Position 3 is right after the first "2": last, 1, 2, 3, 4 becomes last, 1, 2, 2, 3, 4.
        expected.insert(expected.begin() + 3, "2");
        EXPECT_EQ(requests, expected);
        EXPECT_EQ(Differences(dir / "out", dir / "src"), std::vector<std::string>{});
        EXPECT_TRUE(AllPassed());
        // A single wrong volume is put right by asking again and is not reported as an error.
        EXPECT_EQ(errors, std::vector<std::string>{});
    }
}

TEST_F(SpannedZipTest, VanishedVolumeIsReportedAndAskedForAgain) {
    QM_REQUIRE_TOOL("zip");
    PeerSet({});
    bool removed = false;
    answer = [&](const std::string& question, int number) {
        if (question == "2" && !removed) {
            removed = true;
            // The answer is yes although the drive is now empty, so the reader finds out when it
            // tries to open the file.
            fs::remove(drive);
            return true;
        }
        Insert(number);
        return true;
    };
    EXPECT_EQ(Run(false), 5);
    // One error with an empty ext, hence the two spaces, and volume 0. Unlike a wrong volume, a
    // file that cannot be opened is reported before the question is put again.
    EXPECT_EQ(errors, std::vector<std::string>{std::to_string(msgErrorOpeningFile) + " x.zip  0"});
    std::vector<std::string> expected = EveryVolumeInOrder();
    expected.insert(expected.begin() + 3, "2");
    EXPECT_EQ(requests, expected);
    EXPECT_EQ(Differences(dir / "out", dir / "src"), std::vector<std::string>{});
    EXPECT_TRUE(AllPassed());
}

TEST_F(SpannedZipTest, ListerReadsTheDirectoryFromTheLastVolume) {
    QM_REQUIRE_TOOL("zip");
    PeerSet({});
    TZipLister lister;
    std::vector<std::string> asked;
    // Just the question for the last volume has a handler here, as listing needs the directory and
    // not the entries' data.
    lister.OnGetZipLastDisk = [&](TZipCommon&, bool& cancel) {
        asked.push_back("last");
        Insert(volumes);
        cancel = false;
    };
    // Errors of the lister land in the fixture's list through the reader's handler and are checked
    // below.
    lister.OnError = reader.OnError;
    std::map<std::string, std::string> volumeOf;
    lister.OnRead = [&](TZipCommon& sender, std::int64_t, int) {
        volumeOf[sender.Entry.FileName] = sender.Entry.VolumeID;
    };
    lister.SetArchiveFile(drive.string());
    lister.FileSpec = {"*"};
    EXPECT_TRUE(lister.Activate());
    EXPECT_EQ(asked, std::vector<std::string>{"last"});
    EXPECT_EQ(errors, std::vector<std::string>{});
    ASSERT_EQ(volumeOf.size(), 5u);
    // The volume of each entry's local header, as the peer reports it.
    std::map<std::string, std::string> peer;
    std::istringstream info(
        testing::RunCommand({"zipinfo", "-v", (dir / "set/x.zip").string()}).output);
    std::string line, name;
    // Set by an entry's heading and cleared by the line that holds its name. In between, a note
    // about preceding bytes may stand with the same indent, and it must not be taken for the name.
    bool nameNext = false;
    while (std::getline(info, line)) {
        if (line.starts_with("Central directory entry #")) {
            nameNext = true;
        } else if (nameNext && line.starts_with("  ") &&
                   line.find("bytes preceding this file") == std::string::npos) {
            nameNext = false;
            name = line.substr(2);
            // The lister gives names with backslashes, so the peer's are brought to that form
            // before the two maps are compared.
            std::replace(name.begin(), name.end(), '/', '\\');
        } else if (line.find("disk number on which file begins:") != std::string::npos) {
            char volume[32];
            // The last word of the line is the number: one that ends in "disk 2" gives "PKBACK#
            // 002", the form in which the lister reports the volume.
            std::snprintf(volume, sizeof volume, "PKBACK# %.3d",
                          std::stoi(line.substr(line.rfind(' ') + 1)));
            // The folder's entry is passed over, because the lister reports the five files alone.
            if (!name.ends_with('\\')) peer[name] = volume;
        }
    }
    EXPECT_EQ(volumeOf, peer);
}

// arctool answers the disk questions from the volume files beside the archive named: a
// set with an enciphered entry is listed, tested and extracted with its password, and
// a volume that is missing is named.
TEST_F(SpannedZipTest, ArctoolReadsTheVolumesBesideTheArchive) {
    const std::string arctool = std::getenv("QM_ARCTOOL");
    const std::string password = "secret";
    const std::string secret = testing::MixedBytes(10000, 4);
    const auto crcOf = [](const std::string& data) {
        return static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    };
    testing::ZipFixture set;
    set.prefix = "PK\7\x08";
    set.volumeSize = 4096;
    // A fixed encryption header: its last byte checks the password against the CRC.
    testing::FixtureEntry a =
        testing::Entry("a.bin", std::string(11, 'H') + char(crcOf(secret) >> 24) + secret);
    TZipKeys keys;
    keys.InitKeys(password);
    // The 12 header bytes and the data go through in one call, as the keys change with each byte.
    // Enciphering them apart or in another order would give data that the password does not open.
    keys.EncryptBuffer(a.data.data(), a.data.size());
    a.flags = 1;
    // The CRC and the unpacked size describe the plain data. The stored data are 12 bytes longer,
    // 10012 against 10000, because of the encryption header.
    a.crc = crcOf(secret);
    a.unpackedSize = static_cast<std::uint32_t>(secret.size());
    testing::FixtureEntry b = testing::Entry("b.txt", "hello\n");
    b.crc = crcOf(b.data);
    set.entries = {a, b};
    const std::vector<std::string> cut = set.Volumes(set.Build());
    ASSERT_EQ(cut.size(), 3u);
    // Needed before the loop, so that the third file is named x.zip and the others x.z01 and
    // x.z02.
    volumes = static_cast<int>(cut.size());
    for (int n = 1; n <= volumes; ++n)
        testing::WriteFile(Volume(n), cut[n - 1]);
    const std::string last = Volume(volumes).string();

    const testing::CommandResult list =
        testing::RunCommand({arctool, "list", "--password", password, last});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.output.find("a.bin\t10000\t"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("b.txt\t6\t"), std::string::npos) << list.output;
    // Two entries and 10000 + 6 = 10006 bytes: the encryption header must not be counted.
    EXPECT_NE(list.output.find("total\t2\t10006\t"), std::string::npos) << list.output;
    const testing::CommandResult test =
        testing::RunCommand({arctool, "test", "--password", password, last});
    EXPECT_EQ(test.exitCode, 0);
    EXPECT_EQ(test.output, "a.bin\tOK\nb.txt\tOK\n");
    const std::string out = (dir / "out").string();
    EXPECT_EQ(testing::RunCommand({arctool, "extract", "--password", password, last, out}).exitCode,
              0);
    EXPECT_EQ(testing::ReadFile(dir / "out/a.bin"), secret);
    EXPECT_EQ(testing::ReadFile(dir / "out/b.txt"), "hello\n");

    // The middle volume is taken away, so the directory can still be read from the last one and
    // the failure comes with a.bin's data.
    fs::remove(Volume(2));
    // The shell joins the error output to the standard output, so the path is found in whichever
    // of the two the message goes to.
    const testing::CommandResult missing = testing::RunCommand(
        {"sh", "-c", "\"$0\" test --password secret \"$1\" 2>&1", arctool, last});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find(Volume(2).string()), std::string::npos) << missing.output;
}

} // namespace
} // namespace qm
