#pragma once
// The comment editor: the comments of the open zip archive's entries one at a time,
// scrolled through, and the archive comment. Changes reach the archive only on OK.
#include "archiver/CommentSession.h"
#include "archiver/EngineHandlers.h"
#include "archiver/ui/DialogParts.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace qm {

class TfrmEditComments : public TActivatedDialog {
public:
    TfrmEditComments(ArchiverContext& context, TArchiverPrompts& prompts,
                     QWidget* parent = nullptr);

    // The stored name of the archive list's focused row when the editor opens (empty:
    // none).
    std::function<QString()> FocusedEntry;

    QLabel* lblArchive;
    QLabel* lblFilename;
    QLabel* Label4;
    QPlainTextEdit* Memo1;
    QScrollBar* ScrollBar1;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnEditMain;

protected:
    void done(int result) override;

private:
    void FormActivate() override;
    void btnOkClick();
    void btnEditMainClick();
    void ScrollBar1Scroll(int position);
    // Stores the entry being edited; false when its comment is refused.
    bool StoreCurrent();
    void ShowComment(const QString& text);
    QString EditedText() const;
    void ShowEntry(int index);
    bool RefuseLong(bool stored);

    ArchiverContext& context_;
    TArchiverPrompts& prompts_;
    TCommentSession session_;
    bool settingScroll_ = false;
};

} // namespace qm
