#pragma once
// Driving the archiver's windows in tests: the main window shown over a context, and
// answers to modal dialogs given from the event loop, each wait bounded.
#include "archiver/tests/ModalWatchdog.h"
#include "archiver/ui/ArchiverDialogs.h"
#include "archiver/ui/MainWindow.h"
#include "platform/testing/TestSupport.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <functional>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace qm::testing {

struct DialogsWindow {
    explicit DialogsWindow(QStringList arguments);
    ArchiverContext context;
    TfrmVornZipMain window;
    TArchiverDialogs& dialogs() { return window.Dialogs(); }
};

// Once a visible modal window of type T shows, act runs on it from the event loop.
// Fails the test if none shows within the test's patience.
void OnModal(const std::function<bool(QWidget*)>& match, const std::function<void(QWidget*)>& act);
template <class T> void OnModal(const std::function<void(T&)>& act) {
    OnModal([](QWidget* w) { return dynamic_cast<T*>(w) != nullptr; },
            [act](QWidget* w) { act(*dynamic_cast<T*>(w)); });
}
// Answers the next message box with button, recording its text into text when given.
void AnswerBox(QMessageBox::StandardButton button, QString* text = nullptr);

// Focuses row of the archive list and opens the comment editor from the menu; act
// works in it.
void EditComments(DialogsWindow& shown, int row, const std::function<void(TfrmEditComments&)>& act);
// Clicks an enabled button.
void Click(QAbstractButton* button);
// Clicks row of the archive list on its name.
void ClickRow(TfrmVornZipMain& window, int row);

} // namespace qm::testing
