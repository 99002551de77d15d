#pragma once
// The test window: tests the open archive (or the entries of a file mask) with its own
// tester and lists a verdict line per entry.
#include "archive/formats/check/ZipCheck.h"
#include "archiver/EngineHandlers.h"
#include "archiver/TestVerdicts.h"
#include "archiver/ui/DialogParts.h"
#include "archiver/ui/QtEventPump.h"
#include "common/BatchedLines.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace qm {

class TfrmTestArchive : public TActivatedDialog {
public:
    TfrmTestArchive(ArchiverContext& context, TEngineHandlers& handlers, TArchiverPrompts& prompts,
                    QWidget* parent = nullptr);

    // The stored name of the archive list's focused row when rows are selected, else empty.
    std::function<QString()> SelectedEntry;

    TZipCheck ZipCheck1;
    QLineEdit* edtArchiveFile;
    QLineEdit* edtFileSpec;
    QCheckBox* cbRecurseDirs;
    QPushButton* btnOK;
    QPushButton* btnClose;
    QPlainTextEdit* Memo1;
    QLabel* StatusBar1;
    QProgressBar* Gauge1;
    QProgressBar* Gauge2;
    QLabel* pbxLed;

    void SetLedColor(bool busy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormActivate() override;
    void btnOKClick();
    void pbxLedClick();
    void WireZipCheck1();
    void Line(const QString& text) { lines_->Append(text); }

    ArchiverContext& context_;
    TEngineHandlers& handlers_;
    TArchiverPrompts& prompts_;
    TBatchedLines* lines_;
    TTestVerdicts verdicts_;
    QtEventPump progressPump_;
};

} // namespace qm
