/*
 * Drives the add, delete and new-archive commands through the window and its dialogs, then judges
 * the archive on disk with outside tools instead of the code that wrote it. The bh type has no
 * such tool, so it is read back with UnBH1. The usual path is to lay out source files, make and
 * open a start archive, queue the dialog answers, trigger the command, and compare messages,
 * listed rows and contents. Answers must be queued before the trigger, because the modal dialogs
 * run inside it. Messages and questions pile up during a test, so loops clear them between rounds.
 */
#include "archiver/CommandComponents.h"
#include "archiver/ExtractSettings.h"
#include "archiver/tests/CommandsSupport.h"
#include "common/tests/QtTestApplication.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>

namespace qm {
namespace {

using namespace testing;
using Files = std::map<std::string, std::string>;

// The two texts differ in length as well as content, 5 against 13 characters, so an entry
// rewritten with a stale size would not compare equal either.
const std::string kOld = "old a";
const std::string kNew = "new a, longer";

// Hides which program stands behind a type, so one test body can loop over zip, lha, tar and bh by
// name. The name "bh" is the one handled apart, in all three helpers.
class WriteCommand : public CommandsTest {
protected:
    // What archive holds: extracted by the type's peer, or by our own reader for BH
    // (which has no peer).
    Files Contents(const std::string& tool, const fs::path& archive, const std::string& into) {
        // The folder named by into should be new for each call, since the bh branch returns all
        // files found under it and leftovers of an earlier round would count as contents.
        if (tool != "bh") return PeerExtract(tool, archive, dir_ / into);
        TArchiveComponents components;
        // PrepareReader gets no file name of its own, so the lister must hold the archive before
        // that call.
        components.ZipLister1.SetArchiveFile(archive.string());
        TExtractOptions options;
        options.Folder = Q(dir_ / into);
        // There is nobody to answer an overwrite prompt here, so asking is turned off.
        options.ConfirmOverwrites = false;
        fs::create_directories(dir_ / into);
        PrepareReader(components, components.UnBH1, options);
        components.UnBH1.FileSpec = {"*.*"};
        components.UnBH1.Extract();
        return FilesUnder(dir_ / into);
    }

    // archive made of the named files of folder: by the peer, or by our BH writer.
    void Make(const std::string& tool, const fs::path& folder, const fs::path& archive,
              const std::vector<std::string>& names) {
        if (tool != "bh") {
            // A failed ASSERT leaves only this helper, not the test that called it: the failure is
            // recorded and the caller runs on with whatever archive there is.
            ASSERT_TRUE(MakeWithPeer(tool, folder, archive, names)) << archive;
            return;
        }
        TBlakHole writer;
        writer.SetArchiveFile(archive.string());
        // Names are to be stored relative to folder. With DefaultDir "src/", the file
        // src/sub/b.txt must be listed as sub/b.txt, which the delete test relies on when it
        // selects rows.
        writer.StoredDirNames = sdExplorer_UserDefineDefaultDir;
        writer.DefaultDir = folder.string() + "/";
        for (const std::string& name : names)
            writer.FileSpec.push_back((folder / name).string());
        // Compress returns how many files it took, so a writer that skipped one fails here and not
        // later in a puzzling contents comparison.
        ASSERT_EQ(writer.Compress(), static_cast<int>(names.size()));
    }

