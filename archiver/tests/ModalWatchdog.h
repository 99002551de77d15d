#pragma once
// A guard for window tests: a modal dialog that stays open for the test's patience,
// counted from the moment that dialog opened, fails the test and is rejected, so that
// no test waits for ever and none is cut short by a slow machine.
#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace qm::testing {

class ModalWatchdog {
public:
    ModalWatchdog() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
        timer_.start(100);
    }

private:
    void Check() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != watched_) {
            watched_ = modal;
            opened_.start();
            return;
        }
        if (!modal || opened_.elapsed() < kPatienceMs) return;
        ADD_FAILURE() << "modal window left open: " << modal->windowTitle().toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        opened_.start();
    }

    QTimer timer_;
    QPointer<QWidget> watched_;
    QElapsedTimer opened_;
};

} // namespace qm::testing
