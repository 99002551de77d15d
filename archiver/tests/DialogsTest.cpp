// The archiver's small windows, driven by clicks and keys over archives made at test
// time with zip, zipnote, tar and python, and checked with unzip, zipnote, uudecode and
// python.
#include "archive/formats/check/ZipCheck.h"
#include "archive/view/ZipView.h"
#include "archiver/tests/ArchiverFixtures.h"
#include "archiver/tests/DialogDriving.h"
#include "common/tests/QtTestApplication.h"
#include "platform/ProcessLauncher.h"

#include <QAction>
#include <QInputDialog>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::AnswerBox;
using testing::Click;
using testing::DialogsWindow;
using testing::kPatienceMs;
using testing::OnModal;
using testing::ReadFile;
using testing::RunCommand;
using testing::WriteFile;

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The assertion leaves this helper before a null action is used. It does not end the calling test,
// which goes on with the command not run.
void Trigger(TfrmVornZipMain& window, const char* command) {
    QAction* action = window.Command(command);
    ASSERT_NE(action, nullptr) << command;
    action->trigger();
}

// The handlers' status texts and progress on the main window's status bar.
TEST(ArchiverDialogs, StatusBarDuringACommand) {
    DialogsWindow shown({});
    TArchiverDialogs& dialogs = shown.dialogs();
    QStatusBar& bar = shown.window.StatusBar1();
    // The name is 1 + 40 * 7 + 8 = 289 characters long, too wide for the bar. The fitted form must
    // keep the leading slash and the file name, and replace folders between them with "...".
    const QString name = "/" + QString("folder/").repeated(40) + "file.txt";
    const QString fitted = dialogs.FitName(name);
    EXPECT_TRUE(fitted.startsWith("/.../")) << fitted.toStdString();
    EXPECT_TRUE(fitted.endsWith("/file.txt"));
    // The width is measured in the bar's own font, since a character count says nothing about
    // whether the text fits.
    EXPECT_LE(QFontMetrics(bar.font()).horizontalAdvance(fitted), bar.width());

    TZip& zip = shown.context.Zip1;
    const QList<QProgressBar*> bars = bar.findChildren<QProgressBar*>();
    ASSERT_EQ(bars.size(), 2);
    // Activate and Deactivate bracket a command: the first shows both bars at zero, the last hides
    // them and clears the message. Begin, Progress and End are called between the two, in the
    // order a command would raise them.
    dialogs.Handlers.Zip1Activate(zip);
    for (QProgressBar* progress : bars) {
        EXPECT_TRUE(progress->isVisible());
        EXPECT_EQ(progress->value(), 0);
    }
    bool extract = true;
    dialogs.Handlers.Zip1Begin(zip, name.toStdString(), 1, extract);
    EXPECT_EQ(bar.currentMessage(), "Compressing: " + fitted);
    // The two numbers go to different bars: 40 to the first and 70 to the second. Distinct values
    // would reveal a swap.
    dialogs.Handlers.UnZIP1Progress(zip, 40, 70);
    EXPECT_EQ(bars[0]->value(), 40);
    EXPECT_EQ(bars[1]->value(), 70);
    dialogs.Handlers.Zip1End(zip, name.toStdString(), true);
    dialogs.Handlers.Zip1Deactivate(zip);
    EXPECT_EQ(bar.currentMessage(), "");
    for (QProgressBar* progress : bars)
        EXPECT_FALSE(progress->isVisible());
}