    // Whether the peers of tool are here (BH needs none); a missing one fails under CI.
    bool Have(const std::string& tool) {
        // LHA needs two programs: having lha without lhasa gives false.
        const bool here = tool == "bh" || (HaveTool(tool) && (tool != "lha" || HaveTool("lhasa")));
        // ADD_FAILURE does not stop the test, so under CI the loops still go through the remaining
        // types. Elsewhere a missing tool just makes the caller skip that type.
        if (!here && std::getenv("CI")) ADD_FAILURE() << "peer tool missing: " << tool;
        return here;
    }
};

// Runs five types with three switches, fifteen rounds in all. Each round starts from an archive of
// a.txt and keep.txt, then changes a.txt on disk and adds new.txt there. Whatever the switch,
// exactly one file must be written: a.txt for a refresh, new.txt for an add or a move.
TEST_F(WriteCommand, AddWithEachSwitchIntoEachWritableType) {
    const struct {
        // tool picks the peer program and ext the file name, as they can differ: a jar is made and
        // read by the zip peer, and lha archives end in lzh.
        const char* tool;
        const char* ext;
    } types[] = {{"zip", "zip"}, {"zip", "jar"}, {"lha", "lzh"}, {"tar", "tar"}, {"bh", "bh"}};
    const char* switches[] = {"swAdd", "swRefresh", "swMove"};
    int n = 0;
    for (const auto& type : types) {
        if (!Have(type.tool)) continue;
        for (const char* which : switches) {
            const std::string tag = std::string(which) + "." + type.ext;
            SCOPED_TRACE(tag);
            // A new number gives each round its own source folder and archive, so a move that took
            // new.txt away cannot disturb the next round.
            const fs::path src = dir_ / ("src" + std::to_string(++n));
            WriteFile(src / "a.txt", kOld);
            WriteFile(src / "keep.txt", "keep");
            // Whole even seconds, as the archives store them.
            for (const char* name : {"a.txt", "keep.txt"})
                ASSERT_EQ(RunCommand({"touch", "-d", "2020-01-02 10:20:30", (src / name).string()})
                              .exitCode,
                          0);
            const fs::path archive = dir_ / ("x" + std::to_string(n) + "." + type.ext);
            Make(type.tool, src, archive, {"a.txt", "keep.txt"});
            // Writing after the touch gives a.txt a current time, later than the 2020 one in the
            // archive. That makes it newer for the refresh, while keep.txt stays as archived.
            WriteFile(src / "a.txt", kNew);
            WriteFile(src / "new.txt", "new");

            Open(archive);
            // The std::string is needed: comparing two const char pointers would compare
            // addresses, not text.
            const bool refresh = which == std::string("swRefresh");
            // A refresh takes only the files the archive holds: a.txt, not new.txt.
            AnswerAddFiles(src, refresh ? QStringList{"a.txt", "new.txt"} : QStringList{"new.txt"},
                           which);
            Key(Qt::Key_A);
            EXPECT_EQ(messages_, QStringList{"Files added/revised: 1"});
            messages_.clear();

            // For an add or a move a.txt is not among the masks, so its archived text must survive
            // although the file on disk already holds kNew.
            Files expected = {{"a.txt", refresh ? kNew : kOld}, {"keep.txt", "keep"}};
            if (!refresh) expected["new.txt"] = "new";
            EXPECT_EQ(Contents(type.tool, archive, "check-" + tag), expected);
            // The list is read again: no row twice.
            QStringList rows;
            // The map walks its keys in order, so the rows are expected sorted: a.txt, keep.txt,
            // new.txt.
            for (const auto& [name, bytes] : expected)
                rows << QString::fromStdString(name);
            EXPECT_EQ(RowNames(), rows);
            const bool moved = which == std::string("swMove");
            // The source file goes away for a move alone, and it must turn up whole in the trash
            // instead of being erased.
            EXPECT_EQ(fs::exists(src / "new.txt"), !moved);
            if (moved) {
                EXPECT_EQ(ReadFile(dir_ / "xdg/data/Trash/files/new.txt"), "new");
            }
            // Emptied so that a later move cannot pass on the new.txt that an earlier one left
            // here.
            fs::remove_all(dir_ / "xdg/data/Trash");
        }
    }
}

// The names are picked to catch loose matching. Readme.txt and README.TXT differ only in case, and
// a?.txt read as a mask would take a1.txt along. Each file holds its own name as text, so the
// contents show which entry survived.
TEST_F(WriteCommand, DeleteRemovesExactlyTheSelectedRowsByTheirLiteralNames) {
    const std::vector<std::string> names = {"Readme.txt", "README.TXT", "a?.txt", "a1.txt",
                                            "sub/b.txt"};
    const fs::path src = dir_ / "src";
    for (const std::string& name : names)
        WriteFile(src / name, name);
    const struct {
        QStringList selected;
        const char* message;
    } cases[] = {
        {{"Readme.txt"}, "Deleted : 1 files"},
        {{"a?.txt"}, "Deleted : 1 files"},
        {{"README.TXT", "sub/b.txt"}, "Deleted : 2 files"},
        {{"Readme.txt", "README.TXT", "a?.txt", "a1.txt", "sub/b.txt"}, "Deleted : 5 files"}};
    int n = 0;
    for (const char* tool : {"zip", "tar", "lha", "bh"}) {
        if (!Have(tool)) continue;
        for (const auto& c : cases) {
            const std::string tag = std::string(tool) + std::to_string(++n);
            SCOPED_TRACE(tag);
            // Every case gets a new archive with all five names, since the case before has removed
            // some. The tool name doubles as extension except for lha.
            const fs::path archive = dir_ / ("d" + std::to_string(n) + "." +
                                             (tool == std::string("lha") ? "lzh" : tool));
            Make(tool, src, archive, names);
            Open(archive);
            SelectRows(c.selected);
            Window().Command("mnuDelete1")->trigger();
            // value(0) yields an empty string when nothing was asked, so the comparison fails
            // without reading past the end of the list.
            EXPECT_EQ(questions_.value(0), "Delete selected file(s)?");
            questions_.clear();
            EXPECT_EQ(messages_, QStringList{c.message});
            messages_.clear();

            // What should remain is all the names less the selected ones. Taking out README.TXT
            // and sub/b.txt leaves, once sorted, Readme.txt, a1.txt, a?.txt: capitals sort before
            // small letters and '1' before '?'.
            QStringList left;
            for (const std::string& name : names)
                if (!c.selected.contains(QString::fromStdString(name)))
                    left << QString::fromStdString(name);
            left.sort();
            EXPECT_EQ(RowNames(), left);
            if (left.isEmpty()) {
                // Emptied: the file goes to the trash and the window shows no archive.
                EXPECT_FALSE(fs::exists(archive));
                EXPECT_TRUE(fs::exists(dir_ / "xdg/data/Trash/files" / archive.filename()));
                EXPECT_EQ(Window().windowTitle(), "Quillmark file viewer");
                EXPECT_TRUE(context_->ArchiveFile().isEmpty());
                // There is no archive left to extract, so the contents check is passed over.
                continue;
            }
            Files expected;
            for (const QString& name : left) {
                // The LHA peer shows names stored in capitals in lower case.
                const QString shown =
                    tool == std::string("lha") && name == name.toUpper() ? name.toLower() : name;
                // Only the key follows the peer's spelling. README.TXT is looked up as readme.txt
                // but must still contain "README.TXT", and it does not collide with Readme.txt,
                // which keeps its capital.
                expected[shown.toStdString()] = name.toStdString();
            }
            EXPECT_EQ(Contents(tool, archive, "check-" + tag), expected);
        }
    }
}

// Covers the two ways a delete comes to nothing: no row selected, and the answer No.
TEST_F(WriteCommand, DeleteNeedsSelectedRowsAndAYes) {
    QM_REQUIRE_TOOL("zip");
    WriteFile(dir_ / "src" / "a.txt", "a");
    const fs::path archive = dir_ / "x.zip";
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "src", archive, {"a.txt"}));
    const std::string before = ReadFile(archive);
    Open(archive);
    Window().Command("mnuDelete1")->trigger();
    EXPECT_EQ(messages_, QStringList{"No files selected to delete"});
    SelectRows({"a.txt"});
    answers_ = {false};
    Window().Command("mnuDelete1")->trigger();
    // One question after two triggers shows that the first, without a selection, gave its message
    // and asked nothing.
    EXPECT_EQ(questions_.size(), 1);
    // Comparing whole files also catches an archive that was rewritten with the same entries.
    EXPECT_EQ(ReadFile(archive), before);
}

