/*
 * Checks the stream classes and the handle and DOS date helpers under them against real files and
 * buffers. Copies go from one memory stream to another, so result, position and bytes can be
 * compared exactly. File streams report a failed open through a code and a failed buffer write
 * through an exception. A temporary stream gathers its bytes in another file and puts them in
 * place of the target only when Close is called. The last group therefore looks at the folder
 * before and after Close, including commits that fail or are given up.
 */
#include "CoreTestSupport.h"
#include "archive/core/DosDate.h"
#include "archive/core/EngineError.h"
#include "archive/core/FileHandles.h"
#include "archive/core/MemoryStream32.h"
#include "archive/core/TempFileStream.h"
#include "platform/testing/TestSupport.h"

#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

using namespace qm::testing;
namespace fs = std::filesystem;

// ---- copying ----

TEST(CopyFrom, CountZeroCopiesTheWholeSourceFromItsBeginning) {
    // The source stands at 12345, so a copy that did not rewind would give only 187655 of the
    // 200000 bytes. Count zero means the whole source, not nothing.
    const std::string data = MixedBytes(200000);
    auto source = MemoryWith(data);
    source->SetPosition(12345);
    TMemoryStream32 target;
    EXPECT_EQ(target.CopyFrom(*source, nullptr, {}, 0), static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(ContentOf(target), data);
}

TEST(CopyFrom, CountCopiesFromTheCurrentPosition) {
    // Unlike a count of zero, a positive count does not rewind: from position 3, four bytes are
    // the digits 3 to 6.
    auto source = MemoryWith("0123456789");
    source->SetPosition(3);
    TMemoryStream32 target;
    EXPECT_EQ(target.CopyFrom(*source, nullptr, {}, 4), 4);
    EXPECT_EQ(ContentOf(target), "3456");
}

TEST(CopyFrom, CancelStopsBeforeTheNextBlockAndReportsWhatWasCopied) {
    // The source is five copy blocks of 61440 bytes. The pump is called before each block and its
    // third call sets the flag, so blocks one and two are copied, 122880 bytes, and the third is
    // not. A copy that went on would call the pump a fourth time, which clears the flag again; the
    // count of 3 rules that out.
    auto source = MemoryWith(std::string(61440 * 5, 'x'));
    TMemoryStream32 target;
    bool cancel = false;
    ScriptedPump pump([&](int call) { cancel = call == 3; });
    target.Pump = &pump;
    EXPECT_EQ(target.CopyFrom(*source, &cancel, {}, 0), 61440 * 2);
    EXPECT_EQ(target.GetSize(), 61440 * 2);
    EXPECT_EQ(pump.calls, 3);
}

TEST(CopyFrom, SourceEndingEarlyIsAReadError) {
    // The source holds 5 bytes and 100 are asked for. An explicit count is a demand, so a
    // shortfall throws instead of returning a smaller number.
    auto source = MemoryWith("short");
    TMemoryStream32 target;
    EXPECT_THROW(target.CopyFrom(*source, nullptr, {}, 100), EReadError);
}

// ---- memory streams ----

TEST(MemoryStream, WritingPastTheEndZeroFillsTheGap) {
    // Two bytes are written, then the position moves to 10, so bytes 2 to 9 were never written and
    // must read as zero. The expected string needs its length of 12, or it would end at the first
    // zero. Growing from 12 to 20 by SetSize64 must clear the eight new bytes too.
    TMemoryStream32 m;
    m.WriteBuffer("ab", 2);
    m.SetPosition(10);
    m.WriteBuffer("cd", 2);
    EXPECT_EQ(ContentOf(m), std::string("ab\0\0\0\0\0\0\0\0cd", 12));
    EXPECT_EQ(m.GetPosition(), 12);
    m.SetSize64(20);
    EXPECT_EQ(ContentOf(m).substr(12), std::string(8, '\0'));
}

TEST(MemoryStream, ShrinkingMovesAPositionPastTheNewEnd) {
    // Position 8 lies past the new size of 5 and is pulled back to 5. Position 2 still lies inside
    // a size of 4 and stays where it is.
    auto m = MemoryWith("0123456789");
    m->SetPosition(8);
    m->SetSize64(5);
    EXPECT_EQ(m->GetPosition(), 5);
    m->SetPosition(2);
    m->SetSize64(4);
    EXPECT_EQ(m->GetPosition(), 2);
}

TEST(MemoryStream, CapacityGrowsInStepsButATrimToTheSizeIsExact) {
    // Writing 10000 bytes reserves 16384, so that small writes need not reallocate each time.
    // Setting the size to its present value is not a null operation: it gives back the spare 6384
    // bytes and keeps the data. Clear brings capacity and size to zero.
    TMemoryStream32 m;
    const std::string data(10000, 'z');
    m.WriteBuffer(data.data(), 10000);
    EXPECT_EQ(m.Capacity(), 16384);
    m.SetSize64(m.GetSize());
    EXPECT_EQ(m.Capacity(), 10000);
    EXPECT_EQ(ContentOf(m), data);
    m.Clear();
    EXPECT_EQ(m.Capacity(), 0);
    EXPECT_EQ(m.GetSize(), 0);
}

TEST(MemoryStream, ReadsOutsideTheDataGiveNothing) {
    // Read answers with a count and never throws here: 0 at the end, 0 at position -7 (3 minus
    // 10), 0 for a negative count, and 2 when only two of eight bytes are left. ReadBuffer insists
    // on the full count, so the same end of data becomes an exception.
    auto m = MemoryWith("abc");
    char buffer[8];
    m->SetPosition(3);
    EXPECT_EQ(m->Read(buffer, 8), 0);
    m->Seek64(-10, soFromCurrent);
    EXPECT_EQ(m->Read(buffer, 8), 0);
    m->SetPosition(1);
    EXPECT_EQ(m->Read(buffer, -1), 0);
    EXPECT_EQ(m->Read(buffer, 8), 2);
    EXPECT_THROW(m->ReadBuffer(buffer, 1), EReadError);
}

TEST(MemoryStream, AViewReadsTheCallersBlockAndRefusesWrites) {
    // The size of 4 leaves out the literal's closing zero. The block is declared before the view
    // and so outlives it.
    char block[] = "view";
    TCustomMemoryStream32 view;
    view.SetPointer(block, 4);
    char out[4];
    view.ReadBuffer(out, 4);
    EXPECT_EQ(std::string(out, 4), "view");
    EXPECT_THROW(view.WriteBuffer("x", 1), EWriteError);
}

TEST(Stream, ABaseWithoutSeekRaisesSeekNotImplemented) {
    // Only Read and Write are overridden. Asking for the position goes through seeking, so a
    // stream class without a seek of its own raises an error instead of reporting a made-up
    // position.
    struct NoSeek : TStream32 {
        std::int32_t Read(void*, std::int32_t) override { return 0; }
        std::int32_t Write(const void*, std::int32_t) override { return 0; }
    } s;
    EXPECT_THROW(s.GetPosition(), EStreamError);
}

// ---- file streams ----

TEST(FileStream, OpenAndCreateFailuresGiveCodesNotExceptions) {
    TempDir dir;
    // The code starts at -1, so a constructor that left it alone would be noticed. The constructor
    // does not throw; the caller has to look at the code or IsValid, because the object exists
    // either way and only a later WriteBuffer raises an error.
    int code = -1;
    TFileStream32 missing(dir / "missing.zip", code, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(code, kOpenFailed);
    EXPECT_FALSE(missing.IsValid());
    TFileStream32 noFolder(dir / "no" / "such.zip", code, fmCreate);
    EXPECT_EQ(code, kCreateFailed);
    EXPECT_FALSE(noFolder.IsValid());
    EXPECT_THROW(noFolder.WriteBuffer("x", 1), EWriteError);
}

TEST(FileStream, WritesReadsAndResizes) {
    // The inner block closes the first stream before the file is opened again, so the second one
    // sees the finished file from its beginning. The cut from 11 to 5 bytes shows as a read of 5
    // where 16 were asked for. Plain Write reports refusal as 0 bytes, where WriteBuffer would
    // throw.
    TempDir dir;
    int code = -1;
    {
        TFileStream32 f(dir / "a.bin", code, fmCreate);
        ASSERT_EQ(code, 0);
        f.WriteBuffer("hello world", 11);
        f.SetSize64(5);
        EXPECT_EQ(f.GetSize(), 5);
    }
    TFileStream32 f(dir / "a.bin", code, fmOpenRead);
    ASSERT_EQ(code, 0);
    char buffer[16];
    EXPECT_EQ(f.Read(buffer, 16), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(f.Write("x", 1), 0); // opened for reading only
}

TEST(FileStream, AFullDeviceRaisesDiskFull) {
    // On Linux this device opens normally and fails each write with the no-space error, so the
    // failure comes from WriteBuffer and not from the constructor. FAIL is needed because a write
    // without an exception would otherwise pass unnoticed.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    int code = -1;
    TFileStream32 full("/dev/full", code, fmOpenWrite);
    ASSERT_EQ(code, 0);
    try {
        full.WriteBuffer("data", 4);
        FAIL() << "no error";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.ECode(), msgDiskFull);
        EXPECT_STREQ(e.what(), "Disk full");
    }
}

TEST(FileStream, SeeksAndSizesPast4GiBOnASparseFile) {
    TempDir dir;
    int code = -1;
    TFileStream32 f(dir / "sparse.bin", code, fmCreate);
    ASSERT_EQ(code, 0);
    // 5 GiB plus 7 is 5368709127, past what 32 bits hold, and the odd 7 shows up any rounding.
    // Only the four bytes at the end are written, so the file system need not store the gap. Cut
    // to 32 bits, the size of 5368709131 would read as 1073741835, which looks plausible.
    const std::int64_t far = (std::int64_t{5} << 30) + 7;
    EXPECT_EQ(f.Seek64(far, soFromBeginning), far);
    f.WriteBuffer("tail", 4);
    EXPECT_EQ(f.GetSize(), far + 4);
    EXPECT_EQ(f.Seek64(-4, soFromEnd), far);
    char buffer[4];
    f.ReadBuffer(buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), "tail");
    // The raw handle's position agrees with the stream's after the read, so the two can be mixed
    // on this file.
    EXPECT_EQ(FileGetPos(f.Handle()), far + 4);
    // A 32-bit size field cannot describe this file: refused, never wrapped.
    try {
        FileSize32(f.Handle());
        FAIL() << "no error";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.ECode(), msgFileSizeExceedsOs);
    }
}

