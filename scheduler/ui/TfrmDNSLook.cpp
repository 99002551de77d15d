/*
 * Runs one reverse-DNS look-up in a window that closes itself when the look-up ends. Showing the
 * window posts an event, whose handler calls btnStartClick, and that stays inside RunReverseDNS
 * until the call is over. Meanwhile progress texts come in through the sink, go through WMCopyData
 * to the receiver, and return as calls to the DNSLookView methods, which update the labels, bar
 * and buttons. While running_ is set, a second start and closing the window are refused. Request
 * must be filled before the window is shown.
 */
#include "scheduler/ui/TfrmDNSLook.h"

#include "common/SkinForm.h"
#include "platform/ui/MessageBoxes.h"
#include "revdns/protocol/ProgressSink.h"
#include "scheduler/VornDNSClient.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

// Moves the message number into Qt's range for user events: 1000 + 0x432 (1074) gives 2074.
constexpr QEvent::Type kStartLookupEvent = static_cast<QEvent::Type>(QEvent::User + kWMStartLookup);

// The length is passed along because a string_view need not end in a null character.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* Label(QWidget* parent, const char* name, const char* caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

TfrmDNSLook::TfrmDNSLook(QDBusConnection bus, std::filesystem::path programFolder,
                         platform::UserMessages* messages, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      bus_(std::move(bus)), programFolder_(std::move(programFolder)) {
    setObjectName("frmDNSLook");
    setWindowTitle("Reverse DNS lookup");
    // The window owns a message box object only when the caller gave none. An object from the
    // caller is not owned and must outlive the window.
    if (!messages) ownMessages_ = std::make_unique<platform::MessageBoxes>(this);
    messages_ = messages ? messages : ownMessages_.get();

    auto* rows = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    // Plain push buttons, which Enter does not press.
    const auto button = [this](const char* name, const char* caption) {
        auto* made = new QPushButton(caption, this);
        made->setObjectName(name);
        made->setAutoDefault(false);
        return made;
    };
    btnStop = button("btnStop", "Stop");
    btnStop->setCheckable(true);
    btnStop->setEnabled(false);
    btnStart = button("btnStart", "Start");
    btnStart->setCheckable(true);
    // Stays hidden, as the look-up starts by itself when the window is shown.
    btnStart->hide();
    btnExit = button("btnExit", "Exit");
    toolbar->addWidget(btnStop);
    toolbar->addWidget(btnStart);
    toolbar->addWidget(btnExit);
    toolbar->addStretch(1);
    rows->addLayout(toolbar);
    lblStatus = Label(this, "lblStatus", "Idle");
    ThreadStatus = Label(this, "ThreadStatus", "No threads running");
    rows->addWidget(lblStatus);
    rows->addWidget(ThreadStatus);
    rows->addWidget(
        Label(this, "lblNote", "Note: The last few threads may take longer to shut down"));
    auto* progress = new QHBoxLayout;
    RzProgressBar1 = new QProgressBar(this);
    RzProgressBar1->setObjectName("RzProgressBar1");
    // A range of 0 to 1 keeps the bar empty and still; Qt would show 0 to 0 as a moving busy bar.
    RzProgressBar1->setRange(0, 1);
    RzProgressBar1->setValue(0);
    QPalette bar = RzProgressBar1->palette();
    bar.setColor(QPalette::Base, Qt::gray);
    bar.setColor(QPalette::Text, Qt::green);
    bar.setColor(QPalette::HighlightedText, Qt::green);
    RzProgressBar1->setPalette(bar);
    RzComment = Label(this, "RzComment", "Status");
    progress->addWidget(RzProgressBar1, 1);
    progress->addWidget(RzComment, 1);
    rows->addLayout(progress);
    setFixedSize(399, 181);

    connect(btnStart, &QAbstractButton::clicked, this, &TfrmDNSLook::btnStartClick);
    connect(btnExit, &QAbstractButton::clicked, this, &TfrmDNSLook::btnExitClick);
    sink_ = std::make_unique<ProgressSink>(bus_, this);
    // The returned number is the reply to the sender of the text.
    sink_->OnCopyData = [this](std::uint32_t, const std::string& text) { return WMCopyData(text); };
    FormCreate();
}

// Defined here, where ProgressSink is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TfrmDNSLook::~TfrmDNSLook() = default;

void TfrmDNSLook::FormCreate() {
    // A coordinate of 0 counts as not placed and becomes 30, so (0, 200) moves to (30, 200).
    if (x() == 0 || y() == 0) move(x() == 0 ? 30 : x(), y() == 0 ? 30 : y());
    Request.threadCount = 100;
    Request.ipsToDo = 999999;
    ApplySkin(this);
}

std::uint32_t TfrmDNSLook::Handle() const {
    return sink_->Handle();
}

void TfrmDNSLook::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Posted and not called directly, so that showEvent can return before the long call begins.
    QApplication::postEvent(this, new QEvent(kStartLookupEvent));
}

