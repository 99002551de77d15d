/*
 * Exercises TZipCommon and its helpers without a real archive: settings, generated names, ciphers,
 * block input and output, volume changes, progress and the busy guard. The tests set fields such
 * as the archive type or password directly, call one routine and compare both its result and the
 * state it leaves. That state carries over between calls: running checksums, cipher keys, a
 * pending carriage return, the volume number and the cancel flag. The order of statements inside a
 * test therefore matters. Failures surface as codes passed to OnError, as exceptions or as short
 * counts, depending on the routine.
 */
#include "archive/core/LocalFiles.h"
#include "archive/core/ZipCommon.h"
#include "archive/formats/testing/RegisteredFormats.h"
#include "platform/testing/TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace qm {
namespace {

// Names are compared with their padding, which is part of the returned value. The text for atNA
// has eleven characters, so that type has to lie outside the range the loop checks for a length of
// ten.
TEST(ArcTypes, NamesAndCapabilities) {
    EXPECT_EQ(ArcTypeName(atNA), "Not avail. ");
    EXPECT_EQ(ArcTypeName(atMsGZ), "MsGZ     \t");
    EXPECT_EQ(ArcTypeName(atBhExe), "BH  SFX   ");
    for (int t = atUnknown + 1; t < kArcTypeCount; ++t)
        EXPECT_EQ(ArcTypeName(t).size(), 10u) << t;
    // One past the last type is answered with an empty string and must not index beyond the names.
    EXPECT_EQ(ArcTypeName(kArcTypeCount), "");

    struct Row {
        TArcType type;
        bool valid, extract, test, write, encrypt, zip;
    };
    // The capabilities do not follow from one another. atCab can be extracted and written but not
    // tested, atJarExe tested but not extracted, and atZipExe counts as a zip type although it can
    // be neither written nor encrypted. Deriving one column from another would break a row.
    const Row rows[] = {
        {atUnknown, false, false, false, false, false, false},
        {atCab, true, true, false, true, false, false},
        {atJarExe, true, false, true, false, false, false},
        {atBh, true, true, true, true, true, false},
        {atZip, true, true, true, true, true, true},
        {atZipExe, true, true, true, false, false, true},
        {atHA, true, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(ArcTypeName(r.type));
        EXPECT_EQ(IsArcValid(r.type), r.valid);
        EXPECT_EQ(IsArcDecompressable(r.type), r.extract);
        EXPECT_EQ(IsArcVerifyable(r.type), r.test);
        EXPECT_EQ(IsArcCompressable(r.type), r.write);
        EXPECT_EQ(IsArcEncryptable(r.type), r.encrypt);
        EXPECT_EQ(IsZipType(r.type), r.zip);
    }
    // Raw numbers are accepted as arguments, so -1 and 99 have to be answered with false.
    EXPECT_FALSE(IsArcValid(-1));
    EXPECT_FALSE(IsArcDecompressable(99));
}

TEST(ComponentSettings, InitialValuesAndSetters) {
    TZipCommon c;
    EXPECT_EQ(c.Attributes, AttrSet(fsZeroAttr, fsReadOnly, fsArchive));
    EXPECT_EQ(c.PasswordAttempts, 3);
    EXPECT_EQ(c.StoredDirNames, sdRelative);
    EXPECT_TRUE(c.UseStoredDirs && c.TranslateOemChar);
    EXPECT_FALSE(c.GetCancel());

    // An unsuitable size is clamped, not refused: 100 is raised to 2000 and 100000 is cut to
    // 32767.
    c.SetZipCmntBufSize(100);
    EXPECT_EQ(c.ZipCmntBufSize(), 2000);
    c.SetZipCmntBufSize(100000);
    EXPECT_EQ(c.ZipCmntBufSize(), 32767);

    // A setter changes one member and keeps the rest: the initial zero, read-only and archive
    // attributes gain hidden and lose read-only.
    c.SetAttribute(fsHidden, true);
    c.SetAttribute(fsReadOnly, false);
    EXPECT_EQ(c.Attributes, AttrSet(fsZeroAttr, fsHidden, fsArchive));
    // AttributesEx is a set of its own that starts empty, since the one member added here is its
    // whole content afterwards.
    c.SetAttributeEx(fsSysFile, true);
    EXPECT_EQ(c.AttributesEx, AttrSet(fsSysFile));
}

// Plays the user: a yes/no question gets the preset answer and is recorded, while a retry question
// is refused so that no retry loop can go on.
class ScriptedPrompt : public platform::UserPrompt {
public:
    bool AskRetryCancel(std::string_view) override { return false; }
    bool AskYesNo(std::string_view text) override {
        questions.emplace_back(text);
        return answer;
    }
    bool answer = false;
    std::vector<std::string> questions;
};

TEST(ComponentSettings, TempDirIsCreatedOnlyWhenTheUserAgrees) {
    testing::TempDir dir;
    ScriptedPrompt prompt;
    TZipCommon c;
    // The component holds a pointer to the prompt, so the prompt is declared first and outlives
    // it.
    c.Prompt = &prompt;
    const std::string missing = (dir / "work").string();

    // A refusal makes the component fall back to the system's temporary folder. The question
    // quotes the path after the trailing slash was added.
    c.SetTempDir(missing);
    EXPECT_EQ(c.GetTempDir(), GetSystemTempDir());
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0], missing + "/\n\nDirectory does not exist... Create?");

