// The site manager inside the program as it starts: QTest adds, edits and deletes
// sites and folders, and the exit saves exactly that; the command-line site and
// damaged site files leave the files alone.
#include "common/RzBmpButton1.h"
#include "common/tests/QtTestApplication.h"
#include "ftp/marlgate/SitePassword.h"
#include "ftp/marlgate/tests/WindowFixture.h"
#include "ftp/marlgate/ui/FrmProperties.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

namespace qm::marlgate::testing {
namespace {

using qm::testing::ReadFile;
using qm::testing::ReadLines;
using qm::testing::WriteFile;

// Drives the site manager through a real main window: the tests send mouse and key events to its
// widgets or trigger the window's actions, then compare the tree, the edits and the two site
// files. The folder belongs to the fixture and outlives the window, so a test can destroy the
// window, which saves in its destructor, and open another on the same files.
class SiteManagerTest : public WindowTest {
protected:
    // As WindowTest::Open, with the site manager's questions kept in `asked` and
    // answered with `answer`, and its messages kept in `told`.
    void Open(std::vector<std::string> parameters = {}, bool keepFolder = false) {
        // The window comes first, because Sites() reaches through it. Each Open makes a new site
        // manager, so both callbacks have to be set again each time; what happens inside the
        // window's constructor runs before they are in place.
        WindowTest::Open(std::move(parameters), keepFolder);
        Sites().Confirm = [this](const QString& text) {
            asked << text;
            return answer;
        };
        Sites().Tell = [this](const QString& text) { told << text; };
    }
    // Holds only while `window` is set: after window.reset() neither this reference nor a tree
    // node taken from it may be used.
    TfrmProperties& Sites() { return *window->SiteManager; }

    void ClickNode(QTreeWidgetItem* node) {
        QTreeWidget* tree = Sites().TreeView1;
        // Scrolling comes before the rectangle is taken, as the position of a node changes with it
        // and a click outside the visible part would miss. The rectangle is in viewport
        // coordinates, and item views take their mouse events there, so the click goes to the
        // viewport and not to the tree.
        tree->scrollToItem(node);
        const QPoint at = tree->visualItemRect(node).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    }
    // A click on the box itself (the middle of a wide check box misses its text).
    void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    QTreeWidgetItem* Root() { return Sites().TreeView1->topLevelItem(0); }
    void Type(QWidget* edit, const QString& text) {
        // Only a line edit is emptied first. The description edit is no QLineEdit, so the cast
        // gives null and the keys are added to what it holds.
        if (auto* line = qobject_cast<QLineEdit*>(edit)) line->clear();
        QTest::keyClicks(edit, text);
    }
    std::filesystem::path Tree() const { return dir / std::string(kTreeFileName); }
    std::filesystem::path Data() const { return dir / std::string(kDataFileName); }

