// The window's flows as a user meets them: dialogs driven with keys and clicks, the
// window's list, viewer and status read back afterwards.
#include "archive/formats/testing/ReaderRun.h"
#include "archiver/CommandComponents.h"
#include "archiver/tests/ArchiverFixtures.h"
#include "archiver/tests/CommandsSupport.h"
#include "archiver/tests/PipeRescue.h"
#include "archiver/ui/ArchiverDialogs.h"
#include "archiver/ui/QtEventPump.h"
#include "archiver/ui/ShellBrowser.h"
#include "archiver/ui/TestArchive.h"
#include "common/tests/QtTestApplication.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <functional>

#include <sys/stat.h>

namespace qm {
namespace {

using namespace testing;

// Waits on conditions, never on the clock: a loaded machine only makes them later.
constexpr int kPatience = 3 * 60 * 1000;

class WindowFlow : public CommandsTest {
protected:
    // src: top.txt, sub/b.txt, sub/deep/inner.txt.
    void SetUp() override {
        WriteFile(dir_ / "src" / "top.txt", "top of the tree\n");
        WriteFile(dir_ / "src" / "sub" / "b.txt", std::string(3000, 'b'));
        WriteFile(dir_ / "src" / "sub" / "deep" / "inner.txt", "inner\n");
    }

    // 400 files of 20,000 bytes under src/many: a New Archive of the tree runs long
    // enough to be cancelled while it writes.
    void WriteManyFiles() {
        for (int i = 0; i < 400; ++i)
            WriteFile(dir_ / "src" / "many" / ("f" + std::to_string(i) + ".txt"),
                      std::string(20000, static_cast<char>('a' + i % 26)));
    }
    // The window takes events while the engine runs, as the program's does.
    void PumpWhileEngineRuns(QtEventPump& pump) {
        for (TZipCommon* component : context_->All())
            component->Pump = &pump;
    }
    // Calls cancel once, as soon as armed is set and the engine runs.
    void CancelOnceRunning(QTimer& timer, const bool& armed, std::function<void()> cancel) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, &timer, &armed, cancel] {
            if (!armed || !context_->Busy()) return;
            timer.stop();
            cancel();
        });
        timer.start();
    }

    // Selects top.txt of the open archive and waits for the viewer to show it.
    bool ViewTopEntry() {
        SelectRows({"top.txt"});
        return QTest::qWaitFor(
            [&] { return Window().PanelView().Editor().toPlainText() == "top of the tree\n"; },
            kPatience);
    }
    // Shows the window on folder (its file list, no archive).
    void OpenFolder(const fs::path& folder) {
        ShowWindow(folder);
        if (HasFatalFailure()) return;
        QTreeView& files = window_->StShellListView1();
        ASSERT_TRUE(QTest::qWaitFor(
            [&files] { return files.model()->rowCount(files.rootIndex()) > 0; }, kPatience));
    }

    // The next message box: its text kept, answered with button.
    void AnswerBox(QMessageBox::StandardButton button, QString* text) {
        OnNextModal<QMessageBox>(
            [button, text](QMessageBox& box) {
                if (text) *text = box.text();
                QTest::mouseClick(box.button(button), Qt::LeftButton);
            },
            &scope_);
    }

    // New Archive named name of the whole src tree (sub-folders ticked, folders kept
    // relative); more acts in the add-files dialog before OK.
    void NewOfTree(const fs::path& name, const std::function<void(TfrmAddFiles&)>& more = {}) {
        AnswerNewName(name);
        AnswerAddFiles(dir_ / "src", {"*"}, "swAdd", [more](TfrmAddFiles& dialog) {
            // A format chosen sets the writer's own choices: those below come after.
            if (more) more(dialog);
            auto* stored = dialog.findChild<QComboBox*>("ComboBox2");
            stored->setCurrentIndex(stored->findText("sdRelative"));
            for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
                if (box->text() == "&Include sub-directories" && !box->isChecked())
                    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        });
        Window().Command("mnuNew1")->trigger();
    }

    QStringList ErrorNames() {
        QStringList names;
        QTreeWidget& rows = *Window().Dialogs().frmErrorMsgs.ListView1;
        for (int i = 0; i < rows.topLevelItemCount(); ++i)
            names << rows.topLevelItem(i)->text(2);
        return names;
    }
};

