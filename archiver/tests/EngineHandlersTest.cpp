// The answers to the archive components' events, run headless over real archives made
// with zip and gzip at test time, with scripted prompts.
#include "archiver/EngineHandlers.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/testing/RejectedPasswords.h"
#include "archiver/tests/ArchiverFixtures.h"
#include "archiver/tests/ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

struct Wired {
    Wired() {
        RegisterArchiveFormats();
        handlers.ErrorRows = [this](const QStringList& row) { rows.prepend(row); };
        WireArchiveComponents(context, handlers);
    }
    ArchiverContext context;
    testing::ScriptedPrompts prompts;
    testing::RecordingStatus status;
    TEngineHandlers handlers{context, prompts, status};
    QList<QStringList> rows;

    int Extract(const fs::path& archive, const fs::path& folder) {
        context.UnZIP1.SetArchiveFile(archive.string());
        context.UnZIP1.FileSpec = {"*.*"};
        context.UnZIP1.SetExtractDir(folder.string());
        context.UnZIP1.UseStoredDirs = true;
        context.UnZIP1.ConfirmOverwrites = true;
        TBusyScope busy(context, context.UnZIP1);
        return context.UnZIP1.Extract();
    }
};

// sample.zip holds a.txt, sub/b.txt and sub/c.bin; a.txt and sub/b.txt exist already.
TEST(EngineHandlers, OverwritePromptAnswers) {
    QM_REQUIRE_TOOL("zip");
    using O = testing::ScriptedPrompts::Overwrite;
    struct Case {
        const char* name;
        std::vector<O> script;
        int questions;
        bool aReplaced, bReplaced, cWritten;
    };
    const Case cases[] = {
        {"yes", {{TAnswer::Yes}, {TAnswer::Yes}}, 2, true, true, true},
        {"yes, don't ask again", {{TAnswer::Yes, true}}, 1, true, true, true},
        {"no", {{TAnswer::No}, {TAnswer::No}}, 2, false, false, true},
        // The reader stays in its skip mode for the rest of the run, new files included.
        {"no, don't ask again", {{TAnswer::No, true}}, 1, false, false, false},
        {"cancel", {{TAnswer::Cancel}}, 1, false, false, false},
        {"yes under an edited name",
         {{TAnswer::Yes, false, "NEW"}, {TAnswer::No}},
         2,
         false,
         false,
         true},
        {"cancel, don't ask again", {{TAnswer::Cancel, true}}, 1, false, false, false},
        // No skips the file whatever name was typed.
        {"no under an edited name",
         {{TAnswer::No, false, "NEW"}, {TAnswer::No}},
         2,
         false,
         false,
         true},
        // The first file goes to the typed name, the rest are overwritten unasked.
        {"yes under an edited name, don't ask again",
         {{TAnswer::Yes, true, "NEW"}},
         1,
         false,
         true,
         true},
    };
    testing::TempDir dir;
    const fs::path archive = testing::MakeSampleZip(dir);
    ASSERT_FALSE(archive.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / c.name;
        WriteFile(out / "a.txt", "old a");
        WriteFile(out / "sub" / "b.txt", "old b");
        Wired wired;
        for (O step : c.script) {
            if (!step.newName.isEmpty())
                step.newName = QString::fromStdString((out / "renamed.txt").string());
            wired.prompts.overwrites.push_back(step);
        }
        wired.Extract(archive, out);
        EXPECT_EQ(wired.prompts.asked.size(), c.questions)
            << wired.prompts.asked.join("\n").toStdString();
        EXPECT_EQ(wired.prompts.asked.value(0),
                  "overwrite:" + QString::fromStdString((out / "a.txt").string()));
        EXPECT_EQ(ReadFile(out / "a.txt") != "old a", c.aReplaced);
        EXPECT_EQ(ReadFile(out / "sub" / "b.txt") != "old b", c.bReplaced);
        EXPECT_EQ(fs::exists(out / "sub" / "c.bin"), c.cWritten);
        const bool renamed =
            c.script.front().answer == TAnswer::Yes && !c.script.front().newName.isEmpty();
        EXPECT_EQ(fs::exists(out / "renamed.txt"), renamed);
        if (renamed) {
            EXPECT_EQ(ReadFile(out / "renamed.txt"), std::string(2000, 'a'));
        }
    }
}