    prompt.answer = true;
    // The same path is offered again, so the earlier refusal must not be remembered.
    c.SetTempDir(missing);
    EXPECT_EQ(c.GetTempDir(), missing + "/");
    EXPECT_TRUE(DirExists(missing));

    c.SetTempDir("");
    EXPECT_EQ(c.GetTempDir(), GetSystemTempDir());
}

TEST(ComponentNames, AttributeStrings) {
    struct Row {
        TArcType type;
        int host, attr;
        char fill;
        std::string expected;
    };
    // DOS attributes give four places in the order a or d, r, s, h, with the fill character for
    // unset ones. 0x37 has both the archive and the directory bit, and d wins the first place.
    // With host 3 the RAR and ACE rows show a Unix mode: 0x41ED is octal 040755, a directory with
    // rwxr-xr-x. 0x0DA4 is octal 6644, where set-user and set-group without execute permission
    // become capital S. The atAceExe row keeps the four-letter form even with host 3.
    const Row rows[] = {
        {atZip, 0, 0x21, '-', "ar--"},
        {atZip, 0, 0x10, '-', "d---"},
        {atZip, 0, 0x37, ' ', "drsh"},
        {atAceExe, 0, 0x21, '.', "ar.."},
        {atRar, 0, 0x21, '-', "ar--"},
        {atRar, 3, 0x41ED, '-', "drwxr-xr-x"},
        {atAce, 3, 0x81A4, '-', "-rw-r--r--"},
        {atAce, 0, 0x21, '-', "ar--"},
        {atAceExe, 3, 0x21, '-', "ar--"},
        {atRarExe, 3, 0x09ED, '-', "-rwsr-xr-x"},
        {atRar, 3, 0x0DA4, '-', "-rwSr-Sr--"},
        {atRar, 3, 0x05ED, '-', "-rwxr-sr-x"},
        {atNA, 0, 0x21, '-', ""},
        {atUnknown, 0, 0x21, '-', ""},
    };
    TZipCommon c;
    for (const Row& r : rows) {
        // GetAttrString reads the type and the host from the component and takes just the
        // attribute value and fill as arguments.
        c.SetArcType(r.type);
        c.Entry.HostOS = r.host;
        EXPECT_EQ(c.GetAttrString(r.attr, r.fill), r.expected) << ArcTypeName(r.type);
    }
}

TEST(ComponentNames, VolumeNames) {
    struct Row {
        TArcType type;
        char letter;
        std::string name;
        int number;
        std::string expected;
        char letterAfter;
    };
    // Up to 99 the number follows the letter in two digits, and ARJ number 120 takes all three
    // places of the extension. Both extensions of arc.tar.arj go, but the dot in the folder x.d
    // stays. For RAR, number 100 moves the letter from r to s and stores it. Number 105 with the
    // letter still at r gives r05, so the letter comes from the component's state and not from the
    // number. An empty name or a negative number yields an empty result.
    const Row rows[] = {
        {atArj, 'a', "/x/arc.arj", 1, "/x/arc.a01", 'a'},
        {atArj, 'a', "/x/arc.arj", 12, "/x/arc.a12", 'a'},
        {atArj, 'a', "/x/arc.arj", 120, "/x/arc.120", 'a'},
        {atArj, 'a', "/x.d/arc.tar.arj", 3, "/x.d/arc.a03", 'a'},
        {atArj, 'a', "/x/arc", 0, "/x/arc.a00", 'a'},
        {atRar, 'r', "/x/arc.rar", 99, "/x/arc.r99", 'r'},
        {atRar, 'r', "/x/arc.rar", 100, "/x/arc.s00", 's'},
        {atRar, 'r', "/x/arc.rar", 105, "/x/arc.r05", 'r'},
        {atArj, 'a', "", 1, "", 'a'},
        {atArj, 'a', "/x/arc.arj", -1, "", 'a'},
    };
    TZipCommon c;
    for (const Row& r : rows) {
        c.SetArcType(r.type);
        // Set anew for each row because the call may advance it, as the row for number 100 does.
        c.VolumeLetter = r.letter;
        EXPECT_EQ(c.BuildVolumeName(r.name, r.number), r.expected) << r.name << " " << r.number;
        EXPECT_EQ(c.VolumeLetter, r.letterAfter);
    }
}