// A name ending .tar.gz or .tgz is written as a gzip of the tar of what was chosen,
// whichever of the two choices the dialog leaves open is taken; the window then lists it.
TEST_F(WindowFlow, ANewTarGzIsAGzipOfTheTarWhicheverChoiceIsTaken) {
    QM_REQUIRE_TOOL("tar");
    QM_REQUIRE_TOOL("zip");
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "src", dir_ / "start.zip", {"top.txt"}));
    Open(dir_ / "start.zip");
    const struct {
        const char* name;
        const char* choice;
        const char* tar; // the entry the window lists
    } cases[] = {{"y.tar.gz", "rbTar", "y.tar"},
                 {"x.tar.gz", "rbGZip", "x.tar"},
                 {"z.tgz", "rbGZip", "z.tar"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        QStringList offered;
        QString method;
        NewOfTree(dir_ / c.name, [&](TfrmAddFiles& dialog) {
            for (int tag = tagArj; tag <= tagZoo; ++tag)
                if (dialog.FormatRadio(tag) && dialog.FormatRadio(tag)->isEnabled())
                    offered << dialog.FormatRadio(tag)->text();
            QRadioButton* choice = dialog.findChild<QRadioButton*>(c.choice);
            ClickRadio(choice);
            method = dialog.findChild<QComboBox*>("ComboBox1")->currentText();
        });
        offered.sort();
        EXPECT_EQ(offered, (QStringList{"Tar", "gZip"}));
        EXPECT_EQ(method, "TarGzip");
        EXPECT_EQ(ReadFile(dir_ / c.name).substr(0, 2), "\x1f\x8b");
        const CommandResult listed = RunCommand({"tar", "-tzf", (dir_ / c.name).string()});
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
        for (const char* file : {"top.txt", "sub/b.txt", "sub/deep/inner.txt"})
            EXPECT_TRUE(QString::fromStdString(listed.output).split('\n').contains(file))
                << file << " in " << listed.output;
        EXPECT_FALSE(fs::exists(dir_ / c.tar));
        EXPECT_FALSE(fs::exists(dir_ / "readme.gz"));
        EXPECT_TRUE(Window().ZipviewActive());
        EXPECT_EQ(RowNames(), QStringList{c.tar});
        EXPECT_TRUE(Window().StatusPanels().value(0).startsWith("GZip"));
        EXPECT_EQ(Window().StatusPanels().value(1), "Files: 1");
    }
    // The shared tar writer is plain again for a plain tar name.
    NewOfTree(dir_ / "plain.tar");
    EXPECT_EQ(RunCommand({"tar", "-tf", (dir_ / "plain.tar").string()}).exitCode, 0);
    EXPECT_NE(ReadFile(dir_ / "plain.tar").substr(0, 2), "\x1f\x8b");
}

// Closing the window, like the red lamp, cancels a running New Archive: what it wrote
// is not kept under the chosen name, and a file that was there comes back.
TEST_F(WindowFlow, ACancelledNewArchiveLeavesNothingUnderItsName) {
    QM_REQUIRE_TOOL("zip");
    WriteManyFiles();
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "src", dir_ / "start.zip", {"top.txt"}));
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "lamp");
        Open(dir_ / "start.zip");
        QtEventPump pump;
        PumpWhileEngineRuns(pump);
        messages_.clear();
        const fs::path target = dir_ / "big.zip";
        WriteFile(target, "an older file of that name");
        // The cancel comes as soon as the writer runs after the add-files dialog.
        bool armed = false;
        QTimer cancel;
        CancelOnceRunning(cancel, armed, [&] {
            if (byClose)
                Window().close();
            else
                Window().pbxLedClick();
        });
        NewOfTree(target, [&](TfrmAddFiles&) { armed = true; });
        cancel.stop();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !context_->Busy(); }, kPatience));
        EXPECT_TRUE(ReadFile(target) == "an older file of that name");
        EXPECT_FALSE(fs::exists(dir_ / "big.zip.replaced"));
        if (byClose) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !Window().isVisible(); }, kPatience));
            EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
        } else {
            EXPECT_EQ(messages_,
                      QStringList{"User canceled: no archive was written to " + Q(target)});
        }
    }
}

