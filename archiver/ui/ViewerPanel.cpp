/*
 * Shows one file at a time on one page of a stack: text, web page, picture, information lines, or
 * a button for the desktop's viewer. ViewFile is the way in: it drops the previous file, asks
 * ViewerRoute which page fits, fills that page and then puts the file under watch, so that its
 * removal empties the panel. Find, save and print look at the current page; for the browser they
 * also need documentLoaded_, which tells a loaded file from a mere notice. Text for the
 * surrounding window leaves through the two labels, the callbacks and messages_.
 */
#include "archiver/ui/ViewerPanel.h"

#include "archiver/ArchiveExtensions.h"
#include "archiver/VersionLines.h"
#include "archiver/ViewerRouting.h"
#include "platform/Text.h"
#include "platform/ui/OwnKeyReleases.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace qm {

namespace {

// The hourglass for the lifetime of the guard.
class BusyCursor {
public:
    // Qt stacks override cursors, so each set needs exactly one restore.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Only web addresses reach the desktop's browser.
void OpenWebAddress(const QUrl& url) {
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

// The canonical path has links and ".." resolved and is empty for a missing file, which is
// therefore refused. The folder must be canonical too, and an empty one refuses everything. The
// added slash keeps "/a/bc/x" from passing as part of "/a/b".
bool Inside(const QString& path, const QString& folder) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && !folder.isEmpty() && canonical.startsWith(folder + '/');
}

} // namespace

// Answers the page's requests for images, style sheets and the page itself, admitting local files
// inside folder_ and nothing remote. The slash after the folder matters for relative names:
// against "/a/b/" the name "i.png" becomes "/a/b/i.png", but against "/a/b" it would become
// "/a/i.png".
QVariant TBrowserView::loadResource(int type, const QUrl& name) {
    const QUrl url = name.isRelative() ? QUrl::fromLocalFile(folder_ + '/').resolved(name) : name;
    // Refused with empty data, not a null answer, which the document would take as its cue
    // to read the file itself.
    if (!url.isLocalFile() || !Inside(url.toLocalFile(), folder_)) return QByteArray("");
    return QTextBrowser::loadResource(type, url);
}

// The labels and messages are held by reference and must outlive the panel.
TViewerPanel::TViewerPanel(QLabel& lblStatus, QLabel& StatusPos, platform::UserMessages& messages,
                           QWidget* parent)
    : QWidget(parent), lblStatus_(lblStatus), statusPos_(StatusPos), messages_(messages) {
    setObjectName("PanelView");
    // Another program may rename or remove the file shown.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { ForgetGoneFile(); });
    pages_ = new QStackedWidget;
    pages_->setObjectName("PageControl1");
    AddPage("TabText", CreateTextPage());

    browser_ = new TBrowserView;
    browser_->setObjectName("WebBrowser1");
    // Otherwise the browser would follow links by itself, past the handler below. There a local
    // link goes through ViewFile, so it gets the page that suits its type.
    browser_->setOpenLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.isLocalFile())
            ViewFile(url.toLocalFile());
        else
            OpenWebAddress(url);
    });
    AddPage("TabHTML", browser_);
    AddPage("TabImage", CreateImagePage());

    memo_ = new QPlainTextEdit;
    memo_->setObjectName("Memo1");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    AddPage("TabVersion", memo_);
    AddPage("TabAcrobat", CreateAcrobatPage());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    ShowPage("TabText");
}

// The object name is the key by which Page finds the page again, and it replaces a name the widget
// was given before.
QWidget* TViewerPanel::AddPage(const char* name, QWidget* page) {
    page->setObjectName(QString::fromLatin1(name));
    pages_->addWidget(page);
    return page;
}

// The name must be one passed to AddPage; the result of the search is dereferenced unchecked.
QWidget& TViewerPanel::Page(const char* name) const {
    return *pages_->findChild<QWidget*>(QString::fromLatin1(name));
}