// Each answer is queued before the prompt that opens the box, because the prompt returns only
// after the box has closed.
TEST(ArchiverDialogs, OverwriteAndPasswordBoxes) {
    testing::ModalWatchdog watchdog;
    DialogsWindow shown({});
    TArchiverDialogs& dialogs = shown.dialogs();
    ASSERT_EQ(dialogs.frmOverwrite.windowTitle(), "File already exists... save?");

    // An edited name, "Don't ask again" and No.
    OnModal<TfrmOverwrite>([](TfrmOverwrite& box) {
        EXPECT_EQ(box.Edit1->text(), "/x/a.txt");
        box.Edit1->selectAll();
        QTest::keyClicks(box.Edit1, "/x/b.txt");
        // Four pixels from the left edge hits the check box's indicator. The middle of a wide
        // check box can lie past its label, where a click does not toggle it.
        QTest::mouseClick(box.DontAskAgain, Qt::LeftButton, {},
                          QPoint(4, box.DontAskAgain->height() / 2));
        Click(box.findChild<QPushButton*>("btnNo"));
    });
    QString name = "/x/a.txt";
    bool dontAsk = false;
    EXPECT_EQ(dialogs.Prompts.AskOverwrite(name, dontAsk), TAnswer::No);
    // The edited name and the "don't ask" choice come back even though the answer is No, so a
    // caller has to read both whatever the answer.
    EXPECT_EQ(name, "/x/b.txt");
    EXPECT_TRUE(dontAsk);
    // The box comes back with "Don't ask again" cleared; Esc cancels.
    OnModal<TfrmOverwrite>([](TfrmOverwrite& box) {
        EXPECT_FALSE(box.DontAskAgain->isChecked());
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    // dontAsk enters this call as true from the round before; the call must overwrite it with
    // false and not leave the old value standing.
    EXPECT_EQ(dialogs.Prompts.AskOverwrite(name, dontAsk), TAnswer::Cancel);
    EXPECT_FALSE(dontAsk);

    // The password box hides what is typed; OK keeps it, Cancel stops the tries.
    OnModal<QInputDialog>([](QInputDialog& box) {
        EXPECT_EQ(box.windowTitle(), "Enter password...");
        // The label is made from "/dir/Secret.TXT": the folder is dropped and the name shown in
        // lower case.
        EXPECT_EQ(box.labelText(), "secret.txt");
        auto* edit = box.findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        QTest::keyClicks(edit, "pw");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    std::string password;
    bool tryAgain = true;
    dialogs.Handlers.UnZIP1GetPassword(shown.context.UnZIP1, "/dir/Secret.TXT", password, tryAgain);
    EXPECT_EQ(password, "pw");
    EXPECT_TRUE(tryAgain);
    OnModal<QInputDialog>([](QInputDialog& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    // password still holds "pw" here. What tells the caller to stop is tryAgain turning false, not
    // an empty password.
    dialogs.Handlers.UnZIP1GetPassword(shown.context.UnZIP1, "/dir/Secret.TXT", password, tryAgain);
    EXPECT_FALSE(tryAgain);
}

TEST(ArchiverDialogs, ErrorWindowShowsAfterACommandAndDeletesRows) {
    QM_REQUIRE_TOOL("zip");
    testing::ModalWatchdog watchdog;
    testing::TempDir dir;
    const fs::path archive = testing::MakeCrcBrokenZip(dir);
    DialogsWindow shown({Q(archive)});
    TfrmErrorMsgs& errors = shown.dialogs().frmErrorMsgs;
    EXPECT_FALSE(errors.isVisible());

    // An extraction that meets a CRC failure adds a row: the window shows once the
    // command has ended.
    TUnZip& reader = shown.context.UnZIP1;
    // The reader is given its archive, target folder and file mask directly, so the extraction
    // runs without the extract dialog.
    reader.SetArchiveFile(archive.string());
    reader.SetExtractDir((dir / "out").string());
    reader.FileSpec = {"*.*"};
    {
        // The busy scope stands for a running command. While it lives the error window must stay
        // hidden, even after 100 ms of event handling; its end at the closing brace is what lets
        // the window show.
        TBusyScope busy(shown.context, reader);
        reader.Extract();
        QTest::qWait(100);
        EXPECT_FALSE(errors.isVisible());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.isVisible(); }, kPatienceMs));
    EXPECT_EQ(errors.windowTitle(), "Error messages");
    ASSERT_GE(errors.ListView1->topLevelItemCount(), 1);
    // Column 3 of a row holds the error code, as in the hand-made rows below, where the fourth
    // value is the code.
    EXPECT_EQ(errors.ListView1->topLevelItem(0)->text(3), "25151");

    // Delete: the row below takes the selection; at the end the new last row does.
    QTreeWidget& list = *errors.ListView1;
    // The row left by the extraction is removed so that positions can be counted. New rows go on
    // top, so adding 1, 2, 3, 4 gives the order 4, 3, 2, 1.
    list.clear();
    for (const char* code : {"1", "2", "3", "4"})
        errors.AddRow({"c", "a", "f", code, "m", "x"});
    EXPECT_EQ(list.topLevelItem(0)->text(3), "4");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.topLevelItem(1)).center());
    QTest::keyClick(&list, Qt::Key_Delete);
    // Row 1 held "3". Without it the list reads 4, 2, 1, and "2" has moved up into the deleted
    // row's place.
    ASSERT_EQ(list.topLevelItemCount(), 3);
    EXPECT_EQ(list.currentItem()->text(3), "2");
    EXPECT_TRUE(list.currentItem()->isSelected());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.topLevelItem(2)).center());
    QTest::keyClick(&list, Qt::Key_Delete);
    // Row 2 held "1", the last one. Nothing moves up into its place, so the selection falls back
    // to the new last row, "2".
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.currentItem()->text(3), "2");
    EXPECT_TRUE(list.currentItem()->isSelected());
    QTest::keyClick(&list, Qt::Key_Escape);
    EXPECT_FALSE(errors.isVisible());
}

TEST(ArchiverDialogs, RunDialogPreparesTheRunner) {
    QM_REQUIRE_TOOL("zip");
    testing::ModalWatchdog watchdog;
    testing::TempDir dir;
    DialogsWindow shown({Q(testing::MakeSampleZip(dir))});
    // The row is clicked first because the run dialog takes its file name from the list's
    // selection.
    testing::ClickRow(shown.window, 1);
    TfrmRunFile& run = shown.dialogs().frmRunFile;
    OnModal<TfrmRunFile>([](TfrmRunFile& box) {
        EXPECT_EQ(box.windowTitle(), "Execute file");
        EXPECT_EQ(box.Edit1->text(), "sub\\b.txt"); // the name as the lister reports it
        EXPECT_EQ(box.focusWidget(), box.Edit2);
        QTest::keyClicks(box.Edit2, "a \"b c\" $(x);y");
        Click(box.ButtonOK);
    });
    ASSERT_EQ(run.exec(), QDialog::Accepted);
    const TZipRun& runner = shown.context.ZipRun1;
    // The quotes join "b c" into one argument, and "$(x);y" stays one plain word: three arguments
    // in all.
    EXPECT_EQ(platform::SplitCommandLine(runner.CommandLineParams),
              (std::vector<std::string>{"a", "b c", "$(x);y"}));
    // With no option touched, the runner gets the selected file and keeps stored folders. The next
    // round changes both.
    EXPECT_EQ(runner.FileSpec, std::vector<std::string>{"sub\\b.txt"});
    EXPECT_TRUE(runner.UseStoredDirs);
    EXPECT_EQ(runner.ArchiveFile(), shown.context.ArchiveFile().toStdString());

    // Stored folders were on in the round before, so a single click on cbRestoreDirs turns them
    // off. rbAll replaces the selected name with the mask "*.*".
    OnModal<TfrmRunFile>([](TfrmRunFile& box) {
        QTest::mouseClick(box.rbAll, Qt::LeftButton, {}, QPoint(4, box.rbAll->height() / 2));
        QTest::mouseClick(box.cbRestoreDirs, Qt::LeftButton, {},
                          QPoint(4, box.cbRestoreDirs->height() / 2));
        Click(box.ButtonOK);
    });
    ASSERT_EQ(run.exec(), QDialog::Accepted);
    EXPECT_EQ(runner.FileSpec, std::vector<std::string>{"*.*"});
    EXPECT_FALSE(runner.UseStoredDirs);
    // Cancel is checked last, after both accepted rounds have been read from the runner.
    OnModal<TfrmRunFile>([](TfrmRunFile& box) { Click(box.ButtonCancel); });
    EXPECT_EQ(run.exec(), QDialog::Rejected);
}