// No to "Decompress and verify this archive?" tests the gzip layer alone: no tar entry
// is tested and the window stays on the gzip.
TEST_F(WindowFlow, NoToTheNestedTarQuestionTestsTheGzipAlone) {
    const fs::path archive = MakeSampleTarGz(dir_);
    if (archive.empty()) GTEST_SKIP() << "tar missing";
    Open(archive);
    ASSERT_EQ(context_->ArcType(), atGZip);
    QString nested;
    QStringList lines;
    OnNextModal<TfrmTestArchive>(
        [&](TfrmTestArchive& box) {
            AnswerBox(QMessageBox::No, &nested);
            QTest::mouseClick(box.btnOK, Qt::LeftButton);
            lines = box.Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
            QTest::mouseClick(box.btnClose, Qt::LeftButton);
        },
        &scope_);
    Key(Qt::Key_T);
    EXPECT_TRUE(nested.endsWith("Decompress and verify this archive?"));
    EXPECT_FALSE(lines.join('|').contains("one.txt")) << lines.join('|').toStdString();
    EXPECT_EQ(lines.filter("...Ok").size(), 1) << lines.join('|').toStdString();
    EXPECT_EQ(context_->ArcType(), atGZip);
    EXPECT_EQ(Window().ZipView1().RowCount(), 1);
}

// Enter that ends naming a New Folder in the extract dialog ends the naming only.
TEST_F(WindowFlow, EnterEndingTheNewFolderNameDoesNotExtract) {
    QM_REQUIRE_TOOL("zip");
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "src", dir_ / "x.zip", {"top.txt", "sub/b.txt"}));
    fs::create_directories(dir_ / "target");
    Open(dir_ / "x.zip");
    bool stillOpen = false;
    OnNextModal<TfrmExtract>(
        [&](TfrmExtract& dialog) {
            QTreeView& tree = dialog.StShellTreeView1();
            auto* folders = static_cast<QFileSystemModel*>(tree.model());
            tree.setCurrentIndex(folders->index(Q(dir_ / "target")));
            QTest::mouseClick(dialog.findChild<QPushButton*>("Button1"), Qt::LeftButton);
            QLineEdit* editor = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (editor = tree.viewport()->findChild<QLineEdit*>()) != nullptr; },
                kPatience));
            editor->selectAll();
            QTest::keyClicks(editor, "chosen");
            QTest::keyClick(editor, Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return dialog.Edit1().text() == Q(dir_ / "target" / "chosen"); }, kPatience));
            QCoreApplication::processEvents();
            stillOpen = dialog.isVisible();
            if (stillOpen)
                QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
        },
        &scope_);
    Key(Qt::Key_E);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
    EXPECT_TRUE(FilesUnder(dir_ / "target").empty());
}

// New Archive started over a folder's file list shows the new archive, and the viewer
// keeps nothing of the file it showed; the title keeps the program's name.
TEST_F(WindowFlow, NewArchiveFromAFolderShowsTheArchiveAndEmptiesTheViewer) {
    QM_REQUIRE_TOOL("zip");
    OpenFolder(dir_ / "src");
    Window().OpenShellItem(Q(dir_ / "src" / "top.txt"));
    ASSERT_EQ(Window().PanelView().Editor().toPlainText(), "top of the tree\n");
    ASSERT_FALSE(Window().ZipviewActive());
    NewOfTree(dir_ / "n.zip");
    EXPECT_EQ(messages_, QStringList{"Files Compressed: 3"});
    EXPECT_TRUE(Window().ZipviewActive());
    EXPECT_TRUE(RowNames().contains("sub/deep/inner.txt")) << RowNames().join('|').toStdString();
    EXPECT_EQ(Window().windowTitle(), "Quillmark file viewer - " + Q(dir_ / "n.zip"));
    EXPECT_TRUE(Window().PanelView().Editor().toPlainText().isEmpty());
    EXPECT_TRUE(Window().PanelView().ViewedFile().isEmpty());
    EXPECT_TRUE(Window().StatusSimpleText().isEmpty());
}