// A type that cannot take more files says so, a gzip (written only as a new archive)
// included.
TEST_F(WriteCommand, AddOnGzipOrArjSaysItIsNotSupported) {
    QM_REQUIRE_TOOL("gzip");
    WriteFile(dir_ / "src" / "a.txt", "a");
    // The -k switch keeps a.txt beside a.txt.gz; the arj part below still needs it as its source.
    ASSERT_EQ(RunCommand({"gzip", "-k", (dir_ / "src" / "a.txt").string()}).exitCode, 0);
    Open(dir_ / "src" / "a.txt.gz");
    ASSERT_EQ(context_->ArcType(), atGZip);
    Key(Qt::Key_A);
    EXPECT_EQ(messages_, QStringList{"Compression not supported for this archive"});
    messages_.clear();
    if (Have("arj")) {
        ASSERT_TRUE(MakeWithPeer("arj", dir_ / "src", dir_ / "x.arj", {"a.txt"}));
        Open(dir_ / "x.arj");
        // Calls the handler directly where the gzip part went through the A key; both must end in
        // the same message.
        Commands().BitBtn3Click();
        EXPECT_EQ(messages_, QStringList{"Compression not supported for this archive"});
    }
}

// Starts with start.zip already open, so a new archive has to replace an open one in the window
// and not just fill an empty one.
class NewArchive : public WriteCommand {
protected:
    void SetUp() override {
        WriteFile(dir_ / "src" / "a.txt", "alpha");
        QM_REQUIRE_TOOL("zip");
        ASSERT_TRUE(MakeWithPeer("zip", dir_ / "src", dir_ / "start.zip", {"a.txt"}));
        Open(dir_ / "start.zip");
    }
    // Both answers are queued first, in the order the dialogs come up: the name, then the files,
    // with masks taken relative to src. The trigger then runs the whole command.
    void New(const fs::path& name, const QStringList& masks) {
        AnswerNewName(name);
        AnswerAddFiles(dir_ / "src", masks);
        Window().Command("mnuNew1")->trigger();
    }
};

