#pragma once
// "Service setup": installs, starts, stops and removes the product's service and shows
// its state, refreshed every second.
#include "platform/ServiceControl.h"

#include <QDialog>
#include <QTimer>

#include <filesystem>
#include <string>

class QLineEdit;
class QPushButton;

namespace qm {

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
    QPushButton* btnInstall = nullptr;
    QPushButton* btnUnInstall = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnClose = nullptr;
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
