#pragma once
// Real input for the archiver's windows in tests: clicks on archive rows and answers
// to the modal dialogs that commands open.
#include "archive/view/ZipView.h"
#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace qm::testing {

// A click on row at x in the archive list, with modifiers (Ctrl adds to the selection).
inline void ClickRow(TZipView& view, int row, int x, Qt::KeyboardModifiers modifiers = {}) {
    const QRect rect = view.ListBox().visualRect(view.ListBox().model()->index(row, 0));
    QTest::mouseClick(view.ListBox().viewport(), Qt::LeftButton, modifiers,
                      QPoint(x, rect.center().y()));
}

// Runs act on the next modal dialog of type T once it is shown; gives up after the
// test's patience (the dialog, if it comes later, is then left to the test's own
// checks) or when scope goes.
template <typename T> void OnNextModal(std::function<void(T&)> act, QObject* scope) {
    auto* timer = new QTimer(scope);
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act] {
        auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        const bool expired = clock->elapsed() > kPatienceMs;
        if (!dialog && !expired) return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (dialog) act(*dialog);
    });
    timer->start(10);
}

} // namespace qm::testing