// Uses one name three times: with a mask that matches nothing, with a real file, and with the
// answer No. The old file may give way only once there is something to put in its place.
TEST_F(NewArchive, OverAFileThatGetsNothingKeepsTheOldFile) {
    const fs::path old = dir_ / "old.zip";
    WriteFile(old, "the old file, not even an archive");
    New(old, {"*.none"});
    EXPECT_EQ(questions_.value(0), "old.zip: already exists...\r\rOVERWRITE?\r(will be moved to "
                                   "the Recycling Bin)");
    EXPECT_EQ(ReadFile(old), "the old file, not even an archive");
    EXPECT_TRUE(messages_.isEmpty());
    // No trace of the attempt may stay behind: neither the old file under its set-aside name nor
    // anything in the trash.
    EXPECT_FALSE(fs::exists(dir_ / "old.zip.replaced"));
    EXPECT_FALSE(fs::exists(dir_ / "xdg/data/Trash"));

    // With files the new archive takes the name and the old file goes to the trash.
    New(old, {"a.txt"});
    EXPECT_EQ(messages_, QStringList{"Files Compressed: 1"});
    // The old file reaches the trash under its set-aside name, old.zip.replaced, because old.zip
    // now belongs to the new archive.
    EXPECT_EQ(ReadFile(dir_ / "xdg/data/Trash/files/old.zip.replaced"),
              "the old file, not even an archive");
    EXPECT_EQ(RunCommand({"unzip", "-tq", old.string()}).exitCode, 0);
    EXPECT_EQ(RowNames(), QStringList{"a.txt"});
    EXPECT_EQ(Window().windowTitle(), "Quillmark file viewer - " + Q(old));
    EXPECT_EQ(context_->RecentArchives.Items().value(0), Q(old).toLower());

    // A name without extension gets the writer's; that file is asked about too, and No
    // leaves it alone and lists it.
    const std::string before = ReadFile(old);
    questions_.clear();
    answers_ = {false};
    New(dir_ / "old", {"a.txt"});
    // The single question is about old.zip, the name that "old" was completed to, as no file
    // called just "old" exists.
    EXPECT_EQ(questions_.size(), 1);
    EXPECT_EQ(ReadFile(old), before);
    EXPECT_EQ(Window().windowTitle(), "Quillmark file viewer - " + Q(old));
}

