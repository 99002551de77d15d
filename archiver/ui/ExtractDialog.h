#pragma once
// The extract dialog: the target folder (a folders-only tree and a path box) and the
// extraction choices that the Extract command reads back.
#include "archiver/ExtractSettings.h"
#include "archiver/ui/DialogParts.h"

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QRadioButton;
class QTreeView;

namespace qm {

class TfrmExtract : public TActivatedDialog {
public:
    explicit TfrmExtract(QWidget* parent = nullptr);

    // The number of selected rows of the archive list when the dialog is shown.
    int SelectedRows = 0;

    // The tree and the target box start at folder.
    void StartIn(const QString& folder);
    bool AllFiles() const;
    TExtractOptions Options() const;

    void FormActivate() override;
    void RadioGroup1Click();
    void StShellTreeView1FolderSelected(const QModelIndex& index);
    void Button1Click();
    void BitBtn1Click();

    // The parts, for the tests.
    QLineEdit& Edit1() const { return *Edit1_; }
    QTreeView& StShellTreeView1() const { return *tree_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFileSystemModel* model_;
    QTreeView* tree_;
    QLineEdit* Edit1_;
    QComboBox* ComboBox1_;
    QCheckBox* CheckBox1_;
    QCheckBox* CheckBox2_;
    QCheckBox* CheckBox3_;
    QRadioButton* selectedFiles_;
    QRadioButton* allFiles_;
};

} // namespace qm
