#pragma once
// The question about a file that extraction would overwrite: its name (editable), Yes,
// No or Cancel, and "Don't ask again".
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

namespace qm {

class TfrmOverwrite : public QDialog {
public:
    explicit TfrmOverwrite(QWidget* parent = nullptr);
    // The results of the Yes and No buttons (Cancel rejects).
    enum { Yes = 6, No = 7 };

    QLineEdit* Edit1;
    QCheckBox* DontAskAgain;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace qm
