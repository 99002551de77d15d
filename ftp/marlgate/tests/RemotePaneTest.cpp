// The remote pane against pyftpdlib: the connection chain and tree walk, browsing by
// clicks, downloads and uploads by drops, the delete queue, renames, and names from
// the server that would leave the download folder.
#include "common/RzBmpButton1.h"
#include "common/tests/QtTestApplication.h"
#include "ftp/marlgate/tests/HostileServers.h"
#include "ftp/marlgate/tests/WindowFixture.h"
#include "ftp/marlgate/ui/FolderDialogs.h"
#include "ftp/marlgate/ui/RemoteRow.h"
#include "ftp/tests/FakeServerTest.h"
#include "ftp/tests/FtpTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <chrono>
#include <fstream>
#include <optional>


namespace qm::marlgate::testing {
namespace {

using qm::testing::ReadFile;
using qm::testing::WriteFile;

const QColor kRed(255, 0, 0);

class RemotePaneTest : public WindowTest {
protected:
    // Connects to `server` with the site's default folder and waits for the walk's end.
    void Connect(const LoggingServer& server, const std::string& defaultDir,
                 const std::string& password = "secret") {
        Connect(server.Port(), defaultDir, "user", password);
    }
    void Connect(const std::string& port, const std::string& defaultDir, const std::string& user,
                 const std::string& password) {
        WriteFile(dir / "marlgate.ini", "[Data]\r\nPort=" + port + "\r\n");
        Open();
        window->show();
        window->Confirm = [this](const QString& text) {
            questions << text;
            return true;
        };
        site = SelectSite("127.0.0.1", user, password, defaultDir, true);
        if (clientTimeout > 0) window->Session.FtpClient1.Timeout = clientTimeout;
        window->actConnect->trigger();
    }
    bool WaitReady() {
        return Pump([this] {
            return window->lblStatus->text() == "Ready" && !window->Session.TreeWalkMode &&
                   window->Session.FtpClient1.State() == TFtpClientState::ftpsReady;
        });
    }
    QTreeWidgetItem* Node(const std::string& path) { return window->FindRemoteNode(path); }
    void ClickNodeText(QTreeWidgetItem* node) {
        const QRect rect = window->TreeView2->visualItemRect(node);
        QTest::mouseClick(window->TreeView2->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QStringList Captions() const {
        QStringList captions;
        for (int i = 0; i < window->ListView1->topLevelItemCount(); ++i) {
            captions << window->ListView1->topLevelItem(i)->text(0);
        }
        return captions;
    }
    void SelectRows(const QStringList& captions) {
        window->ListView1->clearSelection();
        for (int i = 0; i < window->ListView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = window->ListView1->topLevelItem(i);
            if (captions.contains(row->text(0))) row->setSelected(true);
        }
    }
    // Drops the selected remote rows on the local list, which shows `folder`.
    void DropRowsOnLocalList(const std::filesystem::path& folder) {
        auto* model = static_cast<QFileSystemModel*>(window->StShellTreeView1->model());
        window->StShellTreeView1->setCurrentIndex(model->index(QString::fromStdString(folder.string())));
        QMimeData* data = window->ListView1->model()->mimeData(
            window->ListView1->selectionModel()->selectedIndexes());
        QWidget* target = window->StShellListView1->viewport();
        Drop(target, QPoint(5, target->height() - 5), data);
        delete data;
    }
    // Renames `row` in place: the list's editor, the name typed over the old one, Enter.
    void RenameInPlace(QTreeWidgetItem* row, const QString& name) {
        window->ListView1->setCurrentItem(row);
        window->Edit2Click();
        QLineEdit* editor = nullptr;
        for (auto* line : window->ListView1->viewport()->findChildren<QLineEdit*>()) {
            if (line->isVisible()) editor = line;
        }
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // A drag entering `target` and dropped there, as the drag manager delivers them.
    static void Drop(QWidget* target, QPoint at, QMimeData* data) {
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
    }
    int Count(const std::string& log, const std::string& what) const {
        int n = 0;
        for (auto at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    }

    SiteItem* site = nullptr;
    QStringList questions;
    int clientTimeout = 0; // the component's time-out, when set
};

void MakeServerTree(const std::filesystem::path& root) {
    const auto data = root / "pub" / "data";
    for (const char* folder : {"my docs", "v1.2", "www.example.com"}) {
        std::filesystem::create_directories(data / folder);
    }
    WriteFile(data / "a.txt", "alpha");
    WriteFile(data / "b c.txt", "bravo charlie");
    WriteFile(data / "c.bin", std::string(100000, '\x01') + "end");
    WriteFile(data / "v1.2" / "inner.txt", "inner");
}

TEST_F(RemotePaneTest, ConnectWalksToTheDefaultFolderAndClicksBrowse) {
    LoggingServer server(dir / "server");
    ASSERT_FALSE(server.Port().empty());
    MakeServerTree(server.Root());
    Connect(server, "/pub/data");
    ASSERT_TRUE(WaitReady()) << Log().toStdString();

    EXPECT_EQ(server.Log(), "USER user\nPASS secret\nTYPE I\nPWD\nCWD /\nPASV\nLIST\nCWD /pub/\nPASV\nLIST\n"
                            "CWD /pub/data\nPASV\nLIST\n");
    EXPECT_TRUE(Log().contains("Directory is \"/\""));
    QTreeWidgetItem* root = window->TreeView2->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "127.0.0.1");
    QTreeWidgetItem* data = Node("/pub/data");
    ASSERT_NE(data, nullptr);
    QStringList folders;
    for (int i = 0; i < data->childCount(); ++i) folders << data->child(i)->text(0);
    folders.sort();
    EXPECT_EQ(folders, (QStringList{"my docs", "v1.2", "www.example.com"}));
    EXPECT_TRUE(root->isExpanded() && Node("/pub")->isExpanded() && data->isExpanded());
    EXPECT_TRUE(window->TreeView2->visualItemRect(data->child(0)).isValid()) << "drawn";


    // Another site selected in the manager: the connection keeps its own record.
    SiteItem* other = SelectSite("other.example", "", "", "/elsewhere");

    ClickNodeText(data);
    ASSERT_TRUE(Pump([this] { return window->ListView1->topLevelItemCount() == 6; }))
        << Captions().join(",").toStdString();
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(window->ListedFolder(), "/pub/data");
    QTreeWidgetItem* blanks = window->ListView1->findItems("b c.txt", Qt::MatchExactly)[0];
    EXPECT_EQ(blanks->text(1), "13");
    EXPECT_EQ(blanks->text(2), "txt File");
    EXPECT_EQ(window->ListView1->findItems("v1.2", Qt::MatchExactly)[0]->text(2), "File Folder");
    // A picture of the connected window when asked (run under Xvfb to look at it).
    if (const char* picture = std::getenv("QM_MARLGATE_SCREENSHOT")) window->grab().save(picture);

    // The other view styles show the same rows; Details comes back to the columns.
    for (QAction* style : window->PopupMenu2->actions()) {
        if (style->text() != "List") continue;
        style->trigger();
        EXPECT_TRUE(window->ListIcons->isVisibleTo(window.get()));
        EXPECT_EQ(window->ListIcons->model()->rowCount(), 6);
    }
    window->SetViewStyle(TfrmFTP::ViewStyle::Details);
    EXPECT_TRUE(window->ListView1->isVisibleTo(window.get()));

    // Size sorts ascending on both clicks.
    for (int click = 0; click < 2; ++click) {
        const QRect header = window->ListView1->header()->geometry();
        const int x = window->ListView1->header()->sectionViewportPosition(1) + 10;
        QTest::mouseClick(window->ListView1->header()->viewport(), Qt::LeftButton, {},
                          QPoint(x, header.height() / 2));
        EXPECT_EQ(window->SortColumn, 1);
        EXPECT_EQ(window->ListView1->topLevelItem(5)->text(0), "c.bin");
    }

    // A double-click on a folder row browses it and selects its node.
    QTreeWidgetItem* v12 = window->ListView1->findItems("v1.2", Qt::MatchExactly)[0];
    const QRect rowRect = window->ListView1->visualItemRect(v12);
    QTest::mouseClick(window->ListView1->viewport(), Qt::LeftButton, {}, rowRect.center());
    QTest::mouseDClick(window->ListView1->viewport(), Qt::LeftButton, {}, rowRect.center());
    ASSERT_TRUE(Pump([this] { return Captions() == QStringList{"inner.txt"}; }));
    EXPECT_EQ(window->TreeView2->currentItem(), Node("/pub/data/v1.2"));
    EXPECT_EQ(site->record->DefaultDir, "/pub/data/v1.2");
    EXPECT_EQ(other->record->DefaultDir, "/elsewhere");
    EXPECT_EQ(window->SiteManager->DefaultDir->text(), "/elsewhere");
    EXPECT_EQ(server.Log().find("//"), std::string::npos) << server.Log();

    // The expand button of a dotted folder walks it; without sub-folders it loses the button.
    ASSERT_TRUE(WaitReady());
    QTreeWidgetItem* dotted = Node("/pub/data/www.example.com");
    ASSERT_NE(dotted, nullptr);
    const QRect text = window->TreeView2->visualItemRect(dotted);
    QTest::mouseClick(window->TreeView2->viewport(), Qt::LeftButton, {},
                      QPoint(text.left() - window->TreeView2->indentation() / 2, text.center().y()));
    ASSERT_TRUE(Pump([&] { return server.Log().find("CWD /pub/data/www.example.com\n") != std::string::npos; }));
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(site->record->DefaultDir, "/pub/data/www.example.com");
    window->TreeView2->setCurrentItem(dotted);
    EXPECT_FALSE(window->TreeView2->model()->hasChildren(window->TreeView2->currentIndex()));
}

// Folders the walk found but has not listed stay closed with their expand arrow; the
// walk opens only folders that have sub-folders.
TEST_F(RemotePaneTest, EveryRemoteFolderKeepsItsExpandArrow) {
    LoggingServer server(dir / "server");
    ASSERT_FALSE(server.Port().empty());
    MakeServerTree(server.Root());
    std::filesystem::create_directories(server.Root() / "empty");
    Connect(server, "/");
    ASSERT_TRUE(WaitReady()) << Log().toStdString();
    QTreeWidgetItem* root = window->TreeView2->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_TRUE(root->isExpanded());
    for (const char* path : {"/pub", "/empty"}) {
        SCOPED_TRACE(path);
        QTreeWidgetItem* node = Node(path);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->childCount(), 0);
        EXPECT_FALSE(node->isExpanded()) << "an open folder without rows shows no arrow";
        EXPECT_EQ(node->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    }
}

// With a default folder below the root, the tree holds the folders beside the way
// down to it as well, each once: the walk lists every folder on that way.
TEST_F(RemotePaneTest, DeepDefaultFolderKeepsTheFoldersBesideTheWay) {
    LoggingServer server(dir / "server");
    ASSERT_FALSE(server.Port().empty());
    MakeServerTree(server.Root());
    for (const char* folder : {"trail dir /inner", "alpha", "b c"}) {
        std::filesystem::create_directories(server.Root() / folder);
    }
    const QStringList rootFolders{"alpha", "b c", "pub", "trail dir "};
    const struct {
        const char* defaultDir;
        QStringList below; // the default folder's sub-folders
    } cases[] = {
        {"/trail dir ", {"inner"}},
        {"/pub/data", {"my docs", "v1.2", "www.example.com"}},
    };
    const auto children = [](QTreeWidgetItem* node) {
        QStringList names;
        for (int i = 0; node && i < node->childCount(); ++i) names << node->child(i)->text(0);
        names.sort();
        return names.join("|").toStdString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaultDir);
        Connect(server, c.defaultDir);
        ASSERT_TRUE(WaitReady()) << Log().toStdString();
        EXPECT_EQ(children(window->TreeView2->topLevelItem(0)), rootFolders.join("|").toStdString());
        EXPECT_EQ(children(Node(c.defaultDir)), c.below.join("|").toStdString());
        EXPECT_FALSE(Log().contains("Error = ")) << Log().toStdString();
        window.reset();
    }
}

TEST_F(RemotePaneTest, RefusedLoginLogsRed) {
    LoggingServer server(dir / "server");
    ASSERT_FALSE(server.Port().empty());
    Connect(server, "/", "wrong");
    ASSERT_TRUE(Pump([this] { return Log().contains("Error = 530"); })) << Log().toStdString();
    EXPECT_EQ(LastLogColor(), kRed);
    EXPECT_TRUE(LastLogBold());
    EXPECT_FALSE(window->actConnect->isEnabled());
    EXPECT_TRUE(window->actDisconnect->isEnabled());
    EXPECT_EQ(window->TreeView2->topLevelItemCount(), 0);
}

TEST_F(RemotePaneTest, DropsDeletesAndRenames) {
    QM_REQUIRE_TOOL("curl");
    LoggingServer server(dir / "server");
    ASSERT_FALSE(server.Port().empty());
    MakeServerTree(server.Root());
    const auto data = server.Root() / "pub" / "data";
    Connect(server, "/pub/data");
    ASSERT_TRUE(WaitReady()) << Log().toStdString();
    ClickNodeText(Node("/pub/data"));
    ASSERT_TRUE(Pump([this] { return window->ListView1->topLevelItemCount() == 6; }));
    ASSERT_TRUE(WaitReady());

    // Three files and a folder dropped on the local list: three RETRs in list order, and
    // a line that the folder is passed over.
    const auto target = dir / "local";
    std::filesystem::create_directories(target);
    SelectRows({"a.txt", "my docs", "b c.txt", "c.bin"});
    std::vector<std::string> order;
    for (int i = 0; i < window->ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = window->ListView1->topLevelItem(i);
        if (row->isSelected() && row->text(2) != "File Folder") {
            order.push_back("RETR /pub/data/" + row->text(0).toStdString());
        }
    }
    DropRowsOnLocalList(target);
    EXPECT_TRUE(status->isVisible());
    // A picture of the status window mid-transfer when asked (run under Xvfb).
    if (const char* picture = std::getenv("QM_MARLGATE_STATUS_SCREENSHOT")) {
        Pump([this] {
            return (status->Label5->text() == "c.bin" && status->PartsComplete() > 0) || !status->isVisible();
        });
        status->grab().save(picture);
    }
    ASSERT_TRUE(Pump([&] { return Count(server.Log(), "RETR") == 3 && !status->isVisible(); }))
        << Log().toStdString();
    std::string retrs;
    for (const std::string& line : order) retrs += line + "\n";
    std::string log = server.Log();
    std::string seen;
    for (auto at = log.find("RETR"); at != std::string::npos; at = log.find("RETR", at + 1)) {
        seen += log.substr(at, log.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(seen, retrs);
    for (const char* name : {"a.txt", "b c.txt", "c.bin"}) {
        EXPECT_EQ(ReadFile(target / name), ReadFile(data / name)) << name;
    }
    EXPECT_TRUE(Log().contains("Passed over: \"my docs\" is a folder, and only files are downloaded")) << Log().toStdString();
    EXPECT_FALSE(Log().contains("Error = "));
    EXPECT_FALSE(std::filesystem::exists(target / "my docs"));

    // A file dropped from outside goes up into the listed folder; curl reads it back.
    const auto upload = dir / "up load.txt";
    WriteFile(upload, "uploaded bytes");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(upload.string()))});
    Drop(window->ListView1->viewport(), QPoint(10, 10), &files);
    ASSERT_TRUE(Pump([this] { return Captions().contains("up load.txt"); })) << Log().toStdString();
    const auto fetched = qm::testing::RunCommand(
        {"curl", "-s", "ftp://user:secret@127.0.0.1:" + server.Port() + "/pub/data/up%20load.txt"});
    EXPECT_EQ(fetched.output, "uploaded bytes");

    // Delete of file, folder, file: all three go and the list is read again.
    ASSERT_TRUE(WaitReady());
    SelectRows({"a.txt", "my docs", "b c.txt"});
    QTest::keyClick(window->ListView1, Qt::Key_Delete);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], "Delete 3 Files from /pub/data?");
    ASSERT_TRUE(Pump([this] { return window->ListView1->topLevelItemCount() == 4 && Captions().contains("c.bin"); }))
        << Log().toStdString();
    for (const char* gone : {"a.txt", "my docs", "b c.txt"}) {
        EXPECT_FALSE(std::filesystem::exists(data / gone)) << gone;
    }

