#pragma once
// The UU/XX encoder window (modeless): the file to encode, the output, the volume size
// and the method; OK runs the main window's encoder.
#include "archiver/EngineHandlers.h"
#include "archiver/ui/DialogParts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qm {

class TfrmUUEncode : public TActivatedDialog {
public:
    TfrmUUEncode(ArchiverContext& context, TArchiverPrompts& prompts, QWidget* parent = nullptr);

    // The open dialog of the browse button: the chosen file, or empty. Arguments: the
    // title and the starting file.
    std::function<QString(const QString&, const QString&)> OpenDialog;

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QRadioButton* rbUUencode;
    QRadioButton* rbXXencode;
    QCheckBox* cbWriteTable;
    QPushButton* btnOK;
    QPushButton* btnClose;
    QPushButton* BitBtn1;
    QPushButton* btnSelectDir;

private:
    void FormActivate() override;
    void btnOKClick();
    void Edit1Change();
    void BitBtn1Click();
    void btnSelectDirClick();
    void EncodeMethod1Click();
    void Encode();

    ArchiverContext& context_;
    TArchiverPrompts& prompts_;
};

// Whether the two names are one file (same device and inode); names that do not
// exist are compared as absolute paths.
bool SameFile(const QString& a, const QString& b);

} // namespace qm
