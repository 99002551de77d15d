// Spreading finished zip archives over the disks of a fake drive: each disk a folder
// with a capacity, a serial number and a label. The source archives are the peer's.
#include "archive/core/EngineError.h"
#include "archive/core/TempFileStream.h"
#include "archive/core/tests/CoreTestSupport.h"
#include "archive/formats/zip/tests/DiskSpanRig.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Copies the record out, so an unaligned offset does no harm. An offset too near the end gives a
// zeroed record, whose signature then fails the caller's check.
template <typename Record> Record RecordAt(const std::string& bytes, std::size_t at) {
    Record r{};
    if (at + sizeof r <= bytes.size()) std::memcpy(&r, bytes.data() + at, sizeof r);
    return r;
}

// Makes a source archive with the zip tool, spreads it over the rig's disks and has the same tools
// put the volumes together again. MakeSource must run first: it fills both the source bytes and
// the src folder that ExpectPeerJoins compares with. Tests that need fresh disks for each case
// declare a local rig, which hides the member.
class DiskSpanTest : public ::testing::Test {
protected:
    // The peer's archive of stored files of the given sizes (f0.bin, f1.bin, ...).
    // Written into a pipe, its entries carry data descriptors.
    void MakeSource(const std::vector<std::size_t>& sizes, const std::string& comment = {},
                    bool intoPipe = false) {
        fs::create_directories(dir / "src");
        // The shell sees the folder as $0 and the archive as $1; after the shift, "$@" holds the
        // file names, so no path needs quoting inside the script. Storing with -0 keeps the sizes
        // predictable, which the disk capacities in the tests rely on, and -z takes the comment
        // from standard input.
        const char* script = intoPipe ? "cd \"$0\" && out=\"$1\" && shift && zip -q -0 -z - "
                                        "\"$@\" | cat > \"$out\""
                                      : "cd \"$0\" && out=\"$1\" && shift && exec zip -q -0 -z "
                                        "\"$out\" \"$@\"";
        std::vector<std::string> argv = {"sh", "-c", script, (dir / "src").string(),
                                         (dir / "source.zip").string()};
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const std::string name = "f" + std::to_string(i) + ".bin";
            // The number i + 1 differs for each file, so that files mixed up in the joined archive
            // show as a difference.
            testing::WriteFile(dir / "src" / name, testing::NoiseBytes(sizes[i], i + 1));
            argv.push_back(name);
        }
        // The newline ends the comment line for zip and is not stored: the three-disk test finds
        // the bare 11 characters at the end of the archive.
        ASSERT_EQ(testing::RunCommand(argv, comment + "\n").exitCode, 0);
        source = testing::ReadFile(dir / "source.zip");
    }
    // The volumes of the first count disks, copied out as a split set, join with the
    // peer into an archive that tests good and holds the files f0.bin ... .
    void ExpectPeerJoins(testing::SpanRig& rig, int count, int files) {
        const fs::path set = dir / "set";
        // Volumes left by an earlier case of the same test would otherwise stand beside the new
        // ones.
        fs::remove_all(set);
        rig.CopyOut(set, count);
        const fs::path joined = dir / "joined.zip";
        fs::remove(joined);
        // A split size of 0 makes zip write the set as one undivided archive.
        ASSERT_EQ(testing::RunCommand(
                      {"zip", "-q", "-s", "0", (set / "x.zip").string(), "--out", joined.string()})
                      .exitCode,
                  0);
        // The test run checks the CRCs; the loop below also compares each file's bytes with what
        // was packed, so an entry under the wrong name is noticed.
        EXPECT_EQ(testing::RunCommand({"unzip", "-tq", joined.string()}).exitCode, 0);
        for (int i = 0; i < files; ++i) {
            const std::string name = "f" + std::to_string(i) + ".bin";
            EXPECT_EQ(testing::RunCommand({"unzip", "-p", joined.string(), name}).output,
                      testing::ReadFile(dir / "src" / name))
                << name;
        }
    }
    // Each call wraps the source in a new stream, so one archive can be spread several times in a
    // test.
    bool Spread(const std::function<void(TDiskSpanObj&)>& adjust = {}) {
        const auto stream = testing::MemoryWith(source);
        return rig.Spread(*stream, adjust);
    }

    testing::TempDir dir;
    // Declared after dir because its drive lives in that folder: it is built later and destroyed
    // earlier.
    testing::SpanRig rig{dir / "fd"};
    std::string source;
};