TEST(ArchiverDialogs, FindWindowRunsTheViewersFind) {
    DialogsWindow shown({});
    TfrmFindIt& find = shown.dialogs().frmFindIt;
    QStringList calls;
    // The window reports a search through this callback. Replacing it records the arguments as
    // text: "needle|0|1" means whole words off and match case on.
    find.FindDialog1Find = [&calls](const QString& text, bool whole, bool matchCase) {
        calls << QStringLiteral("%1|%2|%3").arg(text).arg(whole).arg(matchCase);
    };
    // This window is not modal, so show returns at once and the test drives it directly, without
    // OnModal.
    find.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&find));
    EXPECT_FALSE(find.isModal());
    EXPECT_TRUE(find.windowFlags() & Qt::WindowStaysOnTopHint);
    QTest::keyClicks(find.FindText, "needle");
    QTest::mouseClick(find.MatchCase, Qt::LeftButton, {}, QPoint(4, find.MatchCase->height() / 2));
    Click(find.btnFind);
    // Return in the text field must do the same as the Find button, hence two equal records.
    QTest::keyClick(find.FindText, Qt::Key_Return);
    EXPECT_EQ(calls, (QStringList{"needle|0|1", "needle|0|1"}));
    Click(find.btnCancel);
    EXPECT_FALSE(find.isVisible());
}

// The comments of a zip archive as python's zipfile reads them: "archive" and one
// "name=comment" per entry, bytes as hex.
QStringList PythonComments(const fs::path& archive) {
    // Hex keeps the comments out of any text decoding. The lines follow the archive's order, so in
    // the lists compared below index 0 is the archive comment and index i is entry i.
    const auto read = RunCommand(
        {"python3", "-c",
         "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nprint('archive='+z.comment.hex())\n"
         "for i in z.infolist(): print(i.filename+'='+i.comment.hex())",
         archive.string()});
    return QString::fromStdString(read.output).split('\n', Qt::SkipEmptyParts);
}

QString Hex(const char* text) {
    return QString::fromLatin1(QByteArray(text).toHex());
}

TEST(ArchiverDialogs, CommentEditor) {
    QM_REQUIRE_TOOL("zipnote");
    testing::ModalWatchdog watchdog;
    testing::TempDir dir;
    for (int i = 1; i <= 4; ++i)
        WriteFile(dir / "c" / ("e" + std::to_string(i) + ".txt"), "data " + std::to_string(i));
    const fs::path archive = dir / "c.zip";
    // env -C runs zip inside the folder, which keeps folder names out of the stored entry names.
    ASSERT_EQ(RunCommand({"env", "-C", (dir / "c").string(), "zip", "-q", archive.string(),
                          "e1.txt", "e2.txt", "e3.txt", "e4.txt"})
                  .exitCode,
              0);
    // zipnote reads the comments from its standard input, one section per entry. The section of
    // e2.txt is empty, so that entry starts without a comment.
    ASSERT_EQ(RunCommand({"zipnote", "-w", archive.string()},
                         "@ e1.txt\nfirst\n@ (comment above this line)\n@ e2.txt\n"
                         "@ (comment above this line)\n@ e3.txt\nthird comment\n"
                         "@ (comment above this line)\n@ e4.txt\nfourth\n"
                         "@ (comment above this line)\n@ (zip file comment below this line)\n"
                         "archive note\n")
                  .exitCode,
              0);
    DialogsWindow shown({Q(archive)});
    // Four rows for four entries: row numbers and entry numbers agree in this test, so row 2 below
    // is e3.txt.
    ASSERT_EQ(shown.window.ZipView1().RowCount(), 4);

    // The third row: "3 of 4", its comment selected; typing replaces it.
    testing::EditComments(shown, 2, [](TfrmEditComments& box) {
        EXPECT_EQ(box.windowTitle(), "-");
        EXPECT_EQ(box.Label4->text(), "3 of 4");
        EXPECT_EQ(box.lblFilename->text(), "e3.txt");
        EXPECT_EQ(box.Memo1->toPlainText(), "third comment");
        // The old comment opens selected, which is why the keys below replace it and are not added
        // to it.
        EXPECT_EQ(box.Memo1->textCursor().selectedText(), "third comment");
        QTest::keyClicks(box.Memo1, "new third");
        Click(box.btnOk);
    });
    QStringList expected = {"archive=" + Hex("archive note"), "e1.txt=" + Hex("first"),
                            "e2.txt=", "e3.txt=" + Hex("new third"), "e4.txt=" + Hex("fourth")};
    EXPECT_EQ(PythonComments(archive), expected);
    // zipnote reads the result as a second, independent check beside python's reader.
    EXPECT_NE(RunCommand({"zipnote", archive.string()}).output.find("@ e3.txt\nnew third\n"),
              std::string::npos);

    // Clearing the first comment, then scrolling to the second and giving it one.
    testing::EditComments(shown, 0, [](TfrmEditComments& box) {
        EXPECT_EQ(box.Label4->text(), "1 of 4");
        // Delete removes the selected text. Moving on with the scroll bar must hold on to this
        // cleared comment, since the one OK at the end has to save both entries.
        QTest::keyClick(box.Memo1, Qt::Key_Delete);
        QTest::mouseClick(box.ScrollBar1, Qt::LeftButton, {},
                          QPoint(box.ScrollBar1->width() - 4, box.ScrollBar1->height() / 2));
        EXPECT_EQ(box.Label4->text(), "2 of 4");
        EXPECT_EQ(box.lblFilename->text(), "e2.txt");
        QTest::keyClicks(box.Memo1, "second");
        Click(box.btnOk);
    });
    expected[1] = "e1.txt=";
    expected[2] = "e2.txt=" + Hex("second");
    EXPECT_EQ(PythonComments(archive), expected);

    // The archive comment, saved with Yes.
    testing::EditComments(shown, 0, [](TfrmEditComments& box) {
        Click(box.btnEditMain);
        EXPECT_EQ(box.lblFilename->text(), "*Editing the main archive comment");
        EXPECT_EQ(box.btnEditMain->text(), "&Edit file(s)...");
        // OK is disabled while the archive comment is edited. The way back leads through
        // btnEditMain, which asks whether to save.
        EXPECT_FALSE(box.btnOk->isEnabled());
        EXPECT_EQ(box.Memo1->textCursor().selectedText(), "archive note");
        QTest::keyClicks(box.Memo1, "new note");
        AnswerBox(QMessageBox::Yes);
        Click(box.btnEditMain);
        // Leaving the archive comment returns to the entry the editor was opened on, and the
        // button gets its first caption back.
        EXPECT_EQ(box.Label4->text(), "1 of 4");
        EXPECT_EQ(box.btnEditMain->text(), "&Edit main...");
        Click(box.btnOk);
    });
    expected[0] = "archive=" + Hex("new note");
    EXPECT_EQ(PythonComments(archive), expected);

    // No keeps the archive comment, and OK without edits leaves every byte.
    const std::string before = ReadFile(archive);
    testing::EditComments(shown, 1, [](TfrmEditComments& box) {
        Click(box.btnEditMain);
        QTest::keyClicks(box.Memo1, "not saved");
        QString question;
        AnswerBox(QMessageBox::No, &question);
        Click(box.btnEditMain);
        EXPECT_EQ(question, "Save main archive comment?");
        // "second" is the comment of e2.txt, the clicked row: the refused text must not stay
        // behind in the memo.
        EXPECT_EQ(box.Memo1->toPlainText(), "second");
        Click(box.btnOk);
    });
    EXPECT_EQ(ReadFile(archive), before);

    // An edit stored before the question box takes the activation, then Cancel: nothing
    // reaches the archive. A later edit is saved.
    testing::EditComments(shown, 3, [](TfrmEditComments& box) {
        QTest::keyClicks(box.Memo1, "lost");
        // Switching to the archive comment makes the editor hold "lost" for e4.txt without writing
        // it. Cancel has to drop that held text too.
        Click(box.btnEditMain);
        AnswerBox(QMessageBox::No);
        Click(box.btnEditMain);
        Click(box.btnCancel);
    });
    EXPECT_EQ(ReadFile(archive), before);
    testing::EditComments(shown, 3, [](TfrmEditComments& box) {
        // A new round must read "fourth" from the archive and not offer the cancelled "lost"
        // again.
        EXPECT_EQ(box.Memo1->toPlainText(), "fourth");
        QTest::keyClicks(box.Memo1, "later");
        Click(box.btnOk);
    });
    expected[4] = "e4.txt=" + Hex("later");
    EXPECT_EQ(PythonComments(archive), expected);
    EXPECT_EQ(shown.window.ZipView1().RowCount(), 4);
}