    // A rename the server refuses puts the old caption back.
    ASSERT_TRUE(WaitReady());
    QTreeWidgetItem* row = window->ListView1->findItems("c.bin", Qt::MatchExactly)[0];
    RenameInPlace(row, "nofolder/x");
    ASSERT_TRUE(Pump([this] { return Log().contains("Error = 550"); })) << Log().toStdString();
    EXPECT_EQ(row->text(0), "c.bin");
    EXPECT_TRUE(std::filesystem::exists(data / "c.bin"));

    // Renames the server takes, to a longer and then a shorter name: the row shows the
    // new name, and a click and a download use it.
    for (const std::string name : {"c.bin renamed to a much longer name.bin", "d"}) {
        ASSERT_TRUE(WaitReady());
        RenameInPlace(row, QString::fromStdString(name));
        // The server renames the file before it answers; the row takes the name at the answer.
        ASSERT_TRUE(Pump([&] { return std::filesystem::exists(data / name) && !static_cast<RemoteRow*>(row)->renaming; }))
            << Log().toStdString();
        ASSERT_TRUE(WaitReady());
        EXPECT_EQ(row->text(0).toStdString(), name);
        window->ListView1->setCurrentItem(row);
        window->ListView1Click();
        EXPECT_EQ(window->Address->text().toStdString(), "/pub/data/" + name);
        SelectRows({QString::fromStdString(name)});
        DropRowsOnLocalList(target);
        ASSERT_TRUE(Pump([&] { return std::filesystem::exists(target / name) && window->Session.Queue.Items.empty(); }))
            << Log().toStdString();
        EXPECT_EQ(ReadFile(target / name), ReadFile(target / "c.bin"));
    }

