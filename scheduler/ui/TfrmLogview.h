#pragma once
// "Log view": the run log as it was when the window opened, with clearing and
// printing.
#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>

class QPrinter;
class QTextEdit;

namespace qm {

class TRzBmpButton1;

class TfrmLogview final : public QDialog {
    Q_OBJECT

public:
    explicit TfrmLogview(std::filesystem::path programFolder, QWidget* parent = nullptr);

    // The question "Clear Log?": true for Yes. A Yes/No box by default.
    std::function<bool(const std::string& question)> Confirm;
    // The print dialog over the printer: true when confirmed. QPrintDialog by default.
    std::function<bool(QPrinter& printer)> ChoosePrinter;

    void btnClearLogClick();
    void btnPrintClick();
    void btnExitClick();

    QTextEdit* RichEdit1 = nullptr;
    TRzBmpButton1* btnClearLog = nullptr;
    TRzBmpButton1* btnPrint = nullptr;
    TRzBmpButton1* btnExit = nullptr;

private:
    void FormCreate();

    std::filesystem::path programFolder_;
};

// "View log": a TfrmLogview over the program folder's run log, shown modally.
void ShowLogview(const std::filesystem::path& programFolder, QWidget* owner);

} // namespace qm
