/*
 * Drives the viewer panel with real files, key strokes and mouse clicks and reads the results off
 * its widgets. Most tests use a Viewer, which holds the panel with its labels and a recorder for
 * its messages; the last one uses the whole main window. Addresses meant for the desktop end in
 * UrlRecorder where a test creates one. Modal dialogs block the call that opens them, so their
 * answers are queued with AnswerNextDialog before that call.
 */
#include "archive/formats/ArchiveFormatList.h"
#include "archive/view/ZipView.h"
#include "archiver/tests/ArchiverFixtures.h"
#include "archiver/tests/ModalWatchdog.h"
#include "archiver/tests/ProgramFixtures.h"
#include "archiver/ui/ArchiverDialogs.h"
#include "archiver/ui/MainWindow.h"
#include "common/tests/QtTestApplication.h"
#include "platform/testing/RecordingMessages.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

using testing::kPatienceMs;
using testing::RecordingMessages;
using testing::TempDir;

// Keeps the addresses handed to the desktop instead of opening them.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // The handlers hold for the whole process, so the recorder has to exist before the panel hands
    // out an address. "file" is taken as well because a PDF is opened through a local file
    // address.
    UrlRecorder() {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    // Gives the schemes back, so that later tests do not reach a recorder that is gone.
    ~UrlRecorder() override {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
public slots:
    // Called by its name through Qt's meta-object, which is why it has to be a public slot spelled
    // exactly like the "Open" given in the constructor.
    void Open(const QUrl& url) { opened << url; }
};

// The order of the members matters: the panel is given the labels and the recorder, so it is
// declared last, built after them and destroyed before them.
struct Viewer {
    Viewer() : panel(lblStatus, statusPos, messages) {
        // The callback keeps the address of this object, so a Viewer has to stay where it was
        // built.
        panel.OnStatusText = [this](const QString& text) { statusText = text; };
        panel.resize(600, 400);
        panel.show();
        // Clicks and keys need a window that is really on the screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    // Reading the page changes nothing; the cast is there because the panel's accessor is called
    // on a non-const panel. Pages are told apart by object name, not by index.
    QString Page() const {
        return const_cast<TViewerPanel&>(panel).PageControl1().currentWidget()->objectName();
    }
    void View(const std::filesystem::path& file) {
        panel.ViewFile(QString::fromStdString(file.string()));
    }
    QLabel lblStatus, statusPos;
    RecordingMessages messages;
    // The last text given to OnStatusText, which for a viewed file is its path after one space.
    QString statusText;
    TViewerPanel panel;
};

QString Path(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
}

// All the files hold the same bytes, so the name alone can explain a different page. The steps
// after the loop build on each other: the page left by one is the starting point of the next, and
// the count of opened addresses runs on.
TEST(ViewerPanel, EachFileGoesToItsPage) {
    TempDir dir;
    UrlRecorder urls;
    Viewer v;
    struct Case {
        const char* name;
        const char* page;
    } const cases[] = {
        {"page.HTML", "TabHTML"}, {"a.ht", "TabText"},     {"a.mi", "TabText"},
        {"a.dll", "TabVersion"},  {"a.ocx", "TabVersion"}, {"README", "TabText"},
        {"a.pdf", "TabAcrobat"},
    };
    for (const Case& c : cases) {
        testing::WriteFile(dir / c.name, "<p>hello</p>\n");
        v.View(dir / c.name);
        EXPECT_EQ(v.Page(), c.page) << c.name;
        EXPECT_EQ(v.statusText, ' ' + Path(dir / c.name)) << c.name;
    }
    // The file holds HTML text and no version block, hence the note. The .ocx file below shares
    // the page but is turned away by its extension.
    v.View(dir / "a.dll");
    EXPECT_EQ(v.panel.Memo1().toPlainText(), "No version information available");
    v.View(dir / "a.ocx");
    EXPECT_EQ(v.panel.Memo1().toPlainText(), "This is a binary file which cannot be displayed");
    v.View(dir / "a.ht");
    EXPECT_EQ(v.panel.Editor().toPlainText(), "<p>hello</p>\n");

    // A missing file leaves the page; an address goes to the desktop, never fetched here.
    v.View(dir / "missing.txt");
    // TabText is still there from a.ht.
    EXPECT_EQ(v.Page(), "TabText");
    v.panel.ViewFile("HTTP://example.invalid/x");
    EXPECT_EQ(v.Page(), "TabHTML");
    EXPECT_EQ(v.statusText, " HTTP://example.invalid/x");
    // An ASSERT, since the next line reads the first entry.
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened[0].host(), "example.invalid");
    // Only web addresses are handed on.
    v.panel.ViewFile("httpd.conf");
    // "httpd.conf" takes the web route because of its first four letters, yet it is no web
    // address, so the count stays at 1.
    EXPECT_EQ(urls.opened.size(), 1);

    // A PDF file is offered to the desktop's viewer, opened only on request.
    v.View(dir / "a.pdf");
    auto* open = v.panel.findChild<QPushButton*>("btnOpenDocument");
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    // Viewing and clicking together added one address; had viewing alone opened the file, there
    // would be three.
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_EQ(urls.opened[1], QUrl::fromLocalFile(Path(dir / "a.pdf")));
    EXPECT_TRUE(v.messages.entries.empty());
}

TEST(ViewerPanel, TextIsReadAsUtf8OrElseWindows1252) {
    TempDir dir;
    testing::WriteFile(dir / "utf8.txt", "caf\xC3\xA9");
    // The byte E9 followed by a space is not valid UTF-8, so the whole file falls back to
    // Windows-1252. There 80 is the euro sign, while in Latin-1 it would be a control character,
    // which tells the two apart.
    testing::WriteFile(dir / "ansi.txt", "caf\xE9 \x80");
    Viewer v;
    v.View(dir / "utf8.txt");
    EXPECT_EQ(v.panel.Editor().toPlainText(), QString::fromUtf8("caf\xC3\xA9"));
    v.View(dir / "ansi.txt");
    EXPECT_EQ(v.panel.Editor().toPlainText(), QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"));
    EXPECT_TRUE(v.panel.Editor().isReadOnly());
    EXPECT_EQ(v.panel.Editor().lineWrapMode(), QPlainTextEdit::NoWrap);
}

// The format of the character at position.
QTextCharFormat FormatAt(QPlainTextEdit& editor, int position) {
    QTextCursor cursor(editor.document());
    // A cursor reports the format of the character before it, so it is set one place behind the
    // wanted character.
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// The text has a at 0 to 3, the line break at 4, x at 5, A at 6 and a at 7. "aa" matches at 0, 2
// and 6 whatever the case, which makes three.
TEST(ViewerPanel, EnterInTheHighlightBoxMarksEveryOccurrence) {
    TempDir dir;
    testing::WriteFile(dir / "a.txt", "aaaa\nxAa");
    Viewer v;
    v.View(dir / "a.txt");
    QLineEdit& search = v.panel.SearchText();
    struct Case {
        const char* phrase;
        const char* status;
    } const cases[] = {{"aa", "3 Found"}, {"AA", "3 Found"}, {"", "0 Found"}, {"q", "0 Found"}};
    for (const Case& c : cases) {
        // The box is emptied and typed into anew, so each phrase goes the way a user's would. An
        // empty phrase finds nothing instead of matching everywhere.
        search.clear();
        QTest::mouseClick(&search, Qt::LeftButton);
        QTest::keyClicks(&search, c.phrase);
        QTest::keyClick(&search, Qt::Key_Return);
        EXPECT_EQ(v.lblStatus.text(), c.status) << c.phrase;
    }
    // "aa" in "aaaa" is found twice (the search goes on after each match).
    search.setText("aa");
    // The Enter key of the number pad has to work like Return. The highlight is made again here
    // because the last phrase of the loop, "q", had no match.
    QTest::keyClick(&search, Qt::Key_Enter);
    EXPECT_EQ(v.lblStatus.text(), "3 Found");
    QPlainTextEdit& editor = v.panel.Editor();
    // 0 and 3 are the outer ends of the two matches in "aaaa", 6 and 7 are the match in the second
    // line. The x at 5 belongs to none and keeps the plain format.
    for (int position : {0, 3, 6, 7}) {
        const QTextCharFormat format = FormatAt(editor, position);
        EXPECT_EQ(format.foreground().color(), QColor(255, 0, 0)) << position;
        EXPECT_EQ(format.fontWeight(), QFont::Bold) << position;
        EXPECT_TRUE(format.fontUnderline()) << position;
    }
    EXPECT_EQ(FormatAt(editor, 5).foreground().color(), QColor(Qt::black));
    EXPECT_FALSE(FormatAt(editor, 5).fontUnderline());

    // The font size applies to the whole text, highlighted or not.
    QTest::mouseClick(&v.panel.SpinEdit1(), Qt::LeftButton);
    QTest::keyClick(&v.panel.SpinEdit1(), Qt::Key_Up);
    EXPECT_EQ(v.panel.SpinEdit1().value(), 9);
    // The editor's font and the characters' formats are both checked, because a size set on a
    // character overrides the editor's own font.
    EXPECT_EQ(editor.font().pointSize(), 9);
    EXPECT_EQ(FormatAt(editor, 0).fontPointSize(), 9);
    EXPECT_EQ(FormatAt(editor, 5).fontPointSize(), 9);

    // "aa" in "aaaa": two, the search going on after each match.
    testing::WriteFile(dir / "b.txt", "aaaa");
    v.View(dir / "b.txt");
    // The box still holds "aa" after the new file was loaded, so Return searches for it again.
    QTest::keyClick(&search, Qt::Key_Return);
    EXPECT_EQ(v.lblStatus.text(), "2 Found");
}

TEST(ViewerPanel, FindNextWalksToTheEndOfTheFile) {
    TempDir dir;
    testing::WriteFile(dir / "f.txt", "one Two\ntwo twofold\n");
    Viewer v;
    v.View(dir / "f.txt");
    QPlainTextEdit& editor = v.panel.Editor();
    // Where "two" starts when case is ignored: "Two" at 4, "two" at 8 and the beginning of
    // "twofold" at 12. Each call goes on from the selection the last one left.
    const int starts[] = {4, 8, 12};
    for (int start : starts) {
        ASSERT_TRUE(v.panel.FindDialog1Find("two", false, false));
        EXPECT_EQ(editor.textCursor().selectionStart(), start);
        // The selection shows the file's own spelling, "Two" for the first match, not the phrase
        // as it was given.
        EXPECT_EQ(editor.textCursor().selectedText(), editor.toPlainText().mid(start, 3));
    }
    // After the last match the search does not wrap. It returns false and reports the end twice,
    // in the status label and as a message.
    EXPECT_FALSE(v.panel.FindDialog1Find("two", false, false));
    EXPECT_EQ(v.lblStatus.text(), "End of File Reached");
    ASSERT_EQ(v.messages.entries.size(), 1u);
    EXPECT_EQ(v.messages.entries[0].text, "End of File Reached");

    // Without a selection the search starts at the top; case and whole words as asked.
    editor.moveCursor(QTextCursor::End);
    // The caret is at the end with nothing selected, yet the match at 4 is found. The second
    // argument asks for the same case, the third for whole words.
    ASSERT_TRUE(v.panel.FindDialog1Find("Two", true, false));
    EXPECT_EQ(editor.textCursor().selectionStart(), 4);
    // Drops the selection at 4, so that the next search starts at the top again.
    editor.moveCursor(QTextCursor::Start);
    // Case is ignored here, so the first of the two calls finds "Two" at 4 and the second "two" at
    // 8.
    ASSERT_TRUE(v.panel.FindDialog1Find("two", false, true));
    ASSERT_TRUE(v.panel.FindDialog1Find("two", false, true));
    EXPECT_EQ(editor.textCursor().selectionStart(), 8);
    EXPECT_FALSE(v.panel.FindDialog1Find("two", false, true)); // not "twofold"

    // The caret's place, counted from 1, follows the keys.
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::keyClick(&editor, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_Down);
    QTest::keyClick(&editor, Qt::Key_Right);
    QTest::keyClick(&editor, Qt::Key_Right);
    EXPECT_EQ(v.statusPos.text(), "Line:   2   Col:   3");
}

TEST(ViewerPanel, PicturesAreShownWithThirtyPixelsToSpare) {
    TempDir dir;
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(Path(dir / "p.bmp")));
    // The bytes are no metafile at all. The name alone brings up the note, and it does so without
    // a message.
    testing::WriteFile(dir / "m.wmf", std::string(64, '\1'));
    Viewer v;
    v.View(dir / "p.bmp");
    EXPECT_EQ(v.Page(), "TabImage");
    EXPECT_EQ(v.panel.ImageView().pixmap().size(), QSize(40, 20));
    // Thirty pixels more each way: 40 x 20 becomes 70 x 50.
    EXPECT_EQ(v.panel.ImageView().size(), QSize(70, 50));
    EXPECT_EQ(v.panel.ScrollBox1().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    v.View(dir / "m.wmf");
    EXPECT_EQ(v.Page(), "TabImage");
    EXPECT_TRUE(v.panel.ImageView().pixmap().isNull());
    EXPECT_EQ(v.panel.ImageView().text(), "Windows metafiles cannot be displayed.");
    EXPECT_TRUE(v.messages.entries.empty());
}

// The page asks for four pictures: one beside it, one a folder up, one through a link that leaves
// its folder and one from a local server. Just the first may load, and the script's text must not
// appear.
TEST(ViewerPanel, WebPagesRunNothingAndLoadOnlyFromTheirFolder) {
    TempDir dir;
    QTcpServer server;
    // No port is given, so the system picks a free one, which then goes into the picture's
    // address.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString remote = QStringLiteral("http://127.0.0.1:%1/r.png").arg(server.serverPort());
    std::filesystem::create_directories(dir / "site");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(Path(dir / "site" / "ok.png")));
    ASSERT_TRUE(image.save(Path(dir / "outside.png")));
    // The link's own path lies in the page's folder and its target does not, so comparing names
    // alone would let it through.
    std::filesystem::create_symlink(dir / "outside.png", dir / "site" / "link.png");
    const std::string page =
        "<html><body><p>static</p>"
        "<script>document.write('SCRIPT-RAN')</script>"
        "<img src=\"ok.png\"><img src=\"../outside.png\"><img src=\"link.png\">"
        "<img src=\"" +
        remote.toStdString() + "\"></body></html>";
    testing::WriteFile(dir / "site" / "page.htm", page);

    UrlRecorder urls;
    Viewer v;
    v.View(dir / "site" / "page.htm");
    EXPECT_EQ(v.Page(), "TabHTML");
    ASSERT_TRUE(v.panel.DocumentLoaded());
    QTextDocument& document = *v.panel.WebBrowser1().document();
    EXPECT_TRUE(document.toPlainText().contains("static"));
    EXPECT_FALSE(document.toPlainText().contains("SCRIPT-RAN"));
    // A loaded picture may be kept as an image or as raw bytes, so both forms are tried.
    // QTextDocument asks its loader for a name it does not hold, so this puts each name to the
    // loader again if the page's own request was refused.
    const auto loaded = [&](const QString& name) {
        const QVariant data = document.resource(QTextDocument::ImageResource, QUrl(name));
        return !data.value<QImage>().isNull() || !QImage::fromData(data.toByteArray()).isNull();
    };
    EXPECT_TRUE(loaded("ok.png"));
    EXPECT_FALSE(loaded("../outside.png"));
    EXPECT_FALSE(loaded("link.png"));
    EXPECT_FALSE(loaded(remote));
    // A connection would arrive through the event loop, so it is given a moment before the server
    // is asked.
    QTest::qWait(100);
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_TRUE(urls.opened.isEmpty());
    // The text viewer holds the page's source too.
    EXPECT_EQ(v.panel.Editor().toPlainText().toStdString(), page);
}

// Runs answer on the next modal dialog once it is shown, looking for it for the test's
// patience; a dialog the answer leaves open is the watchdog's.
void AnswerNextDialog(std::function<void(QDialog&)> answer,
                      QDeadlineTimer deadline = QDeadlineTimer(kPatienceMs)) {
    // The caller goes on at once and opens its dialog, whose own event loop then runs this timer.
    // Each retry passes the same deadline along, so the waiting has one limit in total. The lambda
    // is mutable because answer is moved on to the next try.
    QTimer::singleShot(20, [answer = std::move(answer), deadline]() mutable {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog)
            answer(*dialog);
        else if (!deadline.hasExpired())
            AnswerNextDialog(std::move(answer), deadline);
        else
            ADD_FAILURE() << "no modal dialog appeared";
    });
}

// Puts file into the next save dialog's name box and presses Enter.
void AcceptSaveDialog(const QString& file, QString* proposed) {
    // Everything is captured by value because this function has returned before the dialog opens.
    // The string behind proposed must live until the dialog is answered.
    AnswerNextDialog([=](QDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        // A dialog of another kind is left open here, and the watchdog deals with it.
        if (!qobject_cast<QFileDialog*>(&dialog) || !name) return;
        *proposed = name->text();
        // Typed a key at a time, the path would select each folder on its way.
        name->setText(file);
        QTest::keyClick(name, Qt::Key_Return);
    });
}

TEST(ViewerPanel, SaveAsWritesTheTextOrThePage) {
    // Ends a dialog that no answer closes, which would otherwise hold up the test.
    testing::ModalWatchdog watchdog;
    TempDir dir;
    testing::WriteFile(dir / "a.txt", "first\nsecond");
    testing::WriteFile(dir / "p.html", "<b>bold</b>");
    Viewer v;
    v.View(dir / "a.txt");
    QString proposed;
    // Queued first, since btnSaveAsClick does not return until its dialog is closed.
    AcceptSaveDialog(Path(dir / "saved.txt"), &proposed);
    v.panel.btnSaveAsClick();
    // The same fallback that SaveAsDefaultName gives for an empty text.
    EXPECT_EQ(proposed, "test");
    // The text is saved line by line, so the last line gains a line break the file did not have.
    // The page further down is saved without one.
    EXPECT_EQ(testing::ReadFile(dir / "saved.txt"), "first\nsecond\n");

    v.View(dir / "p.html");
    AcceptSaveDialog(Path(dir / "saved.html"), &proposed);
    v.panel.btnSaveAsClick();
    EXPECT_EQ(testing::ReadFile(dir / "saved.html"), "<b>bold</b>");

    // A cancelled print dialog prints nothing.
    v.View(dir / "a.txt");
    bool asked = false;
    AnswerNextDialog([&](QDialog& dialog) {
        // Tells a print dialog from any other, so the test fails if something else was cancelled.
        asked = qobject_cast<QPrintDialog*>(&dialog) != nullptr;
        QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Escape);
    });
    v.panel.btnPrintClick();
    EXPECT_TRUE(asked);

    // An empty web page has nothing to save, print or find.
    v.View(dir / "p.html");
    // Cleared while the web page is in front, so the three buttons find no document and answer
    // with a note instead of a dialog.
    v.panel.ClearViewer();
    v.panel.btnSaveAsClick();
    v.panel.btnPrintClick();
    v.panel.btnFindClick();
    const std::vector<RecordingMessages::Entry> expected = {
        {false, "There is no document to save"},
        {false, "There is no document to print"},
        {false, "There is no document loaded"}};
    // The whole list is compared, which also shows that the saving and the cancelled print before
    // left no message.
    EXPECT_EQ(v.messages.entries, expected);
}