TEST_F(DiskSpanTest, ThreeDisksJoinAndTestWithThePeer) {
    QM_REQUIRE_TOOL("zip");
    QM_REQUIRE_TOOL("unzip");
    MakeSource({30000, 25000, 20000, 8000, 100}, "three disks");
    // The files hold 83100 bytes. The first disk offers 40000 - 10000 = 30000 and the second
    // 40000, together 70000, so a third disk is needed.
    constexpr std::uint64_t kCapacity = 40000;
    rig.AddDisks(3, kCapacity);
    // Spread from a writer's temporary archive, which is discarded afterwards.
    fs::create_directories(dir / "tmp");
    TTempFileStream temporary(&rig.zip.Counters, fmCreate, dir / "fixed/x.zip", dir / "tmp");
    temporary.WriteBuffer(source.data(), static_cast<std::int32_t>(source.size()));
    ASSERT_TRUE(rig.Spread(temporary));
    // With a zero CommitWord, Close throws the temporary away instead of moving it to its target:
    // tmp ends up empty and the target's folder is not even created.
    temporary.CommitWord = 0;
    temporary.Close();
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_FALSE(fs::exists(dir / "fixed"));
    EXPECT_EQ(rig.errors, std::vector<std::string>{});
    // The first disk was in the drive already.
    EXPECT_EQ(rig.questions, (std::vector<std::string>{"2", "3"}));

    std::vector<std::string> volumes;
    for (int disk = 0; disk < 3; ++disk) {
        SCOPED_TRACE(disk);
        volumes.push_back(testing::ReadFile(rig.Volume(disk)));
        EXPECT_EQ(rig.drive.Disk(disk).Label, "PKBACK# 00" + std::to_string(disk + 1));
        // 10000 bytes of the first disk are held back, so its volume may reach 30000 bytes and the
        // others 40000.
        EXPECT_LE(volumes.back().size(), kCapacity - (disk == 0 ? 10000 : 0));
    }
    // A set of several volumes begins with the spanning marker, which shifts what follows on the
    // first disk by 4 bytes.
    EXPECT_EQ(volumes[0].substr(0, 4), std::string("PK\7\x08"));

    // The end record on the last disk; the directory and the comment with it.
    const std::string& last = volumes[2];
    // 11 is the length of the comment "three disks", which follows the end record.
    const std::size_t endAt = last.size() - sizeof(TZipEndOfCentralDir) - 11;
    const auto end = RecordAt<TZipEndOfCentralDir>(last, endAt);
    EXPECT_EQ(end.Signature, kZipEndSig);
    // Disk numbers in the records count from 0, while labels and questions count from 1: the disk
    // labelled 003 is number 2 here.
    EXPECT_EQ(end.DiskNumber, 2);
    EXPECT_EQ(end.CentralDirDisk, 2);
    EXPECT_EQ(end.EntriesOnDisk, 5);
    EXPECT_EQ(end.TotalEntries, 5);
    // The directory's offset counts from the start of the last volume, not of the whole set, and
    // its last byte lies just before the end record.
    EXPECT_EQ(end.CentralDirOffset + end.CentralDirSize, endAt);
    EXPECT_EQ(last.substr(endAt + sizeof end), "three disks");
    // Every directory record names the disk and offset of its local header, which lies
    // whole on that disk.
    std::size_t at = end.CentralDirOffset;
    for (int i = 0; i < 5; ++i) {
        const auto c = RecordAt<TZipCentralHeader>(last, at);
        ASSERT_EQ(c.Signature, kZipCentralSig);
        const std::string name = last.substr(at + sizeof c, c.NameLength);
        SCOPED_TRACE(name);
        // Has to stop the test, since the number indexes the three volumes on the next line.
        ASSERT_LT(c.DiskNumberStart, 3);
        const std::string& volume = volumes[c.DiskNumberStart];
        const auto local = RecordAt<TZipLocalHeader>(volume, c.LocalHeaderOffset);
        EXPECT_EQ(local.Signature, kZipLocalSig);
        EXPECT_LE(c.LocalHeaderOffset + sizeof local + local.NameLength + local.ExtraLength,
                  volume.size());
        EXPECT_EQ(volume.substr(c.LocalHeaderOffset + sizeof local, local.NameLength), name);
        // The name, extra field and comment follow the fixed 46 bytes, so their lengths lead to
        // the next record.
        at += sizeof c + c.NameLength + c.ExtraLength + c.CommentLength;
    }

    ExpectPeerJoins(rig, 3, 5);
}

