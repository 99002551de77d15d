/*
 * Joins Qt's two scroll bars to settings objects and turns desktop drops into lists of found
 * files. A change of a bar's value, by the user or by a setter, reaches Scrolled and from there
 * OnChange. A drop is reduced to local paths and passed to DropFiles, which fires its events in
 * the order start, files, end.
 */
#include "archive/view/ScrlBox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include <sys/stat.h>

namespace qm {

TScrlBar::TScrlBar(TScrlBox& owner, QScrollBar& bar, TScrollBarKind kind)
    : owner_(owner), bar_(bar), kind_(kind) {
    // Set before the signals are connected, so the owner, still under construction, is not called.
    // The lambdas hold this, so the object must stay at its address.
    bar_.setRange(0, 100);
    bar_.setPageStep(10);
    bar_.setSingleStep(1);
    QObject::connect(&bar_, &QScrollBar::sliderMoved, &bar_, [this](int value) { Track(value); });
    QObject::connect(&bar_, &QScrollBar::valueChanged, &bar_, [this] { owner_.Scrolled(*this); });
}

int TScrlBar::Min() const { return bar_.minimum(); }
int TScrlBar::Max() const { return bar_.maximum(); }
// A maximum below the minimum is raised to it: SetRange(10, 5) gives 10 to 10.
void TScrlBar::SetRange(int min, int max) { bar_.setRange(min, max < min ? min : max); }
int TScrlBar::Page() const { return bar_.pageStep(); }
void TScrlBar::SetPage(int page) { bar_.setPageStep(page); }
int TScrlBar::Position() const { return bar_.value(); }
void TScrlBar::SetPosition(int position) { bar_.setValue(position); }
int TScrlBar::SmallChange() const { return bar_.singleStep(); }
void TScrlBar::SetSmallChange(int step) { bar_.setSingleStep(step); }
int TScrlBar::LargeChange() const { return bar_.pageStep(); }
// Shares the page step with SetPage, so setting either changes both.
void TScrlBar::SetLargeChange(int step) { bar_.setPageStep(step); }

// visible_ keeps what was asked for. A visible bar still appears only when its range needs it.
void TScrlBar::SetVisible(bool visible) {
    visible_ = visible;
    const auto policy = visible ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (kind_ == TScrollBarKind::Horizontal)
        owner_.setHorizontalScrollBarPolicy(policy);
    else
        owner_.setVerticalScrollBarPolicy(policy);
}

// With a ThumbValue of 10, a drag to 37 lands on 30. The divisor is at least 1 by SetThumbValue,
// and setValue brings a result below the minimum back into the range.
void TScrlBar::Track(int value) {
    bar_.setValue(value - value % thumbValue_);
}

TScrlBox::TScrlBox(QWidget* parent)
    : QAbstractScrollArea(parent), horz_(*this, *horizontalScrollBar()),
      vert_(*this, *verticalScrollBar()) {
    resize(185, 97);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void TScrlBox::Scrolled(TScrlBar& bar) {
    if (OnChange) OnChange(bar, bar.Kind());
}

// The contents are placed by Scrolled, not moved pixel by pixel.
void TScrlBox::scrollContentsBy(int, int) {}

void TScrlBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (OnResize) OnResize(*this);
}

void TScrlBox::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TScrlBox::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// URLs that are not local files are left out. If none remains, the start and end events still
// fire.
void TScrlBox::dropEvent(QDropEvent* event) {
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) names.append(url.toLocalFile());
    event->acceptProposedAction();
    DropFiles(names);
}

void TScrlBox::DropFiles(const QStringList& names) {
    QString mask = QStringLiteral("*.*");
    if (OnDroppedFilesStart) OnDroppedFilesStart(*this, mask);
    if (mask.isEmpty()) mask = QStringLiteral("*.*");
    TDroppedFiles files;
    for (const QString& name : names) {
        struct stat st {};
        // stat follows links, so a link to a folder counts as a folder and a dangling link is left
        // out.
        if (name.isEmpty() || ::stat(QFile::encodeName(name).constData(), &st) != 0) continue;
        TDroppedFile file{name, {S_ISDIR(st.st_mode), st.st_size, st.st_mtime, st.st_mode}};
        if (file.Data.IsFolder) file.Name = name.endsWith('/') ? name + mask : name + '/' + mask;
        files.push_back(std::move(file));
    }
    if (!files.empty() && OnDroppedFiles) OnDroppedFiles(*this, files);
    if (OnDroppedFilesEnd) OnDroppedFilesEnd(*this);
}

} // namespace qm
