/*
 * Runs the extract command through the window's keys, menus and dialogs and compares what ends up
 * on disk, and the messages shown, with what is expected. SetUp writes three source files; the
 * tests pack them with an outside tool, or write signature bytes, and open the result. An answer
 * for a modal dialog has to be registered before the key or action that opens it, because that
 * call returns only when the dialog has closed. messages_ and questions_ gather entries across
 * runs, so a test with several runs clears them wherever a later check would see old ones.
 */
#include "archiver/tests/CommandsSupport.h"
#include "archiver/ui/ArchiverDialogs.h"
#include "archiver/ui/RunFile.h"
#include "common/tests/QtTestApplication.h"

#include <QAction>
#include <QCheckBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeView>

namespace qm {
namespace {

using namespace testing;

class ExtractCommand : public CommandsTest {
protected:
    // dir/content: a.txt, sub/b.txt, sub/c.bin.
    void SetUp() override {
        // 7919 leaves 138 modulo 251, and 251 is prime, so the bytes start 0, 138, 25 and take
        // every value from 0 to 250 before repeating. Zero bytes and bytes above 127 are therefore
        // among them, and code that treats the entry as text or stops at a NUL would fail the
        // comparison.
        std::string varied;
        for (int i = 0; i < 3000; ++i)
            varied += static_cast<char>((i * 7919) % 251);
        WriteFile(dir_ / "content" / "a.txt", std::string(2000, 'a'));
        WriteFile(dir_ / "content" / "sub" / "b.txt", "hello");
        WriteFile(dir_ / "content" / "sub" / "c.bin", varied);
    }
    // Relative to dir_/content, the form in which the names go to the archiver and in which they
    // are expected back in the list. Changing the set also changes the counts of 3 written out in
    // the tests.
    const std::vector<std::string> names_ = {"a.txt", "sub/b.txt", "sub/c.bin"};
};

TEST_F(ExtractCommand, AllFilesGoIntoTheChosenFolderAsThePeerExtractsThem) {
    const struct {
        const char* tool;
        const char* archive;
    } cases[] = {{"zip", "x.zip"}, {"zip", "x.jar"}, {"tar", "x.tar"},
                 {"lha", "x.lzh"}, {"arj", "x.arj"}, {"gcab", "x.cab"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        // The cabinet case needs two programs, gcab and cabextract. For the other types peer
        // equals the tool, and the second check below only repeats the first.
        const std::string peer = c.tool == std::string("gcab") ? "cabextract" : c.tool;
        if (!HaveTool(c.tool) || !HaveTool(peer)) {
            // A missing tool passes over its own case only, so the other types are still compared.
            // When CI is set in the environment, even to an empty value, it counts as a failure,
            // so a run there cannot pass with comparisons left out.
            if (std::getenv("CI")) ADD_FAILURE() << "peer tool missing: " << c.tool;
            continue;
        }
        const fs::path archive = dir_ / c.archive;
        ASSERT_TRUE(MakeWithPeer(c.tool, dir_ / "content", archive, names_));
        Open(archive);
        ASSERT_EQ(View().RowCount(), 3);
        const fs::path target = dir_ / (std::string("ours-") + c.archive);
        // The folder must exist before the dialog is confirmed, or a question about creating it
        // would come up. Each case has its own, such as ours-x.zip beside peer-x.zip, so no files
        // of an earlier case mix in.
        fs::create_directories(target);
        AnswerExtract(target, true);
        Key(Qt::Key_E);
        EXPECT_EQ(messages_, QStringList{"Files Extracted: 3"});
        messages_.clear();
        // Both sides map relative paths to contents, so a missing, extra, misplaced or altered
        // file shows up as a difference.
        EXPECT_EQ(FilesUnder(target),
                  PeerExtract(c.tool, archive, dir_ / (std::string("peer-") + c.archive)));
        // The sources lie in dir_/content, so an a.txt directly beside the archive could only come
        // from an extraction that ignored the chosen folder.
        EXPECT_FALSE(fs::exists(archive.parent_path() / "a.txt"));
    }
}

TEST_F(ExtractCommand, SelectedRowsOnlyAndTheLastRowsPathWithoutItsFolder) {
    QM_REQUIRE_TOOL("zip");
    const fs::path archive = dir_ / "x.zip";
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "content", archive, names_));
    Open(archive);
    SelectRows({"a.txt", "sub/b.txt"});
    const fs::path target = dir_ / "out";
    fs::create_directories(target);
    AnswerExtract(target, false);
    QString outPath;
    // Called directly instead of through the key, because the path handed back in outPath is
    // visible only to the caller.
    Commands().ExtractFiles(outPath);
    // The last selected row is sub/b.txt. Its file is written to out/sub/b.txt, as the next check
    // shows, while outPath reads out/b.txt: the entry's folder is left out of the returned path
    // only.
    EXPECT_EQ(outPath, Q(target / "b.txt"));
    const std::map<std::string, std::string> expected = {{"a.txt", std::string(2000, 'a')},
                                                         {"sub/b.txt", "hello"}};
    EXPECT_EQ(FilesUnder(target), expected);
    EXPECT_EQ(messages_, QStringList{"Files Extracted: 2"});
    EXPECT_EQ(Commands().ExtractDialog().Edit1().text(), Q(target));

