#pragma once
// "Service setup": installs, starts, stops and removes the product's service and shows
// its state, refreshed every second.
#include "platform/ServiceControl.h"

#include <QDialog>
#include <QTimer>

#include <filesystem>
#include <string>

class QLineEdit;

namespace qm {

class TRzBmpButton1;

class TfrmService final : public QDialog {
    Q_OBJECT

public:
    TfrmService(platform::ServiceControl& services, std::filesystem::path programFolder,
                bool remoteSession, QWidget* parent = nullptr);

    void btnInstallClick();
    void btnStartClick();
    void btnStopClick();
    void btnUnInstallClick();
    void btnCloseClick();
    void ServiceCommand(int code);
    std::string ServiceStatusText() const;
    void RefreshState();

    QLineEdit* ServiceStatus = nullptr;
    TRzBmpButton1* btnInstall = nullptr;
    TRzBmpButton1* btnUnInstall = nullptr;
    TRzBmpButton1* btnStop = nullptr;
    TRzBmpButton1* btnStart = nullptr;
    TRzBmpButton1* btnClose = nullptr;
    QTimer Timer1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();

    platform::ServiceControl& services_;
    std::filesystem::path programFolder_;
    bool remoteSession_;
};

// "Service options": a TfrmService over the user's services, shown modally.
void ShowService(const std::filesystem::path& programFolder, bool remoteSession, QWidget* owner);

} // namespace qm