    // Both lists live in the fixture, so they survive window.reset() and go on growing over
    // several Open calls; a test that wants just the latest question clears them first.
    QStringList asked;
    QStringList told;
    // Read when a question comes up, not when the window opens, so a test may change it after
    // Open.
    bool answer = true;
};

// The steps build on one another: Alpha stays at index 0, the folder takes index 1 and the site at
// index 2 is deleted again. At the end the files must hold the root, Alpha and New Folder, and
// nothing of the third.
TEST_F(SiteManagerTest, AddEditDeleteThenExitSavesExactlyThat) {
    Open();
    window->show();
    window->actSites->trigger();
    ASSERT_TRUE(Sites().isVisible());
    EXPECT_TRUE(Sites().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Sites().Password->echoMode(), QLineEdit::Password);

    ClickNode(Root());
    QTest::mouseClick(Sites().btnNewSite, Qt::LeftButton);
    ASSERT_EQ(Root()->childCount(), 1);
    QTreeWidgetItem* site = Root()->child(0);
    EXPECT_EQ(site->text(0), "New Site");
    EXPECT_EQ(Sites().TreeView1->currentItem(), site);
    EXPECT_EQ(Sites().SiteName->text(), "New Site") << "the edits show the new node at once";

    ClickNode(site);
    EXPECT_EQ(Sites().SiteName->text(), "New Site");
    EXPECT_EQ(Sites().Username->text(), "anonymous");
    Type(Sites().SiteName, "Alpha");
    EXPECT_EQ(site->text(0), "Alpha") << "renamed at once";
    Type(Sites().Description, "line one");
    // Return starts a second line in the edit, but a field has one line in the data file, so the
    // expected record joins the two with a blank: "line one line two".
    QTest::keyClick(Sites().Description, Qt::Key_Return);
    QTest::keyClicks(Sites().Description, "line two");
    Type(Sites().SiteAddress, "127.0.0.1");
    Type(Sites().DefaultDir, "/pub");
    Type(Sites().Username, "bob");
    Type(Sites().Password, "pw");
    // The clicks toggle the boxes, so the outcome depends on how a new site starts. Passive mode
    // starts off, and one click makes the last line of Alpha's record TRUE.
    Tick(Sites().Anonymous);
    Tick(Sites().PassiveMode);

    // Alpha is still the selected node, which is what makes this click invalid. `told` must hold
    // this one message, so it also proves that no earlier step told anything.
    QTest::mouseClick(Sites().btnNewSite, Qt::LeftButton);
    EXPECT_EQ(Root()->childCount(), 1) << "no site under a site";
    EXPECT_EQ(told, QStringList{"A site goes into the root or a folder, not into a site: select the root or a "
                                "folder first."});

    ClickNode(Root());
    window->actNewFolder->trigger();
    ASSERT_EQ(Root()->childCount(), 2);
    EXPECT_EQ(Root()->child(1)->text(0), "New Folder");

    window->actNewSite->trigger();
    ASSERT_EQ(Root()->childCount(), 3);
    // The checks after the delete look the nodes up again through Root() and leave this pointer
    // alone.
    QTreeWidgetItem* doomed = Root()->child(2);
    ClickNode(doomed);
    QTest::mouseClick(Sites().btnDelete, Qt::LeftButton);
    ASSERT_EQ(Root()->childCount(), 2);
    EXPECT_EQ(Sites().TreeView1->currentItem(), Root()->child(1)) << "the node before it";

    // Up and Down show the node they move to.
    ClickNode(Root()->child(1));
    // The folder stands right below Alpha, so one step up lands on Alpha, and the edits must show
    // what was typed there before, not the folder's fields.
    QTest::keyClick(Sites().TreeView1, Qt::Key_Up);
    EXPECT_EQ(Sites().SiteName->text(), "Alpha");
    EXPECT_EQ(Sites().SiteAddress->text(), "127.0.0.1");

    // The window's destructor calls SaveSites, so the files are read only after the reset.
    window->actExit->trigger();
    window.reset();

    // One tab for each level below the root stands before a name, and lines end in CR LF.
    EXPECT_EQ(ReadFile(Tree()), "FTP Sites\r\n\tAlpha\r\n\tNew Folder\r\n");
    // Nine lines for each node, in tree order: the separator, then the level and a 1 for the site
    // or a 0 for the root and the folder in front of the name, then the seven fields. The
    // untouched new folder is saved with words such as "Description" and "SiteAddress" as its
    // values, while the root's text fields are empty.
    const std::vector<std::string> expected = {
        "**********", "0 0 FTP Sites", "", "", "", "FALSE", "", "", "FALSE",
        "**********", "1 1 Alpha", "line one line two", "127.0.0.1", "/pub", "FALSE", "bob", "pw",
        "TRUE",
        "**********", "1 0 New Folder", "Description", "SiteAddress", "DefaultDir", "FALSE",
        "UserName", "Password", "FALSE"};
    std::vector<std::string> saved = ReadLines(Data());
    ASSERT_EQ(saved.size(), expected.size()) << ReadFile(Data());
    // A CR left from the line end is cut off before the password lines are unscrambled, because
    // scrambled text consists of digits only.
    for (auto& line : saved) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    // The password is the eighth line of a nine-line record, so the loop visits indices 7, 16 and
    // 25 of 27. Plain texts are compared because the scrambled form of an empty password changes
    // with the clock.
    for (std::size_t i = 7; i < saved.size(); i += 9) saved[i] = UnscrambleSitePassword(saved[i]);
    EXPECT_EQ(saved, expected);
}

// New site and Delete move the selection; the edits follow it at once, and what is
// typed next goes to the node they show, never to the one shown before.
TEST_F(SiteManagerTest, NewSiteAndDeleteShowTheSelectedNode) {
    Open();
    window->show();
    window->actSites->trigger();
    // Reads the widgets anew at each call and returns them as one list, with "PASV" or an empty
    // text for the check box, so a single comparison covers the name, address, user, password,
    // folder and mode, and a failure prints them together.
    const auto shown = [this] {
        std::vector<std::string> fields;
        for (const QLineEdit* edit : {Sites().SiteName, Sites().SiteAddress, Sites().Username, Sites().Password,
                                      Sites().DefaultDir}) {
            fields.push_back(edit->text().toStdString());
        }
        fields.push_back(Sites().PassiveMode->isChecked() ? "PASV" : "");
        return fields;
    };

    ClickNode(Root());
    QTest::mouseClick(Sites().btnNewSite, Qt::LeftButton);
    QTreeWidgetItem* kept = Root()->child(0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"New Site", "", "anonymous", "guest@example.com", "/", ""}));
    // Typed without a click on the new node. The root was the last node clicked, so if the edits
    // had not followed the selection, the root would be renamed; the check on its text below
    // guards against that.
    Type(Sites().SiteName, "kept");
    Type(Sites().SiteAddress, "kept.example");
    EXPECT_EQ(kept->text(0), "kept");
    EXPECT_EQ(Root()->text(0), "FTP Sites");