    // "Selected Files" without a selection falls back to all files.
    Commands().ExtractDialog().SelectedRows = 0;
    // The dialog has closed by now, so its handler is called by hand after the row count is set to
    // zero.
    Commands().ExtractDialog().RadioGroup1Click();
    EXPECT_TRUE(Commands().ExtractDialog().AllFiles());
}

TEST_F(ExtractCommand, SelectedRowsOfACabinetAreExtractedOnlyWhenTheWarningIsAnsweredNo) {
    QM_REQUIRE_TOOL("gcab");
    const fs::path archive = dir_ / "x.cab";
    ASSERT_TRUE(MakeWithPeer("gcab", dir_ / "content", archive, names_));
    Open(archive);
    // The cancelled round has to come first: it adds no message, so the second round can expect
    // exactly one without messages_ being cleared in between.
    for (const bool cancel : {true, false}) {
        SelectRows({"sub/b.txt"});
        const fs::path target = dir_ / (cancel ? "cancelled" : "out");
        fs::create_directories(target);
        // The question asks whether to cancel, so true stops the extraction and false lets it go
        // on.
        answers_ = {cancel};
        AnswerExtract(target, false);
        Key(Qt::Key_E);
        // value(0) gives an empty string when no question was asked, which makes the check fail
        // instead of reading past the end. Clearing the list afterwards makes the next round look
        // at its own question.
        EXPECT_TRUE(questions_.value(0).endsWith("TUnCAB.\r\rCancel operation?"));
        questions_.clear();
        EXPECT_EQ(FilesUnder(target).size(), cancel ? 0u : 1u);
        EXPECT_EQ(messages_, cancel ? QStringList{} : QStringList{"Files Extracted: 1"});
    }
}

// A missing folder is offered for creation: No goes back to the dialog, Yes makes it and
// extracts into it.
TEST_F(ExtractCommand, AMissingFolderIsCreatedOnYesAndNoGoesBack) {
    QM_REQUIRE_TOOL("zip");
    const fs::path archive = dir_ / "x.zip";
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "content", archive, names_));
    Open(archive);
    // Prepares the reply to one message box, so it has to be called again before each click that
    // opens another. The text is copied out while the box still exists.
    const auto answer = [this](QMessageBox::StandardButton button, QString* text) {
        OnNextModal<QMessageBox>(
            [button, text](QMessageBox& box) {
                *text = box.text();
                // Without the expected button the box is rejected, since leaving it open would
                // keep its modal loop, and the test, waiting.
                if (!box.button(button)) {
                    ADD_FAILURE() << "no such button: " << text->toStdString();
                    box.reject();
                    return;
                }
                QTest::mouseClick(box.button(button), Qt::LeftButton);
            },
            &scope_);
    };
    bool stayedOpen = false;
    QString asked;
    OnNextModal<TfrmExtract>(
        [&](TfrmExtract& dialog) {
            dialog.Edit1().setText(Q(dir_ / "missing"));
            answer(QMessageBox::No, &asked);
            QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
            // The click returns after the message box has closed, so visibility here tells whether
            // No kept the extract dialog open for a second try.
            stayedOpen = dialog.isVisible();
            answer(QMessageBox::Yes, &asked);
            QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
        },
        &scope_);
    Key(Qt::Key_E);
    EXPECT_TRUE(stayedOpen);
    // asked was overwritten by the second box, so this is the text of the Yes round. The path was
    // typed without a final slash and is shown with one.
    EXPECT_EQ(asked, Q(dir_ / "missing") + "/\n\n ...not found. Create it?");
    EXPECT_EQ(messages_, QStringList{"Files Extracted: 3"});
    EXPECT_EQ(FilesUnder(dir_ / "missing").size(), 3u);
}

