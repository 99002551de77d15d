/*
 * Hands an address to the desktop only after IsWebAddress has accepted it; other text ends in a
 * message and false.
 */
#include "scheduler/ui/HomeSite.h"

#include "platform/ui/MessageBoxes.h"

#include <QDesktopServices>
#include <QUrl>

namespace qm {

bool IsWebAddress(std::string_view address) {
    const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())),
                   QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Strict parsing rejects malformed text instead of mending it, and the host test turns away an
    // address such as "https:", which has only a scheme.
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

bool OpenWebAddress(std::string_view address, QWidget* owner) {
    if (!IsWebAddress(address)) {
        platform::MessageBoxes(owner).ShowError("Not a web address: " + std::string(address));
        return false;
    }
    return QDesktopServices::openUrl(
        QUrl(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()))));
}

} // namespace qm
