/*
 * Builds the service setup dialog, shows the service's state as a sentence and turns button clicks
 * into service commands. Each of the four command buttons passes its code to ServiceCommand, which
 * runs it and then calls RefreshState. RefreshState reads the status sentence and derives from
 * that same sentence which buttons are enabled, so text and buttons agree. It also runs from a
 * one-second timer and whenever the dialog is shown, which picks up changes made outside the
 * dialog.
 */
#include "scheduler/ui/TfrmService.h"

#include "common/SkinForm.h"
#include "common/Utilities.h"
#include "scheduler/ServiceSetup.h"
#include "scheduler/ui/DialogButton.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm {

namespace {

QLabel* Text(QWidget* parent, const char* text) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

TfrmService::TfrmService(platform::ServiceControl& services, std::filesystem::path programFolder,
                         bool remoteSession, QWidget* parent)
    : QDialog(parent), services_(services), programFolder_(std::move(programFolder)),
      remoteSession_(remoteSession) {
    setObjectName("frmService");
    setWindowTitle("Service setup");
    auto* rows = new QVBoxLayout(this);
    rows->addWidget(Text(this, "Quillmark can be run as a NT or Windows 2000 Service which means "
                               "that it can be running even when no user is logged in."));
    rows->addWidget(Text(this, "This option allows the Quillmark scheduler to run as a service"));
    ServiceStatus = new QLineEdit(this);
    ServiceStatus->setObjectName("ServiceStatus");
    ServiceStatus->setReadOnly(true);

    rows->addWidget(ServiceStatus);
    auto* buttons = new QGridLayout;
    btnInstall = DialogButton(this, "btnInstall", "Install service");
    btnUnInstall = DialogButton(this, "btnUnInstall", "Uninstall service");
    btnStop = DialogButton(this, "btnStop", "Stop service");
    btnStart = DialogButton(this, "btnStart", "Start service");
    btnClose = DialogButton(this, "btnClose", "Close");
    buttons->addWidget(btnInstall, 0, 0);
    buttons->addWidget(btnUnInstall, 0, 1);
    buttons->addWidget(btnStart, 1, 0);
    buttons->addWidget(btnStop, 1, 1);
    rows->addLayout(buttons);
    rows->addWidget(btnClose, 0, Qt::AlignRight);
    connect(btnInstall, &QAbstractButton::clicked, this, &TfrmService::btnInstallClick);
    connect(btnUnInstall, &QAbstractButton::clicked, this, &TfrmService::btnUnInstallClick);
    connect(btnStop, &QAbstractButton::clicked, this, &TfrmService::btnStopClick);
    connect(btnStart, &QAbstractButton::clicked, this, &TfrmService::btnStartClick);
    connect(btnClose, &QAbstractButton::clicked, this, &TfrmService::btnCloseClick);
    // The timer starts here, before the dialog is shown, and keeps ticking for the dialog's
    // lifetime whenever an event loop runs.
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TfrmService::RefreshState);
    Timer1.start();
    FormCreate();
}

// The skin goes on first because the width below is measured with the font it leaves on the edit.
// The edit's own height is added as an allowance for frame and margins.
void TfrmService::FormCreate() {
    ApplySkin(this);
    // Room for the longest status sentence in the skin's font, with the edit's frame.
    const QString longest = "The Quillmark Service is not installed";
    ServiceStatus->setMinimumWidth(ServiceStatus->fontMetrics().horizontalAdvance(longest) +
                                   ServiceStatus->sizeHint().height());
}

// Fills in the status at once; otherwise the field would stay empty until the first timer tick, a
// second later.
void TfrmService::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RefreshState();
}

void TfrmService::btnInstallClick() {
    ServiceCommand(kServiceInstall);
}
void TfrmService::btnStartClick() {
    ServiceCommand(kServiceStart);
}
void TfrmService::btnStopClick() {
    ServiceCommand(kServiceStop);
}

void TfrmService::btnUnInstallClick() {
    ServiceCommand(kServiceUninstall);
    RefreshState();
}

void TfrmService::btnCloseClick() {
    accept();
}

// The qm:: prefix is needed because this method hides the free function of the same name. The
// callback lets the command keep the window painting while it waits, which also means timer ticks
// and clicks can be handled before the command returns.
void TfrmService::ServiceCommand(int code) {
    qm::ServiceCommand(
        code, {services_, programFolder_, remoteSession_, [] { QApplication::processEvents(); }});
    RefreshState();
}

std::string TfrmService::ServiceStatusText() const {
    return GetServiceStatusText(services_);
}

void TfrmService::RefreshState() {
    const std::string text = ServiceStatusText();
    ServiceStatus->setText(QString::fromStdString(text));
    ServiceStatus->setCursorPosition(0); // the start of the sentence, not its end

    // The buttons are derived from the sentence, not from a second query. A sentence that yields
    // no states leaves them as they were.
    if (const std::optional<ServiceButtons> enabled = ServiceButtonStates(text)) {
        btnStop->setEnabled(enabled->stop);
        btnStart->setEnabled(enabled->start);
        btnInstall->setEnabled(enabled->install);
        btnUnInstall->setEnabled(enabled->uninstall);
    }
}

// Blocks until the dialog closes. The dialog keeps only a reference to services, so services is
// declared first and destroyed last.
void ShowService(const std::filesystem::path& programFolder, bool remoteSession, QWidget* owner) {
    platform::ServiceControl services;
    TfrmService service(services, programFolder, remoteSession, owner);
    service.exec();
}

} // namespace qm