// New Folder starts naming the folder it made; the target follows the name typed.
TEST_F(ExtractCommand, NewFolderIsNamedByTheUser) {
    QM_REQUIRE_TOOL("zip");
    const fs::path archive = dir_ / "x.zip";
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "content", archive, names_));
    fs::create_directories(dir_ / "target");
    Open(archive);
    QString target;
    OnNextModal<TfrmExtract>(
        [&](TfrmExtract& dialog) {
            QTreeView& tree = dialog.StShellTreeView1();
            auto* folders = static_cast<QFileSystemModel*>(tree.model());
            const QModelIndex start = folders->index(Q(dir_ / "target"));
            tree.setCurrentIndex(start);
            QTest::mouseClick(dialog.findChild<QPushButton*>("Button1"), Qt::LeftButton);
            QLineEdit* editor = nullptr;
            // The name editor need not exist as soon as the click returns, so it is polled for.
            // Item views parent their editors to the viewport, which is why the search starts
            // there.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return (editor = tree.viewport()->findChild<QLineEdit*>()) != nullptr; },
                kPatienceMs));
            ASSERT_NE(editor, nullptr);
            // The new row has to be scrolled into view, or the user would be typing into an editor
            // that cannot be seen.
            EXPECT_TRUE(tree.viewport()->rect().contains(editor->geometry()));
            // Selecting the suggested name makes the typing replace it; otherwise the letters
            // could be added to it. Return then commits the rename.
            editor->selectAll();
            QTest::keyClicks(editor, "chosen");
            QTest::keyClick(editor, Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return dialog.Edit1().text() == Q(dir_ / "target" / "chosen"); },
                kPatienceMs));
            // Copied before the dialog closes, so the check after the command is on the text the
            // user saw.
            target = dialog.Edit1().text();
            QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
        },
        &scope_);
    Key(Qt::Key_E);
    EXPECT_EQ(target, Q(dir_ / "target" / "chosen"));
    EXPECT_TRUE(fs::is_directory(dir_ / "target" / "chosen"));
    // Together with the check above this shows that the folder made by the button was renamed, not
    // left beside a second one.
    EXPECT_FALSE(fs::exists(dir_ / "target" / "New Folder"));
}

// The readers are kept between extractions: a No to an overwrite question in one leaves
// a later extraction without questions free to write.
TEST_F(ExtractCommand, ANoInOneExtractionDoesNotStopTheNextFromWriting) {
    QM_REQUIRE_TOOL("zip");
    const fs::path archive = dir_ / "x.zip";
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "content", archive, names_));
    const fs::path out = dir_ / "out";
    // Each entry gets an existing file at its destination, so each one leads to an overwrite
    // question.
    for (const std::string& name : names_)
        WriteFile(out / name, "old");
    Open(archive);
    TArchiverDialogs& dialogs = Window().Dialogs();
    // Every overwrite question is answered No with a click.
    int asked = 0;
    // The questions appear one after another while the key press below is still being handled, so
    // a repeating timer looks for them from inside their modal loops. The cast passes over other
    // modal windows, such as the extract dialog, and the case of none.
    QTimer no;
    QObject::connect(&no, &QTimer::timeout, [&] {
        auto* box = dynamic_cast<TfrmOverwrite*>(QApplication::activeModalWidget());
        if (!box) return;
        ++asked;
        QTest::mouseClick(box->findChild<QPushButton*>("btnNo"), Qt::LeftButton);
    });
    no.start(20);
    AnswerExtract(out, true);
    Key(Qt::Key_E);
    // Stopped before the second extraction, so that a question appearing there would not be
    // answered by this timer.
    no.stop();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(ReadFile(out / "a.txt"), "old");
    ASSERT_TRUE(dialogs.frmOverwrite.isHidden());

    messages_.clear();
    OnNextModal<TfrmExtract>(
        [&](TfrmExtract& dialog) {
            dialog.Edit1().setText(Q(out));
            QCheckBox* confirm = dialog.findChild<QCheckBox*>("CheckBox2");
            // A click toggles the box, so it must start out ticked for the click to turn the
            // questions off.
            ASSERT_TRUE(confirm->isChecked());
            // A click without a position goes to the middle of the widget, which in a wide check
            // box can lie beyond the label and do nothing. Six pixels from the left edge falls on
            // the indicator.
            QTest::mouseClick(confirm, Qt::LeftButton, {}, QPoint(6, confirm->height() / 2));
            ClickRadio(dialog.findChild<QRadioButton*>("rbAllFiles"));
            QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
        },
        &scope_);
    Key(Qt::Key_E);
    EXPECT_EQ(messages_, QStringList{"Files Extracted: 3"});
    EXPECT_EQ(FilesUnder(out), (std::map<std::string, std::string>{
                                   {"a.txt", std::string(2000, 'a')},
                                   {"sub/b.txt", "hello"},
                                   {"sub/c.bin", ReadFile(dir_ / "content" / "sub" / "c.bin")}}));
}