QWidget* TViewerPanel::CreateTextPage() {
    searchText_ = new QLineEdit;
    searchText_->setObjectName("SearchText");
    searchText_->setToolTip(QStringLiteral("Enter a phrase to highlight in the file"));
    searchText_->installEventFilter(this);
    platform::KeepStrayKeyReleasesFrom(*searchText_);
    spinEdit_ = new QSpinBox;
    spinEdit_->setObjectName("SpinEdit1");
    spinEdit_->setRange(6, 32);
    spinEdit_->setSingleStep(1);
    // Set before the signal is connected: SpinEdit1Change uses editor_, which is created further
    // down.
    spinEdit_->setValue(8);
    connect(spinEdit_, &QSpinBox::valueChanged, this, &TViewerPanel::SpinEdit1Change);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Highlight")));
    bar->addWidget(searchText_, 1);
    bar->addWidget(new QLabel(QStringLiteral("Font Size")));
    bar->addWidget(spinEdit_);

    editor_ = new QPlainTextEdit;
    editor_->setObjectName("Editor");
    editor_->setReadOnly(true);
    editor_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Highlighting and size changes edit the document's formats; they need no undo history.
    editor_->setUndoRedoEnabled(false);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    // This size is in pixels, while the spin box works in points, so it holds until the box is
    // first changed.
    font.setPixelSize(12);
    editor_->setFont(font);
    // The selection stays visible without the focus.
    QPalette palette = editor_->palette();
    // Copies the active selection colours to the inactive state.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    editor_->setPalette(palette);
    connect(editor_, &QPlainTextEdit::cursorPositionChanged, this,
            &TViewerPanel::ShowCaretPosition);
    connect(editor_, &QPlainTextEdit::selectionChanged, this, &TViewerPanel::ShowCaretPosition);

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(editor_, 1);
    return page;
}

// The label keeps its own size inside the scroll area, so ShowPicture has to set it for each
// picture.
QWidget* TViewerPanel::CreateImagePage() {
    imageView_ = new QLabel;
    imageView_->setObjectName("ImageView");
    imageView_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scrollBox_ = new QScrollArea;
    scrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollBox_->setWidget(imageView_);
    scrollBox_->setWidgetResizable(false);
    return scrollBox_;
}

QWidget* TViewerPanel::CreateAcrobatPage() {
    auto* page = new QWidget;
    auto* open = new QPushButton(QStringLiteral("Open in the desktop's viewer"));
    open->setObjectName("btnOpenDocument");
    // acrobatFile_ is empty until ViewFile has met a document, and again after EmptyPages; the
    // button then does nothing.
    connect(open, &QPushButton::clicked, this, [this] {
        if (!acrobatFile_.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(acrobatFile_));
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        new QLabel(QStringLiteral("PDF documents are shown by the desktop's viewer.")));
    layout->addWidget(open, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return page;
}

// A null page or one that is not in the stack is ignored.
void TViewerPanel::ShowViewerPage(QWidget* page) {
    if (page && pages_->indexOf(page) >= 0) pages_->setCurrentWidget(page);
}

// The text gets a leading blank, so an empty text arrives as one space; EmptyPages sends a truly
// empty string instead.
void TViewerPanel::ShowStatusText(const QString& text) {
    if (OnStatusText) OnStatusText(' ' + text);
}

// The old file is dropped first, so a late change to it cannot empty the new view. A load error is
// kept until the page, the status text and the watch are in place, and only then shown, since the
// message may hold up the user.
void TViewerPanel::ViewFile(const QString& path) {
    editor_->clear();
    SetViewed({});
    const TViewerRoute route = ViewerRoute(path, QFileInfo(path).isFile());
    // This first switch handles the routes that end here without a watched file; the others share
    // the steps after the second switch.
    switch (route) {
    case TViewerRoute::Web:
        ShowPage("TabHTML");
        ShowWebAddress(path);
        ShowStatusText(path);
        return;
    // The text viewer is already empty by now, but the current page stays in front.
    case TViewerRoute::Missing:
        return;
    default:
        break;
    }
    ShowStatusText({});
    QString error;
    switch (route) {
    case TViewerRoute::WebFile:
        ShowStatusText(QStringLiteral("Loading ... ") + path);
        // The source also goes into the text viewer, ready for a switch to the text page.
        error = LoadText(path);
        ShowPage("TabHTML");
        ShowWebFile(path);
        break;
    case TViewerRoute::Picture:
        ShowPage("TabImage");
        ShowPicture(path);
        break;
    case TViewerRoute::Document:
        ShowPage("TabAcrobat");
        // Stored as an absolute path, so the button still finds the file after the current
        // directory changes.
        acrobatFile_ = QFileInfo(path).absoluteFilePath();
        break;
    case TViewerRoute::Program:
        ShowPage("TabVersion");
        ShowLines(VersionLines(path));
        break;
    case TViewerRoute::Binary:
        ShowPage("TabVersion");
        ShowLines({QStringLiteral("This is a binary file which cannot be displayed")});
        break;
    // The braces limit the hourglass to the loading; it is gone before an error is shown.
    default: {
        ShowPage("TabText");
        const BusyCursor busy;
        ShowStatusText(QStringLiteral("Loading ... ") + path);
        error = LoadText(path);
        break;
    }
    }
    ShowStatusText(path);
    SetViewed(QFileInfo(path).absoluteFilePath());
    if (!error.isEmpty()) messages_.ShowError(error.toStdString());
}

// Returns an empty string on success, else the message for the user. The file is read whole into
// memory. Both values go into a single arg call, so a "%2" inside the path is not taken for a
// placeholder.
QString TViewerPanel::LoadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString());
    const QByteArray bytes = file.readAll();
    editor_->setPlainText(QString::fromStdString(
        platform::Decode8BitText(std::string_view(bytes.constData(), bytes.size()))));
    editor_->document()->setModified(false);
    return {};
}

