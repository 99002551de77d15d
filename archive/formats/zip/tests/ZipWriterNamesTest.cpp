// Names and limits of the zip writer: enciphered ("PL") records, stored names that
// would leave an extract folder, old names kept as bytes, renames, and the sizes and
// counts that need Zip64 records.
#include "archive/formats/zip/tests/ZipWriterSupport.h"

#include "archive/core/tests/CoreTestSupport.h"
#include "archive/formats/zip/ZipHeaderCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <unistd.h>
#include <utime.h>

namespace qm {
namespace {

// Takes two digits at a time, so "504c" gives the bytes "PL". An odd last digit is dropped, and
// the i + 1 form of the test keeps an empty string from wrapping the unsigned size.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

class ZipWriterNamesTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_ / "src"); }
    fs::path Src(const std::string& name) const { return dir_ / "src" / name; }
    fs::path Archive() const { return dir_ / "n.zip"; }
    // The caller passes its own TZip so that it can set properties and handlers first. Masks are
    // resolved against src, while the archive lies beside that folder and is not matched by
    // "*.txt".
    testing::WriterRun Add(TZip& zip, std::vector<std::string> masks) {
        return RunWriter(zip, Archive(), dir_ / "src", std::move(masks));
    }

    testing::TempDir dir_;
};

// The local header of one stored entry, enciphered, against bytes worked out apart
// from the engine; a second run keeps the old "PL" entry and adds a new one.
TEST_F(ZipWriterNamesTest, EncipheredRecordsGoldenAndRoundTrip) {
    // The header holds the file's time as local time, so the expected bytes hold for one time zone
    // only. It is fixed before the file is stamped and added.
    testing::ScopedEnv tz("TZ", "UTC");
    ::tzset();
    WriteFile(Src("g.txt"), "golden");
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 2 January 2020, 03:04:06. The second
    // is even because zip times move in steps of two seconds.
    when.tm_year = 120;
    when.tm_mon = 0;
    when.tm_mday = 2;
    when.tm_hour = 3;
    when.tm_min = 4;
    when.tm_sec = 6;
    const utimbuf stamp{::timegm(&when), ::timegm(&when)};
    ASSERT_EQ(::utime(Src("g.txt").c_str(), &stamp), 0);
    TZip zip;
    zip.EncryptHeaders = true;
    ASSERT_EQ(Add(zip, {"g.txt"}).result, 1);
    const std::string bytes = ReadFile(Archive());
    // 35 bytes are the 30 fixed bytes of the local header and the 5 of "g.txt". The first four
    // stay readable as "PL" 03 04.
    EXPECT_EQ(bytes.substr(0, 35),
              FromHex("504c0304e0ccc7b1d555bedfccf52d3e43b50d2773cb30a084087043bbb7cdd9e1d67e"));
    // The directory starts at 41: 35 bytes of header and name, then the 6 bytes of "golden" held
    // unpacked. A packed entry or an extra field would move it.
    EXPECT_EQ(bytes.substr(41, 4), std::string("PL\x01\x02", 4));
    // The end record keeps its ordinary "PK" signature although the other records are enciphered.
    // It is the last 22 bytes because there is no archive comment.
    EXPECT_EQ(bytes.substr(bytes.size() - 22, 4), std::string("PK\x05\x06", 4));
    EXPECT_TRUE(testing::ReaderPasses(Archive()));
    WriteFile(Src("h.txt"), testing::MixedBytes(3000));
    TZip again;
    again.EncryptHeaders = true;
    ASSERT_EQ(Add(again, {"h.txt"}).result, 1);
    const std::string updated = ReadFile(Archive());
    // The old entry, header and data, stays in place byte for byte, and the new local header
    // begins at 41, where the old directory stood.
    EXPECT_EQ(updated.substr(0, 41), bytes.substr(0, 41));
    EXPECT_EQ(updated.substr(41, 4), std::string("PL\x03\x04", 4));
    EXPECT_TRUE(testing::ReaderPasses(Archive()));
}

