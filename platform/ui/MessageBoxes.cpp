/*
 * Shows messages and errors in Qt message boxes, after turning the UTF-8 text into a QString with
 * uniform line breaks.
 */
#include "platform/ui/MessageBoxes.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace qm::platform {

namespace {
QString BoxText(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Pairs must go first; otherwise the next step would turn "a\r\nb" into two line breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}
} // namespace

void MessageBoxes::ShowMessage(std::string_view text) {
    QMessageBox::information(owner_, QCoreApplication::applicationName(), BoxText(text));
}

void MessageBoxes::ShowError(std::string_view text) {
    QMessageBox::critical(owner_, QCoreApplication::applicationName(), BoxText(text));
}

} // namespace qm::platform