TEST(ViewerPanel, ProgramsShowTheirVersionLines) {
    QM_REQUIRE_PROGRAM_TOOLS();
    TempDir dir;
    const auto program = testing::MakeProgram(
        dir, "tool.exe",
        testing::VersionScript(testing::StringTable(
            "040904B0",
            "VALUE \"CompanyName\", \"Example Works\"\nVALUE \"FileVersion\", \"2.5\"\n")));
    ASSERT_FALSE(program.empty());
    Viewer v;
    v.View(program);
    EXPECT_EQ(v.Page(), "TabVersion");
    const QStringList lines = v.panel.Memo1().toPlainText().split('\n');
    // Two strings are given and still eleven lines come out: a string the program lacks keeps its
    // line, so the positions read below are fixed. The ASSERT guards those indexes.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[1], "Company Name: Example Works");
    EXPECT_EQ(lines[3], "File Version: 2.5");
    EXPECT_EQ(lines[10], "Language: English (United States)");
}

// Follows one file through the real window: a click in the list shows it, the find window and Copy
// work on the viewer, and a click in the tree empties the viewer again.
TEST(ViewerPanel, TheWindowShowsListFilesAndClearsOnTreeClicks) {
    TempDir dir;
    testing::WriteFile(dir / "notes", "plain words");
    // Done before the window is built, as the archiver's windows work with the registered formats.
    RegisterArchiveFormats();
    ArchiverContext context;
    TfrmVornZipMain window(context, {Path(dir.path())});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeView& list = window.StShellListView1();
    auto* model = static_cast<QFileSystemModel*>(list.model());
    // The file model reads the folder in the background, and until it is done the row to be
    // clicked may not exist.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.LblStatus().startsWith("1 object(s)"); }, kPatienceMs));
    const QModelIndex notes = model->index(Path(dir / "notes"));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(notes).center());
    TViewerPanel& viewer = window.PanelView();
    EXPECT_EQ(viewer.PageControl1().currentWidget()->objectName(), "TabText");
    EXPECT_EQ(viewer.Editor().toPlainText(), "plain words");
    EXPECT_EQ(window.StatusSimpleText(), ' ' + Path(dir / "notes"));
    EXPECT_EQ(window.StatusPos(), "Line:   1   Col:   1");

    // Ctrl+F away from the shell views shows the find window, whose Find Next searches
    // the viewer; Edit's Copy copies from the viewer.
    QTest::mouseClick(viewer.Editor().viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    // The click before gave the editor the focus, which decides what Ctrl+F does.
    QTest::keyClick(&viewer.Editor(), Qt::Key_F, Qt::ControlModifier);
    TfrmFindIt& find = window.Dialogs().frmFindIt;
    ASSERT_TRUE(find.isVisible());
    QTest::keyClicks(find.FindText, "words");
    QTest::mouseClick(find.btnFind, Qt::LeftButton);
    // The match is selected in the main window's viewer although the button is in the find window.
    EXPECT_EQ(viewer.Editor().textCursor().selectedText(), "words");
    find.close();
    viewer.Editor().selectAll();
    window.Command("btnCopy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "plain words");

    // The tree fills in the background: click its folder once it is laid out.
    QTreeView& tree = window.StShellTreeView1();
    // Worked out anew at each call: folders that arrive above the current one push it down, so an
    // earlier position may be stale and the row out of view.
    const auto folderRect = [&] {
        tree.scrollTo(tree.currentIndex());
        return tree.visualRect(tree.currentIndex());
    };
    // A click outside the viewport would not reach the folder, so the test waits until the row's
    // centre is inside it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tree.viewport()->rect().contains(folderRect().center()); }, kPatienceMs));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, folderRect().center());
    EXPECT_TRUE(viewer.Editor().toPlainText().isEmpty());
}

} // namespace
} // namespace qm

#include "ViewerPanelTest.moc"