// While the new archive is made and after, the strip shows nothing of the archive that
// was open.
TEST_F(NewArchive, TheStripShowsNothingOfThePreviousArchive) {
    EXPECT_EQ(Window().StatusPanels()[1], "Files: 1");
    // 5,000 bytes against the 5 of a.txt: both archives list one file, so the unpacked size is
    // what tells the new figures from leftovers.
    WriteFile(dir_ / "src" / "big.txt", std::string(5000, 'b'));
    QStringList during;
    AnswerNewName(dir_ / "fresh.zip");
    // The callback runs while the add dialog is open and copies the panels at that moment. If it
    // never ran, during would stay empty and the value() calls below would give empty strings,
    // which fail the comparison.
    AnswerAddFiles(dir_ / "src", {"big.txt"}, "swAdd",
                   [&](TfrmAddFiles&) { during = Window().StatusPanels(); });
    Window().Command("mnuNew1")->trigger();
    EXPECT_EQ(during.value(2), "Packed: 0");
    EXPECT_EQ(during.value(3), "Unpacked: 0");
    EXPECT_EQ(Window().StatusPanels().value(1), "Files: 1");
    EXPECT_EQ(Window().StatusPanels().value(3), "Unpacked: 5,000");
}

// A file of a subfolder named on its own in the add dialog's list (as the file chooser
// puts it there) keeps its folder relative to the current folder.
TEST_F(NewArchive, AFileOfASubfolderKeepsItsFolderRelativeToTheCurrentFolder) {
    QM_REQUIRE_TOOL("tar");
    WriteFile(dir_ / "src" / "docs" / "long.txt", std::string(3000, 'l'));
    AnswerNewName(dir_ / "picked.tar");
    AnswerAddFiles(dir_ / "src", {Q(dir_ / "src" / "docs" / "long.txt")}, "swAdd",
                   [](TfrmAddFiles& dialog) {
                       // Looks up the entry by its text so the test does not depend on its
                       // position. The index it lands on is what the dialog turns into the
                       // stored-directory setting on OK.
                       auto* stored = dialog.findChild<QComboBox*>("ComboBox2");
                       stored->setCurrentIndex(stored->findText("sdRelative"));
                   });
    Window().Command("mnuNew1")->trigger();
    const auto listed = RunCommand({"tar", "tf", (dir_ / "picked.tar").string()});
    // The current folder is src, so src/docs/long.txt must be stored as docs/long.txt, without the
    // folders above.
    EXPECT_EQ(listed.output, "docs/long.txt\n");
}

