/*
 * Shows the progress of a transfer in a window of its own, with a page travelling between two
 * folders above a bar of bytes. A timer steps the animation and asks for a repaint, and the page's
 * place is worked out from the frame number alone. The byte counts come in through two setters
 * that both recompute the bar, so either may be called first. The labels are written directly by
 * the main window. Nothing moves until the animation is made active.
 */
#include "ftp/marlgate/ui/FrmFtpStatus.h"

#include "common/RzBmpButton1.h"
#include "common/SkinForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qm::marlgate {

namespace {
constexpr int kBarSteps = 1000;
constexpr int kFrames = 12;
// Twelve frames of 80 ms make one crossing last 960 ms.
constexpr int kFrameMs = 80;

void DrawFolder(QPainter& p, int x, int y) {
    p.setBrush(QColor(240, 200, 80));
    p.setPen(QColor(150, 110, 20));
    p.drawRect(x, y + 6, 36, 24);
    p.drawRect(x, y + 2, 14, 6);
}
} // namespace

// The timer is a child of the widget and is destroyed with it; it is set up here but not started.
// The frame runs from 0 to 11 and then starts over.
CopyAnimation::CopyAnimation(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    timer_->setInterval(kFrameMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
}

bool CopyAnimation::Active() const { return timer_->isActive(); }

void CopyAnimation::SetActive(bool active) {
    if (active) {
        timer_->start();
    } else {
        // The frame is kept, so the page goes on from where it stopped.
        timer_->stop();
    }
}

void CopyAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int top = height() / 2 - 16;
    DrawFolder(p, 8, top);
    // The folder is 36 wide, so starting 44 from the right leaves the same margin of 8 as on the
    // left.
    DrawFolder(p, width() - 44, top);
    const int span = width() - 96;
    // Multiplying before dividing keeps the integer steps even. At a width of 272 the span is 176,
    // so the page goes from 48 in frame 0 through 144 in frame 6 to 224 in frame 11.
    const int x = 48 + span * frame_ / (kFrames - 1);
    // Makes the page rise and fall in an arc: the lift is 0 in frame 0, 11 in frame 6 and 0 again
    // in frame 11.
    const int lift = 12 - std::abs(frame_ * 24 / (kFrames - 1) - 12);
    p.setBrush(Qt::white);
    p.setPen(Qt::darkGray);
    p.drawRect(x, top - lift + 4, 16, 20);
    for (int line = 0; line < 3; ++line) {
        p.drawLine(x + 3, top - lift + 9 + line * 4, x + 12, top - lift + 9 + line * 4);
    }
}

// Qt::Window keeps this a separate window even when it has a parent. The label texts set here are
// replaced once a download reports its name and progress.
TfrmFTPStatus::TfrmFTPStatus(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmFTPStatus");
    setWindowTitle("FTP Transfer Status");
    auto* layout = new QVBoxLayout(this);
    Animate1 = new CopyAnimation(this);
    Label5 = new QLabel("winhlp32", this);
    Label6 = new QLabel("From NTServer to help", this);
    RzProgressBar1 = new QProgressBar(this);
    RzProgressBar1->setRange(0, kBarSteps);
    RzProgressBar1->setValue(0);
    Label3 = new QLabel("0 of 0 bytes", this);
    StopAfterFile = new QCheckBox("Stop after this file is transferred ", this);
    btnCancel = new TRzBmpButton1(this);
    btnCancel->setText("&Cancel");
    btnSkipFile = new TRzBmpButton1(this);
    btnSkipFile->setText("&Skip File");
    for (QWidget* w : std::initializer_list<QWidget*>{Animate1, Label5, Label6, RzProgressBar1,
                                                      Label3, StopAfterFile}) {
        layout->addWidget(w);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* button : {btnCancel, btnSkipFile}) {
        button->SetButtonBorder(TButtonBorder::bbSingle);
        button->setMinimumWidth(75);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    ApplySkin(this);
    // The height is asked for last, when the layout is filled and the skin applied.
    resize(360, sizeHint().height());
}

void TfrmFTPStatus::SetTotalParts(std::int64_t total) {
    total_ = total;
    UpdateBar();
}

void TfrmFTPStatus::SetPartsComplete(std::int64_t complete) {
    complete_ = complete;
    UpdateBar();
}

void TfrmFTPStatus::UpdateBar() {
    // A total of 0 means the size is not known; the bar then stays empty and nothing is divided by
    // zero.
    const double share = total_ > 0 ? static_cast<double>(complete_) / static_cast<double>(total_) : 0;
    // 500 of 2000 bytes gives 0.25 and so step 250; a count beyond the total is held at the full
    // 1000.
    RzProgressBar1->setValue(static_cast<int>(std::clamp(share, 0.0, 1.0) * kBarSteps));
}

} // namespace qm::marlgate
