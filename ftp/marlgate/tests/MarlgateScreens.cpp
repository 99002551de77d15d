// Shows Marlgate's windows with sample contents and saves a picture of each into the
// folder given as the argument: main.png, sites.png, newfolder.png, delfolder.png and
// status.png. A developer tool for looking at the windows under Xvfb.
#include "ftp/marlgate/SiteFiles.h"
#include "ftp/marlgate/ui/FolderDialogs.h"
#include "ftp/marlgate/ui/FrmFtp.h"
#include "ftp/marlgate/ui/FrmFtpStatus.h"
#include "ftp/marlgate/ui/FrmProperties.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <fstream>

namespace {

// Processes events for about 0.3 s (20 rounds of 15 ms), which lets layouts, timers and repaints
// queued by show() finish.
void Settle() {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(15);
    }
}

// The grab comes after Settle, since a window just shown may not have its final size and contents
// yet. The widget stays open afterwards.
void Save(QWidget& widget, const QString& file) {
    widget.show();
    widget.raise();
    Settle();
    widget.grab().save(file);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without a target folder there is nowhere to save to, so the tool ends with status 2.
    if (argc < 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The folder and its contents are removed when main ends. No program is put there: the path
    // only tells the window which folder holds its site files.
    QTemporaryDir folder;
    const std::filesystem::path program = folder.filePath("marlgate").toStdString();
    // The site files: the tree and a record for each of its nodes (a tree without its
    // records is refused as damaged).
    std::vector<qm::marlgate::SiteNode> sites = qm::marlgate::ParseTreeFile(
        "FTP Sites\r\n\tCustomers\r\n\t\tweb01.example.org\r\n\t\tlogs.example.org\r\n\tMirror\r\n");
    // A node needs its record's name to match its text. The two folders get the folder icon; the
    // other three, "Mirror" among them, stay sites.
    for (qm::marlgate::SiteNode& node : sites) {
        node.record.SiteName = node.text;
        if (node.text == "FTP Sites" || node.text == "Customers")
            node.imageIndex = qm::marlgate::IconIndex::GetFolderIconIndex();
    }
    // The nodes stand in the order of the lines: 0 is "FTP Sites", 1 "Customers" and 2
    // "web01.example.org", the site whose page is shown later.
    sites[2].record.SiteAddress = "web01.example.org";
    sites[2].record.UserName = "bob";
    sites[2].record.DefaultDir = "/var/log";
    sites[2].record.PassiveMode = true;
    // The stream is a temporary, so the file is written out and closed at the end of the
    // statement, before the window is made.
    std::ofstream(program.parent_path() / "VornTree.$$$", std::ios::binary)
        << qm::marlgate::FormatTreeFile(sites);
    std::ofstream(program.parent_path() / "VornData.$$$", std::ios::binary)
        << qm::marlgate::FormatDataFile(sites);

    using namespace qm::marlgate;
    // Declared before the window, which keeps its address, so that it is destroyed after it.
    TfrmFTPStatus status;
    TfrmFTP window(program, {program.string()}, &status);
    window.show();
    Settle();
    // These go through the session's own display path, so the picture shows commands and replies
    // as a real session would, with the password masked.
    for (const char* line : {"> USER bob", "> PASS secret", "< 230 Login successful.",
                             "> TYPE I", "< 200 Type set to: Binary."}) {
        std::string text = line;
        window.Session.Display(text);
    }
    window.LogInfo("Session Connected");
    window.DisError("550 No such file or directory.");
    // The remote panes are filled by hand, as there is no connection. Each item belongs to the
    // parent it is constructed with.
    auto* top = new QTreeWidgetItem(window.TreeView2, QStringList{"/"});
    new QTreeWidgetItem(top, QStringList{"pub"});
    new QTreeWidgetItem(top, QStringList{"logs"});
    top->setExpanded(true);
    new QTreeWidgetItem(window.ListView1, QStringList{"access.log", "52311", "File", "12/01/2026", "-rw-r--r--"});
    new QTreeWidgetItem(window.ListView1, QStringList{"pub", "", "File Folder", "11/30/2026", "drwxr-xr-x"});
    Save(window, out + "/main.png");

    window.btnSitesClick();
    QTreeWidget* tree = window.SiteManager->TreeView1;
    tree->expandAll();
    // First child of the root, then its first child: "Customers", then "web01.example.org", whose
    // record was filled in above.
    QTreeWidgetItem* site = tree->topLevelItem(0)->child(0)->child(0);
    tree->setCurrentItem(site);
    window.SiteManager->ShowSite(site);
    Save(*window.SiteManager, out + "/sites.png");
    window.SiteManager->close();

    TfrmNewFolder newFolder(&window);
    newFolder.NewFolderName->setText("reports");
    Save(newFolder, out + "/newfolder.png");
    TfrmDelFolder delFolder(&window);
    delFolder.FolderName->setText("/pub/old-logs");
    Save(delFolder, out + "/delfolder.png");

    status.Label5->setText("access.log");
    status.Label6->setText("To /home/bob/logs/");
    // The total is set before the progress: 20000 of 52311 bytes draws the bar at about 38
    // percent.
    status.SetTotalParts(52311);
    status.SetPartsComplete(20000);
    status.Label3->setText("20000 of 52311 bytes");
    status.Animate1->SetActive(true);
    Save(status, out + "/status.png");
    return 0;
}
