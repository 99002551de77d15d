#pragma once
// The clickable parts of the status strip: the status bar (a click shows the archive's
// totals) and the lamp, red while a command runs (a click cancels it).
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>

#include <functional>

namespace qm {

class TStatusBar : public QStatusBar {
public:
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QStatusBar::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && OnClick) OnClick();
    }
};

class TStatusLamp : public QLabel {
public:
    TStatusLamp() {
        setObjectName(QStringLiteral("pbxLed"));
        setFixedSize(14, 14);
        setToolTip(QStringLiteral("Click when red to cancel operation"));
        SetBusy(false);
    }
    void SetBusy(bool busy) {
        busy_ = busy;
        setStyleSheet(QStringLiteral("background: %1; border-radius: 7px;")
                          .arg(busy ? QStringLiteral("#ff0000") : QStringLiteral("#008000")));
        repaint();
    }
    bool Busy() const { return busy_; }
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && OnClick) OnClick();
    }

private:
    bool busy_ = false;
};

} // namespace qm