// Folder entries and a sorted list: the editor opens on the entry of the clicked row,
// and its comment lands there.
TEST(ArchiverDialogs, CommentEditorAddressesTheEntryOfTheClickedRow) {
    QM_REQUIRE_TOOL("zip");
    testing::ModalWatchdog watchdog;
    testing::TempDir dir;
    // The names are spread over nested folders so that the order of rows and the order of entries
    // can differ.
    for (const char* name : {"docs/a.txt", "docs/b.txt", "docs/pic.txt", "docs/img/x.txt",
                             "sub/random.bin", "sub/deep/z.txt", "top1.txt", "top2.txt"})
        WriteFile(dir / "c" / name, name);
    const fs::path archive = dir / "folders.zip";
    // With -r, zip also stores entries for the folders themselves. Counting rows as if they were
    // entries would therefore address the wrong one.
    ASSERT_EQ(RunCommand({"env", "-C", (dir / "c").string(), "zip", "-qr", archive.string(), "docs",
                          "sub", "top1.txt", "top2.txt"})
                  .exitCode,
              0);
    DialogsWindow shown({Q(archive)});
    TZipView& view = shown.window.ZipView1();
    // Sorted by name, the rows stand in another order than the entries.
    QTest::mouseClick(view.Header().viewport(), Qt::LeftButton, {},
                      QPoint(view.SectionWidth(0) / 2, view.Header().height() / 2));
    // The row is searched for by its text, so the test does not depend on where sorting puts it.
    // Column 0 shows the name without its folder.
    int row = 0;
    while (row < view.RowCount() && view.CellText(row, 0) != "pic.txt")
        ++row;
    ASSERT_LT(row, view.RowCount());
    testing::ClickRow(shown.window, row);
    QString shownName;
    OnModal<TfrmEditComments>([&](TfrmEditComments& box) {
        shownName = box.lblFilename->text();
        QTest::keyClicks(box.Memo1, "the picture");
        Click(box.btnOk);
    });
    // A shortcut works only in the active window, so the window is activated and the list focused
    // before Ctrl+C is sent.
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    view.ListBox().setFocus();
    QTest::keyClick(&view.ListBox(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(shownName, "docs/pic.txt");
    const QStringList comments = PythonComments(archive);
    // The comment must be on docs/pic.txt, and sub/random.bin, which was not clicked, must still
    // have none.
    EXPECT_TRUE(comments.contains("docs/pic.txt=" + Hex("the picture")))
        << comments.join('|').toStdString();
    EXPECT_TRUE(comments.contains("sub/random.bin=")) << comments.join('|').toStdString();
}

// "name ...Ok" / "name ...Failed" for each entry unzip -t reports.
QStringList UnzipTestLines(const fs::path& archive) {
    // A line such as "testing: a.txt OK" splits into three words and gives "a.txt ...Ok"; a third
    // word other than OK gives "...Failed". Names with spaces would break this, so the archives
    // tested this way must not hold them.
    QStringList lines;
    const QString out =
        QString::fromStdString(RunCommand({"unzip", "-t", archive.string()}).output);
    for (const QString& line : out.split('\n')) {
        const QStringList words = line.simplified().split(' ');
        if (words.size() >= 3 && words[0] == "testing:")
            lines << words[1] + (words[2] == "OK" ? " ...Ok" : " ...Failed");
    }
    return lines;
}

// Runs the whole test window once and returns its verdict lines. The lambda uses this function's
// locals by reference, which works because Trigger does not return until the window has closed.
QStringList RunTest(DialogsWindow& shown,
                    const std::function<void(TfrmTestArchive&)>& during = {}) {
    QStringList lines;
    OnModal<TfrmTestArchive>([&](TfrmTestArchive& box) {
        EXPECT_EQ(box.windowTitle(), "Validity test...");
        EXPECT_EQ(box.edtArchiveFile->text(), shown.context.ArchiveFile());
        EXPECT_EQ(box.edtFileSpec->text(), "*.*");
        // The run takes place within this click, so the memo is complete when it is read on the
        // next line.
        Click(box.btnOK);
        // Backslashes in the shown names become slashes so that they compare equal with the peer
        // tools' output.
        lines = box.Memo1->toPlainText().replace('\\', '/').split('\n', Qt::SkipEmptyParts);
        if (during) during(box);
        // The window has to be closed here, or the Trigger call that opened it would not return.
        Click(box.btnClose);
    });
    Trigger(shown.window, "mnuTestArchive1");
    return lines;
}

// A damaged local header, and a damaged entry's data: each entry gets one verdict line,
// a failed one with its reason, and the error window comes to the front.
TEST(ArchiverDialogs, TestWindowGivesEveryEntryOneVerdictWithItsReason) {
    QM_REQUIRE_TOOL("zip");
    testing::ModalWatchdog watchdog;
    testing::TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteFile(dir / "c" / name, std::string(300, name[0]));
    const fs::path archive = dir / "header.zip";
    // -0 stores the data uncompressed: 300 equal letters per file cannot contain a header
    // signature, so the search below finds real headers.
    ASSERT_EQ(RunCommand({"env", "-C", (dir / "c").string(), "zip", "-q0", archive.string(),
                          "a.txt", "b.txt", "c.txt"})
                  .exitCode,
              0);
    std::string bytes = ReadFile(archive);
    // Searching from offset 1 passes over the first header at offset 0, so the match is the local
    // header of b.txt.
    const std::size_t second = bytes.find("PK\x03\x04", 1);
    ASSERT_NE(second, std::string::npos);
    // Offset 2 is the third byte of the signature. Changing it spoils this one header while the
    // archive's directory still lists the entry.
    bytes[second + 2] = 'X';
    WriteFile(archive, bytes);
    DialogsWindow shown({Q(archive)});
    shown.window.resize(1200, 900);
    shown.window.ZipView1().ListBox().setFocus();
    QStringList lines;
    OnModal<TfrmTestArchive>([&](TfrmTestArchive& box) {
        Click(box.btnOK);
        lines = box.Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
        Click(box.btnClose);
    });
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    QTest::keyClick(&shown.window.ZipView1().ListBox(), Qt::Key_T, Qt::ControlModifier);
    // b.txt comes last though it was stored second: its verdict is written after those of the
    // entries that could be read.
    EXPECT_EQ(lines,
              (QStringList{"a.txt ...Ok", "c.txt ...Ok", "b.txt ...Failed: Bad file header"}));

    // The error window comes in front of the main window once the test window closes.
    TfrmErrorMsgs& errors = shown.dialogs().frmErrorMsgs;
    // The error window is waited for, as it does not have to be visible and active the moment the
    // key event returns.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return errors.isVisible() && QApplication::activeWindow() == &errors; },
        kPatienceMs));

    // Damaged data: the failed line says so.
    const fs::path crc = testing::MakeCrcBrokenZip(dir);
    DialogsWindow other({Q(crc)});
    EXPECT_EQ(RunTest(other),
              (QStringList{"data.txt ...Failed: File fails CRC check", "ok.txt ...Ok"}));
}