void TfrmDNSLook::customEvent(QEvent* event) {
    if (event->type() == kStartLookupEvent)
        WMStartLookup();
    else
        QDialog::customEvent(event);
}

void TfrmDNSLook::WMStartLookup() {
    btnStartClick();
}

void TfrmDNSLook::btnStartClick() {
    // Events are processed during the look-up, so a second start could arrive while the first is
    // still on the stack.
    if (running_) return;
    running_ = true;
    btnStop->setChecked(false);
    btnStop->setEnabled(true);
    btnStart->setChecked(true);
    btnStart->setEnabled(false);
    btnExit->setEnabled(false);
    // Paints the new button states at once, before the call below takes over the thread.
    for (QWidget* button : {btnStop, btnStart, btnExit})
        button->repaint();
    // The callback keeps the server pointer for WMCopyData while the call runs. It is cleared
    // right after the return, so a late text cannot use it.
    failure_ = RunReverseDNS(bus_, programFolder_, Handle(), Request, *messages_,
                  [this](CoVornDNS* server) { server_ = server; });
    server_ = nullptr;
    running_ = false;
    btnExit->setEnabled(true);
    // Queued, so this method has returned before the dialog closes.
    QMetaObject::invokeMethod(
        this, [this] { done(Accepted); }, Qt::QueuedConnection);
}

void TfrmDNSLook::btnExitClick() {
    done(Accepted);
}

void TfrmDNSLook::closeEvent(QCloseEvent* event) {
    if (running_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Escape arrives here without a close event, so it needs its own check of running_.
void TfrmDNSLook::reject() {
    if (!running_) QDialog::reject();
}

int TfrmDNSLook::WMCopyData(const std::string& text) {
    if (server_) server_->Touch();
    return receiver_.CopyData(*this, text);
}

void TfrmDNSLook::SetStatus(std::string_view text) {
    lblStatus->setText(Q(text));
    lblStatus->repaint();
}

// Lets a click on Stop get through while the look-up holds the thread.
void TfrmDNSLook::ProcessEvents() {
    QApplication::processEvents();
}

bool TfrmDNSLook::StopDown() const {
    btnStop->repaint();
    return btnStop->isChecked();
}

void TfrmDNSLook::ReleaseStop() {
    btnStop->setChecked(false);
    btnStop->setEnabled(false);
}

// A total of 0 becomes 1 to avoid the busy bar, and the value is kept in range: 7 of 5 parts shows
// 5, and -1 shows 0.
void TfrmDNSLook::SetProgress(int partsComplete, int totalParts) {
    RzProgressBar1->setRange(0, std::max(totalParts, 1));
    RzProgressBar1->setValue(std::clamp(partsComplete, 0, RzProgressBar1->maximum()));
}

void TfrmDNSLook::SetComment(std::string_view text) {
    RzComment->setText(Q(text));
}

void TfrmDNSLook::SetThreadStatus(std::string_view text) {
    ThreadStatus->setText(Q(text));
}

void TfrmDNSLook::ShowMessage(std::string_view text) {
    messages_->ShowMessage(text);
}

// Undoes the pressed and disabled state that btnStartClick gave the button.
void TfrmDNSLook::ReleaseStart() {
    btnStart->setChecked(false);
    btnStart->setEnabled(true);
}

} // namespace qm