    // "New Folder" on the data node makes a folder there, its name as typed, and shows it
    // in the tree and the list at once; "Delete Folder" removes it.
    ASSERT_TRUE(WaitReady());
    window->TreeView2->setCurrentItem(Node("/pub/data"));
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TfrmNewFolder*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->NewFolderName->setText("made here ");
        dialog->btnOKClick();
    });
    window->NewFolder2Click();
    ASSERT_TRUE(Pump([this] { return Node("/pub/data/made here ") != nullptr; })) << Log().toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(data / "made here "));
    EXPECT_TRUE(Captions().contains("made here ")) << Captions().join("|").toStdString();
    window->TreeView2->setCurrentItem(Node("/pub/data/made here "));
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<TfrmDelFolder*>(QApplication::activeModalWidget())) dialog->btnOKClick();
    });
    window->DeleteFolder1Click();
    ASSERT_TRUE(Pump([this] { return Node("/pub/data/made here ") == nullptr; })) << Log().toStdString();
    EXPECT_FALSE(std::filesystem::exists(data / "made here "));
}

TEST_F(RemotePaneTest, VsftpdListingsWalkBrowseAndDownload) {
    QM_REQUIRE_TOOL("vsftpd");
    qm::testing::PeerFtpServer server(qm::testing::PeerFtpServer::Kind::Vsftpd);
    ASSERT_TRUE(server.Running());
    MakeServerTree(server.Folder().parent_path());
    Connect(std::to_string(server.Port()), "/pub/data", server.User(), server.Pass());
    ASSERT_TRUE(WaitReady()) << Log().toStdString();
    EXPECT_EQ(window->Session.NameColumn, kLayoutUnix);
    for (const char* folder : {"my docs", "v1.2", "www.example.com"}) {
        EXPECT_NE(Node(std::string("/pub/data/") + folder), nullptr) << folder;
    }
    ClickNodeText(Node("/pub/data"));
    ASSERT_TRUE(Pump([this] { return window->ListView1->topLevelItemCount() == 6; }))
        << Captions().join("|").toStdString();
    ASSERT_TRUE(WaitReady());
    QTreeWidgetItem* blanks = window->ListView1->findItems("b c.txt", Qt::MatchExactly)[0];
    EXPECT_EQ(blanks->text(1), "13");
    EXPECT_EQ(blanks->text(4), "-rw-r--");
    const auto target = dir / "local";
    std::filesystem::create_directories(target);
    SelectRows({"b c.txt", "c.bin"});
    DropRowsOnLocalList(target);
    ASSERT_TRUE(Pump([&] { return std::filesystem::exists(target / "c.bin") && window->Session.Queue.Items.empty(); }))
        << Log().toStdString();
    EXPECT_EQ(ReadFile(target / "b c.txt"), "bravo charlie");
    EXPECT_EQ(ReadFile(target / "c.bin"), ReadFile(server.Folder() / "data" / "c.bin"));
}

