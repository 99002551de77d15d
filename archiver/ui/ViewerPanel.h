#pragma once
// The viewer beneath the archive list: one file at a time on one of five pages (text,
// web page, picture, version information, PDF), with highlight, find, save and print.
#include "platform/UserMessages.h"

#include <QFileSystemWatcher>
#include <QTextBrowser>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QSpinBox;
class QStackedWidget;

namespace qm {

// The web page: shows local files only, and takes resources only from the folder of
// the file it shows; nothing is fetched from the network and no script runs.
class TBrowserView : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    // folder: where resources may come from; empty allows none.
    void SetResourceFolder(const QString& folder) { folder_ = folder; }
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString folder_;
};

class TViewerPanel : public QWidget {
public:
    // lblStatus and StatusPos: the window's status items the viewer writes to.
    TViewerPanel(QLabel& lblStatus, QLabel& StatusPos, platform::UserMessages& messages,
                 QWidget* parent = nullptr);

    void ViewFile(const QString& path);
    void ShowViewerPage(QWidget* page);
    void ShowStatusText(const QString& text);
    void ClearViewer();
    // Empties the viewer (not the archive list) when the file it shows is gone from the
    // disk, renamed or removed by this program or another.
    void ForgetGoneFile();
    void StartClick();
    void SpinEdit1Change(int size);
    void ShowCaretPosition();
    void btnFindClick();
    // Finds text after the selection (from the start without one); false and "End of File
    // Reached" when there is none.
    bool FindDialog1Find(const QString& text, bool matchCase, bool wholeWord);
    void btnSaveAsClick();
    void btnPrintClick();
    // The Edit menu on the text viewer; paste goes into the highlight box when it has the
    // focus.
    void UndoText();
    void CutText();
    void CopyText();
    void PasteText();

    // The status bar's simple text.
    std::function<void(const QString&)> OnStatusText;
    // The find window is shown and focused.
    std::function<void()> OnShowFindWindow;
    // The archive list is emptied (with the viewer).
    std::function<void()> OnClearViewer;

    // The parts, for the window and the tests.
    QStackedWidget& PageControl1() { return *pages_; }
    QWidget& Page(const char* name) const;
    QPlainTextEdit& Editor() { return *editor_; }
    TBrowserView& WebBrowser1() { return *browser_; }
    QLabel& ImageView() { return *imageView_; }
    QScrollArea& ScrollBox1() { return *scrollBox_; }
    QPlainTextEdit& Memo1() { return *memo_; }
    QLineEdit& SearchText() { return *searchText_; }
    QSpinBox& SpinEdit1() { return *spinEdit_; }
    bool DocumentLoaded() const { return documentLoaded_; }
    // The local file shown (absolute); empty when none.
    const QString& ViewedFile() const { return viewed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* CreateTextPage();
    QWidget* CreateImagePage();
    QWidget* CreateAcrobatPage();
    QWidget* AddPage(const char* name, QWidget* page);
    void ShowPage(const char* name) { ShowViewerPage(&Page(name)); }
    // The error text when the file cannot be read.
    QString LoadText(const QString& path);
    void ShowWebFile(const QString& path);
    void ShowWebAddress(const QString& address);
    void ShowPicture(const QString& path);
    void ShowLines(const QStringList& lines);
    bool SaveText(const QString& file, const QByteArray& bytes);
    // The pages and the status text show nothing.
    void EmptyPages();
    // The file shown, watched while it is.
    void SetViewed(const QString& path);

    QLabel& lblStatus_;
    QLabel& statusPos_;
    platform::UserMessages& messages_;
    QStackedWidget* pages_;
    QPlainTextEdit* editor_;
    QLineEdit* searchText_;
    QSpinBox* spinEdit_;
    TBrowserView* browser_;
    QScrollArea* scrollBox_;
    QLabel* imageView_;
    QPlainTextEdit* memo_;
    QString acrobatFile_;
    QString webFile_;
    QString viewed_;
    QFileSystemWatcher watcher_;
    bool documentLoaded_ = false;
};

} // namespace qm