TEST(FileHandles, SizeOfEmptyAndUnreadableFilesIsZero) {
    TempDir dir;
    // An empty file and an invalid handle both give size 0, so a caller cannot tell them apart by
    // the size and has to test the handle first.
    WriteFile(dir / "empty", "");
    const auto h = platform::OpenFileHandle(dir / "empty", platform::FileAccess::Read,
                                            platform::FileDisposition::OpenExisting);
    EXPECT_EQ(FileSize32(h), 0u);
    platform::CloseFileHandle(h);
    EXPECT_EQ(FileSize32(platform::kInvalidHandle), 0u);
    EXPECT_FALSE(FileSeekOk(platform::kInvalidHandle, 0, 1));
}

TEST(FileHandles, CreateWriteFileHonoursOverwrite) {
    TempDir dir;
    // Without overwrite, an existing file gives an invalid handle. With it, the file is cut to
    // nothing on opening, so the old three bytes are gone even though nothing is written.
    WriteFile(dir / "old", "old");
    EXPECT_EQ(CreateWriteFile(dir / "old", false), platform::kInvalidHandle);
    const auto h = CreateWriteFile(dir / "old", true);
    ASSERT_NE(h, platform::kInvalidHandle);
    platform::CloseFileHandle(h);
    EXPECT_EQ(ReadFile(dir / "old"), "");
}

