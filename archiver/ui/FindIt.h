#pragma once
// The find window (modeless, on top): "Find Next" runs the viewer's find.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace qm {

class TfrmFindIt : public QDialog {
public:
    explicit TfrmFindIt(QWidget* parent = nullptr);

    // The viewer's find: the text, whole words only, case sensitive.
    std::function<void(const QString&, bool, bool)> FindDialog1Find;

    QLineEdit* FindText;
    QCheckBox* WholeWord;
    QCheckBox* MatchCase;
    QPushButton* btnFind;
    QPushButton* btnCancel;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnFindClick();
};

} // namespace qm