// The viewer lets go of an entry deleted from the archive, and follows a file renamed or
// deleted in the shell browser.
TEST_F(WindowFlow, TheViewerFollowsDeletedAndRenamedFiles) {
    QM_REQUIRE_TOOL("zip");
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "src", dir_ / "x.zip", {"top.txt", "sub/b.txt"}));
    Open(dir_ / "x.zip");
    ASSERT_TRUE(ViewTopEntry());
    Window().Command("mnuDelete1")->trigger();
    EXPECT_EQ(RowNames(), QStringList{"sub/b.txt"});
    EXPECT_TRUE(Window().PanelView().Editor().toPlainText().isEmpty());
    EXPECT_TRUE(Window().StatusSimpleText().isEmpty());

    OpenFolder(dir_ / "src");
    Window().ShellBrowser().Confirm = [](const QString&) { return true; };
    QTreeView& files = Window().StShellListView1();
    auto* model = static_cast<QFileSystemModel*>(files.model());
    const auto select = [&](const fs::path& path) {
        Window().OpenShellItem(Q(path));
        Activate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->index(Q(path)).isValid(); }, kPatience));
        const QModelIndex index = model->index(Q(path));
        files.setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return files.hasFocus(); }, kPatience));
        files.setCurrentIndex(index);
        files.selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    };
    select(dir_ / "src" / "top.txt");
    ASSERT_EQ(Window().StatusSimpleText().trimmed(), Q(dir_ / "src" / "top.txt"));
    // Renamed in place: F2, the new name typed, Enter.
    QTest::keyClick(&files, Qt::Key_F2);
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (editor = files.viewport()->findChild<QLineEdit*>()) != nullptr; },
        kPatience));
    editor->selectAll();
    QTest::keyClicks(editor, "renamed.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fs::exists(dir_ / "src" / "renamed.txt"); }, kPatience));
    EXPECT_EQ(Window().StatusSimpleText().trimmed(), Q(dir_ / "src" / "renamed.txt"));
    // Deleted with the Delete key.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->index(Q(dir_ / "src" / "renamed.txt")).isValid(); }, kPatience));
    select(dir_ / "src" / "renamed.txt");
    QTest::keyClick(&files, Qt::Key_Delete);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !fs::exists(dir_ / "src" / "renamed.txt"); }, kPatience));
    EXPECT_TRUE(Window().PanelView().Editor().toPlainText().isEmpty());
    EXPECT_TRUE(Window().StatusSimpleText().isEmpty());
}

// A damaged entry is not counted as extracted, and its error row names it by its
// stored path.
TEST_F(WindowFlow, ADamagedEntryIsNotCountedAndNamedByItsStoredPath) {
    QM_REQUIRE_TOOL("zip");
    WriteFile(dir_ / "src" / "docs" / "long.txt", std::string(4000, 'l'));
    const fs::path archive = dir_ / "damaged.zip";
    ASSERT_EQ(RunCommand({"env", "-C", (dir_ / "src").string(), "zip", "-q0", archive.string(),
                          "top.txt", "sub/b.txt", "docs/long.txt"})
                  .exitCode,
              0);
    std::string bytes = ReadFile(archive);
    const std::size_t data = bytes.find(std::string(100, 'l'));
    ASSERT_NE(data, std::string::npos);
    bytes[data + 50] = 'X';
    WriteFile(archive, bytes);
    Open(archive);
    fs::create_directories(dir_ / "out");
    AnswerExtract(dir_ / "out", true);
    Key(Qt::Key_E);
    EXPECT_EQ(messages_, QStringList{"Files Extracted: 2"});
    EXPECT_TRUE(ErrorNames().contains("docs/long.txt")) << ErrorNames().join('|').toStdString();
    EXPECT_EQ(ReadFile(dir_ / "out" / "top.txt"), "top of the tree\n");
    // Nothing is left under the damaged entry's name, not even an empty file, nor the
    // file it was written to before its check.
    QStringList left;
    for (const auto& [name, bytes] : FilesUnder(dir_ / "out"))
        left << QString::fromStdString(name);
    EXPECT_EQ(left, (QStringList{"sub/b.txt", "top.txt"}));
}