TEST_F(ExtractCommand, TypesWithoutAReaderSaySoAfterTheDialog) {
    // Listed-only types, made by their signatures.
    const struct {
        const char* name;
        // Held as a std::string built with explicit lengths, because a plain literal would end at
        // its first NUL: four bytes of the first case would shrink to two, and the padding would
        // vanish.
        std::string bytes;
    } cases[] = {{"x.ha", std::string("HA\0\0", 4) + std::string(60, '\0')},
                 {"x.pak", std::string("\x1a\x0a", 2) + std::string(60, '\0')},
                 {"x.mgz", std::string("\x13\x5d\x65\x8c", 4) + std::string(60, '\0')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir_ / c.name, c.bytes);
        Open(dir_ / c.name);
        // The file has to be recognised first; otherwise the message below could be about an
        // unknown file and not about a type that can be listed but not extracted.
        ASSERT_TRUE(IsArcValid(context_->ArcType()));
        AnswerExtract(dir_.path(), true);
        Commands().mnuExtract1Click();
        EXPECT_EQ(messages_, QStringList{"Extract not supported for this filetype."});
        messages_.clear();
    }
}

TEST_F(ExtractCommand, ARowClickPreviewsOnlyThatEntryInThePrivateFolder) {
    QM_REQUIRE_TOOL("zip");
    const fs::path archive = dir_ / "x.zip";
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "content", archive, names_));
    Open(archive);
    QStringList shown;
    Commands().ShowInViewer = [&](const QString& path) { shown << path; };
    // Previewing also extracts, so the folder the user last chose is noted here and must read the
    // same after the click.
    const QString before = Commands().ExtractDialog().Edit1().text();
    // Half the width of the first column puts the click on the entry's name.
    ClickRow(View(), RowOf("sub/b.txt"), View().SectionWidth(0) / 2);
    const QString preview = context_->PreviewFolder();
    // The entry's folder is dropped: sub/b.txt is previewed as b.txt directly in the preview
    // folder. An assertion, because shown[0] is read next.
    ASSERT_EQ(shown, QStringList{preview + "/b.txt"});
    EXPECT_EQ(ReadFile(shown[0].toStdString()), "hello");
    EXPECT_EQ(FilesUnder(preview.toStdString()).size(), 1u);
    EXPECT_EQ(Commands().ExtractDialog().Edit1().text(), before);
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_FALSE(context_->Busy());
    // The status bar shows the totals again, not the preview's "Extracting:" line.
    EXPECT_EQ(Window().StatusMessage(), "");
}

// With the window's own viewer: the clicks that select rows show their entries, and
// View/Run and deleting every entry still work after them.
TEST_F(ExtractCommand, ViewRunStartsTheSelectedEntryFromTheRunnersFolder) {
    QM_REQUIRE_TOOL("zip");
    const fs::path archive = dir_ / "x.zip";
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "content", archive, names_));
    // These three files lead from the entry to a command: *.txt is text/plain, the default for
    // text/plain is viewer.desktop, and its Exec line takes the file's path at %f. That path is
    // therefore the last argument, where the launcher below looks for it.
    WriteFile(dir_ / "xdg/data/mime/globs2", "50:text/plain:*.txt\n");
    WriteFile(dir_ / "xdg/data/applications/mimeapps.list",
              "[Default Applications]\ntext/plain=viewer.desktop\n");
    WriteFile(dir_ / "xdg/data/applications/viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/true %f\n");
    Open(archive);
    std::vector<std::string> started;
    std::string content;
    // Stands in for starting a process. The file is read during the call, while the runner's
    // temporary copy is certain to be needed, and 0 reports success.
    context_->ZipRun1.Launcher = [&](const TExecRequest& request) {
        started = request.argv;
        content = ReadFile(request.argv.back());
        return 0;
    };
    SelectRows({"sub/b.txt"});
    EXPECT_EQ(Window().findChild<QPlainTextEdit*>("Editor")->toPlainText(), "hello");
    // The run dialog names the focused row; its OK prepares the runner.
    OnNextModal<TfrmRunFile>(
        [](TfrmRunFile& dialog) {
            EXPECT_EQ(dialog.Edit1->text().replace('\\', '/'), "sub/b.txt");
            QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
        },
        &scope_);
    Window().Command("mnuViewRun1")->trigger();
    // Must hold before started.back() is read, which is undefined on an empty vector.
    ASSERT_FALSE(started.empty());
    // The dialog's "restore folders" box is ticked: the entry keeps its folder.
    EXPECT_EQ(started.back(), context_->ZipRun1.TempFolder() + "/sub/b.txt");
    EXPECT_EQ(content, "hello");

    SelectRows({"a.txt", "sub/b.txt", "sub/c.bin"});
    Window().Command("mnuDelete1")->trigger();
    EXPECT_EQ(messages_, QStringList{"Deleted : 3 files"});
    // Deleting the last entries removes the archive file itself, so the window must also let go of
    // it: no rows, and a title without a path.
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_EQ(View().RowCount(), 0);
    EXPECT_EQ(Window().windowTitle(), "Quillmark file viewer");
    EXPECT_FALSE(context_->Busy());
}