// Checks the way from a typed name to a writer: tag is the choice expected after the command, and
// check is the outside command that must accept the file. An empty check means the result is
// looked at after the loop.
TEST_F(NewArchive, TheNameChoosesTheWriterAndEachPeerReadsTheResult) {
    const struct {
        const char* name;
        int tag;
        std::vector<std::string> check; // the peer's command, the archive last
    } cases[] = {
        {"n.Z", tagZip, {"unzip", "-tq"}},
        {"n.T", tagTar, {"tar", "tf"}},
        {"n.tgz", tagTar, {"tar", "tf"}}, // no writer from the name: the last one chosen
        {"n.lzh", tagLha, {"lhasa", "t"}},
        {"n.cab", tagCab, {"cabextract", "-t"}},
        {"n.zoo", tagBh, {}}, // the Zoo choice has no writer: BH
        {"n.G", tagGZip, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing peer skips the whole row, its tag and message checks included; rows without a
        // peer always run.
        if (!c.check.empty() && !HaveTool(c.check[0])) continue;
        messages_.clear();
        New(dir_ / c.name, {"a.txt"});
        EXPECT_EQ(Commands().Tag, c.tag);
        EXPECT_EQ(messages_, QStringList{"Files Compressed: 1"});
        // The gzip row is left out because its result is not called n.G, so that name is not
        // expected in the recent list.
        if (c.tag != tagGZip) {
            const QComboBox& recent = Window().ComboBox1();
            EXPECT_EQ(recent.currentText(), Q(dir_ / c.name).toLower());
            EXPECT_EQ(recent.currentIndex(), 0);
        }
        if (!c.check.empty()) {
            // The table is const, so the command is copied before the archive is put at its end,
            // giving for instance unzip -tq n.Z.
            std::vector<std::string> argv = c.check;
            argv.push_back((dir_ / c.name).string());
            EXPECT_EQ(RunCommand(argv).exitCode, 0);
        }
    }
    // The gzip writer names its file after the source, in the archive's folder.
    const CommandResult gunzip = RunCommand({"gzip", "-dc", (dir_ / "a.gz").string()});
    EXPECT_EQ(gunzip.exitCode, 0);
    EXPECT_EQ(gunzip.output, "alpha");
    // The file is named .zoo but was written by the BH writer, and opening it must go by its
    // contents, not by its name.
    Open(dir_ / "n.zoo");
    EXPECT_EQ(context_->ArcType(), atBh);
    EXPECT_EQ(RowNames(), QStringList{"a.txt"});
}

// A new cabinet's method box offers the cabinet methods; each chosen one writes a
// cabinet of that method that cabextract tests.
TEST_F(NewArchive, ACabinetIsWrittenWithTheMethodChosen) {
    QM_REQUIRE_TOOL("cabextract");
    for (const char* method : {"Store", "MsZip", "Quantum", "Lzx"}) {
        SCOPED_TRACE(method);
        const fs::path cab = dir_ / (std::string(method) + ".cab");
        messages_.clear();
        AnswerNewName(cab);
        AnswerAddFiles(dir_ / "src", {"a.txt"}, "swAdd", [method](TfrmAddFiles& dialog) {
            auto* box = dialog.findChild<QComboBox*>("ComboBox1");
            QStringList offered;
            for (int i = 0; i < box->count(); ++i)
                offered << box->itemText(i);
            EXPECT_EQ(offered, (QStringList{"Store", "MsZip", "Quantum", "Lzx"}));
            // Choosing an entry from code does not send activated, the signal the dialog listens
            // to, so the next line sends it by hand. Without it the writer would keep its earlier
            // method.
            box->setCurrentText(method);
            emit box->activated(box->currentIndex());
        });
        Window().Command("mnuNew1")->trigger();
        EXPECT_EQ(messages_, QStringList{"Files Compressed: 1"});
        const CommandResult listed = RunCommand({"cabextract", "-t", cab.string()});
        EXPECT_EQ(listed.exitCode, 0);
        // The folder's type word sits at offset 36 + 6 of a cabinet without reserves.
        const std::string bytes = ReadFile(cab);
        // Stops before bytes[42] is read when the cabinet is too short to have a folder record.
        ASSERT_GT(bytes.size(), 44u);
        // The word is stored low byte first, so byte 42 is its low half. The method sits in the
        // lowest four bits and is masked out, as higher bits can carry compression parameters.
        const int type = static_cast<unsigned char>(bytes[42]) & 0x0F;
        EXPECT_EQ(type, std::string(method) == "Store"     ? 0
                        : std::string(method) == "MsZip"   ? 1
                        : std::string(method) == "Quantum" ? 2
                                                           : 3);
    }
}

// Creates one archive with matching passwords and one with differing ones, then lets unzip decide
// which of them needs a password.
TEST_F(NewArchive, APasswordTypedTwiceProtectsTheEntriesAndAMismatchDoesNot) {
    QM_REQUIRE_TOOL("unzip");
    // Types text into the next password box; next is set up before the box closes.
    std::function<void(const QString&, std::function<void()>)> typePassword =
        [this](const QString& text, std::function<void()> next) {
            OnNextModal<QInputDialog>(
                [text, next](QInputDialog& box) {
                    auto* edit = box.findChild<QLineEdit*>();
                    QTest::keyClicks(edit, text);
                    // Must come before Return: that key closes this box and the next one opens
                    // straight away, still inside the same button click, so its handler has to be
                    // waiting.
                    if (next) next();
                    QTest::keyClick(edit, Qt::Key_Return);
                },
                &scope_);
        };
    const auto withPasswords = [&, this](QString first, QString second, bool mismatch) {
        // Copies the strings because the returned function runs later, when the parameters of
        // withPasswords are gone.
        return [=, this](TfrmAddFiles& dialog) {
            typePassword(first, [=, this] {
                typePassword(second, [=, this] {
                    if (!mismatch) return;
                    OnNextModal<QMessageBox>(
                        [](QMessageBox& box) {
                            EXPECT_EQ(box.text(),
                                      "Password verification failed.\n\nPlease retry...");
                            box.accept();
                        },
                        &scope_);
                });
            });
            auto* button = dialog.findChild<QPushButton*>("btnPassword");
            // The click returns after all the password boxes have closed, so the button's text can
            // be checked right after it.
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(button->text(), mismatch ? "&Password" : "PROTECTED");
        };
    };
    AnswerNewName(dir_ / "p.zip");
    AnswerAddFiles(dir_ / "src", {"a.txt"}, "swAdd", withPasswords("s3cret", "s3cret", false));
    Window().Command("mnuNew1")->trigger();
    EXPECT_EQ(RunCommand({"unzip", "-P", "s3cret", "-tq", (dir_ / "p.zip").string()}).exitCode, 0);
    // A wrong password must fail: without this check an unprotected archive would pass too, since
    // unzip then ignores -P.
    EXPECT_NE(RunCommand({"unzip", "-P", "wrong", "-tq", (dir_ / "p.zip").string()}).exitCode, 0);

    AnswerNewName(dir_ / "q.zip");
    AnswerAddFiles(dir_ / "src", {"a.txt"}, "swAdd", withPasswords("one", "two", true));
    Window().Command("mnuNew1")->trigger();
    // After a mismatch the dialog leaves the writer without a password, so q.zip must pass the
    // test with none given.
    EXPECT_TRUE(context_->Zip1.Password.empty());
    EXPECT_EQ(RunCommand({"unzip", "-tq", (dir_ / "q.zip").string()}).exitCode, 0);
}

TEST_F(CommandsTest, TheAddDialogsMasksMethodAndOkButton) {
    QM_REQUIRE_TOOL("zip");
    WriteFile(dir_ / "src" / "a.txt", std::string(5000, 'a'));
    const fs::path archive = dir_ / "x.zip";
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "src", archive, {"a.txt"}));
    // Written after the archive was made, so b.txt can only get into it through the dialog.
    WriteFile(dir_ / "src" / "b.txt", std::string(5000, 'b'));
    Open(archive);
    OnNextModal<TfrmAddFiles>(
        [this](TfrmAddFiles& dialog) {
            // Only the open archive's format can be chosen.
            for (int tag = tagArj; tag <= tagZoo; ++tag)
                EXPECT_EQ(dialog.FormatRadio(tag)->isEnabled(), tag == tagZip) << tag;
            auto* current = dialog.findChild<QLineEdit*>("edtCurrentDir");
            current->setText(Q(dir_ / "src"));
            auto* spec = dialog.findChild<QLineEdit*>("edtFileSpec");
            auto* ok = dialog.findChild<QPushButton*>("btnOK");
            spec->setFocus();
            // The dialog opens with a default mask in the field. With that removed and the list
            // empty there is nothing to add, so OK must be off.
            QTest::keyClick(spec, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(spec, Qt::Key_Delete);
            EXPECT_FALSE(ok->isEnabled());
            // A mask without a folder takes the current folder's.
            QTest::keyClicks(spec, "b.*");
            QTest::keyClick(spec, Qt::Key_Return);
            ASSERT_EQ(dialog.FileList().count(), 1);
            EXPECT_EQ(dialog.FileList().item(0)->text(), Q(dir_ / "src" / "b.*"));
            // Return moved the mask to the list and emptied the field, so it is the list entry
            // that keeps OK enabled.
            EXPECT_TRUE(ok->isEnabled());
            // The method box: Store turns the deflate levels off.
            auto* method = dialog.findChild<QComboBox*>("ComboBox1");
            method->setFocus();
            // Home picks the first entry as a user would, which does send activated and so reaches
            // the writer.
            QTest::keyClick(method, Qt::Key_Home);
            EXPECT_EQ(method->currentText(), "Store");
            EXPECT_FALSE(dialog.findChild<QGroupBox*>("rgDeflateType")->isEnabled());
            QTest::mouseClick(ok, Qt::LeftButton);
        },
        &scope_);
    Key(Qt::Key_A);
    EXPECT_EQ(messages_, QStringList{"Files added/revised: 1"});
    const CommandResult info = RunCommand({"zipinfo", "-v", archive.string(), "b.txt"});
    // 5,000 equal letters would shrink greatly under deflate, so an entry shown as stored proves
    // that the chosen method was used.
    EXPECT_NE(info.output.find("compression method:                             none (stored)"),
              std::string::npos)
        << info.output;
}

} // namespace
} // namespace qm