// Enciphered records with encrypted data through a rename, a delete and a comment edit.
TEST_F(ZipWriterNamesTest, EncipheredRecordsThroughEveryOperation) {
    WriteFile(Src("a.txt"), testing::MixedBytes(4000, 1));
    WriteFile(Src("b.txt"), testing::MixedBytes(4000, 2));
    TZip zip;
    zip.EncryptHeaders = true;
    zip.Password = "pw";
    ASSERT_EQ(Add(zip, {"*.txt"}).result, 2);
    // EncryptHeaders is not set on this TZip or the later ones, so the "PL" signature checked at
    // the end must come from the old entry's records being carried through each operation.
    TZip renamer;
    renamer.Password = "pw";
    // The old a.txt takes the new name and the file from disk is then added as a.txt. The archive
    // goes from two entries to three, though the run's result counts one.
    renamer.OnRenameDupeFile = [](TZipCommon&, const std::string& name, std::string& newName,
                                  bool& rename) {
        newName = "renamed-" + name;
        rename = true;
    };
    ASSERT_EQ(Add(renamer, {"a.txt"}).result, 1);
    // No password is given here: the delete has to succeed, and keep the other encrypted entries,
    // without one.
    TZip remover;
    ASSERT_EQ(RunWriter(remover, Archive(), dir_ / "src", {"b.txt"}, swDelete).result, 1);
    TZip editor;
    editor.SetArchiveFile(Archive().string());
    // Three entries less b.txt leaves two, with the renamed one at index 0.
    ASSERT_EQ(editor.LoadComments(), 2);
    editor.SetFileComment(0, "renamed one");
    editor.CommitComments();
    TUnZip reader;
    reader.Passwords = {"pw"};
    const auto run = testing::RunReader(reader, Archive());
    EXPECT_TRUE(run.AllPassed());
    std::vector<std::string> names;
    for (const auto& v : run.verdicts)
        names.push_back(v.first);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "renamed-a.txt"}));
    const std::string bytes = ReadFile(Archive());
    EXPECT_EQ(bytes.substr(0, 4), std::string("PL\x03\x04", 4));
}

// Stored names from the scanner and from rename answers stay inside any folder the
// archive is extracted to (25244 otherwise, and nothing changes for that name).
TEST_F(ZipWriterNamesTest, TraversalTable) {
    WriteFile(dir_ / "outside.txt", "outside");
    WriteFile(Src("in.txt"), "inside");
    {
        TZip zip;
        // The second mask leads out of src, so its stored name would begin with "..". That file is
        // refused with an error while in.txt, in the same run, is still added.
        const auto run = Add(zip, {"in.txt", (fs::path("..") / "outside.txt").string()});
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.errors, std::vector<int>{msgInvalidFileName});
    }
    {
        TZip zip;
        // An absolute stored name starts at the root and is refused. As it was the sole file, the
        // run then also reports that there is nothing to do.
        zip.StoredDirNames = sdAbsolute;
        zip.FileSpec = {Src("in.txt").string()};
        zip.SetArchiveFile((dir_ / "abs.zip").string());
        std::vector<int> errors;
        zip.OnError = [&](TZipCommon&, const std::string&, const std::string&, const std::string&,
                          int code) { errors.push_back(code); };
        EXPECT_EQ(zip.Compress(), 0);
        EXPECT_EQ(errors, (std::vector<int>{msgInvalidFileName, msgNothingToDo}));
    }
    // The answers climb out directly, start at the root, name a drive, climb out after first
    // stepping into a folder, and use a backslash as separator. "a/../../evil.txt" shows that
    // looking at the first part of a name is not enough.
    for (const std::string answer :
         {"../evil.txt", "/etc/evil.txt", "C:evil.txt", "a/../../evil.txt", "..\\evil.txt"}) {
        SCOPED_TRACE(answer);
        TZip zip;
        zip.OnRenameDupeFile = [&](TZipCommon&, const std::string&, std::string& newName,
                                   bool& rename) {
            newName = answer;
            rename = true;
        };
        const auto run = Add(zip, {"in.txt"});
        // A refused answer leaves the old entry its name and also keeps the new file out, so the
        // archive still holds just in.txt.
        EXPECT_EQ(run.result, 0);
        for (const auto& e : ReadRecords(Archive()).entries)
            EXPECT_EQ(e.name, "in.txt");
    }
    WriteFile(Src("two.txt"), "two");
    TZip zip;
    // This handler names a new file, not a clash. Its refused answer is reported, but the file is
    // still added under its own name, hence a result of 1 together with an error.
    zip.OnRenameFile = [](TZipCommon&, const std::string&, std::string& newName) { newName = ".."; };
    const auto run = Add(zip, {"two.txt"});
    EXPECT_EQ(run.result, 1);
    EXPECT_NE(std::find(run.errors.begin(), run.errors.end(), msgInvalidFileName), run.errors.end());
    EXPECT_EQ(ReadRecords(Archive()).entries.back().name, "two.txt");
}