TEST(EngineHandlers, CrcFailureGivesOneRow) {
    QM_REQUIRE_TOOL("zip");
    testing::TempDir dir;
    const fs::path archive = testing::MakeCrcBrokenZip(dir);
    ASSERT_FALSE(archive.empty());
    Wired wired;
    wired.Extract(archive, dir / "out");
    ASSERT_EQ(wired.rows.size(), 1);
    EXPECT_EQ(wired.rows[0],
              (QStringList{"tunzip", QString::fromStdString(archive.string()).toLower(), "data.txt",
                           "25151", "File fails CRC check", ""}));
}

TEST(EngineHandlers, PasswordPrompt) {
    QM_REQUIRE_TOOL("zip");
    testing::TempDir dir;
    WriteFile(dir / "c" / "Secret.TXT", "the secret text");
    const fs::path archive = dir / "p.zip";
    ASSERT_EQ(testing::RunCommand({"env", "-C", (dir / "c").string(), "zip", "-q", "-P", "right",
                                   archive.string(), "Secret.TXT"})
                  .exitCode,
              0);
    struct Case {
        const char* name;
        std::vector<testing::ScriptedPrompts::Input> inputs;
        bool extracted;
        int invalidRows;
    };
    const std::vector<std::string> wrong = testing::RejectedPasswords(archive, 3);
    const Case cases[] = {
        {"right", {{true, "right"}}, true, 0},
        {"wrong three times",
         {{true, QString::fromStdString(wrong[0])},
          {true, QString::fromStdString(wrong[1])},
          {true, QString::fromStdString(wrong[2])}},
         false,
         3},
        {"cancel", {{false, {}}}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wired wired;
        wired.prompts.inputs.assign(c.inputs.begin(), c.inputs.end());
        const fs::path out = dir / c.name;
        wired.Extract(archive, out);
        EXPECT_EQ(fs::exists(out / "Secret.TXT") &&
                      ReadFile(out / "Secret.TXT") == "the secret text",
                  c.extracted);
        ASSERT_FALSE(wired.prompts.asked.isEmpty());
        EXPECT_EQ(wired.prompts.asked.size(), static_cast<int>(c.inputs.size()));
        EXPECT_EQ(wired.prompts.asked[0], "input:Enter password...|secret.txt||masked");
        int invalid = 0, crc = 0, cancelled = 0;
        for (const QStringList& row : wired.rows) {
            invalid += row[3] == "26517";
            crc += row[3] == "25151";
            cancelled += row[3] == "25443";
        }
        EXPECT_EQ(invalid, c.invalidRows);
        // A cancelled prompt is logged as the cancel, not as a failed check.
        const bool cancel = c.inputs.size() == 1 && !c.inputs[0].ok;
        EXPECT_EQ(cancelled, cancel ? 1 : 0);
        if (cancel) {
            EXPECT_EQ(crc, 0);
        }
    }
}

TEST(EngineHandlers, GzipOverwriteQuestion) {
    struct Case {
        TAnswer answer;
        int questions;
        int rewritten;
    };
    const Case cases[] = {{TAnswer::Yes, 2, 2},
                          {TAnswer::No, 2, 0},
                          {TAnswer::Cancel, 1, 0},
                          {TAnswer::Ignore, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        testing::TempDir dir;
        WriteFile(dir / "src" / "f1.txt", "one");
        WriteFile(dir / "src" / "f2.txt", "two");
        WriteFile(dir / "out" / "f1.gz", "old");
        WriteFile(dir / "out" / "f2.gz", "old");
        Wired wired;
        wired.prompts.answers.assign(2, c.answer);
        TGZip& gzip = wired.context.GZip1;
        gzip.StoredDirNames = sdExplorer_UserDefineDefaultDir;
        gzip.DefaultDir = (dir / "out").string() + "/";
        gzip.FileSpec = {(dir / "src" / "f1.txt").string(), (dir / "src" / "f2.txt").string()};
        gzip.SetArchiveFile((dir / "out" / "x.gz").string());
        {
            TBusyScope busy(wired.context, gzip);
            gzip.Compress();
        }
        EXPECT_EQ(wired.prompts.asked.size(), c.questions);
        EXPECT_EQ(wired.prompts.asked[0],
                  "ask:" + QString::fromStdString((dir / "out" / "f1.gz").string()) +
                      "\r\rFile already exists...\r\rOverwrite this file?");
        const int rewritten =
            (ReadFile(dir / "out" / "f1.gz") != "old") + (ReadFile(dir / "out" / "f2.gz") != "old");
        EXPECT_EQ(rewritten, c.rewritten);
        EXPECT_EQ(gzip.ConfirmOverwrites, c.answer != TAnswer::Ignore);
    }
}

// Gzip members come out as they went in: no line-end translation.
TEST(EngineHandlers, GzipMembersExtractByteForByte) {
    QM_REQUIRE_TOOL("gzip");
    testing::TempDir dir;
    std::string binary;
    for (int i = 0; i < 20000; ++i)
        binary += static_cast<char>(i % 7 == 0 ? '\n' : (i * 31) % 256);
    WriteFile(dir / "blob.bin", binary);
    ASSERT_EQ(testing::RunCommand({"gzip", "-k", (dir / "blob.bin").string()}).exitCode, 0);
    const auto peer = testing::RunCommand({"gzip", "-dc", (dir / "blob.bin.gz").string()});
    Wired wired;
    TUnGZip& reader = wired.context.UnGZIP1;
    reader.SetArchiveFile((dir / "blob.bin.gz").string());
    reader.FileSpec = {"*.*"};
    reader.SetExtractDir((dir / "out").string());
    {
        TBusyScope busy(wired.context, reader);
        EXPECT_EQ(reader.Extract(), 1);
    }
    EXPECT_EQ(ReadFile(dir / "out" / "blob.bin"), peer.output);
    EXPECT_EQ(peer.output, binary);
    EXPECT_TRUE(wired.rows.isEmpty());
}

// A split set read as disks: the questions ask for the last disk, the first, then
// each next one; the user puts it in the drive and answers OK. Cancel at the first
// question ends the run.
TEST(EngineHandlers, DiskQuestionsOfASpannedSet) {
    QM_REQUIRE_TOOL("zip");
    testing::TempDir dir;
    std::string noise(150000, '\0');
    std::uint32_t state = 3;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    WriteFile(dir / "src" / "noise.bin", noise);
    WriteFile(dir / "src" / "small.txt", "hello\n");
    fs::create_directories(dir / "set");
    fs::create_directories(dir / "drive");
    ASSERT_EQ(
        testing::RunCommand({"env", "-C", (dir / "src").string(), "zip", "-q", "-s", "64k", "-n",
                             ".bin", (dir / "set" / "x.zip").string(), "noise.bin", "small.txt"})
            .exitCode,
        0);
    int volumes = 0;
    for (const auto& entry : fs::directory_iterator(dir / "set"))
        volumes += entry.path().stem() == "x";
    ASSERT_GE(volumes, 3);
    const fs::path drive = dir / "drive" / "x.zip";
    const auto insert = [&](int number) {
        const std::string ext =
            number == volumes ? ".zip" : (number < 10 ? ".z0" : ".z") + std::to_string(number);
        fs::copy_file(dir / "set" / ("x" + ext), drive, fs::copy_options::overwrite_existing);
    };
    for (TAnswer answer : {TAnswer::Ok, TAnswer::Cancel}) {
        SCOPED_TRACE(static_cast<int>(answer));
        insert(1);
        Wired wired;
        wired.prompts.onAsk = [&](const QString& text) {
            if (text.contains("LAST"))
                insert(volumes);
            else if (text.contains("FIRST"))
                insert(1);
            else
                insert(text.section(' ', -1).toInt());
        };
        wired.prompts.answers.assign(volumes + 1, answer);
        const int extracted = wired.Extract(drive, dir / "out");
        QStringList expected = {"ask:Insert LAST disk of this archive set."};
        if (answer == TAnswer::Ok) {
            expected << "ask:Insert FIRST disk of this archive set.";
            for (int n = 2; n <= volumes; ++n)
                expected << QStringLiteral("ask:Insert disk# : %1").arg(n);
            EXPECT_EQ(extracted, 2);
            EXPECT_EQ(ReadFile(dir / "out" / "noise.bin"), ReadFile(dir / "src" / "noise.bin"));
        } else {
            EXPECT_EQ(extracted, 0);
        }
        EXPECT_EQ(wired.prompts.asked, expected);
        fs::remove_all(dir / "out");
    }
}

TEST(EngineHandlers, QuestionTexts) {
    Wired wired;
    TEngineHandlers& h = wired.handlers;
    TZip& zip = wired.context.Zip1;

    // Disk questions: OK clears cancel; Cancel leaves what the component passed.
    for (bool passed : {true, false}) {
        for (TAnswer answer : {TAnswer::Ok, TAnswer::Cancel}) {
            wired.prompts.answers.assign(3, answer);
            wired.prompts.asked.clear();
            bool first = passed, next = passed, last = passed;
            h.ZipLister1GetZipFirstDisk(zip, first);
            h.ZipLister1GetZipNextDisk(zip, "/media/set.z02", next);
            h.ZipLister1GetZipLastDisk(zip, last);
            const bool expected = answer == TAnswer::Ok ? false : passed;
            EXPECT_EQ(first, expected);
            EXPECT_EQ(next, expected);
            EXPECT_EQ(last, expected);
            EXPECT_EQ(wired.prompts.asked,
                      (QStringList{"ask:Insert FIRST disk of this archive set.",
                                   "ask:Insert disk# : /media/set.z02",
                                   "ask:Insert LAST disk of this archive set."}));
        }
    }

    const TDateTime date = EncodeDateTime(2024, 3, 9, 14, 5);
    const TDateTime newDate = EncodeDateTime(2025, 12, 31, 23, 59);
    wired.prompts.answers = {TAnswer::No};
    bool replace = false;
    h.Zip1ReplaceFile(zip, "docs/a.txt", "/home/u/a.txt", date, newDate, 100, 2500, 0x20, 0x21,
                      replace);
    EXPECT_FALSE(replace);
    EXPECT_EQ(wired.prompts.asked.last(),
              "ask:REPLACE:\r   docs/a.txt\r   Size: 100\r   Date: 03-09-24 14:05\r   Attr: " +
                  QString::fromStdString(zip.GetAttrString(0x20, '_')) +
                  "  (32)\r\rWITH:\r   /home/u/a.txt\r   Size: 2500\r   Date: 12-31-25 23:59\r"
                  "   Attr: " +
                  QString::fromStdString(zip.GetAttrString(0x21, '_')) + "  (33)");
    wired.prompts.answers = {TAnswer::Yes};
    h.Zip1ReplaceFile(zip, "a", "b", date, date, 1, 1, 0, 0, replace);
    EXPECT_TRUE(replace);

    // A corrupt header is asked about only when neither the central nor the end record
    // was found.
    for (THeaderTypeState flag : {0, 1, 2, 4, 7}) {
        wired.prompts.asked.clear();
        wired.prompts.answers = {TAnswer::Yes};
        bool cancel = true;
        h.ZipLister1CorruptZipHeader(zip, flag, cancel);
        EXPECT_EQ(cancel, (flag & 6) != 0) << int(flag);
        EXPECT_EQ(wired.prompts.asked.size(), (flag & 6) ? 0 : 1);
    }

    // A missing volume is asked for by name; Cancel stops.
    wired.prompts.inputs = {{true, "/media/b/set.a02"}, {false, {}}};
    std::string volume = "/media/a/set.a02";
    bool cancel = true;
    h.ZipLister1NextVolume(zip, volume, "2", false, cancel);
    EXPECT_EQ(wired.prompts.asked.last(), "input:set.a02|Volume ID: 2|/media/a/set.a02");
    EXPECT_EQ(volume, "/media/b/set.a02");
    EXPECT_FALSE(cancel);
    h.ZipLister1NextVolume(zip, volume, "3", false, cancel);
    EXPECT_TRUE(cancel);

    // Status texts.
    zip.Switch = swDelete;
    bool extract = true;
    h.Zip1Begin(zip, "x/y.txt", 1, extract);
    zip.Switch = swAdd;
    h.Zip1Begin(zip, "x/y.txt", 1, extract);
    h.Zip1FileScanStatus(zip, "", 12, 0);
    h.UnZIP1Begin(wired.context.UnZIP1, "z.txt", 1, extract);
    EXPECT_EQ(wired.status.texts, (QStringList{"Deleting: x/y.txt", "Compressing: x/y.txt", "12 ",
                                               "Extracting: z.txt"}));
}

TEST(EngineHandlers, MinimizeNameElidesFoldersFirst) {
    const auto width = [](const QString& text) { return static_cast<int>(text.size()); };
    struct Case {
        const char* name;
        int width;
        const char* expected;
    };
    for (const Case& c :
         {Case{"/home/user/docs/file.txt", 40, "/home/user/docs/file.txt"},
          Case{"/home/user/docs/file.txt", 23, "/.../user/docs/file.txt"},
          Case{"/home/user/docs/file.txt", 18, "/.../docs/file.txt"},
          Case{"/home/user/docs/file.txt", 13, "/.../file.txt"},
          Case{"/home/user/docs/file.txt", 8, "...e.txt"}, Case{"plainname.txt", 8, "...e.txt"}})
        EXPECT_EQ(MinimizeName(c.name, c.width, width), c.expected) << c.name << " " << c.width;
}

} // namespace
} // namespace qm