TEST_F(ExtractCommand, ASecondCommandDuringAnExtractionIsRefused) {
    QM_REQUIRE_TOOL("zip");
    std::string big;
    // The i / 7 term shifts the pattern at every seventh byte, 186 at i = 6 but 218 at i = 7, so
    // misplaced blocks are unlikely to compare equal.
    for (int i = 0; i < 400000; ++i)
        big += static_cast<char>((i * 31 + i / 7) % 256);
    WriteFile(dir_ / "content" / "big.bin", big);
    const fs::path archive = dir_ / "x.zip";
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "content", archive, {"a.txt", "big.bin"}));
    Open(archive);

    // Every command tried from inside the run (Refresh too: the list must keep its
    // rows), then clicks on the tree's folder and the file list's archive; a dialog
    // that opens anyway is closed.
    struct TryOthers : platform::EventPump {
        TfrmVornZipMain* window = nullptr;
        int calls = 0;
        int dialogs = 0;
        bool zipviewAfterClicks = false;
        void Click(QAbstractItemView& view) {
            // visualRect gives viewport coordinates, so a row scrolled out of sight would put the
            // click outside the viewport.
            view.scrollTo(view.currentIndex());
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                              view.visualRect(view.currentIndex()).center());
        }
        void ProcessEvents() override {
            // Only the first call tries the commands; later ones, including any made while the
            // first is still at work, return at once.
            if (calls++ > 0) return;
            // Guards against a command that does open a dialog: trigger() would then block, and
            // this timer, firing in the dialog's own loop, counts and rejects it. It deletes
            // itself after its first timeout.
            auto* timer = new QTimer;
            QObject::connect(timer, &QTimer::timeout, [this, timer] {
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    ++dialogs;
                    static_cast<QDialog*>(modal)->reject();
                }
                timer->deleteLater();
            });
            timer->start(300);
            for (const char* name :
                 {"mnuExtract1", "mnuAddFiles1", "mnuDelete1", "mnuNew1", "mnuViewRun1",
                  "mnuRefresh1", "mnuTestArchive1", "mnuEditComment1"})
                window->Command(name)->trigger();
            Click(window->StShellTreeView1());
            Click(window->StShellListView1());
            // Read while the extraction is still running, since afterwards the clicks could no
            // longer be told from normal ones.
            zipviewAfterClicks = window->ZipviewActive();
            // Longer than the timer's 300 ms, so the timer fires before the extraction goes on
            // even when no dialog blocked.
            QTest::qWait(400);
        }
    } pump;
    // Set before the extraction starts, because ProcessEvents uses the pointer unchecked.
    pump.window = &Window();
    context_->UnZIP1.Pump = &pump;
    // Gives the commands that work on selected rows something to act on; the extraction itself is
    // answered with all files, hence two.
    SelectRows({"a.txt"});
    const fs::path target = dir_ / "out";
    fs::create_directories(target);
    AnswerExtract(target, true);
    Key(Qt::Key_E);
    // Without at least one call nothing was tried, and the count of zero dialogs would prove
    // nothing.
    EXPECT_GT(pump.calls, 0);
    EXPECT_EQ(pump.dialogs, 0);
    EXPECT_TRUE(pump.zipviewAfterClicks);
    EXPECT_EQ(messages_, QStringList{"Files Extracted: 2"});
    EXPECT_EQ(ReadFile(target / "big.bin"), big);
    EXPECT_EQ(View().RowCount(), 2);
}

} // namespace
} // namespace qm