TEST(ComponentNames, StoredNamesByRule) {
    struct Row {
        TStoredDirNames rule;
        std::string name, root, defaultDir, expected;
    };
    // A file outside the root keeps its full path under sdRelative, as /srv/a.txt shows.
    // sdRelativeStoreStart keeps the last folder of the root, so the root /home/u/docs/ still
    // leaves docs/ in the name. The sdExplorer_Auto rows leave the closing slash off one folder,
    // and the last one has a root that does not contain the file, so the default folder has to
    // supply the prefix.
    const Row rows[] = {
        {sdNone, "/home/u/docs/a.txt", "/home/u/", "", "a.txt"},
        {sdAbsolute, "/home/u/docs/a.txt", "/home/u/", "", "/home/u/docs/a.txt"},
        {sdAbsoluteNoRoot, "/home/u/docs/a.txt", "", "", "home/u/docs/a.txt"},
        {sdRelative, "/home/u/docs/a.txt", "/home/u/", "", "docs/a.txt"},
        {sdRelative, "/srv/a.txt", "/home/u/", "", "/srv/a.txt"},
        {sdRelativeStoreStart, "/home/u/docs/a.txt", "/home/u/docs/", "", "docs/a.txt"},
        {sdExplorer_Auto, "/home/u/docs/a.txt", "/home/u", "/home/u/", "docs/a.txt"},
        {sdExplorer_Auto, "/home/u/docs/a.txt", "/srv/", "/home/u", "docs/a.txt"},
    };
    TZipCommon c;
    for (const Row& r : rows) {
        c.StoredDirNames = r.rule;
        c.DefaultDir = r.defaultDir;
        EXPECT_EQ(c.StoredName(r.name, r.root), r.expected) << r.rule << " " << r.name;
    }
    c.StoredDirNames = sdRelative;
    // The mask carries a full path, so the name has to be joined with its root before matching.
    // Letter case is ignored: old.BAK matches *.bak.
    c.ExcludeSpec = {"/home/u/*.bak"};
    EXPECT_TRUE(c.MatchesExclude("old.BAK", "/home/u/"));
    EXPECT_FALSE(c.MatchesExclude("old.txt", "/home/u/"));
}

TEST(ComponentNames, OutputNameKeepsOrDropsStoredFolders) {
    TZipCommon c;
    c.SetExtractDir("/out");
    EXPECT_EQ(c.ExtractDir(), "/out/");
    // Backslashes in a stored name count as folder separators and become slashes, otherwise the
    // whole text would end up as one file name.
    ASSERT_TRUE(c.SetOutputName("dir\\file.txt"));
    EXPECT_EQ(c.OutputName, "/out/dir/file.txt");
    c.UseStoredDirs = false;
    ASSERT_TRUE(c.SetOutputName("dir/file.txt"));
    EXPECT_EQ(c.OutputName, "/out/file.txt");
    // An empty stored name succeeds and clears OutputName, so the name from the previous call does
    // not linger.
    ASSERT_TRUE(c.SetOutputName(""));
    EXPECT_EQ(c.OutputName, "");

    // Without an extract folder the archive's own folder is taken.
    TZipCommon d;
    d.StoreArchiveFile("/data/arc.zip");
    ASSERT_TRUE(d.SetOutputName("a.txt"));
    EXPECT_EQ(d.OutputName, "/data/a.txt");
}

