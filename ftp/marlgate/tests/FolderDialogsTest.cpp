// The folder dialogs' modal results and what their callers take from them.
#include "common/RzBmpButton1.h"
#include "common/tests/QtTestApplication.h"
#include "ftp/marlgate/ui/FolderDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace qm::marlgate {
namespace {

// Runs `act` on the modal dialog once it is shown.
void WhenShown(std::function<void(QDialog&)> act) {
    // The zero timer fires only once an event loop runs, which is the dialog's own, so this must
    // be called before the dialog opens. `act` is copied because this function has returned by
    // then.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failed assertion leaves only this lambda, so `act` never gets a null dialog.
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

// Blanks decide only whether there is a name at all: "   " gives no result, but "new dir " comes
// back with its blank untrimmed.
TEST(FolderDialogs, NewFolderNameOnlyWithOkAndText) {
    const struct {
        const char* name;
        QString typed;
        const char* button; // null: close the window
        std::optional<QString> result;
    } cases[] = {
        {"ok", "docs", "btnOK", QString("docs")},
        {"ok keeps the blanks", "new dir ", "btnOK", QString("new dir ")},
        {"ok with a blank name", "   ", "btnOK", std::nullopt},
        {"ok with no name", "", "btnOK", std::nullopt},
        {"cancel", "docs", "btnCancel", std::nullopt},
        {"closed", "docs", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing `c` by reference is sound, since Ask does not return before the dialog is
        // closed.
        WhenShown([&c](QDialog& dialog) {
            QTest::keyClicks(dialog.findChild<QLineEdit*>("NewFolderName"), c.typed);
            if (c.button) {
                QTest::mouseClick(dialog.findChild<TRzBmpButton1*>(c.button), Qt::LeftButton);
            } else {
                dialog.close();
            }
        });
        EXPECT_EQ(TfrmNewFolder::Ask(nullptr), c.result);
    }
}

TEST(FolderDialogs, ModalResults) {
    const struct {
        const char* button;
        int result;
    } cases[] = {{"btnOK", kModalOk}, {"btnCancel", kModalCancel}, {nullptr, kModalCancel}};
    for (const auto& c : cases) {
        TfrmDelFolder dialog(nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Delete Folder");
        // The label holds this placeholder until Confirm puts the folder's name in, as the end of
        // the test checks.
        EXPECT_EQ(dialog.FolderName->text(), "Folder Name");
        WhenShown([&c](QDialog& shown) {
            if (c.button) {
                QTest::mouseClick(shown.findChild<TRzBmpButton1*>(c.button), Qt::LeftButton);
            } else {
                // Escape must give the same result as the Cancel button.
                QTest::keyClick(&shown, Qt::Key_Escape);
            }
        });
        EXPECT_EQ(dialog.exec(), c.result);
    }
    QString label;
    WhenShown([&label](QDialog& shown) {
        // The text is copied before the click, because the click ends the dialog and Confirm owns
        // it.
        label = shown.findChild<QLabel*>("FolderName")->text();
        QTest::mouseClick(shown.findChild<TRzBmpButton1*>("btnOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(TfrmDelFolder::Confirm(nullptr, "old-logs"));
    EXPECT_EQ(label, "old-logs");
}

} // namespace
} // namespace qm::marlgate