// Names of old entries are copied as bytes, whatever they hold; an overlong "/" is
// not UTF-8 and no separator.
TEST_F(ZipWriterNamesTest, HostileOldNamesAreCopiedAsBytes) {
    // The bytes C0 AF carry the bits of 0x2F, the code of "/", in two bytes where one is enough,
    // which UTF-8 forbids.
    const std::vector<std::string> names = {"../up.txt", "/abs.txt", "C:\\drive.txt",
                                            std::string("over\xC0\xAFlong.txt"),
                                            std::string(300, 'n')};
    // Names travel to python as hex digits, so their backslashes and odd bytes need no quoting in
    // the script.
    std::string script = "import zipfile; z=zipfile.ZipFile('old.zip','w');";
    for (size_t i = 0; i < names.size(); ++i)
        script += "i=zipfile.ZipInfo(bytes.fromhex('" +
                  [&] {
                      std::string hex;
                      char b[3];
                      // The unsigned type matters: a signed 0xC0 would be widened to a negative
                      // int and print as ffffffc0, of which the 3-byte buffer keeps "ff".
                      for (unsigned char c : names[i]) {
                          std::snprintf(b, sizeof b, "%02x", c);
                          hex += b;
                      }
                      return hex;
                  }() +
                  "').decode('latin-1')); i.create_system=3; z.writestr(i, 'data');";
    script += "z.close()";
    ASSERT_TRUE(testing::HaveTool("python3"));
    ASSERT_EQ(testing::RunCommand({"sh", "-c", "cd \"$0\" && python3 -c \"$1\"", dir_.path().string(),
                                   script})
                  .exitCode,
              0);
    fs::rename(dir_ / "old.zip", Archive());
    const auto before = ReadRecords(Archive());
    WriteFile(Src("new.txt"), "new");
    TZip zip;
    EXPECT_EQ(Add(zip, {"new.txt"}).result, 1);
    const auto after = ReadRecords(Archive());
    ASSERT_EQ(after.entries.size(), before.entries.size() + 1);
    // Comparing by index also requires the old entries to keep their order, with the new one
    // behind them. The unary plus passes a promoted copy, so the macro binds no reference to the
    // header field itself.
    for (size_t i = 0; i < before.entries.size(); ++i) {
        EXPECT_EQ(after.entries[i].name, before.entries[i].name);
        EXPECT_EQ(+after.entries[i].central.NameLength, before.entries[i].name.size());
        EXPECT_EQ(+after.entries[i].local.NameLength, before.entries[i].name.size());
    }
    // From a Unix host without bit 11: valid UTF-8 is UTF-8, an overlong form is not.
    EXPECT_EQ(ZipEntryName("caf\xC3\xA9/x", 0, 0x0314, true), "caf\xC3\xA9\\x");
    // A real "/" comes back as a backslash, as in the case above. Finding none here shows that C0
    // AF was not decoded into a separator.
    EXPECT_EQ(ZipEntryName("over\xC0\xAFlong", 0, 0x0314, false).find('\\'), std::string::npos);
    EXPECT_NE(ZipEntryName("over\xC0\xAFlong", 0, 0x0314, true), "over\xC0\xAFlong");
}

