/*
 * Shows the run log in a read-only viewer and can clear or print it. The log is read once, in
 * FormCreate, so entries written later do not appear in an open window. Printing works on the text
 * in the viewer, not on the file, while clearing acts on both. The question and the printer choice
 * go through the replaceable functions Confirm and ChoosePrinter.
 */
#include "scheduler/ui/TfrmLogview.h"

#include "common/SkinForm.h"
#include "scheduler/SchedLog.h"
#include "scheduler/ui/DialogButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace qm {

namespace {

// The document name given to the print job.
constexpr const char* kPrintJob = "Quillmark Log";

} // namespace

TfrmLogview::TfrmLogview(std::filesystem::path programFolder, QWidget* parent)
    : QDialog(parent), programFolder_(std::move(programFolder)) {
    setObjectName("frmLogview");
    setWindowTitle("Log view");
    // Anything but Yes counts as a refusal, including closing the box.
    Confirm = [this](const std::string& question) {
        return QMessageBox::question(this, windowTitle(), QString::fromStdString(question),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    ChoosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
    auto* rows = new QVBoxLayout(this);
    auto* heading = new QLabel("View log", this);
    heading->setObjectName("lblHeading");
    QFont big = heading->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    heading->setFont(big);
    rows->addWidget(heading);
    rows->addWidget(new QLabel("This page displays the contents of the log file. ", this));
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->setReadOnly(true);
    RichEdit1->setAcceptRichText(false);
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rows->addWidget(RichEdit1, 1);
    auto* buttons = new QHBoxLayout;
    btnClearLog = DialogButton(this, "btnClearLog", "C&lear log");
    btnPrint = DialogButton(this, "btnPrint", "&Print log");
    btnExit = DialogButton(this, "btnExit", "&Close");
    buttons->addWidget(btnClearLog);
    buttons->addWidget(btnPrint);
    buttons->addStretch(1);
    buttons->addWidget(btnExit);
    rows->addLayout(buttons);
    resize(640, 420);
    connect(btnClearLog, &QAbstractButton::clicked, this, &TfrmLogview::btnClearLogClick);
    connect(btnPrint, &QAbstractButton::clicked, this, &TfrmLogview::btnPrintClick);
    connect(btnExit, &QAbstractButton::clicked, this, &TfrmLogview::btnExitClick);
    FormCreate();
}

void TfrmLogview::FormCreate() {
    // Set as plain text, so log entries that look like markup are shown as written.
    RichEdit1->setPlainText(QString::fromStdString(ReadSchedLog(programFolder_)));
    ApplySkin(this);
}

// After a refusal both the log and the viewer stay as they are.
void TfrmLogview::btnClearLogClick() {
    if (!Confirm("Clear Log?")) return;
    ClearSchedLog(programFolder_);
    RichEdit1->clear();
}

void TfrmLogview::btnPrintClick() {
    QPrinter printer;
    printer.setDocName(kPrintJob);
    // Cancelling the print dialog ends here, before the document is copied.
    if (!ChoosePrinter(printer)) return;
    // The viewer scrolls sideways to a long line's end; on paper it wraps.
    const std::unique_ptr<QTextDocument> page(RichEdit1->document()->clone());
    // The option is a copy, so it has to be set back on the page to take effect. The page is
    // itself a clone, so the viewer keeps its unwrapped lines.
    QTextOption option = page->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    page->setDefaultTextOption(option);
    page->print(&printer);
}

void TfrmLogview::btnExitClick() {
    accept();
}

// exec returns only when the window is closed, so the dialog can live on the stack.
void ShowLogview(const std::filesystem::path& programFolder, QWidget* owner) {
    TfrmLogview logview(programFolder, owner);
    logview.exec();
}

} // namespace qm