TEST(FileHandles, OpenAppendFileWritesAtTheEndOfAReadOnlyFile) {
    TempDir dir;
    // Mode 0444 forbids writing, yet the append must still succeed and start after the existing
    // five bytes. A missing file is a failure with an invalid handle.
    WriteFile(dir / "vol", "first");
    ::chmod((dir / "vol").c_str(), 0444);
    const auto h = OpenAppendFile(dir / "vol");
    ASSERT_NE(h, platform::kInvalidHandle);
    EXPECT_EQ(platform::WriteFileHandle(h, "+more", 5), 5);
    platform::CloseFileHandle(h);
    EXPECT_EQ(ReadFile(dir / "vol"), "first+more");
    EXPECT_EQ(OpenAppendFile(dir / "missing"), platform::kInvalidHandle);
}

TEST(FileHandles, DosDatesAreLocalTime) {
    TempDir dir;
    WriteFile(dir / "f", "x");
    // tm counts years from 1900 and months from 0, so 6 is July. The -1 lets mktime work out
    // daylight saving for that date. The seconds are even because a DOS time keeps them in steps
    // of two; 45 would come back as 44.
    std::tm t{};
    t.tm_year = 2021 - 1900;
    t.tm_mon = 6;
    t.tm_mday = 14;
    t.tm_hour = 9;
    t.tm_min = 30;
    t.tm_sec = 44;
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    // The first entry sets the access time, the second the modification time. The creation time
    // cannot be set this way, so it is only checked for not being zero.
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
    const auto h = platform::OpenFileHandle(dir / "f", platform::FileAccess::Read,
                                            platform::FileDisposition::OpenExisting);
    // From the top bit down: years since 1980 (2021 gives 41), month 7, day 14, hour 9, minute 30,
    // and 44 seconds halved to 22.
    const std::uint32_t expected =
        (41u << 25) | (7u << 21) | (14u << 16) | (9u << 11) | (30u << 5) | 22u;
    EXPECT_EQ(GetFileDosDate(h, fdLastWrite), expected);
    EXPECT_EQ(GetFileDosDate(h, fdLastAccess), expected);
    EXPECT_NE(GetFileDosDate(h, fdCreation), 0u);
    platform::CloseFileHandle(h);
    // A time too early for the format becomes its first moment, 1 January 1980 at midnight: year
    // field 0, month 1, day 1. Month and day start at 1, so an all-zero value would be no valid
    // date.
    EXPECT_EQ(FileTimeToDosDateTime(0), (1u << 21) | (1u << 16)); // before 1980
}