// With an empty resource folder the browser refuses every resource, and with documentLoaded_ false
// the find, save and print commands refuse this page.
void TViewerPanel::ShowWebAddress(const QString& address) {
    // Addresses go to the desktop's browser; this page only says so.
    browser_->SetResourceFolder({});
    documentLoaded_ = false;
    webFile_.clear();
    browser_->setPlainText(QStringLiteral("Opened in the desktop's browser: ") + address);
    OpenWebAddress(QUrl(address));
}

void TViewerPanel::ShowWebFile(const QString& path) {
    const QFileInfo file(path);
    // Must be set before the page is loaded, because loadResource checks even the page itself
    // against it. The canonical form is what Inside compares with.
    browser_->SetResourceFolder(file.absoluteDir().canonicalPath());
    webFile_ = file.absoluteFilePath();
    documentLoaded_ = true;
    const QString key = FileExtension(path).toLower();
    const QUrl url = QUrl::fromLocalFile(webFile_);
    // Qt lists its formats in lower case without a dot, so ".PNG" is looked up as "png".
    if (QImageReader::supportedImageFormats().contains(key.mid(1).toLatin1())) {
        browser_->setHtml(QStringLiteral("<img src=\"%1\">").arg(url.toString().toHtmlEscaped()));
    } else if (QStringList{".doc", ".xls", ".rtf", ".wav", ".midi", ".mid"}.contains(key)) {
        browser_->setPlainText(QStringLiteral("No preview for this file type."));
    } else {
        // Naming the type makes the browser treat the file as HTML whatever its extension.
        browser_->setSource(url, QTextDocument::HtmlResource);
    }
}

// The old picture is cleared first, so a file that cannot be read does not leave it on view.
void TViewerPanel::ShowPicture(const QString& path) {
    imageView_->clear();
    const QString key = FileExtension(path).toLower();
    if (key == ".wmf" || key == ".emf") {
        imageView_->setText(QStringLiteral("Windows metafiles cannot be displayed."));
        imageView_->adjustSize();
        return;
    }
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        imageView_->adjustSize();
        messages_.ShowError(reader.errorString().toStdString());
        return;
    }
    imageView_->setPixmap(QPixmap::fromImage(image));
    // Leaves a margin of 30 pixels to the right and below: a picture of 100 by 50 gets a label of
    // 130 by 80.
    imageView_->setFixedSize(image.width() + 30, image.height() + 30);
}

void TViewerPanel::ShowLines(const QStringList& lines) {
    memo_->clear();
    memo_->setPlainText(lines.join('\n'));
}

