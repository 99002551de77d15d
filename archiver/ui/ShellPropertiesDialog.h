#pragma once
// A small window with the properties of the shell browser's selection.
#include <QDialog>

class QLabel;

namespace qm {

struct TShellProperties;

class TfrmShellProperties : public QDialog {
public:
    explicit TfrmShellProperties(QWidget* parent);
    void Show(const TShellProperties& properties);
    // The value shown beside a caption ("Name", "Size", ...), for the tests.
    QString Value(const QString& caption) const;

private:
    QList<QPair<QString, QLabel*>> values_;
};

} // namespace qm