TEST(ArchiverDialogs, TestWindowAgreesWithUnzip) {
    QM_REQUIRE_TOOL("unzip");
    testing::ModalWatchdog watchdog;
    testing::TempDir dir;
    // One intact and one damaged archive, so the comparison covers both verdicts.
    for (const fs::path& archive : {testing::MakeSampleZip(dir), testing::MakeCrcBrokenZip(dir)}) {
        SCOPED_TRACE(archive.string());
        DialogsWindow shown({Q(archive)});
        const QStringList expected = UnzipTestLines(archive);
        ASSERT_FALSE(expected.isEmpty());
        // The verdicts, without the reason a failed line gives.
        QStringList verdicts = RunTest(shown);
        // The text is cut at the first ": ", so "data.txt ...Failed: File fails CRC check" becomes
        // "data.txt ...Failed".
        for (QString& line : verdicts)
            line = line.section(": ", 0, 0);
        EXPECT_EQ(verdicts, expected);
    }
}

// Archives of other types made by their peers: every entry the peer's own test passes
// gets an "...Ok" line.
TEST(ArchiverDialogs, TestWindowAgreesWithPeers) {
    // One archive type: the file to make, the command that makes it, the peer's own check of it
    // and the verdicts expected from the test window. Both commands run inside the temporary
    // folder.
    struct Case {
        const char* archive;
        std::vector<std::string> make;
        std::vector<std::string> peerTest;
        QStringList lines;
    };
    const QStringList both = {"a.txt ...Ok", "b.txt ...Ok"};
    // All cases share the same two input files. gzip needs -k for that reason: without it a.txt
    // would be replaced by a.txt.gz and missing for the zip case after it.
    const Case cases[] = {
        {"t.tar", {"tar", "cf", "t.tar", "a.txt", "b.txt"}, {"bsdtar", "-tf", "t.tar"}, both},
        {"t.arj", {"arj", "a", "-y", "t.arj", "a.txt", "b.txt"}, {"arj", "t", "t.arj"}, both},
        {"t.lzh", {"lha", "a", "t.lzh", "a.txt", "b.txt"}, {"lhasa", "t", "t.lzh"}, both},
        {"a.txt.gz", {"gzip", "-k", "a.txt"}, {"gzip", "-t", "a.txt.gz"}, {"a.txt ...Ok"}},
        {"t.zip", {"zip", "-q", "t.zip", "a.txt", "b.txt"}, {"7zz", "t", "t.zip"}, both},
    };
    testing::ModalWatchdog watchdog;
    testing::TempDir dir;
    WriteFile(dir / "a.txt", "first\n");
    WriteFile(dir / "b.txt", std::string(3000, 'b'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        QM_REQUIRE_TOOL(c.make[0]);
        QM_REQUIRE_TOOL(c.peerTest[0]);
        std::vector<std::string> make = {"env", "-C", dir.path().string()};
        make.insert(make.end(), c.make.begin(), c.make.end());
        ASSERT_EQ(RunCommand(make).exitCode, 0);
        std::vector<std::string> peer = {"env", "-C", dir.path().string()};
        peer.insert(peer.end(), c.peerTest.begin(), c.peerTest.end());
        // The peer has to accept the archive first; otherwise a matching verdict from the test
        // window would prove nothing.
        EXPECT_EQ(RunCommand(peer).exitCode, 0);
        DialogsWindow shown({Q(dir / c.archive)});
        EXPECT_EQ(RunTest(shown), c.lines);
    }
}

// A tar of a 5 GiB member, all holes, and a 1-byte file: the strip's totals and the
// test window's whole-archive gauge count sizes past 4 GiB.
TEST(ArchiverDialogs, SizesPast4GiBInTheStripAndTheTestWindow) {
    QM_REQUIRE_TOOL("tar");
    testing::ModalWatchdog watchdog;
    testing::TempDir dir;
    WriteFile(dir / "big", "");
    // Growing the empty file creates one large hole that takes up no data blocks. The shift is
    // done in off_t because 5 << 30 does not fit a 32-bit int.
    ASSERT_EQ(::truncate((dir / "big").c_str(), off_t{5} << 30), 0);
    WriteFile(dir / "one", "1");
    // --sparse records the holes and not their zero bytes, so the tar stays small although its
    // member counts as 5 GiB.
    ASSERT_EQ(RunCommand({"env", "-C", dir.path().string(), "tar", "--sparse", "--format=gnu",
                          "-cf", "t.tar", "big", "one"})
                  .exitCode,
              0);
    DialogsWindow shown({Q(dir / "t.tar")});
    EXPECT_EQ(shown.window.StatusPanels()[1], "Files: 2");
    // 5 * 2^30 is 5,368,709,120, and the one-byte file adds the final 1. A 32-bit total would have
    // wrapped round.
    EXPECT_EQ(shown.window.StatusPanels()[3], "Unpacked: 5,368,709,121");
    // -1 stands for "not read": if the callback did not run, the check for 100 fails.
    int gauge = -1;
    EXPECT_EQ(RunTest(shown, [&](TfrmTestArchive& box) { gauge = box.Gauge2->value(); }),
              (QStringList{"big ...Ok", "one ...Ok"}));
    // The gauge is read after the run and before the window closes, so it must have reached the
    // full 100 per cent.
    EXPECT_EQ(gauge, 100);
}

TEST(ArchiverDialogs, TestWindowLampCancels) {
    testing::ModalWatchdog watchdog;
    testing::TempDir dir;
    std::vector<std::string> files;
    // Twenty stored files of 300,000 bytes make 6,000,000 bytes to test, which leaves entries
    // untested when the cancel arrives.
    for (int i = 0; i < 20; ++i) {
        files.push_back("f" + std::to_string(i) + ".bin");
        WriteFile(dir / "c" / files.back(), std::string(300000, static_cast<char>('a' + i)));
    }
    std::vector<std::string> zip = {"env", "-C",  (dir / "c").string(),
                                    "zip", "-q0", (dir / "big.zip").string()};
    zip.insert(zip.end(), files.begin(), files.end());
    ASSERT_EQ(RunCommand(zip).exitCode, 0);
    DialogsWindow shown({Q(dir / "big.zip")});
    // An undisturbed run gives all 20 lines. That makes a shorter list in the second run the
    // effect of the cancel.
    EXPECT_EQ(RunTest(shown).size(), 20);
    // The click lands at the run's first pump.
    OnModal<TfrmTestArchive>([](TfrmTestArchive& box) {
        QTimer::singleShot(0, &box, [&box] { QTest::mouseClick(box.pbxLed, Qt::LeftButton); });
        // This click returns only once the run is over, so the cancelling click had to be
        // scheduled before it.
        Click(box.btnOK);
        EXPECT_EQ(box.StatusBar1->text(), "User canceled...");
        EXPECT_FALSE(box.pbxLed->property("busy").toBool());
        // Fewer than 20 lines is all that is asked, since how many entries finish before the
        // cancel depends on timing.
        EXPECT_LT(box.Memo1->toPlainText().split('\n', Qt::SkipEmptyParts).size(), 20);
        Click(box.btnClose);
    });
    Trigger(shown.window, "mnuTestArchive1");
}

// A .tar.gz: the tester unpacks the tar on request and tests it; afterwards the main
// window offers to list it (Yes) or deletes it (No).
TEST(ArchiverDialogs, TestWindowNestedTar) {
    QM_REQUIRE_TOOL("tar");
    testing::ModalWatchdog watchdog;
    testing::TempDir dir;
    const fs::path archive = testing::MakeSampleTarGz(dir);
    ASSERT_FALSE(archive.empty());
    // The old value is put back at the end. The new one is set before the window and its context
    // are built, so that their temporary files land under dir/tmp, where the test can count them.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString((dir / "tmp").string()));
    // A file of the tar's name in the temporary folder is none of the test's business.
    WriteFile(dir / "tmp" / "pack.tar", "keep me");
    // Held by pointer so that the test can destroy the window and its context before it ends and
    // look at what they leave behind.
    auto shown = std::make_unique<DialogsWindow>(QStringList{Q(archive)});
    ASSERT_EQ(shown->context.ArcType(), atGZip);
    QString listedTar;

    // No comes first because it leaves the .tar.gz open for another round. After Yes the window
    // lists the unpacked tar, and the same test could not be started again.
    for (const QMessageBox::StandardButton display : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(display);
        QString nested, question, tar;
        QStringList lines;
        OnModal<TfrmTestArchive>([&](TfrmTestArchive& box) {
            // This first question, whether to unpack the tar, comes up during the run, so it is
            // queued before the click that starts it.
            AnswerBox(QMessageBox::Yes, &nested);
            Click(box.btnOK);
            lines = box.Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
            // The window now shows the path of the unpacked tar and no longer that of the .tar.gz.
            // It is read before closing, since the checks below need it.
            tar = box.edtArchiveFile->text();
            // The question about listing the tar follows the Close click. Its answer and text are
            // local to this round, which is sound because the checks run after Trigger has
            // returned.
            AnswerBox(display, &question);
            Click(box.btnClose);
        });
        Trigger(shown->window, "mnuTestArchive1");
        EXPECT_TRUE(nested.startsWith("OnNestedTarFile Event (unit8)\n\nFile: "))
            << nested.toStdString();
        EXPECT_TRUE(nested.endsWith(
            "Compressed file is a tar archive.\n\nDecompress and verify this archive?"));
        EXPECT_TRUE(tar.endsWith(".tar")) << tar.toStdString();
        EXPECT_TRUE(lines.contains("one.txt ...Ok")) << lines.join('|').toStdString();
        EXPECT_TRUE(lines.contains("two.txt ...Ok"));
        EXPECT_EQ(question, "Form: frmMain (main)\nBitBtn6 OnClick Event\n\nFile: " + tar +
                                "\n\nDisplay contents of the extracted tar archive?");
        // The tar was unpacked into a private folder of its own.
        const QFileInfo unpacked(tar);
        // The parent folder must not be dir/tmp itself: there the unpacked tar would meet the
        // pack.tar already present.
        EXPECT_NE(unpacked.absolutePath(), Q(dir / "tmp"));
        EXPECT_TRUE(unpacked.absolutePath().startsWith(shown->context.PreviewFolder() + "/"));
        EXPECT_EQ(ReadFile(dir / "tmp" / "pack.tar"), "keep me");
        // After No the tar is gone together with its folder, it is not among the recent archives,
        // and the window still has the gzip file open.
        if (display == QMessageBox::No) {
            EXPECT_FALSE(fs::exists(tar.toStdString()));
            EXPECT_FALSE(unpacked.absoluteDir().exists());
            EXPECT_FALSE(shown->context.RecentArchives.Items().contains(tar));
            EXPECT_EQ(shown->context.ArcType(), atGZip);
        } else {
            // After Yes the tar is the open archive: the title carries its path and the two rows
            // are its two members.
            EXPECT_EQ(shown->context.ArcType(), atTar);
            EXPECT_EQ(shown->window.windowTitle(), tar);
            EXPECT_EQ(shown->window.ZipView1().RowCount(), 2);
            listedTar = tar;
        }
    }
    // Nothing of the test outlasts the program.
    shown.reset();
    EXPECT_FALSE(listedTar.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(listedTar));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "tmp"))
        left.push_back(entry.path().filename().string());
    // The single name left is the file the test put there itself, so nothing of the program's
    // remains and nothing of the user's was removed.
    EXPECT_EQ(left, std::vector<std::string>{"pack.tar"});
    qputenv("TMPDIR", savedTemp);
}

