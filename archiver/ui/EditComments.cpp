/*
 * Edits zip comments through a session object that stands between the text box and the archive.
 * Each showing loads the session, the scroll bar chooses an entry, and the text of the entry being
 * left is stored in the session before another is shown. The same box also serves the archive
 * comment, and the caption of btnEditMain tells which of the two is being edited. OK stores the
 * current entry and commits, while any other way out discards the session in done().
 */
#include "archiver/ui/EditComments.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace qm {

namespace {
// The two captions double as the mode flag that btnEditMainClick compares, so they must stay
// different from each other, and the button's text must be set only from them.
const QString kEditMain = QStringLiteral("&Edit main...");
const QString kEditFiles = QStringLiteral("&Edit file(s)...");
} // namespace

TfrmEditComments::TfrmEditComments(ArchiverContext& context, TArchiverPrompts& prompts,
                                   QWidget* parent)
    : TActivatedDialog(parent), context_(context), prompts_(prompts), session_(context.Zip1) {
    setObjectName("frmEditComments");
    setWindowTitle(QStringLiteral("-"));
    auto* grid = new QGridLayout(this);
    const auto label = [](const char* name) {
        auto* l = new QLabel;
        l->setObjectName(name);
        return l;
    };
    grid->addWidget(new QLabel(QStringLiteral("Archive:")), 0, 0);
    grid->addWidget(lblArchive = label("lblArchive"), 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("FileName:")), 1, 0);
    grid->addWidget(lblFilename = label("lblFilename"), 1, 1);
    grid->addWidget(Label4 = label("Label4"), 1, 2, Qt::AlignRight);
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName("Memo1");
    grid->addWidget(Memo1, 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Scroll File Comments:")), 3, 0);
    ScrollBar1 = new QScrollBar(Qt::Horizontal);
    ScrollBar1->setObjectName("ScrollBar1");
    ScrollBar1->setPageStep(0);
    grid->addWidget(ScrollBar1, 3, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    const auto button = [buttons](const QString& caption, const char* name) {
        QPushButton* b = NamedButton(caption, name);
        buttons->addWidget(b);
        return b;
    };
    btnOk = button(QStringLiteral("&Ok"), "btnOk");
    btnCancel = button(QStringLiteral("&Cancel"), "btnCancel");
    btnEditMain = button(kEditMain, "btnEditMain");
    grid->addLayout(buttons, 4, 0, 1, 3);
    resize(460, 300);

    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnEditMain, &QPushButton::clicked, this, [this] { btnEditMainClick(); });
    // A scroll acts when it ends: a click on the bar, or the release of the thumb.
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int position) {
        // The flag drops changes the dialog makes itself. While the thumb is held down nothing
        // happens either, so a drag from 1 to 7 does not store and show the entries in between.
        if (!settingScroll_ && !ScrollBar1->isSliderDown()) ScrollBar1Scroll(position);
    });
    connect(ScrollBar1, &QScrollBar::sliderReleased, this,
            [this] { ScrollBar1Scroll(ScrollBar1->value()); });
}

void TfrmEditComments::FormActivate() {
    context_.CurrentWriter = &context_.Zip1;
    const QString entry = FocusedEntry ? FocusedEntry() : QString();
    if (!session_.Load(context_.ArchiveFile(), context_.ArcType(), entry)) return;
    const int count = session_.Count();
    // Changing the range can force the old value into it, as when 9 becomes 4 in a range of 1 to
    // 4, and that emits valueChanged. Without the flag this would be taken for a scroll by the
    // user. Positions count from 1 and Tag() from 0, so tag 2 sits at position 3.
    settingScroll_ = true;
    ScrollBar1->setRange(1, count > 0 ? count : 1);
    if (count > 0) ScrollBar1->setValue(session_.Tag() + 1);
    settingScroll_ = false;
    lblArchive->setText(context_.ArchiveFile());
    // The dialog object is reused and may have been closed while the archive comment was being
    // edited, which leaves OK and the bar disabled and the caption switched. Each showing puts
    // them back to entry mode.
    btnOk->setEnabled(true);
    ScrollBar1->setEnabled(true);
    btnEditMain->setText(kEditMain);
    ShowEntry(session_.Tag());
}