// The end of a disk falls inside a local header, or inside the directory with its end
// record: the records go whole to the next disk instead.
TEST_F(DiskSpanTest, RecordsAreNotCutAtTheEndOfADisk) {
    QM_REQUIRE_TOOL("zip");
    QM_REQUIRE_TOOL("unzip");
    MakeSource({12000, 3000});
    // Starting at 4 passes over the first local header, which stands at offset 0.
    const std::int64_t second = static_cast<std::int64_t>(source.find("PK\3\4", 4));
    const std::int64_t directory = static_cast<std::int64_t>(source.find("PK\1\2"));
    // The tail is the directory together with the end record, the part that must stay on one disk.
    const std::int64_t tail = static_cast<std::int64_t>(source.size()) - directory;
    struct Case {
        const char* label;
        std::int64_t room; // on the first disk, the marker left out
        std::uint32_t secondOffset;
        std::uint16_t secondDisk;
    };
    // The first case ends the disk 10 bytes into the second entry's 30-byte local header, so that
    // header opens the next disk at offset 0. In the second case both entries fit and half the
    // tail would too; the second header stays on disk 0, its offset 4 higher for the marker, and
    // the tail moves as a whole.
    const Case cases[] = {
        {"in the second local header", second + 10, 0, 1},
        {"in the directory", directory + tail / 2, static_cast<std::uint32_t>(second + 4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A drive of its own for each case, in a folder named by the case's index, so no volume or
        // label carries over.
        testing::SpanRig rig(dir / ("fd-" + std::to_string(&c - cases)));
        // Adds the reserve and the marker to the wanted room: 12000 bytes of room need a disk of
        // 22004.
        rig.AddDisks(2, static_cast<std::uint64_t>(10000 + 4 + c.room));
        ASSERT_TRUE(rig.Spread(*testing::MemoryWith(source)));
        EXPECT_EQ(rig.questions, std::vector<std::string>{"2"});
        const std::string last = testing::ReadFile(rig.Volume(1));
        const std::size_t endAt = last.rfind("PK\5\6");
        const auto end = RecordAt<TZipEndOfCentralDir>(last, endAt);
        EXPECT_EQ(end.DiskNumber, 1);
        EXPECT_EQ(end.CentralDirDisk, 1);
        EXPECT_EQ(end.CentralDirOffset + end.CentralDirSize, endAt);
        // Searching 4 bytes into the directory skips the first record's signature and finds the
        // second record.
        const std::size_t secondRecord = last.find("PK\1\2", end.CentralDirOffset + 4);
        const auto record = RecordAt<TZipCentralHeader>(last, secondRecord);
        EXPECT_EQ(record.DiskNumberStart, c.secondDisk);
        EXPECT_EQ(record.LocalHeaderOffset, c.secondOffset);
        ExpectPeerJoins(rig, 2, 2);
    }
}

TEST_F(DiskSpanTest, EntriesWithDataDescriptors) {
    QM_REQUIRE_TOOL("zip");
    QM_REQUIRE_TOOL("unzip");
    // Zip cannot go back in a pipe to fill in sizes, so it writes them after the data.
    MakeSource({20000, 15000, 9000}, {}, true);
    // Guards the premise: without descriptors in the source the rest would prove nothing about
    // them.
    ASSERT_NE(source.find("PK\7\x08"), std::string::npos) << "the peer wrote no descriptor";
    // The 44000 bytes of data exceed the 15000 left on the first disk after the reserve plus the
    // 25000 on the second, so three disks are used.
    rig.AddDisks(3, 25000);
    ASSERT_TRUE(Spread());
    EXPECT_EQ(rig.questions, (std::vector<std::string>{"2", "3"}));
    ExpectPeerJoins(rig, 3, 3);
}

TEST_F(DiskSpanTest, ArchiveThatFitsStaysWholeOnTheFirstDisk) {
    QM_REQUIRE_TOOL("zip");
    MakeSource({3000, 5}, "kept");
    struct Case {
        const char* label;
        std::string diskLabel;
        int labelChanges;
    };
    // A label of another set is replaced, which counts as one change; a label that is right
    // already is not written again.
    const Case cases[] = {{"unlabelled disk", "", 1},
                          {"another set's disk", "PKBACK# 004", 1},
                          {"labelled already", "PKBACK# 001", 0}};
    int serial = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case gets a disk with its own serial number, 0x101 onwards, on the shared drive.
        const int disk = rig.drive.AddDisk(1 << 20, 0x100u + serial++, c.diskLabel);
        // With the disk in place before the run, no question is due.
        rig.drive.Insert(disk);
        // The rig records over its whole life; clearing leaves just the questions of this case.
        rig.questions.clear();
        ASSERT_TRUE(Spread());
        EXPECT_EQ(rig.questions, std::vector<std::string>{});
        EXPECT_EQ(rig.errors, std::vector<std::string>{});
        // Nothing to rewrite: no marker, disk 0 throughout.
        EXPECT_EQ(testing::ReadFile(rig.Volume(disk)), source);
        EXPECT_EQ(rig.drive.Disk(disk).Label, "PKBACK# 001");
        EXPECT_EQ(rig.drive.Disk(disk).LabelChanges, c.labelChanges);
    }
}

TEST_F(DiskSpanTest, SpaceLeftOnTheFirstDisk) {
    QM_REQUIRE_TOOL("zip");
    MakeSource({20000, 15000});
    rig.AddDisks(2, 40000);
    // A first disk in the drive without the room asked for is not used.
    rig.drive.Insert(rig.drive.AddDisk(14999, 0x99));
    // The disk in the drive has 14999 bytes, one short of 5000 + 10000, so the run asks for number
    // 1 too, and nothing is written to that disk, which has index 2.
    ASSERT_TRUE(Spread([](TDiskSpanObj& span) { span.LeaveSpaceOnFirstDisk = 5000; }));
    EXPECT_EQ(rig.questions, (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(fs::exists(rig.Volume(2)));
    // The first volume fills the remaining 25000 bytes exactly; the 35000 bytes of data make it
    // run on to the second disk.
    EXPECT_EQ(fs::file_size(rig.Volume(0)), 40000u - 5000 - 10000);
}

// A two-disk run whose second disk is prepared by each case.
TEST_F(DiskSpanTest, DiskQuestions) {
    QM_REQUIRE_TOOL("zip");
    // With 40000-byte disks the first takes 30000 bytes, so the 35000 bytes of data reach the
    // second disk, where the cases differ.
    MakeSource({20000, 15000});
    struct Case {
        const char* label;
        std::function<void(testing::SpanRig&, TDiskSpanObj&)> arrange;
        bool spread;
        std::vector<std::string> questions;
        std::vector<std::string> errors;
    };
    // Each arrange runs after the rig has set its own handlers and before writing starts, so it
    // may replace or remove them. The questions and errors list what is expected in order.
    const Case cases[] = {
        {"the disk written last is offered again",
         [](testing::SpanRig& rig, TDiskSpanObj&) {
             int asked = 0;
             // The counter is captured by value because the handler outlives arrange; mutable lets
             // its own copy count on. The rig outlives the run, so a reference to it is enough.
             rig.insert = [&rig, asked](int volume) mutable {
                 // The first answer puts the disk just written back in, which must be refused
                 // rather than overwritten; the second puts in the right one. Hence "2" is asked
                 // twice.
                 rig.drive.Insert(++asked == 1 ? 0 : volume - 1);
                 return true;
             };
         },
         true,
         {"2", "2"},
         {}},
        {"a disk smaller than the reserve",
         [](testing::SpanRig& rig, TDiskSpanObj&) {
             // One byte below the 10000 a disk must offer, so this disk is passed over and the
             // question is repeated.
             const int small = rig.drive.AddDisk(9999, 0x77);
             int asked = 0;
             rig.insert = [&rig, asked, small](int volume) mutable {
                 rig.drive.Insert(++asked == 1 ? small : volume - 1);
                 return true;
             };
         },
         true,
         {"2", "2"},
         {}},
        {"a full disk cleared by the user",
         [](testing::SpanRig& rig, TDiskSpanObj& span) {
             // Leaves 40000 - 39000 = 1000 bytes free on a disk that would be large enough when
             // empty, so the run asks to clear it instead of asking for another.
             testing::WriteFile(rig.drive.Disk(1).Folder / "old.txt", std::string(39000, 'o'));
             span.OnClearDisk = [&rig](TZipCommon&, const std::string& drive, std::int64_t required,
                                       std::int64_t free, std::int64_t total, bool& cancel) {
                 EXPECT_EQ(drive, rig.drive.Drive().string() + "/");
                 EXPECT_EQ(required, 10000);
                 EXPECT_EQ(free, 1000);
                 EXPECT_EQ(total, 40000);
                 // The handler has to free the space itself; the run then goes on with the same
                 // disk, without a second disk question.
                 fs::remove(rig.drive.Disk(1).Folder / "old.txt");
                 cancel = false;
             };
         },
         true,
         {"2"},
         {}},
        {"a disk with room beside other files",
         [](testing::SpanRig& rig, TDiskSpanObj&) {
             // Five bytes leave ample room. No clear-disk handler is set, so the empty error list
             // also shows that the question was not raised.
             testing::WriteFile(rig.drive.Disk(1).Folder / "old.txt", "other");
         },
         true,
         {"2"},
         {}},
        {"a full disk without the clear-disk question",
         [](testing::SpanRig& rig, TDiskSpanObj&) {
             // The same full disk with no handler: the run fails and the report names the missing
             // event and volume 2.
             testing::WriteFile(rig.drive.Disk(1).Folder / "old.txt", std::string(39000, 'o'));
         },
         false,
         {"2"},
         {std::to_string(msgRequiredEventNotAssigned) + " x.zip OnClearDisk 2"}},
        {"the archive's name there, overwritten",
         [](testing::SpanRig& rig, TDiskSpanObj& span) {
             testing::WriteFile(rig.drive.Disk(1).Folder / "x.zip", "old volume");
             span.OnDiskSpanFileExists = [](TZipCommon&, const std::string& name, TDateTime,
                                            TOverwriteMode& mode) {
                 EXPECT_EQ(fs::path(name).filename(), "x.zip");
                 // Overwriting is the mode the handler is given, so one that changes nothing lets
                 // the volume be replaced.
                 EXPECT_EQ(mode, omOverwrite);
             };
         },
         true,
         {"2"},
         {}},
        {"a link at the archive's name, overwritten",
         [this](testing::SpanRig& rig, TDiskSpanObj& span) {
             // The link points to a file that does not exist. Writing through it would create
             // outside.zip, which the loop below checks for; the link itself has to give way to
             // the volume.
             fs::create_symlink(dir / "outside.zip", rig.drive.Disk(1).Folder / "x.zip");
             span.OnDiskSpanFileExists = [](TZipCommon&, const std::string&, TDateTime,
                                            TOverwriteMode&) {};
         },
         true,
         {"2"},
         {}},
        {"the archive's name there, skipped",
         [](testing::SpanRig& rig, TDiskSpanObj& span) {
             testing::WriteFile(rig.drive.Disk(1).Folder / "x.zip", "old volume");
             // Skipping a volume would leave a hole in the set, so this ends the whole run.
             span.OnDiskSpanFileExists = [](TZipCommon&, const std::string&, TDateTime,
                                            TOverwriteMode& mode) { mode = omSkip; };
         },
         false,
         {"2"},
         {}},
        {"the archive's name there, no question",
         [](testing::SpanRig& rig, TDiskSpanObj&) {
             // Without a handler the existing file is kept, and the missing event is reported.
             testing::WriteFile(rig.drive.Disk(1).Folder / "x.zip", "old volume");
         },
         false,
         {"2"},
         {std::to_string(msgRequiredEventNotAssigned) + " x.zip OnFileExists 2"}},
        {"the disk question cancelled",
         [](testing::SpanRig& rig, TDiskSpanObj&) { rig.insert = [](int) { return false; }; },
         false,
         {"2"},
         {}},
        {"no disk question",
         [](testing::SpanRig&, TDiskSpanObj& span) { span.OnInsertDisk = nullptr; },
         false,
         {},
         {std::to_string(msgRequiredEventNotAssigned) + " x.zip OnInsertDisk 1"}},
        {"a label that cannot be set",
         [](testing::SpanRig& rig, TDiskSpanObj&) { rig.drive.Disk(1).Labelable = false; },
         true,
         {"2"},
         {std::to_string(msgSpannedDiskLabel) + " x.zip  PKBACK# 002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Hides the fixture's rig, so disks, labels, questions and the cancel flag start anew for
        // each case.
        testing::SpanRig rig(dir / ("fd-" + std::to_string(&c - cases)));
        rig.AddDisks(2, 40000);
        const auto stream = testing::MemoryWith(source);
        const bool spread = rig.Spread(*stream, [&](TDiskSpanObj& span) { c.arrange(rig, span); });
        EXPECT_EQ(spread, c.spread);
        EXPECT_EQ(rig.questions, c.questions);
        // An error reads as code, file name, extended text and volume, joined by spaces. The label
        // case has an empty extended text, hence the two spaces in a row in its expected line.
        EXPECT_EQ(rig.errors, c.errors);
        // Holds for each case, but matters for the one with the link.
        EXPECT_FALSE(fs::exists(dir / "outside.zip"));
        // A skipped or unanswered existing volume ends the run as a cancel, and stays.
        const bool kept = fs::exists(rig.drive.Disk(1).Folder / "x.zip") &&
                          testing::ReadFile(rig.drive.Disk(1).Folder / "x.zip") == "old volume";
        // In the other cases the flag stays false, even where the disk question was cancelled:
        // that run just returns false.
        EXPECT_EQ(rig.zip.GetCancel(), kept);
        if (c.spread) {
            // A disk that refuses its label keeps an empty one, and the spread still succeeds with
            // the failure reported.
            EXPECT_EQ(rig.drive.Disk(1).Label, rig.drive.Disk(1).Labelable ? "PKBACK# 002" : "");
            EXPECT_EQ(testing::ReadFile(rig.Volume(0)).substr(0, 4), std::string("PK\7\x08"));
        }
    }
}

} // namespace
} // namespace qm