TEST_F(RemotePaneTest, DosListingsFillTreeAndList) {
    const auto listing = dir / "listing.txt";
    WriteFile(listing,
              "12-07-05  03:14PM       <DIR>          scripts\r\n"
              "12-07-05  03:14PM       <DIR>          Program Files\r\n"
              "01-15-21  09:00AM                 1,024 setup log.txt\r\n");
    LoggingServer server(dir / "server", listing);
    ASSERT_FALSE(server.Port().empty());
    Connect(server, "/");
    ASSERT_TRUE(WaitReady()) << Log().toStdString();
    EXPECT_EQ(window->Session.NameColumn, kLayoutDos);
    ASSERT_NE(Node("/Program Files"), nullptr);
    ASSERT_NE(Node("/scripts"), nullptr);
    ClickNodeText(window->TreeView2->topLevelItem(0));
    ASSERT_TRUE(Pump([this] { return window->ListView1->topLevelItemCount() == 3; }));
    QTreeWidgetItem* file = window->ListView1->findItems("setup log.txt", Qt::MatchExactly)[0];
    EXPECT_EQ(file->text(1), "1,024");
    EXPECT_EQ(file->text(3), "01-15-21 09:00AM");
    EXPECT_EQ(file->text(4), "");
}

TEST_F(WindowTest, LocalListKeysDeleteToTheTrashOrForGood) {
    qm::testing::ScopedEnv trash("XDG_DATA_HOME", (dir / "data").string());
    const auto folder = dir / "files";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(dir / "data" / "Trash");
    WriteFile(folder / "keep.txt", "k");
    WriteFile(folder / "trash me.txt", "t");
    WriteFile(folder / "gone.txt", "g");
    Open();
    window->show();
    QStringList asked;
    window->Confirm = [&](const QString& text) {
        asked << text;
        return true;
    };
    auto* folders = static_cast<QFileSystemModel*>(window->StShellTreeView1->model());
    window->StShellTreeView1->setCurrentIndex(folders->index(QString::fromStdString(folder.string())));
    QTreeView* list = window->StShellListView1;
    auto* files = static_cast<QFileSystemModel*>(list->model());
    ASSERT_TRUE(Pump([&] { return files->rowCount(list->rootIndex()) == 3; }));
    auto select = [&](const char* name) {
        const QModelIndex index = files->index(QString::fromStdString((folder / name).string()));
        list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    select("trash me.txt");
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_FALSE(std::filesystem::exists(folder / "trash me.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "Trash" / "files" / "trash me.txt"));
    select("gone.txt");
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_FALSE(std::filesystem::exists(folder / "gone.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "Trash" / "files" / "gone.txt"));
    EXPECT_EQ(asked, (QStringList{"Move 1 items to the trash?", "Delete 1 items for good?"}));
    EXPECT_TRUE(std::filesystem::exists(folder / "keep.txt"));
}

// Names from the server that would leave the download folder, or that no command can
// carry, are not downloaded; the others are.
TEST_F(RemotePaneTest, ServerNamesNeverLeaveTheDownloadFolder) {
    const auto listing = dir / "listing.txt";
    WriteFile(listing,
              "-rw-r--r--   1 u g 5 Jan 01  2020 ..\r\n"
              "-rw-r--r--   1 u g 5 Jan 01  2020 a\\..\\..\\x\r\n"
              "-rw-r--r--   1 u g 5 Jan 01  2020 sub/../../evil\r\n"
              "-rw-r--r--   1 u g 5 Jan 01  2020 cr\rname.txt\r\n"
              "-rw-r--r--   1 u g 5 Jan 01  2020 good.txt\r\n");
    LoggingServer server(dir / "server", listing);
    ASSERT_FALSE(server.Port().empty());
    WriteFile(server.Root() / "good.txt", "good!");
    Connect(server, "");
    ASSERT_TRUE(WaitReady()) << Log().toStdString();
    ClickNodeText(window->TreeView2->topLevelItem(0));
    ASSERT_TRUE(Pump([this] { return window->ListView1->topLevelItemCount() == 4; }))
        << Captions().join("|").toStdString();
    ASSERT_TRUE(WaitReady());

    const auto target = dir / "deep" / "local";
    std::filesystem::create_directories(target);
    WriteFile(target / "good.txt", "x");
    auto* files = static_cast<QFileSystemModel*>(window->StShellListView1->model());
    const auto localSize = [&] {
        return files->size(files->index(QString::fromStdString((target / "good.txt").string())));
    };
    window->ListView1->selectAll();
    DropRowsOnLocalList(target);
    ASSERT_TRUE(Pump([&] { return !server.Log().empty() && server.Log().find("RETR /good.txt") != std::string::npos && window->Session.Queue.Items.empty(); }))
        << Log().toStdString();
    EXPECT_EQ(ReadFile(target / "good.txt"), "good!");
    // The name no command can carry ends nothing: the queue goes on, and ends at rest
    // with the buttons true to the connection.
    EXPECT_TRUE(Log().contains("Not downloaded: the name \"cr\\rname.txt\" holds CR, LF or NUL")) << Log().toStdString();
    EXPECT_TRUE(Pump([this] { return window->lblStatus->text() == "Ready" && !status->isVisible(); }));
    EXPECT_FALSE(window->actConnect->isEnabled());
    EXPECT_TRUE(window->actDisconnect->isEnabled());
    EXPECT_TRUE(Pump([&] { return localSize() == 5; })) << "the local list shows " << localSize();
    // Written in place by another program a moment later (the list tells files apart by
    // their time to the millisecond): the list shows it fresh when the window is come
    // back to.
    Pump([] { return false; }, 500);
    {
        std::ofstream inPlace(target / "good.txt", std::ios::in | std::ios::out | std::ios::binary);
        inPlace << "in place!";
    }
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &activate);
    EXPECT_TRUE(Pump([&] { return localSize() == 9; })) << "the local list shows " << localSize();
    EXPECT_EQ(Count(server.Log(), "RETR"), 1) << server.Log();
    EXPECT_EQ(Count(Log().toStdString(), "Not downloaded"), 3);
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "deep")) {
        written.push_back(entry.path().lexically_relative(dir / "deep").string());
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"local", "local/good.txt"}));

    // The site manager's Connect while connected is refused; the panes and buttons stay.
    QTest::mouseClick(window->SiteManager->btnConnect, Qt::LeftButton);
    EXPECT_TRUE(Log().contains("FTP component already connected"));
    EXPECT_EQ(window->ListView1->topLevelItemCount(), 4);
    EXPECT_FALSE(window->actConnect->isEnabled());
    EXPECT_TRUE(window->actDisconnect->isEnabled());
}

