#pragma once
// The add-files dialog: chooses the writer of a new archive and, for every write,
// gives the writer in CurrentWriter its masks, attributes, method, password and other
// settings.
#include "archiver/ArchiverContext.h"
#include "archiver/ui/DialogParts.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;

namespace qm {

class TfrmAddFiles : public TActivatedDialog {
public:
    // mainTag: the main window's memory of the writer chosen last.
    TfrmAddFiles(ArchiverContext& context, int& mainTag, QWidget* parent = nullptr);

    // The archive the dialog is for (the name chosen in the main window's open dialog).
    QString ArchiveName;

    void FormActivate() override;
    void DefineCompressorClick(int tag);
    void InitializeNewCompressComponent();
    void SetAttributeCtls();
    void SetCompressMethodState();
    void ComboBox1Change();
    void AddTypedSpec();
    void btnAddFilesClick();
    void btnSelectDirClick();
    void btnPasswordClick();
    void btnOKClick();

    // The parts, for the tests.
    QRadioButton* FormatRadio(int tag) const { return radios_[tag]; }
    QListWidget& FileList() const { return *lstFileSpec_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    QListWidget* VisibleList() const;
    void EnableOkByList();
    void RemoveSelected();
    void RemoveAll();
    void rgEditListClick();

    ArchiverContext& context_;
    int& mainTag_;
    bool defining_ = false;
    QRadioButton* radios_[10] = {};
    QComboBox* ComboBox1_;
    QComboBox* ComboBox2_;
    QComboBox* ComboBox3_;
    QButtonGroup* rgSwitch_;
    QGroupBox* rgDeflateTypeBox_;
    QButtonGroup* rgDeflateType_;
    QCheckBox* attrBoxes_[6];
    QCheckBox* attrExBoxes_[6];
    QCheckBox* cbRecurseDirs_;
    QCheckBox* cbEncryptHeaders_;
    QPushButton* btnPassword_;
    QLineEdit* edtCurrentDir_;
    QLineEdit* edtFileSpec_;
    QListWidget* lstFileSpec_;
    QListWidget* lstExcludeSpec_;
    QButtonGroup* rgEditList_;
    QPushButton* btnOK_;
    QPushButton* btnRemove_;
    QMenu* PopupMenu1_;
};

} // namespace qm
