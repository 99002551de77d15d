/*
 * Collects a search text and two switches and hands them to a callback, which does the searching.
 * A find starts from the button, from Enter being released, or from a mouse button released in the
 * text box. The box's key releases are led to the window's own handler by the event filter, so
 * Enter works the same in both places. The window stays open after a find, so the next one can
 * follow at once.
 */
#include "archiver/ui/FindIt.h"

#include "archiver/ui/DialogParts.h"
#include "platform/ui/OwnKeyReleases.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {

TfrmFindIt::TfrmFindIt(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("frmFindIt");
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Find what")), 0, 0);
    FindText = new QLineEdit;
    FindText->setObjectName("FindText");
    FindText->installEventFilter(this);
    grid->addWidget(FindText, 0, 1);
    WholeWord = new QCheckBox(QStringLiteral("Match whole word only"));
    WholeWord->setObjectName("WholeWord");
    MatchCase = new QCheckBox(QStringLiteral("Match Case"));
    MatchCase->setObjectName("MatchCase");
    grid->addWidget(WholeWord, 1, 0, 1, 2);
    grid->addWidget(MatchCase, 2, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    // With autoDefault off, pressing Enter clicks no button. Otherwise the press would run one
    // find and the release another.
    btnFind = NamedButton(QStringLiteral("Find Next"), "btnFind");
    btnCancel = NamedButton(QStringLiteral("Cancel"), "btnCancel");
    buttons->addWidget(btnFind);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 3, 1);
    connect(btnFind, &QPushButton::clicked, this, [this] { btnFindClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { close(); });
    // The window acts on Enter released: not on the one that closed "End of File
    // Reached", which would find again and say so again.
    platform::KeepStrayKeyReleasesFrom(*FindText);
    platform::KeepStrayKeyReleasesFrom(*this);
}

void TfrmFindIt::btnFindClick() {
    // Until a callback is set, a find does nothing. An empty text is not held back here; the
    // callback receives it as it is.
    if (FindDialog1Find)
        FindDialog1Find(FindText->text(), WholeWord->isChecked(), MatchCase->isChecked());
}

bool TfrmFindIt::eventFilter(QObject* watched, QEvent* event) {
    // The mouse release is not swallowed: it goes on to the box, which still needs it to finish
    // placing the cursor or selecting.
    if (watched == FindText && event->type() == QEvent::MouseButtonRelease) btnFindClick();
    // The window previews the keys of the box.
    if (watched == FindText && event->type() == QEvent::KeyRelease) {
        keyReleaseEvent(static_cast<QKeyEvent*>(event));
        // The release ends here, since the box could let it travel on to the window, where the
        // same Enter would start a second find.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmFindIt::keyReleaseEvent(QKeyEvent* event) {
    // Key_Return is the main key and Key_Enter the one on the keypad, so both have to be tested.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        btnFindClick();
    else
        QDialog::keyReleaseEvent(event);
}

} // namespace qm