// An archive of a later version of the RAR format, opened as any archive is: it is
// refused by one row in the error window, the list stays empty and the strip names no
// type over it.
TEST_F(WindowFlow, ARarOfALaterVersionIsRefusedOnce) {
    const fs::path archive = dir_ / "five.rar";
    WriteFile(archive, std::string("Rar!\x1a\x07\x01\x00", 8) + Noise(200, 4));
    Open(archive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window().Dialogs().frmErrorMsgs.isVisible(); },
                                kPatience));
    EXPECT_EQ(ErrorCodes(), std::vector<int>{25243});
    EXPECT_EQ(ErrorNames(), QStringList{"five.rar"});
    EXPECT_EQ(View().RowCount(), 0);
    const QStringList strip = Window().StatusPanels();
    EXPECT_EQ(strip.value(0), "");
    EXPECT_EQ(strip.value(1), "Files: 0");
}

// A pipe named as an archive, given at the start or chosen from the file list, is
// refused at once and the window goes on answering. Were the open to wait for a writer,
// the rescue would come after the patience and the test fail instead of hanging.
TEST_F(WindowFlow, APipeNamedAsAnArchiveIsRefusedAtOnce) {
    QM_REQUIRE_TOOL("zip");
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "src", dir_ / "real.zip", {"top.txt"}));
    const fs::path pipe = dir_ / "p.zip";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    PipeRescue rescue(pipe);
    // The file list shows no pipe: the window is only waited for to read its folder,
    // the pipe's, as for a file named as an archive that is none.
    ShowWindow(pipe);
    auto* files = static_cast<QFileSystemModel*>(Window().StShellListView1().model());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !Window().LblStatus().isEmpty() && Window().Dialogs().frmErrorMsgs.isVisible();
        },
        kPatience));
    EXPECT_EQ(files->rootPath(), Q(pipe.parent_path()));
    EXPECT_FALSE(rescue.Fired());
    EXPECT_EQ(ErrorCodes(), std::vector<int>{25235});
    EXPECT_EQ(ErrorNames(), QStringList{"p.zip"});
    const QTreeWidgetItem* row = Window().Dialogs().frmErrorMsgs.ListView1->topLevelItem(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(4) + " (" + row->text(5) + ")", "Error opening file (not a regular file)");
    EXPECT_EQ(View().RowCount(), 0);
    // Another archive chosen in the file list is listed; the pipe chosen again is
    // refused again.
    Window().OpenShellItem(Q(dir_ / "real.zip"));
    EXPECT_EQ(RowNames(), QStringList{"top.txt"});
    Window().OpenShellItem(Q(pipe));
    EXPECT_EQ(ErrorCodes(), (std::vector<int>{25235, 25235}));
    EXPECT_EQ(View().RowCount(), 0);
    EXPECT_FALSE(rescue.Fired());
}

// Ctrl+F opens Find wherever the focus is, the viewer included.
TEST_F(WindowFlow, CtrlFFindsFromTheViewer) {
    OpenFolder(dir_ / "src");
    Window().OpenShellItem(Q(dir_ / "src" / "top.txt"));
    QPlainTextEdit& viewer = Window().PanelView().Editor();
    viewer.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.hasFocus(); }, kPatience));
    // On the press, as a shortcut does: the Ctrl key may well be let go before the F.
    QTest::keyPress(&viewer, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Window().Dialogs().frmFindIt.isVisible(); }, kPatience));
    QTest::keyRelease(&viewer, Qt::Key_F);
}

