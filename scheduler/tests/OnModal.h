#pragma once
// Acting on the modal window a widget test's next call opens.
#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace qm::testing {

// The polls of OnModal still waiting; a test's end drops them.
inline std::vector<std::shared_ptr<std::function<void()>>> waitingForModal;

// Runs `act` on the modal window the next call opens, then closes it if still open.
// Gives up after the test's patience, so a window that never opens fails the test, not
// hangs.
inline void OnModal(std::function<void(QWidget*)> act) {
    const QDeadlineTimer deadline(kPatienceMs);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [deadline, act, weak = std::weak_ptr(poll)] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            act(modal);
            if (modal->isVisible()) modal->close();
        } else if (!deadline.hasExpired()) {
            if (auto again = weak.lock()) QTimer::singleShot(10, *again);
        }
    };
    QTimer::singleShot(0, *poll);
    waitingForModal.push_back(poll);
}

} // namespace qm::testing
