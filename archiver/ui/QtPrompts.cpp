/*
 * Puts questions and messages to the user in modal Qt dialogs and turns the button pressed into a
 * TAnswer or a bool. Calls that show a dialog block in exec() until it is closed. The overwrite
 * dialog is a member used again for each question, the other boxes are built per call.
 */
#include "archiver/ui/QtPrompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace qm {

namespace {

QString Shown(QString text) {
    // Makes each '\r' a line break, so "a\rb" is shown on two lines.
    return text.replace('\r', '\n');
}

} // namespace

TAnswer TQtPrompts::AskOverwrite(QString& fileName, bool& dontAskAgain) {
    overwrite_.Edit1->setText(fileName);
    const int result = overwrite_.exec();
    // Name and tick are handed back after No and Cancel too, so the caller has to look at the
    // answer first.
    fileName = overwrite_.Edit1->text();
    dontAskAgain = overwrite_.DontAskAgain->isChecked();
    if (result == TfrmOverwrite::Yes) return TAnswer::Yes;
    return result == TfrmOverwrite::No ? TAnswer::No : TAnswer::Cancel;
}

bool TQtPrompts::InputQuery(const QString& title, const QString& prompt, QString& value,
                            bool masked) {
    QInputDialog box(parent_);
    box.setObjectName("InputQuery");
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    box.setTextValue(value);
    // On a refusal value keeps what the caller put in.
    if (box.exec() != QDialog::Accepted) return false;
    value = box.textValue();
    return true;
}

TAnswer TQtPrompts::Ask(const QString& text, TButtons buttons, bool information) {
    using B = QMessageBox::StandardButton;
    QMessageBox::StandardButtons shown;
    switch (buttons) {
    case TButtons::YesNo:
        shown = B::Yes | B::No;
        break;
    case TButtons::OkCancel:
        shown = B::Ok | B::Cancel;
        break;
    case TButtons::YesNoCancelIgnore:
        shown = B::Yes | B::No | B::Cancel | B::Ignore;
        break;
    }
    QMessageBox box(information ? QMessageBox::Information : QMessageBox::Question,
                    QApplication::applicationName(), Shown(text), shown, parent_);
    switch (box.exec()) {
    case B::Yes:
        return TAnswer::Yes;
    case B::No:
        return TAnswer::No;
    case B::Ok:
        return TAnswer::Ok;
    case B::Ignore:
        return TAnswer::Ignore;
    // Takes in the Cancel button and codes not listed above.
    default:
        return TAnswer::Cancel;
    }
}

void TQtPrompts::Message(const QString& text) {
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), Shown(text),
                    QMessageBox::Ok, parent_);
    box.exec();
}

void TQtPrompts::ProcessMessages() {
    QCoreApplication::processEvents();
}

} // namespace qm