// The file list follows the folder tree when the keyboard moves through it.
TEST_F(WindowFlow, TheFileListFollowsTheTreeMovedByTheKeyboard) {
    for (const char* name : {"walk/a/one.txt", "walk/b/two.txt", "walk/b/three.txt"})
        WriteFile(dir_ / name, "x");
    OpenFolder(dir_ / "walk" / "a");
    QTreeView& tree = Window().StShellTreeView1();
    auto* folders = static_cast<QFileSystemModel*>(tree.model());
    ASSERT_TRUE(QTest::qWaitFor([&] { return folders->index(Q(dir_ / "walk" / "b")).isValid(); },
                                kPatience));
    tree.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.hasFocus(); }, kPatience));
    ASSERT_EQ(folders->filePath(tree.currentIndex()), Q(dir_ / "walk" / "a"));
    QTest::keyClick(&tree, Qt::Key_Down);
    auto* files = static_cast<QFileSystemModel*>(Window().StShellListView1().model());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return files->rootPath() == Q(dir_ / "walk" / "b"); }, kPatience));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window().LblStatus() == "2 object(s)"; }, kPatience))
        << Window().LblStatus().toStdString();
}

// Test from the list's popup menu answers as the greyed Action item does: at once, with
// no empty test window.
TEST_F(WindowFlow, TestOfACabinetFromThePopupIsRefusedAtOnce) {
    QM_REQUIRE_TOOL("gcab");
    ASSERT_TRUE(MakeWithPeer("gcab", dir_ / "src", dir_ / "x.cab", {"top.txt"}));
    Open(dir_ / "x.cab");
    ASSERT_FALSE(Window().Command("mnuTestArchive1")->isEnabled());
    QString said;
    AnswerBox(QMessageBox::Ok, &said);
    for (QAction* entry : Window().PopupMenu1().actions())
        if (entry->text() == "&Test Archive") entry->trigger();
    EXPECT_EQ(said, "Invalid or unsupported archive type for this operation");
    EXPECT_FALSE(Window().Dialogs().frmTestArchive.isVisible());
}

