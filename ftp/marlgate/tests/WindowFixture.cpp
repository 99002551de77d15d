/*
 * Runs the whole main window inside a test and lets the test read its log, plant sites and wait
 * for events. Opening provides a one-line tree file where none exists and then constructs the
 * window. The log readers flush the batched lines before they look at the memo, as the latest text
 * may not be there yet. The pump runs the event loop until a condition holds or time is up. The
 * server class starts a Python FTP server as a child process, pumps until it has printed its port,
 * and kills it on destruction.
 */
#include "ftp/marlgate/tests/WindowFixture.h"

#include "ftp/marlgate/SiteFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QTimer>

namespace qm::marlgate::testing {

void WindowTest::Open(std::vector<std::string> parameters, bool keepFolder) {
    const auto tree = dir / std::string(kTreeFileName);
    // An existing file is kept, so a test can write its own or open a second window on what the
    // first one saved.
    if (!keepFolder && !std::filesystem::exists(tree)) qm::testing::WriteFile(tree, "FTP Sites\r\n");
    parameters.insert(parameters.begin(), Program().string());
    window = std::make_unique<TfrmFTP>(Program(), parameters, status.get());
}

QString WindowTest::Log() const {
    window->FlushLog();
    return window->DisplayMemo->toPlainText();
}

QString WindowTest::LastLogLine() const {
    window->FlushLog();
    return window->DisplayMemo->document()->lastBlock().text();
}

QColor WindowTest::LastLogColor() const {
    window->FlushLog();
    const QTextBlock block = window->DisplayMemo->document()->lastBlock();
    // Only the first fragment of the line is asked, so a line of several formats reports the
    // first.
    return block.begin().fragment().charFormat().foreground().color();
}

bool WindowTest::LastLogBold() const {
    window->FlushLog();
    const QTextBlock block = window->DisplayMemo->document()->lastBlock();
    return block.begin().fragment().charFormat().fontWeight() == QFont::Bold;
}

SiteItem* WindowTest::SelectSite(const std::string& address, const std::string& user,
                                 const std::string& password, const std::string& defaultDir,
                                 bool passive) {
    TMyData record = NewSiteRecord(address);
    record.SiteAddress = address;
    record.UserName = user;
    record.Password = password;
    record.DefaultDir = defaultDir;
    record.PassiveMode = passive;
    TfrmProperties* manager = window->SiteManager;
    QTreeWidgetItem* root = manager->TreeView1->topLevelItem(0);
    // There is no root after empty or damaged site files, so one is made here.
    if (!root) root = manager->AddRoot("FTP Sites", IconIndex::kNetwork);
    SiteItem* site = manager->AddSite(root, QString::fromStdString(record.SiteAddress));
    // The record is attached before the node is selected and shown, so the edits fill from the new
    // fields.
    manager->AttachSiteRecord(site, record);
    manager->TreeView1->setCurrentItem(site);
    manager->ShowSite(site);
    return site;
}

bool Pump(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    // WaitForMoreEvents sleeps until an event arrives. This timer provides one every 20 ms, so
    // done() and the limit are checked even when nothing else happens.
    wake.start(20);
    while (!done() && clock.elapsed() < limitMs) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

} // namespace qm::marlgate::testing

namespace qm::marlgate::testing {

LoggingServer::LoggingServer(const std::filesystem::path& folder, const std::filesystem::path& listing)
    : root_(folder / "root"), log_(folder / "server.log") {
    std::filesystem::create_directories(root_);
    const std::string script = std::string(std::getenv("QM_SOURCE_DIR")) +
                               "/ftp/marlgate/tests/pyftpd_logging_server.py";
    QStringList arguments{QString::fromStdString(script), "--root", QString::fromStdString(root_.string()),
                          "--log", QString::fromStdString(log_.string())};
    if (!listing.empty()) arguments << "--listing" << QString::fromStdString(listing.string());
    process_.start("/usr/bin/python3", arguments);
    QByteArray out;
    Pump([&] {
        process_.waitForReadyRead(50);
        out += process_.readAllStandardOutput();
        // A server that dies early ends the wait at once.
        return out.contains('\n') || process_.state() == QProcess::NotRunning;
    });
    // From "PORT 2121" and a line end this keeps "2121". With any other output the port stays
    // empty.
    if (out.startsWith("PORT ")) port_ = out.mid(5).trimmed().toStdString();
}

LoggingServer::~LoggingServer() {
    process_.kill();
    process_.waitForFinished(5000);
}

std::string LoggingServer::Log() const {
    return std::filesystem::exists(log_) ? qm::testing::ReadFile(log_) : std::string();
}

} // namespace qm::marlgate::testing