TEST(ComponentCipher, ArjGarblingCarriesOverBlocksAndNeedsAPassword) {
    TZipCommon c;
    c.SetArcType(atArj);
    std::string data = "abcde";
    // Without a password the buffer passes through unchanged, and the five bytes must not move the
    // key position, as the next call starts at x.
    c.DecodeBuffer(true, data.data(), 5);
    EXPECT_EQ(data, "abcde");

    c.Password = "xy";
    // The key repeats over the data as x, y, x, y, x. After three bytes the next key character is
    // y, so a block that restarted the key would XOR d with x and fail the comparison.
    c.DecodeBuffer(true, data.data(), 3);
    c.DecodeBuffer(true, data.data() + 3, 2);
    const std::string expected = {'a' ^ 'x', 'b' ^ 'y', 'c' ^ 'x', 'd' ^ 'y', 'e' ^ 'x'};
    EXPECT_EQ(data, expected);
    // The first argument switches the cipher, so false leaves the buffer alone even with a
    // password set.
    c.DecodeBuffer(false, data.data(), 5);
    EXPECT_EQ(data, expected);
}

TEST(ComponentCipher, ZipTypesDecryptWhatTheyEncrypt) {
    TZipCommon c;
    c.SetArcType(atZip);
    // In test mode nothing is written, so the invalid handle is acceptable and the buffer, changed
    // in place, shows what the cipher did.
    c.OutputMode = omTest;
    std::string data = "secret data";
    platform::FileHandle none = platform::kInvalidHandle;
    c.Codec.Keys.InitKeys("pw");
    c.EncryptAndWrite(none, 1, static_cast<std::int32_t>(data.size()), 0, true, data.data());
    EXPECT_NE(data, "secret data");
    // The zip keys change with the bytes they process, so they have to be started again from the
    // password before the other direction.
    c.Codec.Keys.InitKeys("pw");
    c.DecryptAndWrite(none, 1, static_cast<std::int32_t>(data.size()), 0, true, data.data());
    EXPECT_EQ(data, "secret data");

    // A jar self-extractor is decrypted on output but never encrypted.
    c.SetArcType(atJarExe);
    c.EncryptAndWrite(none, 1, static_cast<std::int32_t>(data.size()), 0, true, data.data());
    EXPECT_EQ(data, "secret data");
}

class BlockOutput : public ::testing::Test {
protected:
    platform::FileHandle Open() {
        return platform::OpenFileHandle(file, platform::FileAccess::Write,
                                        platform::FileDisposition::CreateAlways);
    }
    // Takes the block by value because the component gets a writable buffer and may change it.
    std::int32_t Write(platform::FileHandle h, std::string block) {
        return c.WriteBlock(h, block.data(), 1, static_cast<std::int32_t>(block.size()), ckCrc32);
    }
    testing::TempDir dir;
    std::filesystem::path file = dir / "out.txt";
    TZipCommon c;
};

TEST_F(BlockOutput, TextTranslationAddsCrOnlyWhereMissingAlsoAcrossBlocks) {
    c.AsciiTranslation = true;
    platform::FileHandle h = Open();
    // The returned count is what reached the file, added carriage returns included: these four
    // bytes become five. The next block starts with the line feed that belongs to the \r just
    // written, so it gains one for its last \n alone, and three bytes become four.
    EXPECT_EQ(Write(h, "a\nb\r"), 5);
    EXPECT_EQ(Write(h, "\nc\n"), 4);
    EXPECT_EQ(Write(h, "\r\n\n"), 4);
    EXPECT_TRUE(c.CloseOutput(h));
    EXPECT_EQ(testing::ReadFile(file), "a\r\nb\r\nc\r\n\r\n\r\n");

    // The checksum covers the data before translation, which is what an archive's stored value
    // refers to.
    std::uint32_t crc = kCrc32Start;
    const std::string given = "a\nb\r\nc\n\r\n\n";
    UpdateCrc32(given.data(), given.size(), crc);
    EXPECT_EQ(c.Codec.Crc32, crc);

    // A new output starts without a pending carriage return.
    c.Codec.Crc32 = kCrc32Start;
    h = Open();
    Write(h, "x\r");
    c.CloseOutput(h);
    h = Open();
    // Open goes straight to the platform, so CloseOutput has to forget the \r. If it were kept,
    // this block would be written as \ny without the added carriage return.
    Write(h, "\ny");
    c.CloseOutput(h);
    EXPECT_EQ(testing::ReadFile(file), "\r\ny");
}

TEST_F(BlockOutput, TestModeWritesNothingButCountsAndSums) {
    c.OutputMode = omTest;
    platform::FileHandle h = platform::kInvalidHandle;
    EXPECT_EQ(Write(h, "hello"), 5);
    std::uint32_t crc = kCrc32Start;
    UpdateCrc32("hello", 5, crc);
    EXPECT_EQ(c.Codec.Crc32, crc);
    // With no file open there is nothing to close, and that is answered with false, not with an
    // exception.
    EXPECT_FALSE(c.CloseOutput(h));
    EXPECT_FALSE(c.OutputIsFile());
}