TEST_F(ZipWriterNamesTest, RenamingToALongerNameCopiesTheData) {
    WriteFile(Src("a.txt"), testing::MixedBytes(5000));
    TZip first;
    ASSERT_EQ(Add(first, {"a.txt"}).result, 1);
    const auto before = ReadRecords(Archive());
    TZip zip;
    // The name grows from 5 to 12 bytes, so the data behind the local header has to move by 7.
    // Equal packed size and checksum show that it is still the old data.
    zip.OnRenameDupeFile = [](TZipCommon&, const std::string&, std::string& newName, bool& rename) {
        newName = "longer/b.txt";
        rename = true;
    };
    ASSERT_EQ(Add(zip, {"a.txt"}).result, 1);
    const auto after = ReadRecords(Archive());
    ASSERT_EQ(after.entries.size(), 2u);
    EXPECT_EQ(after.entries[0].name, "longer/b.txt");
    EXPECT_EQ(+after.entries[0].local.NameLength, 12);
    EXPECT_EQ(+after.entries[0].central.NameLength, 12);
    EXPECT_EQ(+after.entries[0].central.PackedSize, +before.entries[0].central.PackedSize);
    EXPECT_EQ(+after.entries[0].central.Crc32, +before.entries[0].central.Crc32);
    EXPECT_TRUE(testing::ReaderPasses(Archive()));
}

// 65,535 entries are written and pass the peers; one more, or a file of 4 GiB, is
// refused (the archive is left as it was).
TEST_F(ZipWriterNamesTest, Limits) {
    ASSERT_TRUE(testing::HaveTool("python3"));
    // 65,534 entries are one short of 0xFFFF, the largest count the 16-bit field of the end record
    // can hold, so the first add reaches the limit and the second would pass it.
    ASSERT_EQ(testing::RunCommand({"sh", "-c",
                                   "cd \"$0\" && python3 -c \"import zipfile; "
                                   "z=zipfile.ZipFile('many.zip','w'); "
                                   "[z.writestr('e%05d' % i, '') for i in range(65534)]; z.close()\"",
                                   dir_.path().string()})
                  .exitCode,
              0);
    fs::rename(dir_ / "many.zip", Archive());
    WriteFile(Src("one.txt"), "one");
    {
        TZip zip;
        EXPECT_EQ(Add(zip, {"one.txt"}).result, 1);
    }
    EXPECT_EQ(ReadRecords(Archive()).end.TotalEntries, 65535);
    EXPECT_EQ(testing::Shell(dir_.path(), "unzip -tq n.zip"), 0);
    EXPECT_EQ(testing::Shell(dir_.path(), "7zz t n.zip"), 0);
    const std::string before = ReadFile(Archive());
    WriteFile(Src("two.txt"), "two");
    {
        TZip zip;
        const auto run = Add(zip, {"two.txt"});
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.errors, std::vector<int>{msgUpdateFailed});
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing two archives of several
    // megabytes.
    EXPECT_TRUE(ReadFile(Archive()) == before);
    // A sparse file of 4 GiB: left out before anything is read.
    fs::remove(Archive());
    {
        std::FILE* f = std::fopen(Src("huge.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // 0x100000000 is one more than a 32-bit size field can hold. Setting the length without
        // writing gives the file that size with almost no disk space used.
        ASSERT_EQ(::ftruncate(::fileno(f), 0x100000000LL), 0);
        std::fclose(f);
    }
    TZip zip;
    // The archive was removed above, so this run creates it. The oversized file is reported and
    // skipped, and one.txt is still stored.
    const auto run = Add(zip, {"huge.bin", "one.txt"});
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.errors, std::vector<int>{msgMaxFileSizeExceeded});
    EXPECT_EQ(ReadRecords(Archive()).entries.size(), 1u);
}

} // namespace
} // namespace qm