// Unlike ForgetGoneFile, which empties the pages quietly, this also tells the owner through
// OnClearViewer.
void TViewerPanel::ClearViewer() {
    EmptyPages();
    if (OnClearViewer) OnClearViewer();
}

// The watcher reports changed contents as well as removal. A file that still exists stays as it
// was loaded; it is not read again.
void TViewerPanel::ForgetGoneFile() {
    if (viewed_.isEmpty()) return;
    if (!QFileInfo::exists(viewed_)) {
        EmptyPages();
        return;
    }
    // A file put in its place by a rename is watched from now on.
    if (!watcher_.files().contains(viewed_)) watcher_.addPath(viewed_);
}

// The current page stays in front, only without content. SetViewed also ends the watch, so no
// later signal concerns the old file.
void TViewerPanel::EmptyPages() {
    editor_->clear();
    browser_->SetResourceFolder({});
    browser_->clear();
    documentLoaded_ = false;
    webFile_.clear();
    SetViewed({});
    imageView_->clear();
    memo_->clear();
    acrobatFile_.clear();
    if (OnStatusText) OnStatusText({});
}

// Keeps at most one path under watch, the one in viewed_. The checks for emptiness are there
// because Qt warns about an empty list or path.
void TViewerPanel::SetViewed(const QString& path) {
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    viewed_ = path;
    if (!viewed_.isEmpty()) watcher_.addPath(viewed_);
}

bool TViewerPanel::eventFilter(QObject* watched, QEvent* event) {
    // SearchTextKeyUp: Enter in the highlight box highlights.
    if (watched == searchText_ && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) StartClick();
    }
    // The key release is passed on even after it has started a highlight.
    return QWidget::eventFilter(watched, event);
}

// Works in two passes: the whole text is first set back to plain, which removes earlier marks,
// then each match is marked and counted. The search ignores case.
void TViewerPanel::StartClick() {
    editor_->setFocus();
    // Prevents a repaint for every match; it has to be switched on again below.
    editor_->setUpdatesEnabled(false);
    lblStatus_.clear();
    const QTextCursor remembered = editor_->textCursor();
    QTextDocument& document = *editor_->document();

    QTextCursor all(&document);
    // Joins all format changes into one edit, so the document reports them together and not match
    // by match.
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setForeground(Qt::black);
    plain.setFontPointSize(spinEdit_->value());
    plain.setFontWeight(QFont::Normal);
    plain.setFontUnderline(false);
    plain.setFontItalic(false);
    all.mergeCharFormat(plain);

    QTextCharFormat marked;
    marked.setForeground(QColor(255, 0, 0));
    marked.setFontWeight(QFont::Bold);
    marked.setFontUnderline(true);
    int count = 0;
    // An empty phrase matches nothing (it would never move on).
    const QString phrase = searchText_->text();
    // Each search starts behind the previous match, so matches do not overlap: "aa" is found twice
    // in "aaaa".
    for (QTextCursor found = phrase.isEmpty() ? QTextCursor() : document.find(phrase, 0);
         !found.isNull(); found = document.find(phrase, found)) {
        found.mergeCharFormat(marked);
        ++count;
    }
    all.endEditBlock();

    lblStatus_.setText(QStringLiteral("%1 Found").arg(count));
    editor_->setTextCursor(remembered);
    editor_->setUpdatesEnabled(true);
    editor_->viewport()->update();
}

// The widget's font serves text loaded later, the merged format the text already there.
void TViewerPanel::SpinEdit1Change(int size) {
    QFont font = editor_->font();
    font.setPointSize(size);
    editor_->setFont(font);
    // A highlight gave the text its own size; the new one applies to all of it.
    QTextCursor all(editor_->document());
    all.select(QTextCursor::Document);
    QTextCharFormat sized;
    sized.setFontPointSize(size);
    all.mergeCharFormat(sized);
}

void TViewerPanel::ShowCaretPosition() {
    const QTextCursor cursor = editor_->textCursor();
    statusPos_.setText(QString::asprintf("Line: %3d   Col: %3d", cursor.blockNumber() + 1,
                                         cursor.positionInBlock() + 1));
}