TEST_F(BlockOutput, FullDiskRaisesDiskFullAndOtherFailuresErrorWriting) {
    std::vector<std::pair<std::string, int>> reports;
    c.OnError = [&](TZipCommon&, const std::string& fileName, const std::string&,
                    const std::string&, int code) { reports.emplace_back(fileName, code); };
    // Reports name the file from OutputName and not from the handle, which is why the write to the
    // invalid handle below is also listed under this name.
    c.OutputName = "/dev/full";
    // On Linux this device opens normally and fails a write with the error for a full disk.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    try {
        Write(full, "data");
        FAIL() << "no exception";
    } catch (const EWriteError& e) {
        EXPECT_STREQ(e.what(), "Disk full");
    }
    c.AsciiTranslation = true;
    // Translated text has to detect the full disk as well.
    EXPECT_THROW(Write(full, "a\nb"), EWriteError);
    ::close(full);

    c.AsciiTranslation = false;
    try {
        Write(platform::kInvalidHandle, "data");
        FAIL() << "no exception";
    } catch (const E_RAISE& e) {
        EXPECT_STREQ(e.what(), "Error writing to file");
    }
    EXPECT_EQ(reports,
              (std::vector<std::pair<std::string, int>>{{"/dev/full", msgDiskFull},
                                                        {"/dev/full", msgDiskFull},
                                                        {"/dev/full", msgErrorWritingFile}}));

    // Once the user cancelled, the short count comes back instead.
    c.SetCancel(true);
    EXPECT_EQ(Write(platform::kInvalidHandle, "data"), 0);
}

TEST_F(BlockOutput, ReadBlockDecodesSumsAndReadsNamesWhole) {
    const std::string name(300, 'n');
    testing::WriteFile(file, name + "tail");
    const platform::FileHandle h = platform::OpenFileHandle(
        file, platform::FileAccess::Read, platform::FileDisposition::OpenExisting);
    EXPECT_EQ(c.ReadNameBuffer(h, 300), name);
    // The buffer is zeroed and larger than the four bytes left, so the short read still ends in a
    // null for the string comparison.
    char rest[8] = {};
    EXPECT_EQ(c.ReadBlock(h, rest, 8, false, ckCrc16), 4);
    EXPECT_STREQ(rest, "tail");
    std::uint32_t crc = kCrc16Start;
    UpdateCrc16("tail", 4, crc);
    // The checksum holds the tail alone, so reading the name must not have added to it.
    EXPECT_EQ(c.Codec.Crc16, crc);
    EXPECT_EQ(c.ReadBlock(h, rest, 0, false, ckCrc16), 0);
    platform::CloseFileHandle(h);
    // A read from an invalid handle returns zero, while a write to one raises.
    EXPECT_EQ(c.ReadBlock(platform::kInvalidHandle, rest, 8, false, 0), 0);
}