// Return that closes a message box goes down in the box and is released over the
// window once the box is gone: the archive list's current row (an archive, or an entry
// the viewer would show) is not opened by it.
TEST_F(WindowFlow, ReturnClosingABoxLeavesTheListAndTheViewerAlone) {
    QM_REQUIRE_TOOL("zip");
    QM_REQUIRE_TOOL("gcab");
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "src", dir_ / "src" / "inner.zip", {"top.txt"}));
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "src", dir_ / "x.zip", {"inner.zip", "top.txt"}));
    ASSERT_TRUE(MakeWithPeer("gcab", dir_ / "src", dir_ / "x.cab", {"top.txt"}));
    fs::create_directories(dir_ / "target");
    const struct {
        const char* what;
        fs::path archive;
        std::function<void()> command;
        QString box;
    } cases[] = {
        {"extract", dir_ / "x.zip",
         [&] {
             AnswerExtract(dir_ / "target", true);
             Key(Qt::Key_E);
         },
         "Files Extracted: 2"},
        {"rename", dir_ / "x.zip",
         [&] {
             // The new name is taken: the rename is refused.
             OnNextModal<QInputDialog>(
                 [&](QInputDialog& dialog) {
                     dialog.setTextValue(Q(dir_ / "x.cab"));
                     dialog.accept();
                 },
                 &scope_);
             Window().Command("mnuRenameArchive1")->trigger();
         },
         "Cannot rename"},
        {"test", dir_ / "x.cab",
         [&] {
             for (QAction* entry : Window().PopupMenu1().actions())
                 if (entry->text() == "&Test Archive") entry->trigger();
         },
         "Invalid or unsupported archive type for this operation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.archive);
        // The first row is the current one, opened by nothing yet, and the list has the
        // focus.
        Activate();
        QListView& list = View().ListBox();
        list.setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list.hasFocus(); }, kPatience));
        list.selectionModel()->setCurrentIndex(list.model()->index(0, 0),
                                               QItemSelectionModel::NoUpdate);
        ASSERT_TRUE(Window().PanelView().ViewedFile().isEmpty());
        Commands().ShowMessage = [this](const QString& text) {
            Window().Dialogs().Prompts.Message(text);
        };
        const QString title = Window().windowTitle();
        const QStringList rows = RowNames();
        QString said;
        OnNextModal<QMessageBox>(
            [&](QMessageBox& box) {
                said = box.text();
                QTest::keyPress(box.windowHandle(), Qt::Key_Return);
            },
            &scope_);
        c.command();
        EXPECT_TRUE(said.startsWith(c.box)) << said.toStdString();
        Activate();
        QTest::keyRelease(Window().windowHandle(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(Window().windowTitle(), title);
        EXPECT_EQ(RowNames(), rows);
        EXPECT_TRUE(Window().PanelView().ViewedFile().isEmpty())
            << Window().PanelView().ViewedFile().toStdString();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// Close Archive takes the closed archive off the screen: its totals, the entry the
// viewer showed and that entry's path in the status bar.
TEST_F(WindowFlow, CloseArchiveEmptiesTheStripTheViewerAndTheStatusBar) {
    QM_REQUIRE_TOOL("zip");
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "src", dir_ / "x.zip", {"top.txt", "sub/b.txt"}));
    Open(dir_ / "x.zip");
    ASSERT_TRUE(ViewTopEntry());
    ASSERT_FALSE(Window().StatusSimpleText().trimmed().isEmpty());
    Window().Command("mnuClose1")->trigger();
    EXPECT_EQ(Window().StatusPanels(), QStringList(5, QString()));
    EXPECT_TRUE(Window().PanelView().Editor().toPlainText().isEmpty());
    EXPECT_TRUE(Window().PanelView().ViewedFile().isEmpty());
    EXPECT_TRUE(Window().StatusSimpleText().isEmpty());
    EXPECT_EQ(Window().windowTitle(), "Quillmark file viewer");
    EXPECT_EQ(View().RowCount(), 0);
}

// A file viewed from the file list that another program renames or removes leaves the
// viewer and the status bar, as it leaves the list.
TEST_F(WindowFlow, TheViewerLetsGoOfAFileRenamedOrRemovedOutside) {
    OpenFolder(dir_ / "src");
    const struct {
        const char* what;
        std::function<void(const fs::path&)> change;
    } cases[] = {{"mv", [&](const fs::path& file) { fs::rename(file, dir_ / "src" / "moved"); }},
                 {"rm", [](const fs::path& file) { fs::remove(file); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir_ / "src" / "shown.txt";
        WriteFile(file, "shown\n");
        Window().OpenShellItem(Q(file));
        ASSERT_EQ(Window().PanelView().Editor().toPlainText(), "shown\n");
        ASSERT_EQ(Window().StatusSimpleText().trimmed(), Q(file));
        c.change(file);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Window().PanelView().ViewedFile().isEmpty(); }, kPatience));
        EXPECT_TRUE(Window().PanelView().Editor().toPlainText().isEmpty());
        EXPECT_TRUE(Window().StatusSimpleText().isEmpty());
    }
}

// Extract of all of a tar that stores its folders counts the files it wrote, not the
// folders' entries.
TEST_F(WindowFlow, ExtractAllOfATarCountsItsFiles) {
    QM_REQUIRE_TOOL("tar");
    // Two of its five entries are folders (sub/ and sub/deep/).
    ASSERT_TRUE(MakeWithPeer("tar", dir_ / "src", dir_ / "x.tar", {"top.txt", "sub"}));
    fs::create_directories(dir_ / "target");
    Open(dir_ / "x.tar");
    AnswerExtract(dir_ / "target", true);
    Key(Qt::Key_E);
    EXPECT_EQ(FilesUnder(dir_ / "target").size(), 3u);
    EXPECT_EQ(messages_, QStringList{"Files Extracted: 3"});
}