void TfrmEditComments::ShowComment(const QString& text) {
    // setPlainText also clears the document's modified flag, which EditedText relies on to tell a
    // typed change from a freshly loaded comment.
    Memo1->setPlainText(text);
    Memo1->selectAll();
    Memo1->setFocus();
}

void TfrmEditComments::ShowEntry(int index) {
    session_.ShowEntry(index);
    lblFilename->setText(session_.FileName());
    Label4->setText(QStringLiteral("%1 of %2").arg(index + 1).arg(session_.Count()));
    ShowComment(session_.Comment());
}

// Takes the result of a store call and returns it unchanged, adding the message when it is false,
// so callers can wrap the store and test the outcome in one expression.
bool TfrmEditComments::RefuseLong(bool stored) {
    if (!stored)
        prompts_.Message(QStringLiteral("A comment may hold at most %1 bytes.")
                             .arg(TCommentSession::kMaxCommentBytes));
    return stored;
}

// An untouched box gives the comment as loaded, byte for byte.
QString TfrmEditComments::EditedText() const {
    // The box turns line ends into plain line feeds, so reading it back would alter a comment
    // stored with CR LF even if nobody typed.
    return Memo1->document()->isModified() ? Memo1->toPlainText() : session_.Comment();
}

bool TfrmEditComments::StoreCurrent() {
    // With nothing loaded there is nothing to store, and that counts as success so that OK can
    // still close the dialog.
    if (!session_.Loaded()) return true;
    return RefuseLong(session_.StoreEntry(EditedText()));
}

void TfrmEditComments::btnOkClick() {
    // A refused comment keeps the dialog open with the text still in the box, ready to be
    // shortened.
    if (!StoreCurrent()) return;
    session_.Commit();
    accept();
}

void TfrmEditComments::done(int result) {
    // Cancel, Esc and closing the window leave the archive as it is.
    if (result != Accepted) session_.Discard();
    QDialog::done(result);
}

void TfrmEditComments::ScrollBar1Scroll(int position) {
    // Releasing the thumb on the entry it started from ends here, so text already typed in the box
    // is not replaced.
    if (!session_.Loaded() || position - 1 == session_.Tag()) return;
    if (!StoreCurrent()) {
        // The entry stays open after a refusal, so the bar goes back to its position. The flag
        // keeps that move from calling this method again.
        settingScroll_ = true;
        ScrollBar1->setValue(session_.Tag() + 1);
        settingScroll_ = false;
        return;
    }
    ShowEntry(position - 1);
}

void TfrmEditComments::btnEditMainClick() {
    if (!session_.Loaded()) return;
    if (btnEditMain->text() == kEditMain) {
        // The box is about to be reused for the archive comment, so the entry's text must be
        // stored first. If it is refused, the mode does not change.
        if (!StoreCurrent()) return;
        btnOk->setEnabled(false);
        ScrollBar1->setEnabled(false);
        btnEditMain->setText(kEditFiles);
        session_.ShowArchiveComment();
        lblFilename->setText(QStringLiteral("*Editing the main archive comment"));
        Label4->clear();
        ShowComment(session_.Comment());
        return;
    }
    const QString text = EditedText();
    // The store runs only after Yes, and only a refused store keeps the archive comment on screen.
    // Any other answer drops the text and goes back to the entries.
    if (prompts_.Ask(QStringLiteral("Save main archive comment?"), TButtons::YesNo) ==
            TAnswer::Yes &&
        !RefuseLong(session_.StoreArchiveComment(text)))
        return;
    btnOk->setEnabled(true);
    ScrollBar1->setEnabled(true);
    btnEditMain->setText(kEditMain);
    ShowEntry(session_.Tag());
}

} // namespace qm