TEST(ComponentVolumes, AskNextVolumeUntilTheVolumeExists) {
    testing::TempDir dir;
    TZipCommon c;
    std::vector<int> codes;
    c.OnError = [&](TZipCommon&, const std::string&, const std::string& ext, const std::string&,
                    int code) {
        codes.push_back(code);
        if (code == msgRequiredEventNotAssigned) {
            EXPECT_EQ(ext, "OnNextVolumeFile");
        }
    };
    // Three refusals come before the handler is consulted: no handler, an empty name and volume
    // number 1000. Each has its own code, collected in call order.
    std::string name = (dir / "arc.a01").string();
    EXPECT_FALSE(c.AskNextVolume(name, 1));
    std::string empty;
    c.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool, bool&) {};
    EXPECT_FALSE(c.AskNextVolume(empty, 1));
    EXPECT_FALSE(c.AskNextVolume(name, 1000));
    EXPECT_EQ(codes, (std::vector<int>{msgRequiredEventNotAssigned, msgInvalidFileName,
                                       msgMaximumVolumes}));

    // The handler is asked again until the named file is there.
    int asked = 0;
    c.OnNextVolume = [&](TZipCommon&, std::string& volume, const std::string& id, bool exists,
                         bool& cancel) {
        EXPECT_EQ(id, "1");
        EXPECT_FALSE(exists);
        // The handler has to clear cancel to go on; the empty handlers in this test leave it
        // alone, and that counts as a refusal.
        cancel = false;
        // The first answer leaves the file missing and brings a second question, which creates it.
        if (++asked == 2) testing::WriteFile(volume, "x");
    };
    c.VolumeNumber = 1;
    EXPECT_TRUE(c.AskNextVolume(name, 1));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(c.VolumeNumber, 2);

    // Refused: a volume that is not there is named, one that is there was cancelled.
    c.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool, bool&) {};
    std::string other = (dir / "arc.a02").string();
    codes.clear();
    EXPECT_FALSE(c.AskNextVolume(other, 2));
    EXPECT_TRUE(c.GetCancel());
    EXPECT_EQ(codes, std::vector<int>{msgFileNotFound});
    // The cancel flag stays set after a refusal and has to be cleared before the next attempt.
    c.SetCancel(false);
    testing::WriteFile(other, "x");
    codes.clear();
    EXPECT_FALSE(c.AskNextVolume(other, 2));
    EXPECT_TRUE(c.GetCancel());
    EXPECT_EQ(codes, std::vector<int>{msgUserCanceled});

    // Answers that name the same missing file again end after a bound.
    c.SetCancel(false);
    asked = 0;
    c.OnNextVolume = [&](TZipCommon&, std::string&, const std::string&, bool, bool& cancel) {
        // Ends the test if the component's limit fails; it has to stay above kSameAnswerLimit for
        // the count below to match.
        cancel = ++asked > 100; // the test's own bound
    };
    std::string never = (dir / "arc.a03").string();
    codes.clear();
    EXPECT_FALSE(c.AskNextVolume(never, 3));
    EXPECT_EQ(asked, kSameAnswerLimit);
    EXPECT_TRUE(c.GetCancel());
    EXPECT_EQ(codes, std::vector<int>{msgFileNotFound});
}

TEST(ComponentVolumes, OpenNextVolumeReplacesTheStream) {
    testing::TempDir dir;
    testing::WriteFile(dir / "arc.a01", "second volume");
    TZipCommon c;
    c.SetArcType(atArj);
    c.VolumeLetter = 'a';
    c.VolumeNumber = 1;
    std::unique_ptr<TFileStream32> stream;
    std::string name = (dir / "arc.arj").string();
    // The volume exists on disk, yet without a handler the call fails. It must not count the
    // volume either, since the number is 2 after the one success below.
    EXPECT_FALSE(c.OpenNextVolume(stream, name));

    c.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool exists, bool& cancel) {
        cancel = !exists;
    };
    ASSERT_TRUE(c.OpenNextVolume(stream, name));
    EXPECT_EQ(name, (dir / "arc.a01").string());
    ASSERT_TRUE(stream && stream->IsValid());
    // The size is taken from the new volume: "second volume" has 13 bytes.
    EXPECT_EQ(c.ArchiveSize, 13);
    EXPECT_EQ(c.VolumeNumber, 2);
}

TEST(ComponentProgress, PercentagesPumpThenEvent) {
    TZipCommon c;
    std::vector<std::string> calls;
    struct Pump : platform::EventPump {
        std::vector<std::string>* calls;
        void ProcessEvents() override { calls->push_back("pump"); }
    } pump;
    pump.calls = &calls;
    c.Pump = &pump;
    c.OnProgress = [&](TZipCommon&, std::uint8_t byFile, std::uint8_t byArchive) {
        calls.push_back(std::to_string(byFile) + "/" + std::to_string(byArchive));
        throw std::runtime_error("display failed");
    };
    // With 750 of 1000 bytes left the archive stands at 250 / 1000 = 25 percent, and the file at
    // 50 / 200 = 25 percent.
    c.Counters.BytesLeft = 750;
    // The handler records its call and then throws; the exception must not leave DoProgress, or a
    // display error would abort the operation.
    EXPECT_NO_THROW(c.DoProgress(50, 1000, 200));
    EXPECT_EQ(calls, (std::vector<std::string>{"pump", "25/25"}));
}

TEST(ComponentGuard, SecondOperationInsideAPumpIsRefused) {
    TEngineBusyGuard outer;
    EXPECT_FALSE(outer.Refused());
    {
        TEngineBusyGuard inner;
        EXPECT_TRUE(inner.Refused());
    }
    // The refused guard has been destroyed by now. It must not release a hold it did not get, so
    // the outer guard still blocks a third one.
    TEngineBusyGuard stillBusy;
    EXPECT_TRUE(stillBusy.Refused());
}

} // namespace
} // namespace qm