// New Archive over an existing archive, answered Yes, sends the old file to the trash,
// which gives it back under its own name.
TEST_F(WindowFlow, AReplacedArchiveIsTrashedUnderItsOwnName) {
    const fs::path target = dir_ / "t 2.tgz";
    WriteFile(target, "the older archive");
    OpenFolder(dir_ / "src");
    NewOfTree(target, [](TfrmAddFiles& dialog) {
        ClickRadio(dialog.findChild<QRadioButton*>("rbGZip"));
    });
    ASSERT_EQ(messages_, QStringList{"Files Compressed: 3"});
    ASSERT_EQ(questions_.size(), 1);
    const fs::path trash = dir_ / "xdg" / "data" / "Trash";
    const QStringList infos = QDir(Q(trash / "info")).entryList({"*.trashinfo"}, QDir::Files);
    ASSERT_EQ(infos.size(), 1);
    const QString info = QString::fromStdString(ReadFile(trash / "info" / infos[0].toStdString()));
    EXPECT_TRUE(info.split('\n').contains("Path=" + QUrl::toPercentEncoding(Q(target), "/")))
        << info.toStdString();
    EXPECT_EQ(ReadFile(trash / "files" / infos[0].chopped(10).toStdString()), "the older archive");
}

// A New Archive started over a folder's file list and cancelled, in its dialog or by
// the red lamp while it writes, leaves no command acting on an archive that is not on
// screen: the archive open before is shown again, or the commands are off.
TEST_F(WindowFlow, ACancelledNewArchiveLeavesNoCommandOnAnArchiveOutOfSight) {
    QM_REQUIRE_TOOL("zip");
    ASSERT_TRUE(MakeWithPeer("zip", dir_ / "src", dir_ / "start.zip", {"top.txt"}));
    const auto commandsMatchTheScreen = [&] {
        const QString open = context_->ArchiveFile();
        const bool shown = Window().ZipviewActive() && !open.isEmpty() &&
                           Window().windowTitle().endsWith(open);
        if (shown) return true;
        for (const char* item : {"mnuExtract1", "mnuTestArchive1", "mnuViewRun1", "mnuAddFiles1"})
            if (Window().Command(item)->isEnabled()) return false;
        return !Window().ActionMenu()->menuAction()->isVisible();
    };
    for (const bool byLamp : {false, true}) {
        SCOPED_TRACE(byLamp ? "lamp" : "dialog");
        Open(dir_ / "start.zip");
        QtEventPump pump;
        PumpWhileEngineRuns(pump);
        // The folder is shown: its file list, the program's plain caption.
        QTreeView& tree = Window().StShellTreeView1();
        tree.setCurrentIndex(static_cast<QFileSystemModel*>(tree.model())->index(Q(dir_ / "src")));
        ASSERT_FALSE(Window().ZipviewActive());
        EXPECT_TRUE(commandsMatchTheScreen());
        bool armed = false;
        QTimer cancel;
        CancelOnceRunning(cancel, armed, [&] { Window().pbxLedClick(); });
        if (byLamp) {
            WriteManyFiles();
            NewOfTree(dir_ / "big.zip", [&](TfrmAddFiles&) { armed = true; });
        } else {
            AnswerNewName(dir_ / "big.zip");
            OnNextModal<TfrmAddFiles>(
                [](TfrmAddFiles& dialog) {
                    QTest::mouseClick(dialog.findChild<QPushButton*>("btnClose"), Qt::LeftButton);
                },
                &scope_);
            Window().Command("mnuNew1")->trigger();
        }
        cancel.stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !context_->Busy(); }, kPatience));
        EXPECT_FALSE(fs::exists(dir_ / "big.zip"));
        EXPECT_TRUE(commandsMatchTheScreen())
            << Window().windowTitle().toStdString() << " / " << context_->ArchiveFile().toStdString();
    }
}

} // namespace
} // namespace qm