// Hostile servers against the window: each ends (a silent one by the time-out) with a
// red error line, the status bar and the transfer status window at rest, and no
// file under the final name (nor a partial one); or the whole file arrives.
TEST_F(RemotePaneTest, HostileServersEndWithARedLineAndNoFile) {
    using Action = HostileCase::Action;
    for (const HostileCase& c : HostileServerCases()) {
        SCOPED_TRACE(c.name);
        qm::testing::FakeFtpServer server(c.script);
        clientTimeout = kHostileTimeout;
        Connect(std::to_string(server.Port()), "", "u", "p");
        const auto target = dir / "targets" / c.name;
        std::filesystem::create_directories(target);
        if (c.action == Action::Browse) {
            ASSERT_TRUE(WaitReady()) << Log().toStdString();
            window->Session.SetListingBounds(kHostileListingEntries, kHostileListingBytes);
            ClickNodeText(window->TreeView2->topLevelItem(0));
        } else if (c.action != Action::Connect) {
            ASSERT_TRUE(WaitReady()) << Log().toStdString();
            ClickNodeText(window->TreeView2->topLevelItem(0));
            ASSERT_TRUE(Pump([this] { return window->ListView1->topLevelItemCount() == 1; }))
                << Log().toStdString();
            ASSERT_TRUE(WaitReady());
        }
        std::optional<UploadSource> source;
        if (c.action == Action::Download) {
            window->ListView1->selectAll();
            window->StartDownload(target.string(), true);
            ASSERT_TRUE(Pump([this] { return window->lblStatus->text().startsWith("Downloading"); }));
        } else if (c.action == Action::UploadFolder || c.action == Action::UploadFifo) {
            source.emplace(c.action, dir / (std::string(c.name) + " source"));
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QString::fromStdString(source->Path().string()))});
            Drop(window.get(), QPoint(5, 5), &data);
        }
        if (c.error.empty()) {
            ASSERT_TRUE(Pump([&] { return window->lblStatus->text() == "Ready" || Log().contains("Error = "); }));
            EXPECT_FALSE(Log().contains("Error = ")) << Log().toStdString();
            EXPECT_EQ(ReadFile(target / c.file), c.bytes);
        } else {
            const QString error = QString::fromStdString(ExpectedError(c, source ? source->Path().string() : ""));
            ASSERT_TRUE(Pump([&] { return Log().contains(error); })) << Log().toStdString();
            ASSERT_TRUE(Pump([&] { return Log().contains("Error = 426"); }));
            window->FlushLog();
            EXPECT_EQ(LastLogColor(), kRed);
            EXPECT_TRUE(std::filesystem::is_empty(target));
        }
        EXPECT_EQ(window->lblStatus->text(), "Ready");
        EXPECT_FALSE(status->isVisible());
        EXPECT_EQ(status->Label3->text(), "");
        EXPECT_FALSE(StoreSent(server.Received()));
        window.reset();
    }
}

} // namespace
} // namespace qm::marlgate::testing