    ClickNode(Root());
    QTest::mouseClick(Sites().btnNewSite, Qt::LeftButton);
    ASSERT_EQ(Root()->childCount(), 2);
    Type(Sites().SiteName, "doomed");
    Type(Sites().SiteAddress, "doomed.example");
    Type(Sites().Username, "bob");
    Type(Sites().Password, "secret");
    Tick(Sites().PassiveMode);
    EXPECT_EQ(shown(), (std::vector<std::string>{"doomed", "doomed.example", "bob", "secret", "/", "PASV"}));

    // The selection falls back to the site before the deleted one. All the values of `kept` must
    // return to the edits, including the passive box, which was ticked for the deleted site and is
    // off for this one.
    QTest::mouseClick(Sites().btnDelete, Qt::LeftButton);
    ASSERT_EQ(Root()->childCount(), 1);
    ASSERT_EQ(Sites().TreeView1->currentItem(), kept);
    EXPECT_EQ(shown(), (std::vector<std::string>{"kept", "kept.example", "anonymous", "guest@example.com", "/", ""}));
    // Again no click in between: were the edits still bound to the deleted node, `kept` would not
    // be renamed.
    Type(Sites().SiteName, "typed");
    EXPECT_EQ(kept->text(0), "typed");

    // Deleting the last site selects the root, whose record is empty.
    QTest::mouseClick(Sites().btnDelete, Qt::LeftButton);
    ASSERT_EQ(Sites().TreeView1->currentItem(), Root());
    EXPECT_EQ(shown(), (std::vector<std::string>{"FTP Sites", "", "", "", "", ""}));

    window->actExit->trigger();
    window.reset();
    EXPECT_EQ(ReadFile(Tree()), "FTP Sites\r\n");
}