void TViewerPanel::btnFindClick() {
    if (pages_->currentWidget() == browser_ && !documentLoaded_) {
        messages_.ShowMessage("There is no document loaded");
        return;
    }
    if (OnShowFindWindow) OnShowFindWindow();
}

// Repeated calls walk through the text, because the match is selected and the next search starts
// at its end. In "ab ab" the search for "ab" selects 0 to 2, then 3 to 5, then fails. Without a
// selection it starts at the top, not at the caret.
bool TViewerPanel::FindDialog1Find(const QString& text, bool matchCase, bool wholeWord) {
    // On a loaded web page the page itself is searched, elsewhere the text viewer.
    const bool web = pages_->currentWidget() == browser_ && documentLoaded_;
    QTextDocument& document = web ? *browser_->document() : *editor_->document();
    const QTextCursor current = web ? browser_->textCursor() : editor_->textCursor();
    const int start = current.hasSelection() ? current.selectionEnd() : 0;
    QTextDocument::FindFlags flags;
    if (matchCase) flags |= QTextDocument::FindCaseSensitively;
    if (wholeWord) flags |= QTextDocument::FindWholeWords;
    const QTextCursor found = text.isEmpty() ? QTextCursor() : document.find(text, start, flags);
    // An empty search text ends here too. The selection is left alone, so a repeat fails again
    // until it changes.
    if (found.isNull()) {
        QApplication::beep();
        lblStatus_.setText(QStringLiteral("End of File Reached"));
        messages_.ShowMessage("End of File Reached");
        return false;
    }
    if (web)
        browser_->setTextCursor(found);
    else
        editor_->setTextCursor(found);
    return true;
}

// QSaveFile writes to a temporary file and replaces the target on commit. Since commit is reached
// only after all bytes were written, a failure leaves an existing file as it was.
bool TViewerPanel::SaveText(const QString& file, const QByteArray& bytes) {
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return true;
    messages_.ShowError(
        QStringLiteral("Cannot create file \"%1\". %2").arg(file, out.errorString()).toStdString());
    return false;
}

// The text page is written as UTF-8, whatever encoding the file had. The other pages save nothing,
// except the browser.
void TViewerPanel::btnSaveAsClick() {
    const QString name = SaveAsDefaultName(lblStatus_.text());
    if (pages_->currentWidget() == &Page("TabText")) {
        const QString file = QFileDialog::getSaveFileName(this, QString(), name);
        if (file.isEmpty()) return;
        QString text = editor_->toPlainText();
        if (!text.isEmpty()) text += '\n';
        SaveText(file, text.toUtf8());
    } else if (pages_->currentWidget() == browser_) {
        if (!documentLoaded_) {
            messages_.ShowMessage("There is no document to save");
            return;
        }
        const QString file = QFileDialog::getSaveFileName(this, QString(), name);
        if (file.isEmpty()) return;
        // The saved copy is made from the bytes on disk, not from the browser's rendering, and so
        // needs the file to be still there.
        QFile source(webFile_);
        if (!source.open(QIODevice::ReadOnly)) {
            messages_.ShowError(source.errorString().toStdString());
            return;
        }
        SaveText(file, source.readAll());
    }
}

void TViewerPanel::UndoText() {
    editor_->undo();
}

void TViewerPanel::CutText() {
    editor_->cut();
}

void TViewerPanel::CopyText() {
    editor_->copy();
}

// The text viewer is read-only, so a paste takes effect in the highlight box alone.
void TViewerPanel::PasteText() {
    if (searchText_->hasFocus())
        searchText_->paste();
    else
        editor_->paste();
}

// The check for a document comes before the printer dialog, so the user is not asked for settings
// in vain.
void TViewerPanel::btnPrintClick() {
    const bool web = pages_->currentWidget() == browser_;
    if (web && !documentLoaded_) {
        messages_.ShowMessage("There is no document to print");
        return;
    }
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (web) {
        browser_->print(&printer);
    } else if (pages_->currentWidget() == &Page("TabText")) {
        printer.setDocName(lblStatus_.text());
        editor_->print(&printer);
    }
}

} // namespace qm