// Decodes an XX-encoded file (one "begin" section) to standard output.
const char* kXxDecoder = R"(import sys
table = '+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'
out = bytearray()
inside = False
for line in open(sys.argv[1], 'rb').read().decode('latin-1').splitlines():
    if line.startswith('begin '):
        inside = True
        continue
    if not inside or not line:
        continue
    if line.startswith('end'):
        break
    count = table.index(line[0])
    bits = [table.index(c) for c in line[1:]]
    data = bytearray()
    for i in range(0, len(bits) - 3, 4):
        a, b, c, d = bits[i:i + 4]
        data += bytes([(a << 2 | b >> 4) & 255, (b << 4 | c >> 2) & 255, (c << 6 | d) & 255])
    out += data[:count]
sys.stdout.buffer.write(out)
)";

// Sets a line edit's text by keys.
void Retype(QLineEdit* edit, const QString& text) {
    // The old text is deleted in a step of its own, so an empty new text also leaves the field
    // empty.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

TEST(ArchiverDialogs, EncoderWindow) {
    QM_REQUIRE_TOOL("uudecode");
    testing::ModalWatchdog watchdog;
    testing::TempDir dir;
    const fs::path archive = testing::MakeSampleZip(dir);
    const std::string original = ReadFile(archive);
    DialogsWindow shown({Q(archive)});
    TfrmUUEncode& encoder = shown.dialogs().frmUUEncode;
    // The encoder is not modal: Trigger returns with the window open, and its fields can be used
    // directly from here on.
    Trigger(shown.window, "mnuUUEncode1");
    ASSERT_TRUE(encoder.isVisible());
    EXPECT_FALSE(encoder.isModal());
    EXPECT_EQ(encoder.windowTitle(), "UUEncode / XXEncode");
    EXPECT_EQ(encoder.Edit1->text(), Q(archive));
    // The suggested output lies beside the archive, with its extension replaced: sample.zip gives
    // sample.uue.
    EXPECT_EQ(encoder.Edit2->text(), Q(dir / "sample.uue"));
    EXPECT_EQ(encoder.Edit3->text(), "0");

    // UU: uudecode gives the file back; the user is told where it went.
    QString told;
    // The closing message is modal, so its answer is queued before OK is clicked.
    AnswerBox(QMessageBox::Ok, &told);
    Click(encoder.btnOK);
    EXPECT_FALSE(encoder.isVisible());
    EXPECT_EQ(told, "Encoded into " + Q(dir / "sample.uue"));
    // -o names the output file, so the name stored in the encoded text does not decide where the
    // result goes.
    ASSERT_EQ(
        RunCommand({"uudecode", "-o", (dir / "uu.back").string(), (dir / "sample.uue").string()})
            .exitCode,
        0);
    EXPECT_EQ(ReadFile(dir / "uu.back"), original);

    // XX round trip.
    Trigger(shown.window, "mnuUUEncode1");
    QTest::mouseClick(encoder.rbXXencode, Qt::LeftButton, {},
                      QPoint(4, encoder.rbXXencode->height() / 2));
    Retype(encoder.Edit2, Q(dir / "x.xxe"));
    AnswerBox(QMessageBox::Ok, &told);
    Click(encoder.btnOK);
    EXPECT_EQ(told, "Encoded into " + Q(dir / "x.xxe"));
    // The decoder writes the bytes to its standard output, which is compared with the archive as a
    // whole.
    EXPECT_EQ(RunCommand({"python3", "-c", kXxDecoder, (dir / "x.xxe").string()}).output, original);

    // Volumes of 1 KiB: the message names each file written, the further volume by the
    // name it has beside the first.
    Trigger(shown.window, "mnuUUEncode1");
    // UU is picked again explicitly, because the round before chose XX.
    QTest::mouseClick(encoder.rbUUencode, Qt::LeftButton, {},
                      QPoint(4, encoder.rbUUencode->height() / 2));
    Retype(encoder.Edit2, Q(dir / "vol" / "v.uue"));
    Retype(encoder.Edit3, "1");
    // The folder is made new for this round, so that the files counted in it below come from the
    // encoder.
    fs::create_directories(dir / "vol");
    AnswerBox(QMessageBox::Ok, &told);
    Click(encoder.btnOK);
    // The first volume is named by its full path, the second by its name alone: v.uue is followed
    // by v.uu2.
    EXPECT_EQ(told, "Encoded into " + Q(dir / "vol" / "v.uue") + ", v.uu2");
    const auto volumes =
        std::distance(fs::directory_iterator(dir / "vol"), fs::directory_iterator());
    EXPECT_GE(volumes, 2);

    // The same file typed as output is refused before anything is written.
    Trigger(shown.window, "mnuUUEncode1");
    // The volume size goes back to 0, so that the equal names are the one thing wrong in this
    // round.
    Retype(encoder.Edit3, "0");
    Retype(encoder.Edit2, Q(archive));
    QString refused;
    AnswerBox(QMessageBox::Ok, &refused);
    Click(encoder.btnOK);
    EXPECT_EQ(refused, "Error: infile and outfile are the same");
    // The archive is read again because a refusal that came after opening the output would already
    // have emptied it.
    EXPECT_EQ(ReadFile(archive), original);
    encoder.close();

    // A browsed .enc file whose derived output (".ENC") is the same name: both boxes
    // are emptied. A size that is not a number stops before anything is written.
    Trigger(shown.window, "mnuUUEncode1");
    // Stands in for the file chooser and returns a fixed path. data.enc is not created at any
    // point in the test: the names alone decide the refusal.
    encoder.OpenDialog = [&dir](const QString& title, const QString&) {
        EXPECT_EQ(title, "Select file to encode...");
        return Q(dir / "data.enc");
    };
    AnswerBox(QMessageBox::Ok, &refused);
    Click(encoder.BitBtn1);
    EXPECT_EQ(refused, "Error: infile and outfile are the same");
    EXPECT_TRUE(encoder.Edit1->text().isEmpty());
    EXPECT_TRUE(encoder.Edit2->text().isEmpty());
    // Edit1 was emptied by the refusal, so the keys can be typed without deleting anything first.
    QTest::keyClicks(encoder.Edit1, Q(archive));
    Retype(encoder.Edit2, Q(dir / "never.uue"));
    Retype(encoder.Edit3, "12k");
    AnswerBox(QMessageBox::Ok, &refused);
    Click(encoder.btnOK);
    // "12k" is refused as a whole; its leading digits are not taken as 12.
    EXPECT_EQ(refused, "'12k' is not a valid integer value");
    EXPECT_FALSE(fs::exists(dir / "never.uue"));
    // Put back to a valid number, so that the bad size does not stop the last round before the
    // names are compared.
    Retype(encoder.Edit3, "0");
    encoder.close();

    // An open .uue whose derived output is itself.
    const auto uu = RunCommand({"uuencode", archive.string(), "in.zip"});
    ASSERT_EQ(uu.exitCode, 0);
    WriteFile(dir / "in.uue", uu.output);
    const std::string encoded = ReadFile(dir / "in.uue");
    shown.window.DisplayFile(Q(dir / "in.uue"));
    ASSERT_EQ(shown.context.ArcType(), atUUE);
    // The output field still holds never.uue. With the field cleared and ".uue" as the default
    // extension, opening the encoder on in.uue suggests in.uue itself.
    encoder.Edit2->clear();
    shown.context.UUEncode1.SetDefaultExt(".uue");
    Trigger(shown.window, "mnuUUEncode1");
    EXPECT_EQ(encoder.Edit2->text(), Q(dir / "in.uue"));
    refused.clear();
    AnswerBox(QMessageBox::Ok, &refused);
    Click(encoder.btnOK);
    EXPECT_EQ(refused, "Error: infile and outfile are the same");
    // The source must still hold the encoded text saved before the attempt, byte for byte.
    EXPECT_EQ(ReadFile(dir / "in.uue"), encoded);
    encoder.close();
}

} // namespace
} // namespace qm