// The root is never deleted; a site, and a folder holding sites, go only after a Yes,
// and a No leaves the site files as they were at Exit.
TEST_F(SiteManagerTest, DeleteKeepsTheRootAndAsksBeforeSitesGo) {
    Open();
    ClickNode(Root());
    QTest::mouseClick(Sites().btnNewFolder, Qt::LeftButton);
    QTreeWidgetItem* folder = Root()->child(0);
    ClickNode(folder);
    QTest::mouseClick(Sites().btnNewSite, Qt::LeftButton);
    // The new site took the selection and cannot hold another site, so the folder is clicked again
    // before the second one is added.
    ClickNode(folder);
    QTest::mouseClick(Sites().btnNewSite, Qt::LeftButton);
    ClickNode(Root());
    QTest::mouseClick(Sites().btnNewFolder, Qt::LeftButton);
    window->actExit->trigger();
    window.reset();
    // These texts are the reference for the second session: it answers each question with No, so
    // both files must come out identical to them.
    const std::string tree = ReadFile(Tree());
    const std::string data = ReadFile(Data());
    ASSERT_EQ(tree, "FTP Sites\r\n\tNew Folder\r\n\t\tNew Site\r\n\t\tNew Site\r\n\tNew Folder\r\n");

    Open();
    answer = false;
    const struct {
        std::vector<int> path; // child indices from the root
        const char* question;  // none: deleted at once
    } cases[] = {
        {{0}, "Delete the folder \"New Folder\" with the 2 sites in it?"},
        {{0, 1}, "Delete the site \"New Site\"?"},
    };
    // The refusal is a message and not a question, so it is looked for in `told`, and `answer`
    // plays no part in it.
    ClickNode(Root());
    QTest::mouseClick(Sites().btnDelete, Qt::LeftButton);
    EXPECT_EQ(told, QStringList{"The root of the site tree is never deleted: select a site or a folder to delete."});
    ASSERT_EQ(Sites().TreeView1->topLevelItemCount(), 1);
    for (const auto& c : cases) {
        QTreeWidgetItem* node = Root();
        // For {0, 1} this goes from the root to the first folder and on to its second site.
        for (int i : c.path) node = node->child(i);
        ClickNode(node);
        // The list would otherwise still hold the question of the case before.
        asked.clear();
        QTest::mouseClick(Sites().btnDelete, Qt::LeftButton);
        EXPECT_EQ(asked, QStringList{c.question});
    }
    ASSERT_EQ(Root()->childCount(), 2);
    EXPECT_EQ(Root()->child(0)->childCount(), 2);
    window->actExit->trigger();
    window.reset();
    EXPECT_EQ(ReadFile(Tree()), tree);
    EXPECT_EQ(ReadFile(Data()), data);

    // Yes deletes; a folder without sites goes without a question.
    Open();
    asked.clear();
    answer = true;
    // Index 0 serves both rounds: once the first folder is gone with its sites, the empty second
    // one moves up into its place. One question for two deletions shows that the second went
    // unasked.
    for (int i = 0; i < 2; ++i) {
        ClickNode(Root()->child(0));
        QTest::mouseClick(Sites().btnDelete, Qt::LeftButton);
    }
    EXPECT_EQ(asked, QStringList{"Delete the folder \"New Folder\" with the 2 sites in it?"});
    EXPECT_EQ(Root()->childCount(), 0);
}

// Site files left empty by an earlier copy: New site makes the root again and adds to it.
TEST_F(SiteManagerTest, AnEmptySiteTreeGetsItsRootBackOnNewSite) {
    // The tree file exists although it is empty, so Open does not write its one-line tree over it.
    WriteFile(Tree(), "");
    WriteFile(Data(), "");
    Open();
    window->actNewSite->trigger();
    ASSERT_EQ(Sites().TreeView1->topLevelItemCount(), 1);
    EXPECT_EQ(Root()->text(0), "FTP Sites");
    ASSERT_EQ(Root()->childCount(), 1);
    EXPECT_EQ(Root()->child(0)->text(0), "New Site");
    window->actExit->trigger();
    window.reset();
    EXPECT_EQ(ReadFile(Tree()), "FTP Sites\r\n\tNew Site\r\n");
}

