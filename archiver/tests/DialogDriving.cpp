/*
 * Shows the archiver's main window for a test, clicks its rows and buttons with mouse events, and
 * answers its modal dialogs. A modal dialog blocks the code that opens it, so the answer must be
 * queued with OnModal or AnswerBox before the step that opens the dialog. A polling timer then
 * finds the dialog from inside its nested event loop. EditComments shows the order: click the row,
 * queue the answer, trigger the menu command.
 */
#include "archiver/tests/DialogDriving.h"

#include "archive/formats/ArchiveFormatList.h"
#include "archive/view/ZipView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::testing {

DialogsWindow::DialogsWindow(QStringList arguments) : window(context, std::move(arguments)) {
    RegisterArchiveFormats();
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
}

void OnModal(const std::function<bool(QWidget*)>& match, const std::function<void(QWidget*)>& act) {
    auto* timer = new QTimer;
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, match, act] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->isModal() && match(widget)) {
                // Stopped before act runs: act may spin the event loop itself, and another tick
                // would then run it a second time.
                timer->stop();
                timer->deleteLater();
                act(widget);
                return;
            }
        }
        if (waited->elapsed() > kPatienceMs) {
            ADD_FAILURE() << "no such modal window appeared";
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void AnswerBox(QMessageBox::StandardButton button, QString* text) {
    OnModal<QMessageBox>([button, text](QMessageBox& box) {
        if (text) *text = box.text();
        QAbstractButton* answer = box.button(button);
        ASSERT_NE(answer, nullptr);
        QTest::mouseClick(answer, Qt::LeftButton);
    });
}

void EditComments(DialogsWindow& shown, int row,
                  const std::function<void(TfrmEditComments&)>& act) {
    ClickRow(shown.window, row);
    OnModal<TfrmEditComments>(act);
    shown.window.Command("mnuEditComment1")->trigger();
}

void Click(QAbstractButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

void ClickRow(TfrmVornZipMain& window, int row) {
    TZipView& view = window.ZipView1();
    const QRect rect = view.ListBox().visualRect(view.ListBox().model()->index(row, 0));
    // The row's rectangle gives only the height; half the width of section 0 keeps the click
    // inside the first column.
    QTest::mouseClick(view.ListBox().viewport(), Qt::LeftButton, {},
                      QPoint(view.SectionWidth(0) / 2, rect.center().y()));
}

} // namespace qm::testing
