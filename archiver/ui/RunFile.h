#pragma once
// The run dialog: which entry to run, the parameters it gets (split into arguments,
// never given to a shell), and what to extract for it. OK prepares the runner.
#include "archiver/ArchiverContext.h"
#include "archiver/ui/DialogParts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

namespace qm {

class TfrmRunFile : public TActivatedDialog {
public:
    explicit TfrmRunFile(ArchiverContext& context, QWidget* parent = nullptr);

    // The stored name of the archive list's focused row when rows are selected, else empty.
    std::function<QString()> SelectedEntry;
    // The dialog's own open dialog: the chosen file, or empty.
    std::function<QString()> OpenDialog;

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* ButtonBrowse;
    QRadioButton* rbAll;
    QRadioButton* rbSingle;
    QCheckBox* cbRestoreDirs;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;

private:
    void FormActivate() override;
    void ButtonOKClick();
    void ButtonBrowseClick();

    ArchiverContext& context_;
};

} // namespace qm
