// Drives Marlgate's main window offscreen against a server, for the benchmark:
//   marlgate-drive --port P --user U --pass W list
//       lists the server's root folder into the remote list and prints the names;
//   marlgate-drive --port P --user U --pass W download FOLDER
//       lists the root, then downloads every file row into FOLDER through the queue.
// --timeout S sets the FTP component's time-out (the window's 30 s otherwise).
// Exit status 1 when a request fails, the listing is broken off, a file is not
// downloaded, or nothing happens for 60 s; the red line that says so goes to standard
// error.
#include "ftp/marlgate/ui/FrmFtp.h"
#include "ftp/marlgate/ui/FrmFtpStatus.h"
#include "ftp/marlgate/ui/FrmProperties.h"
#include "ftp/marlgate/ui/RemoteRow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace {

using namespace qm::marlgate;

constexpr int kLimitMs = 60000;

// Blocks in the event loop between checks (a timer wakes it for the time limit): the
// overload of processEvents with a time limit never waits and would spin. The log is
// looked at on the timer only, so that its lines still go in in batches.
bool Wait(TfrmFTP& window, const std::function<bool()>& done) {
    constexpr int kLogCheckMs = 100;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceCheck;
    sinceCheck.start();
    QTimer wake;
    wake.start(kLogCheckMs);
    while (!done()) {
        if (clock.elapsed() > kLimitMs) return false;
        if (sinceCheck.elapsed() >= kLogCheckMs) {
            sinceCheck.restart();
            // A failed request stops everything with its error as the log's last line.
            window.FlushLog();
            if (window.DisplayMemo->document()->lastBlock().text().startsWith("Error = ")) return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool Idle(TfrmFTP& window) {
    const qm::marlgate::RemoteSession& session = window.Session;
    return window.lblStatus->text() == "Ready" && !session.TreeWalkMode && session.Queue.Items.empty() &&
           session.FtpClient1.State() == qm::TFtpClientState::ftpsReady;
}

// A failed request, a listing broken off or a name not downloaded: the last such red
// line of the log, empty when there is none.
QString RedLine(TfrmFTP& window) {
    window.FlushLog();
    const QStringList lines = window.DisplayMemo->toPlainText().split('\n');
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->startsWith("Error = ") || line->contains("The listing holds more than") ||
            line->contains("Not downloaded")) {
            return *line;
        }
    }
    return {};
}

// Exit status 1, with the red line (or the time limit) on standard error.
int Fail(TfrmFTP& window) {
    const QString line = RedLine(window);
    std::cerr << (line.isEmpty() ? QString("Nothing happened for %1 s").arg(kLimitMs / 1000) : line).toStdString()
              << "\n";
    return 1;
}

int Usage() {
    std::cerr << "usage: marlgate-drive --port P --user U --pass W [--timeout S] (list | download FOLDER)\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir program;
    setenv("QUILLMARK_REGISTRY", program.filePath("registry.reg").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    std::string port, user, password, timeout, mode, folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--port" || arg == "--user" || arg == "--pass" || arg == "--timeout") && i + 1 < argc) {
            (arg == "--port" ? port : arg == "--user" ? user : arg == "--pass" ? password : timeout) = argv[++i];
        } else if (mode.empty()) {
            mode = arg;
        } else {
            folder = arg;
        }
    }
    if (port.empty() || (mode != "list" && mode != "download") || (mode == "download") == folder.empty()) {
        return Usage();
    }
    const std::filesystem::path file = program.filePath("marlgate").toStdString();
    std::ofstream(file.parent_path() / "VornTree.$$$") << "FTP Sites\r\n";
    std::ofstream(file.parent_path() / "marlgate.ini") << "[Data]\r\nPort=" << port << "\r\n";
    TfrmFTPStatus status;
    TfrmFTP window(file, {file.string()}, &status);
    window.show();
    if (!timeout.empty()) window.Session.FtpClient1.Timeout = std::atoi(timeout.c_str());

    TMyData record = NewSiteRecord("127.0.0.1");
    record.SiteAddress = "127.0.0.1";
    record.UserName = user;
    record.Password = password;
    record.DefaultDir.clear(); // no walk listing: only the browse below lists
    record.PassiveMode = true;
    SiteItem* root = window.SiteManager->AddRoot("FTP Sites", IconIndex::kNetwork);
    SiteItem* site = window.SiteManager->AddSite(root, "bench");
    window.SiteManager->AttachSiteRecord(site, record);
    window.SiteManager->TreeView1->setCurrentItem(site);
    window.BtnFastConClick();
    if (!Wait(window, [&] { return window.TreeView2->topLevelItemCount() == 1 && Idle(window); })) return Fail(window);
    window.CurrentRemoteNode = window.TreeView2->topLevelItem(0);
    window.StartBrowse();
    if (!Wait(window, [&] { return !window.ListedFolder().empty() && Idle(window); }) || !RedLine(window).isEmpty()) {
        return Fail(window);
    }
    if (mode == "list") {
        // The names the list's rows hold, through the stream's buffer (the window's tests
        // check the text the rows show); no copy of them all is made, so the peak memory
        // measured is the window's.
        for (int i = 0; i < window.ListView1->topLevelItemCount(); ++i) {
            const std::string name = static_cast<RemoteRow*>(window.ListView1->topLevelItem(i))->Caption();
            std::fwrite(name.data(), 1, name.size(), stdout);
            std::fputc('\n', stdout);
        }
        return 0;
    }
    // The file rows, selected as a user selects them: runs of rows, not row by row.
    QItemSelection files;
    QAbstractItemModel* model = window.ListView1->model();
    for (int i = 0, n = window.ListView1->topLevelItemCount(); i < n;) {
        int end = i;
        while (end < n && window.ListView1->topLevelItem(end)->text(2) != "File Folder") ++end;
        if (end > i) files.select(model->index(i, 0), model->index(end - 1, 0));
        i = end + 1;
    }
    window.ListView1->selectionModel()->select(files, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    window.StartDownload(folder, false);
    QApplication::processEvents();
    return Wait(window, [&] { return Idle(window); }) && RedLine(window).isEmpty() ? 0 : Fail(window);
}