// ---- temporary streams ----

class TempStream : public ::testing::Test {
protected:
    fs::path target() const { return dir / "archive.zip"; }
    // Gives back an open stream that has not been committed; the caller decides between Close and
    // dropping it. The folder for temporary files is the target's own folder, so leftovers from
    // either place show up in FilesInDir. The stream is handed a pointer to counters, which as a
    // fixture member outlives the streams made in a test.
    std::unique_ptr<TTempFileStream> Build(const std::string& content,
                                           TTempPlace place = tpBesideTarget) {
        auto s = std::make_unique<TTempFileStream>(&counters, fmCreate, target(), dir.path(),
                                                   TProgressCallback{}, place);
        s->WriteBuffer(content.data(), static_cast<std::int32_t>(content.size()));
        return s;
    }
    // Counts hidden names too, so a temporary file left beside the target makes the result 2
    // instead of 1.
    size_t FilesInDir() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir.path()), {}));
    }
    TempDir dir;
    TArchiveCounters counters;
};

TEST_F(TempStream, CommitRenamesTheFileBesideOverTheTargetAndKeepsItsMode) {
    WriteFile(target(), "old archive");
    ::chmod(target().c_str(), 0640);
    const std::string fresh = MixedBytes(250000);
    auto s = Build(fresh);
    // The name is taken before Close, so that the old path can be checked afterwards. The new file
    // already carries the target's mode 0640 before the commit, so the rename needs no later
    // change of mode. The prefix of 13 characters is a dot, the 11 of the target's name and
    // another dot.
    const fs::path temp = s->FileName();
    EXPECT_EQ(temp.parent_path(), dir.path());
    EXPECT_EQ(temp.filename().string().substr(0, 13), ".archive.zip.");
    struct stat st {};
    ::stat(temp.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ino_t inode = st.st_ino;
    s->Close();
    EXPECT_EQ(ReadFile(target()), fresh);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(FilesInDir(), 1u);
    ::stat(target().c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_ino, inode); // renamed, not copied
}

TEST_F(TempStream, AFileInTempDirIsCopiedBesideTheTargetOnCommit) {
    WriteFile(target(), "old archive");
    ::chmod(target().c_str(), 0640);
    const std::string fresh = MixedBytes(250000);
    // Here the bytes are copied at commit, and both the temporary file and any file used beside
    // the target must be gone afterwards. Progress is attached only after the content is written,
    // so its calls come from Close, and the counters show the 250000 bytes of that copy.
    auto s = Build(fresh, tpTempDir);
    const fs::path temp = s->FileName();
    EXPECT_EQ(temp.parent_path(), dir.path());
    EXPECT_EQ(temp.filename().string().substr(0, 3), "arc");
    int progressCalls = 0;
    s->Progress = [&](TStream32&) { ++progressCalls; };
    s->Close();
    EXPECT_EQ(ReadFile(target()), fresh);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(FilesInDir(), 1u);
    struct stat st {};
    ::stat(target().c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(counters.ArchiveTotal, 250000.0);
    EXPECT_LE(counters.BytesLeft, 0.0);
    EXPECT_GT(progressCalls, 1);
}

// Bytes put into the room a temporary stream gives and taken reach the file as written
// bytes would, across gathered blocks; room given and not taken writes nothing.
TEST_F(TempStream, RoomFilledInPlaceReachesTheFileAsWrites) {
    auto s = Build("head");
    std::string expected = "head";
    // Piece lengths run from 100 to 5085, about 790000 bytes together, so pieces fall across block
    // borders at many offsets. Even rounds write normally. Odd rounds ask for one byte more than
    // they take and put an X there, which must not reach the file. Every seventh round fills 50
    // bytes of room with Z and takes none, so the next piece has to overwrite them.
    for (int i = 0; i < 300; ++i) {
        const std::string piece = MixedBytes(static_cast<size_t>(100 + i * 997 % 5000));
        if (i % 2 == 0) {
            s->WriteBuffer(piece.data(), static_cast<std::int32_t>(piece.size()));
        } else {
            std::uint8_t* room = s->WriteRoom(piece.size() + 1);
            ASSERT_NE(room, nullptr) << i;
            std::memcpy(room, piece.data(), piece.size());
            room[piece.size()] = 'X';
            s->TakeRoom(piece.size());
        }
        expected += piece;
        if (i % 7 == 0) std::memset(s->WriteRoom(50), 'Z', 50);
    }
    EXPECT_EQ(s->GetSize(), static_cast<std::int64_t>(expected.size()));
    // Room is not guaranteed: a request this large gets a null pointer, and a caller then has to
    // use WriteBuffer. The refusal leaves the gathered bytes as they were.
    EXPECT_EQ(s->WriteRoom(256 * 1024), nullptr);
    // Back inside the gathered bytes there is no room to give.
    s->SetPosition(s->GetSize() - 10);
    EXPECT_EQ(s->WriteRoom(5), nullptr);
    // The position is still ten bytes before the end, and the commit must keep the full length all
    // the same.
    s->Close();
    EXPECT_EQ(ReadFile(target()), expected);
}

TEST_F(TempStream, ClearedCommitWordOrNoCloseDiscards) {
    WriteFile(target(), "old archive");
    {
        auto s = Build("new");
        // The word has to be cleared before Close, which reads it to decide between commit and
        // discard. The second stream is destroyed without Close, and that also counts as giving
        // up, so an exception on the way never replaces the target.
        s->CommitWord = 0;
        s->Close();
    }
    { auto unclosed = Build("new"); }
    EXPECT_EQ(ReadFile(target()), "old archive");
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(TempStream, NonTemporaryModeOpensTheFileItself) {
    WriteFile(target(), "existing");
    // Opened for reading, the stream works on the named file directly, so there is no target to
    // replace and Close changes nothing. Reads still lower the shared counter: 100 minus 8 bytes
    // leaves 92.
    TTempFileStream s(&counters, fmOpenRead | fmShareDenyWrite, target(), dir.path());
    EXPECT_FALSE(s.Temporary());
    EXPECT_TRUE(s.TargetName().empty());
    counters.BytesLeft = 100;
    char buffer[8];
    s.ReadBuffer(buffer, 8);
    EXPECT_EQ(counters.BytesLeft, 92);
    s.Close();
    EXPECT_EQ(ReadFile(target()), "existing");
}

TEST_F(TempStream, AMissingTempDirFallsBackToTheSystemFolder) {
    // The target's folder is missing too: the file cannot be made beside it.
    auto s = std::make_unique<TTempFileStream>(&counters, fmCreate, dir / "no" / "a.zip",
                                               dir / "missing");
    EXPECT_TRUE(s->IsValid());
    EXPECT_EQ(s->FileName().parent_path(), fs::temp_directory_path());
}

TEST_F(TempStream, ATargetThatCannotBeMadeRaisesErrorOpeningFile) {
    auto s =
        std::make_unique<TTempFileStream>(&counters, fmCreate, dir / "no" / "a.zip", dir.path());
    // Making the stream and writing to it succeed, because the temporary file lies in a folder
    // that exists. The missing target folder shows only at Close, which must name the target in
    // its message and still remove the temporary file.
    s->WriteBuffer("x", 1);
    const fs::path temp = s->FileName();
    try {
        s->Close();
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.ECode(), msgErrorOpeningFile);
        EXPECT_NE(std::string(e.what()).find("a.zip"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(temp));
}

// The file-size limit makes writes fail half-way through the commit's copy from
// TempDir, as a full disk would.
TEST_F(TempStream, AWriteFailureHalfWayLeavesTheTargetByteIdentical) {
    const std::string old = MixedBytes(70000, 7);
    WriteFile(target(), old);
    auto s = Build(MixedBytes(400000, 9), tpTempDir);
    const fs::path temp = s->FileName();

    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit sends SIGXFSZ, which ends the process by default; ignored, the write
    // just fails with an error. The limit comes after Build, whose 400000 bytes would run into it
    // too. Only the soft limit is lowered, so it can be raised again without privileges.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 200000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool raised = false;
    try {
        s->Close();
    } catch (const EWriteError&) {
        raised = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    // The checks wait until the limit and the handler are restored, and the exception is caught
    // above for the same reason: both are process-wide and would disturb later tests.
    EXPECT_TRUE(raised);
    EXPECT_EQ(ReadFile(target()), old);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(FilesInDir(), 1u);
}

} // namespace
} // namespace qm