TEST_F(SiteManagerTest, CommandLineSiteLeavesTheFilesAlone) {
    // With seven parameters the first is the description; with six there is none, and the address
    // is used for it too. "False" turns passive mode off, and with two parameters it is on. The
    // last parameter of each case appears nowhere in the record.
    const struct {
        std::vector<std::string> parameters;
        TMyData site;
    } cases[] = {
        {{"My server", "ftp.example.org", "bob", "pw", "/pub", "False", "x"},
         {"Server", "My server", "ftp.example.org", "/pub", false, "bob", "pw", false}},
        {{"ftp.example.org", "bob", "pw", "/pub", "True", "x"},
         {"Server", "ftp.example.org", "ftp.example.org", "/pub", false, "bob", "pw", true}},
        {{"desc", "last"}, {"Server", "desc", "", "", false, "", "", true}},
    };
    // The saved root has a name of its own, "Saved", so a window that loaded these files would
    // show the wrong root, and one that wrote its own tree over them would change the text.
    WriteFile(Tree(), "Saved\r\n");
    WriteFile(Data(), "**********\r\n0 0 Saved\r\n\r\n\r\n\r\nFALSE\r\n\r\n\r\nFALSE\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters.size());
        Open(c.parameters);
        QTreeWidget* tree = Sites().TreeView1;
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* root = Root();
        EXPECT_EQ(root->text(0), "FTP Sites");
        EXPECT_EQ(static_cast<SiteItem*>(root)->imageIndex, IconIndex::kNetwork);
        ASSERT_EQ(root->childCount(), 1);
        EXPECT_EQ(root->child(0)->text(0), "Local Computers");
        ASSERT_EQ(root->child(0)->childCount(), 1);
        auto* server = static_cast<SiteItem*>(root->child(0)->child(0));
        EXPECT_EQ(tree->currentItem(), server);
        ASSERT_TRUE(server->record);
        TMyData expected = c.site;
        // With two parameters the default folder is the program's path, which Open puts in front
        // of the parameters. It lies in the temporary folder and is known only at run time, so it
        // cannot stand in the table.
        if (c.parameters.size() == 2) expected.DefaultDir = Program().string();
        EXPECT_EQ(*server->record, expected);
        // The edits are filled although the site manager itself is not shown, as the next check
        // confirms.
        EXPECT_EQ(Sites().SiteAddress->text().toStdString(), expected.SiteAddress);
        EXPECT_FALSE(Sites().isVisible());
        // The destructor runs SaveSites, which must write nothing for a command-line site. The
        // nine lines counted below are the one record written before the loop.
        window.reset();
        EXPECT_EQ(ReadFile(Tree()), "Saved\r\n");
        EXPECT_EQ(ReadLines(Data()).size(), 9u);
    }
}

TEST_F(SiteManagerTest, DamagedSiteFilesAreLeftAsTheyWere) {
    const std::string tree = "FTP Sites\r\n";
    std::string data;
    // Two records for a tree of one node, so the two files do not match.
    for (int i = 0; i < 2; ++i) data += "**********\r\n0 0 x\r\n\r\n\r\n\r\nFALSE\r\n\r\n\r\nFALSE\r\n";
    WriteFile(Tree(), tree);
    WriteFile(Data(), data);
    // Unlike a missing tree file, a mismatch does not end the program: the window opens with an
    // empty tree, the log says that sites will not be saved, and the destructor leaves both files
    // as they are.
    Open();
    EXPECT_FALSE(window->TerminateRequested());
    EXPECT_TRUE(Log().contains("will not be saved")) << Log().toStdString();
    EXPECT_EQ(Sites().TreeView1->topLevelItemCount(), 0);
    window.reset();
    EXPECT_EQ(ReadFile(Tree()), tree);
    EXPECT_EQ(ReadFile(Data()), data);
}

