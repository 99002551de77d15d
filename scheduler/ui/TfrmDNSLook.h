#pragma once
// The reverse-DNS look-up window: shown modally for one site, it starts the look-up
// through Ostwind as soon as it is shown, shows the progress texts Ostwind sends to
// its own sink, lets the operator ask for a stop, and closes when the call returns.
#include "platform/UserMessages.h"
#include "scheduler/DNSLookReceiver.h"
#include "scheduler/TarnmodWindow.h"

#include <QDBusConnection>
#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qm {

class CoVornDNS;
class ProgressSink;

// Posted by the window to itself when it is shown.
inline constexpr unsigned kWMStartLookup = 0x432;

class TfrmDNSLook final : public QDialog, private DNSLookView {
    Q_OBJECT

public:
    // messages: where the information boxes go (message boxes over the window when
    // null).
    TfrmDNSLook(QDBusConnection bus, std::filesystem::path programFolder,
                platform::UserMessages* messages = nullptr, QWidget* parent = nullptr);
    ~TfrmDNSLook() override;

    // Thread count, address cap, site name and type of the call; 100 and 999999 at
    // creation.
    DNSLookRequest Request;

    // The window handle Ostwind reports to, and the sink behind it.
    std::uint32_t Handle() const;
    ProgressSink& Sink() { return *sink_; }
    void btnStartClick();
    void btnExitClick();
    // A progress text; the reply to its sender.
    int WMCopyData(const std::string& text);
    void SetStatus(std::string_view text) override;
    // The fields of the last progress text.
    const std::vector<std::string>& Fields() const { return receiver_.Fields(); }
    // The last look-up's failure in words; empty when it ran.
    const std::string& Failure() const { return failure_; }

    QLabel* lblStatus = nullptr;
    QLabel* RzComment = nullptr;
    QProgressBar* RzProgressBar1 = nullptr;
    QLabel* ThreadStatus = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnExit = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FormCreate();
    void WMStartLookup();

    // DNSLookView
    void ProcessEvents() override;
    bool StopDown() const override;
    void ReleaseStop() override;
    void SetProgress(int partsComplete, int totalParts) override;
    void SetComment(std::string_view text) override;
    void SetThreadStatus(std::string_view text) override;
    void ShowMessage(std::string_view text) override;
    void ReleaseStart() override;

    QDBusConnection bus_;
    std::filesystem::path programFolder_;
    std::unique_ptr<platform::UserMessages> ownMessages_;
    platform::UserMessages* messages_;
    std::unique_ptr<ProgressSink> sink_;
    DNSLookReceiver receiver_;
    CoVornDNS* server_ = nullptr;
    bool running_ = false;
    std::string failure_;
};

} // namespace qm
