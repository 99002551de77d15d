// The comment editor and the handlers over hostile values: comments with NUL bytes and
// invalid UTF-8 kept byte for byte, comments over the zip limit refused, command lines
// with shell syntax split as plain arguments, volume names climbing out.
#include "archive/view/ZipView.h"
#include "archiver/tests/DialogDriving.h"
#include "common/tests/QtTestApplication.h"
#include "platform/ProcessLauncher.h"

#include <QAction>
#include <QInputDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::AnswerBox;
using testing::Click;
using testing::OnModal;
using testing::ReadFile;
using testing::RunCommand;

// A zip written by python with the given entry comments (hex) and archive comment.
fs::path PythonZip(const testing::TempDir& dir, const std::vector<std::string>& comments,
                   const std::string& archiveComment) {
    // The comments travel as hex because a program argument cannot hold a NUL byte. argv[2] is the
    // archive comment and the rest are entry comments, so the first entry is e0.txt, the second
    // e1.txt; an empty string gives an entry without a comment.
    std::string script =
        "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
        "for i,c in enumerate(sys.argv[3:]):\n"
        "    info=zipfile.ZipInfo('e%d.txt'%i)\n    info.comment=bytes.fromhex(c)\n"
        "    z.writestr(info,b'data')\n"
        "z.comment=bytes.fromhex(sys.argv[2])\nz.close()\n";
    std::vector<std::string> argv = {"python3", "-c", script, (dir / "h.zip").string(),
                                     archiveComment};
    argv.insert(argv.end(), comments.begin(), comments.end());
    // An empty path reports that python failed; the caller must check for it before opening the
    // archive.
    return RunCommand(argv).exitCode == 0 ? dir / "h.zip" : fs::path();
}

std::string Hex(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

TEST(ArchiverDialogsHostile, CommentsKeepTheirBytesAndTheLimit) {
    testing::ModalWatchdog watchdog;
    testing::TempDir dir;
    // The explicit lengths matter: without the 3, the first string would end at its NUL and hold
    // just "a".
    const std::string withNul("a\0b", 3), invalid("\xff\xfe bad \xc3", 8);
    const fs::path archive =
        PythonZip(dir, {Hex(withNul), Hex(invalid), ""}, Hex(std::string("\0\xff", 2)));
    ASSERT_FALSE(archive.empty());
    const std::string original = ReadFile(archive);
    testing::DialogsWindow shown({QString::fromStdString(archive.string())});
    ASSERT_EQ(shown.window.ZipView1().RowCount(), 3);

    // Looked at, scrolled through, the archive comment visited: nothing changes.
    testing::EditComments(shown, 0, [](TfrmEditComments& box) {
        // Each click near the right end of the scroll bar moves on one entry, from 1 to 3 of 3.
        for (int i = 0; i < 2; ++i)
            QTest::mouseClick(box.ScrollBar1, Qt::LeftButton, {},
                              QPoint(box.ScrollBar1->width() - 4, box.ScrollBar1->height() / 2));
        EXPECT_EQ(box.Label4->text(), "3 of 3");
        Click(box.btnEditMain);
        // The first click on btnEditMain goes to the archive comment and the second leaves it,
        // which raises the save question. The answer is therefore queued between the two.
        AnswerBox(QMessageBox::Yes);
        Click(box.btnEditMain);
        Click(box.btnOk);
    });
    // Yes was answered, but nothing was typed. Comparing whole files shows that the invalid bytes
    // did not make a lossy trip through the text box.
    EXPECT_EQ(ReadFile(archive), original);

    // 65,536 bytes are refused (the box stays open); 65,535 are stored.
    testing::EditComments(shown, 2, [](TfrmEditComments& box) {
        // An ASCII letter takes one byte, so 65,536 of them are exactly one byte over the limit.
        box.Memo1->insertPlainText(QString(65536, 'x'));
        QString refused;
        AnswerBox(QMessageBox::Ok, &refused);
        Click(box.btnOk);
        EXPECT_EQ(refused, "A comment may hold at most 65535 bytes.");
        EXPECT_TRUE(box.isVisible());
        // One Backspace brings the text down to 65,535 bytes, the largest length accepted.
        QTest::keyClick(box.Memo1, Qt::Key_Backspace);
        Click(box.btnOk);
    });
    const auto length = RunCommand({"python3", "-c",
                                    "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\n"
                                    "print([len(i.comment) for i in z.infolist()])",
                                    archive.string()});
    // 3 and 8 are the lengths of withNul and invalid: saving the third entry's comment must not
    // cut the others at a NUL or re-encode them.
    EXPECT_EQ(length.output, "[3, 8, 65535]\n");
}

TEST(ArchiverDialogsHostile, CommandLinesAreSplitNotInterpreted) {
    struct Case {
        const char* typed;
        std::vector<std::string> argv;
    };
    // Quotes group words and a backslash keeps the quote after it; backquotes, pipes, ~, && and >
    // stay ordinary characters. An unclosed double quote runs to the end of the line, and the
    // single quote inside it is kept.
    const Case cases[] = {
        {"`id` | rm -rf ~ && echo", {"`id`", "|", "rm", "-rf", "~", "&&", "echo"}},
        {"\"unclosed 'quote", {"unclosed 'quote"}},
        {"x\\\"y >out", {"x\"y", ">out"}},
    };
    testing::ModalWatchdog watchdog;
    testing::DialogsWindow shown({});
    for (const Case& c : cases) {
        OnModal<TfrmRunFile>([&c](TfrmRunFile& box) {
            // The box keeps the last command line: it is replaced as a user does.
            QTest::keyClick(box.Edit2, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box.Edit2, c.typed);
            Click(box.ButtonOK);
        });
        ASSERT_EQ(shown.dialogs().frmRunFile.exec(), QDialog::Accepted);
        // The runner holds the line as typed; it is split here to see which arguments would come
        // out of it.
        EXPECT_EQ(platform::SplitCommandLine(shown.context.ZipRun1.CommandLineParams), c.argv)
            << c.typed;
    }
}

TEST(ArchiverDialogsHostile, VolumeNamesClimbingOut) {
    testing::ModalWatchdog watchdog;
    testing::DialogsWindow shown({});
    std::string volume = "../../../etc/passwd";
    bool cancel = false;
    // The title shows just the last part of the path, while the edit field offers the whole volume
    // name unchanged.
    OnModal<QInputDialog>([](QInputDialog& box) {
        EXPECT_EQ(box.windowTitle(), "passwd");
        EXPECT_EQ(box.labelText(), "Volume ID: 2");
        EXPECT_EQ(box.textValue(), "../../../etc/passwd");
        EXPECT_EQ(box.textEchoMode(), QLineEdit::Normal);
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    shown.dialogs().Handlers.ZipLister1NextVolume(shown.context.ZipLister1, volume, "2", false,
                                                  cancel);
    // Escape has to come back as cancel, with the volume name left as it was passed in.
    EXPECT_TRUE(cancel);
    EXPECT_EQ(volume, "../../../etc/passwd");
}

} // namespace
} // namespace qm