// Two copies on the same site files: the first to exit saves its new site; the second
// says it cannot save and leaves the first's sites in place.
TEST_F(SiteManagerTest, TheLastCopyToExitNeverWipesTheOthersSites) {
    Open();
    // Made by hand, because a second Open would replace `window` and destroy the first copy. Both
    // copies have read the site files before either saves.
    auto second = std::make_unique<TfrmFTP>(Program(), std::vector<std::string>{Program().string()},
                                            status.get());
    SelectSite("first.example");
    // SelectSite works on `window`, so the second copy is swapped in for that call and out again
    // afterwards.
    std::swap(window, second);
    SelectSite("second.example");
    std::swap(window, second);
    // The first copy saves while the second is still open, so the second finds files that changed
    // after it read them.
    window.reset();
    const std::string tree = ReadFile(Tree());
    const std::string data = ReadFile(Data());
    EXPECT_NE(tree.find("first.example"), std::string::npos) << tree;

    QString shown;
    // The message box blocks the second copy's destructor in an event loop of its own, so the
    // timer is set beforehand and fires inside that loop. It reads the text from the label, which
    // QMessageBox names "qt_msgbox_label", and closes the box; without it the test would wait
    // forever.
    QTimer::singleShot(0, [&shown] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            if (QObject* label = box->findChild<QObject*>("qt_msgbox_label")) {
                shown = label->property("text").toString();
            }
            box->close();
        }
    });
    second.reset();
    EXPECT_TRUE(shown.contains("changed by another copy")) << shown.toStdString();
    EXPECT_EQ(ReadFile(Tree()), tree);
    EXPECT_EQ(ReadFile(Data()), data);
}

TEST_F(SiteManagerTest, MissingTreeFileEndsTheProgramAndWritesNothing) {
    QString shown;
    // Set before Open, as the box comes up while the window is still being constructed and would
    // hold the test there.
    QTimer::singleShot(0, [&shown] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            // Without a label the title is kept instead, so a failure still tells which window
            // came up.
            shown = box->findChild<QObject*>("qt_msgbox_label")
                        ? box->findChild<QObject*>("qt_msgbox_label")->property("text").toString()
                        : box->windowTitle();
            box->close();
        }
    });
    // With keepFolder set, Open writes no tree file, so it really is missing when the window looks
    // for it.
    Open({}, true);
    EXPECT_TRUE(window->TerminateRequested());
    EXPECT_TRUE(shown.contains("is missing from your computer")) << shown.toStdString();
    window.reset();
    EXPECT_FALSE(std::filesystem::exists(Tree()));
    EXPECT_FALSE(std::filesystem::exists(Data()));
}

TEST_F(SiteManagerTest, DoubleClickConnectsAndCloses) {
    Open();
    window->actSites->trigger();
    ClickNode(Root());
    QTest::mouseClick(Sites().btnNewSite, Qt::LeftButton);
    QTreeWidgetItem* site = Root()->child(0);
    ClickNode(site);
    Type(Sites().SiteAddress, "127.0.0.1");
    // The port edit is otherwise filled on the main window's first show, and this test does not
    // show that window.
    window->PortEdit->setText("1");
    // The main window answers ConnectRequested by starting the connection and then closing the
    // site manager, so the log line and the closed window can be checked without waiting. The node
    // is already in view, because ClickNode scrolled to it.
    QTest::mouseDClick(Sites().TreeView1->viewport(), Qt::LeftButton, {},
                       Sites().TreeView1->visualItemRect(site).center());
    EXPECT_TRUE(Log().contains("Connecting to 127.0.0.1")) << Log().toStdString();
    EXPECT_FALSE(Sites().isVisible());
}

} // namespace
} // namespace qm::marlgate::testing
