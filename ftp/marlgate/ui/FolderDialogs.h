#pragma once
// The two small modal dialogs of the remote tree's pop-up menu. OK ends the dialog
// with the modal result 1, Cancel and closing it otherwise with 2.
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace qm {
class TRzBmpButton1;
}

namespace qm::marlgate {

inline constexpr int kModalOk = 1;
inline constexpr int kModalCancel = 2;

class FolderDialog : public QDialog {
    Q_OBJECT
public:
    TRzBmpButton1* btnOK;
    TRzBmpButton1* btnCancel;

    void btnOKClick() { done(kModalOk); }
    void btnCancelClick() { done(kModalCancel); }
    void reject() override { done(kModalCancel); }

protected:
    FolderDialog(QWidget* owner, const QString& caption, const QString& okCaption);
    // Adds the buttons under what the dialog put in Body() and applies the skin.
    void Finish();
    QVBoxLayout* Body() { return body_; }

private:
    QVBoxLayout* body_;
};

class TfrmNewFolder : public FolderDialog {
    Q_OBJECT
public:
    explicit TfrmNewFolder(QWidget* owner);
    QLineEdit* NewFolderName;

    // Shows the dialog modally; the trimmed name when it ended with OK and one was given.
    static std::optional<QString> Ask(QWidget* owner);
};

class TfrmDelFolder : public FolderDialog {
    Q_OBJECT
public:
    explicit TfrmDelFolder(QWidget* owner);
    QLabel* FolderName;

    // Shows the dialog modally with the folder's name; true when it ended with OK.
    static bool Confirm(QWidget* owner, const QString& folder);
};

} // namespace qm::marlgate
