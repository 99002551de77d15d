// The main window's log pane, the handlers of the FTP component's events, the status
// bar with the busy cursor, and the keep-alive timer.
#include "ftp/marlgate/KeepAlive.h"
#include "ftp/marlgate/LogRouting.h"
#include "ftp/marlgate/ui/FrmFtp.h"
#include "ftp/marlgate/ui/FrmFtpStatus.h"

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

void TfrmFTP::AttachComponentEvents() {
    FtpClient1.OnDisplay = [](TCustomFtpClient&, std::string&) {}; // FtpClient1Display
    FtpClient1.OnResponse = [this](TCustomFtpClient&) { FtpClient1Response(); };
    FtpClient1.OnProgress = [this](TCustomFtpClient&, std::int64_t count, bool& abort) {
        FtpClient1Progress(count, abort);
    };
    FtpClient1.OnDataReceived = [this](TCustomFtpClient&, std::string_view block) {
        ListingDataReceived(block);
    };
    FtpClient1.OnSessionConnected = [this](TCustomFtpClient&, std::uint16_t) {
        FtpClient1SessionConnected();
    };
    FtpClient1.OnSessionClosed = [this](TCustomFtpClient&, std::uint16_t) {
        FtpClient1SessionClosed();
    };
    FtpClient1.OnRequestDone = [this](TCustomFtpClient&, TFtpRequest request, std::uint16_t error) {
        FtpClient1RequestDone(request, error);
    };
    FtpClient1.OnStateChange = [this](TCustomFtpClient&) { FtpClient1StateChange(); };
    // FtpClient1BgException: the exception is dropped.
    FtpClient1.OnBgException = [](TCustomFtpClient&, const std::exception&, bool&) {};
    FtpClient1.OnError = [this](TCustomFtpClient&, std::string& msg) { DisError(msg); };
}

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
    SetConnectedButtons(false);
}

void TfrmFTP::Display(std::string& msg) {
    RestartKeepAlive();
    const DisplayAction action = RouteDisplayLine(msg);
    if (action.idleFirst) SetIdle();
    switch (action.route) {
    case LogRoute::Command: LogCommand(action.text); break;
    case LogRoute::Information: LogInfo(action.text); break;
    case LogRoute::Reply: SetLineStyle(Q(action.text), false, Qt::black); break;
    case LogRoute::TransferStart:
        if (action.total && frmFTPStatus) {
            frmFTPStatus->SetTotalParts(*action.total);
            frmFTPStatus->update();
        }
        break;
    }
}

void TfrmFTP::FtpClient1Response() {
    const std::string& line = FtpClient1.LastResponse();
    if (ResponseIsInformation(line)) LogInfo(line);
}

void TfrmFTP::FtpClient1SessionConnected() { LogInfo("Session Connected"); }

void TfrmFTP::FtpClient1SessionClosed() {
    LogInfo("Session Disconnected");
    ClearRemotePanes();
    SetConnectedButtons(false);
}

void TfrmFTP::FtpClient1StateChange() {
    StateLabel->setText(QString::number(static_cast<int>(FtpClient1.State())));
}

void TfrmFTP::FtpClient1Progress(std::int64_t count, bool& abort) {
    RestartKeepAlive();
    InfoLabel->setText(QString::number(count));
    if (frmFTPStatus) {
        frmFTPStatus->SetPartsComplete(count);
        const std::int64_t total = frmFTPStatus->TotalParts();
        frmFTPStatus->Label3->setText(QString::number(count) +
                                      (total > 0 ? " of " + QString::number(total) : QString()) + " bytes");
        frmFTPStatus->update();
    }
    if (StopRequested) {
        abort = true;
        StopRequested = false;
    }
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

void TfrmFTP::RestartKeepAlive() {
    Timer1.stop();
    Timer1.start();
}

void TfrmFTP::SetKeepAliveInterval(int ms) {
    Timer1.setInterval(ms);
    RestartKeepAlive();
}

void TfrmFTP::SendKeepAlive() {
    if (KeepAliveActionFor(FtpClient1.State()) == KeepAliveAction::RestartOnly) {
        RestartKeepAlive();
        return;
    }
    FtpClient1.LocalFileName = "noop";
    PrepareRequest();
    RunRequest(&TCustomFtpClient::QuoteAsync);
}

void TfrmFTP::SetConnectedButtons(bool connected) {
    actConnect->setEnabled(!connected);
    actDisconnect->setEnabled(connected);
}

void TfrmFTP::ClearRemotePanes() {
    TreeView2->clear();
    ClearRemoteList();
    CurrentRemoteNode = nullptr;
    FolderToRemove = nullptr;
    Queue.Clear();
    queueKind_ = QueueKind::None;
}

} // namespace qm::marlgate
