// The main window's log pane and the status bar with the busy cursor.
#include "ftp/marlgate/LogRouting.h"
#include "ftp/marlgate/ui/FrmFtp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QSplitterHandle>

#include <algorithm>
#include <QTreeWidget>

namespace qm::marlgate {

namespace {
const QColor kCommandColor(0, 128, 0);
const QColor kInfoColor(0, 0, 255);
const QColor kErrorColor(255, 0, 0);

QString Q(const std::string& s) { return QString::fromStdString(s); }
} // namespace

// Lines wait a moment and go into the pane together: a busy queue logs several lines
// per file.
void TfrmFTP::SetLineStyle(const QString& text, bool bold, const QColor& color) {
    QTextCharFormat format;
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setForeground(color);
    logLines_->Append(text, format);
}

void TfrmFTP::FlushLog() {
    logLines_->Flush();
}

void TfrmFTP::ClearLog() {
    logLines_->Clear();
}

void TfrmFTP::ShowLogPanes() {
    const int log = areas_->indexOf(DisplayMemo);
    DisplayMemo->show();
    areas_->handle(log)->show();
    QList<int> sizes = areas_->sizes();
    const int height = DisplayMemo->minimumHeight();
    if (sizes[log] >= height) return;
    // The height it needs comes from the tallest of the other panes.
    const auto tallest = std::max_element(sizes.begin(), sizes.begin() + log);
    *tallest = std::max(0, *tallest - (height - sizes[log]));
    sizes[log] = height;
    areas_->setSizes(sizes);
}

void TfrmFTP::LogCommand(const std::string& line) {
    SetLineStyle(Q(CommandLogText(line)), false, kCommandColor);
}

void TfrmFTP::LogInfo(const std::string& text) { SetLineStyle(Q(InfoLogText(text)), false, kInfoColor); }

void TfrmFTP::DisError(const std::string& msg) {
    RestartKeepAlive();
    SetLineStyle(Q(msg), true, kErrorColor);
    // A request that could not start leaves the connection as it was.
    SetConnectedButtons(Session.FtpClient1.Connected());
}

void TfrmFTP::SetStatus(const QString& text) {
    lblStatus->setText(text);
    if (text == "Ready") {
        RestoreCursor();
        Busy = false;
    } else if (!overrideCursor_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        overrideCursor_ = true;
    }
}

void TfrmFTP::SetIdle() {
    RestartKeepAlive();
    RestoreCursor();
    Busy = false;
}

void TfrmFTP::RestoreCursor() {
    if (!overrideCursor_) return;
    QApplication::restoreOverrideCursor();
    overrideCursor_ = false;
}

void TfrmFTP::RestartKeepAlive() { Session.RestartKeepAlive(); }

void TfrmFTP::SetKeepAliveInterval(int ms) { Session.SetKeepAliveInterval(ms); }

void TfrmFTP::SetConnectedButtons(bool connected) {
    actConnect->setEnabled(!connected);
    actDisconnect->setEnabled(connected);
}

void TfrmFTP::ClearRemotePanes() {
    TreeView2->clear();
    ClearRemoteList();
    CurrentRemoteNode = nullptr;
    FolderToRemove = nullptr;
    Session.ClearQueue();
}

} // namespace qm::marlgate
