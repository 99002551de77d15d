/*
 * Shows an archive's entries as a header over a list, both children of one scrolling viewport, and
 * passes keyboard, mouse, focus and drag events on to the owner's callbacks. Cell texts come from
 * the owner's model, while titles and alignments sit in a private model and widths in the header.
 * Both children are as wide as the columns together, or as the viewport if that is wider, and
 * slide left by the horizontal position. Vertical scrolling is done by the list's own hidden bar,
 * which is kept in step with the container's visible one. Painting, hit testing and the floating
 * edit all take column positions from the header's widths, so a width change goes through
 * LayoutContents.
 */
#include "archive/view/ZipView.h"

#include "common/QtColor.h"
#include "platform/ui/OwnKeyReleases.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <algorithm>

namespace qm {

namespace {

// Leaves all row painting to TarcListBox::DrawItem and tells the list how high a row is. The list
// is its parent and so owns it.
class TRowDelegate : public QStyledItemDelegate {
public:
    explicit TRowDelegate(TarcListBox& list) : QStyledItemDelegate(&list), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        list_.DrawItem(*painter, option.rect, index.row(),
                       option.state.testFlag(QStyle::State_Selected));
    }
    // Only the height matters. Qt stretches a row to the list's width, so a width of 1 never makes
    // the list want to scroll sideways by itself.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {1, height};
    }
    // Written by TZipView::SetItemHeight, which must then reset the list, because Qt keeps the row
    // sizes it has already measured.
    int height = 16;

private:
    TarcListBox& list_;
};

struct TColumnDefault {
    const char* title;
    int width;
};

// A section's number is also the model column that CellText reads, so this order has to match the
// column order of the owner's model. The widths add up to 1330 pixels.
constexpr TColumnDefault kDefaultColumns[] = {
    {"Filename", 120}, {"Date / Time", 100}, {"Packed", 75},     {"Unpacked", 75},
    {"Ratio", 70},     {"Method", 90},       {"Attr", 60},       {"Folder", 150},
    {"File Type", 120}, {"Crc", 90},         {"File Offset", 80}, {"Encrypted", 60},
    {"Volume ID", 120}, {"File Comment", 120},
};

// The floating edit's colours.
constexpr TColor kTipBackground = 0xEAFFFF;
constexpr TColor kTipText = 0x000000;

// The cast holds only while the list keeps the TRowDelegate its constructor installed; setting
// another delegate on the list would break it.
TRowDelegate& DelegateOf(QListView& list) {
    return *static_cast<TRowDelegate*>(list.itemDelegate());
}

} // namespace

// ---- TListHeader -------------------------------------------------------------------

TListHeader::TListHeader(TZipView& view) : QHeaderView(Qt::Horizontal, view.viewport()), view_(view) {
    setSectionsClickable(true);
    setSectionResizeMode(QHeaderView::Interactive);
    setStretchLastSection(false);
    // Lets a column be dragged down to no width at all; Qt would otherwise stop at a
    // style-dependent minimum.
    setMinimumSectionSize(0);
    // A click on the header leaves the keyboard focus where it was, normally in the list.
    setFocusPolicy(Qt::NoFocus);
    setHighlightSections(false);
}

// Paints one title cell completely, without the style. The section held down by the mouse gets red
// text, and the alignment comes from the section's own data.
void TListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, palette().button());
    painter->setPen(palette().mid().color());
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height, so it is shrunk to stay inside the section.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->setFont(font());
    painter->setPen(logicalIndex == pressed_ ? QColor(Qt::red) : QColor(Qt::black));
    // Half the font's pixel size, at least 1: a 13-pixel font indents the title by 6 pixels on
    // either side.
    const int indent = std::max(1, QFontInfo(font()).pixelSize() / 2);
    const Qt::Alignment horizontal = view_.SectionAlignment(logicalIndex) & Qt::AlignHorizontal_Mask;
    Qt::Alignment vertical = Qt::AlignVCenter;
    if (view_.HeaderTextVPos() == dtTop) vertical = Qt::AlignTop;
    if (view_.HeaderTextVPos() == dtBottom) vertical = Qt::AlignBottom;
    painter->drawText(rect.adjusted(indent, 1, -indent, -1), horizontal | vertical | Qt::TextSingleLine,
                      view_.SectionText(logicalIndex));
    painter->restore();
}

void TListHeader::mousePressEvent(QMouseEvent* event) {
    // logicalIndexAt gives -1 beyond the last section, which is also the value for nothing
    // pressed.
    if (event->button() == Qt::LeftButton) pressed_ = logicalIndexAt(event->position().toPoint());
    viewport()->update();
    QHeaderView::mousePressEvent(event);
}

void TListHeader::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = -1;
    viewport()->update();
    QHeaderView::mouseReleaseEvent(event);
}

// ---- TarcListBox -------------------------------------------------------------------

TarcListBox::TarcListBox(TZipView& view) : QListView(view.viewport()), view_(view) {
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    // Makes the list's vertical bar count pixels instead of rows. SyncVerticalRange relies on this
    // when it sets one row height as the small step.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden bars still hold a range and a value; TZipView copies them to the container's bar,
    // which stays in view while the list slides sideways.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Without tracking, moves would arrive only while a button is down and ShowCellTip would not
    // run on plain hovering.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    setItemDelegate(new TRowDelegate(*this));
    // The Return that closes a message box is released here once the box is gone.
    platform::KeepStrayKeyReleasesFrom(*this);
}

// Paints a whole row: background, icon, then the cells from left to right. Column positions are
// read from the header on each call, so a resized section needs only a repaint.
void TarcListBox::DrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const {
    painter.save();
    painter.fillRect(rect, selected ? ToQColor(view_.SelectColor()) : palette().base().color());
    const int itemHeight = view_.ItemHeight();
    if (view_.ShowIcons()) {
        const QIcon icon = view_.IconFor(row);
        // The icon is a square of one row height, starting 2 pixels from the left edge and centred
        // vertically in the row.
        const QRect square(rect.left() + 2, rect.top() + (rect.height() - itemHeight) / 2, itemHeight,
                           itemHeight);
        icon.paint(&painter, square);
    }
    painter.setPen(selected ? QColor(Qt::white) : palette().text().color());
    const TListHeader& header = view_.Header();
    for (int col = 0; col < header.count(); ++col) {
        const QRect cell(header.sectionPosition(col), rect.top(), header.sectionSize(col), rect.height());
        // With icons shown and 16-pixel rows, text in column 0 starts at 2 + 22 = 24 pixels; in
        // the other columns it starts at 2.
        const int indent = 2 + (col == 0 ? view_.IconOffset() : 0);
        painter.save();
        // Text is drawn at full length and cut off at the cell's edge, so a long one can't run
        // into the next column. The inner save and restore undo the clip before the separator is
        // drawn.
        painter.setClipRect(cell);
        painter.drawText(cell.adjusted(indent, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         view_.CellText(row, col));
        painter.restore();
        // The test is needed because Qt draws a pen of width 0 as a one-pixel line, not as
        // nothing.
        if (view_.SeperatorWidth() > 0) {
            painter.save();
            painter.setPen(QPen(ToQColor(view_.SeperatorColor()), view_.SeperatorWidth()));
            painter.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
            painter.restore();
        }
    }
    painter.restore();
}

// The order is: OnKeyDown, sideways scrolling, the list's own handling, then OnKeyPress with the
// first typed character. OnKeyDown gets the key by reference and can set it to 0 to stop
// everything after it.
void TarcListBox::keyPressEvent(QKeyEvent* event) {
    view_.RemoveCellTip();
    int key = event->key();
    if (view_.OnKeyDown) view_.OnKeyDown(view_, key, event->modifiers());
    if (key == 0 || view_.KeyScroll(event)) return;
    QListView::keyPressEvent(event);
    if (QChar typed = event->text().isEmpty() ? QChar() : event->text().front();
        !typed.isNull() && view_.OnKeyPress)
        view_.OnKeyPress(view_, typed);
}

void TarcListBox::keyReleaseEvent(QKeyEvent* event) {
    int key = event->key();
    if (view_.OnKeyUp) view_.OnKeyUp(view_, key, event->modifiers());
    QListView::keyReleaseEvent(event);
}

// The position is stored first, since the handlers and TLongEdit::Forward read it from the view.
// OnMouseDown runs after the list's own handling and so sees the new selection.
void TarcListBox::mousePressEvent(QMouseEvent* event) {
    view_.mousePos_ = event->position().toPoint();
    QListView::mousePressEvent(event);
    if (view_.OnMouseDown) view_.OnMouseDown(view_, event->button(), event->modifiers(), view_.mousePos_);
}

void TarcListBox::mouseMoveEvent(QMouseEvent* event) {
    view_.mousePos_ = event->position().toPoint();
    view_.ShowCellTip(view_.mousePos_);
    QListView::mouseMoveEvent(event);
    if (view_.OnMouseMove) view_.OnMouseMove(view_, event->modifiers(), view_.mousePos_);
}

void TarcListBox::mouseReleaseEvent(QMouseEvent* event) {
    view_.mousePos_ = event->position().toPoint();
    // Looked up before the list and OnMouseUp handle the release, as either may change the rows;
    // OnClick then reports the row that was under the pointer, or -1 for empty space.
    const QModelIndex index = indexAt(view_.mousePos_);
    QListView::mouseReleaseEvent(event);
    if (view_.OnMouseUp) view_.OnMouseUp(view_, event->button(), event->modifiers(), view_.mousePos_);
    if (event->button() == Qt::LeftButton && view_.OnClick)
        view_.OnClick(view_, index.isValid() ? index.row() : -1, view_.ColumnAt(view_.mousePos_.x()));
}

void TarcListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    view_.mousePos_ = event->position().toPoint();
    QListView::mouseDoubleClickEvent(event);
    if (view_.OnDblClick) view_.OnDblClick(view_);
}

void TarcListBox::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    if (view_.OnEnter) view_.OnEnter(view_);
}

void TarcListBox::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    if (view_.OnExit) view_.OnExit(view_);
}

void TarcListBox::startDrag(Qt::DropActions actions) {
    if (view_.OnStartDrag) view_.OnStartDrag(view_);
    QListView::startDrag(actions);
    if (view_.OnEndDrag) view_.OnEndDrag(view_, true);
}

// ---- TLongEdit ---------------------------------------------------------------------

TLongEdit::TLongEdit(TZipView& view, QWidget* parent) : QLineEdit(parent), view_(view) {
    setReadOnly(true);
    setFrame(false);
    // If the edit took the focus, the list would lose it and OnExit would fire merely because the
    // pointer rested on a long cell.
    setFocusPolicy(Qt::NoFocus);
    // Closing is what destroys the edit. Qt defers the deletion to the event loop, so a forwarded
    // click may close the edit while its own mouse handler is still running.
    setAttribute(Qt::WA_DeleteOnClose);
}

// Repeats a left-button event on the list's viewport, so a click on the edit selects the row below
// it. It uses the last position the list saw, which lies in the cell the edit was opened for;
// other buttons are dropped.
void TLongEdit::Forward(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    QWidget* target = view_.ListBox().viewport();
    const QPointF local(view_.LastMousePos());
    QMouseEvent forwarded(event->type(), local, target->mapToGlobal(local), event->button(),
                          event->buttons(), event->modifiers());
    QApplication::sendEvent(target, &forwarded);
}

void TLongEdit::mousePressEvent(QMouseEvent* event) { Forward(event); }
void TLongEdit::mouseReleaseEvent(QMouseEvent* event) { Forward(event); }
void TLongEdit::mouseDoubleClickEvent(QMouseEvent* event) { Forward(event); }

// ---- TZipView ----------------------------------------------------------------------

TZipView::TZipView(QAbstractItemModel& rows, QWidget* parent)
    : TScrlBox(parent), rows_(rows), sections_(std::make_unique<QStandardItemModel>(0, 0)) {
    setFrameShape(QFrame::StyledPanel);
    header_ = new TListHeader(*this);
    header_->setModel(sections_.get());
    list_ = new TarcListBox(*this);
    list_->setModel(&rows_);
    // This call and AddDefaultColumns below use header_ and list_, so both children must exist by
    // now.
    SetItemHeight(itemHeight_);
    connect(header_, &QHeaderView::sectionClicked, this, [this](int section) { HeaderSectionClick(section); });
    connect(header_, &QHeaderView::sectionResized, this, [this] { SectionResized(); });
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { SyncVerticalRange(); });
    // The other half of the link is in Scrolled, which writes back to the list only when the
    // values differ.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { VertScrollBar().SetPosition(value); });
    VertScrollBar().SetRange(0, 0);
    HorzScrollBar().SetRange(0, 0);
    AddDefaultColumns();
}

TZipView::~TZipView() {
    // The edit is a child of the top-level window, not of this control, so it would otherwise
    // outlive the view it refers to.
    RemoveCellTip();
    if (form_) form_->removeEventFilter(this);
}

void TZipView::AddDefaultColumns() {
    for (const TColumnDefault& column : kDefaultColumns)
        AddSection(QString::fromLatin1(column.title), column.width);
}

// There may be more sections than model columns; the cells of the surplus sections then stay
// blank.
QString TZipView::CellText(int row, int col) const {
    const QModelIndex index = rows_.index(row, col);
    return index.isValid() ? rows_.data(index, Qt::DisplayRole).toString() : QString();
}

int TZipView::SectionCount() const { return sections_->columnCount(); }

// Appends a section. The width can be set only after the column is inserted, because the header
// has no such section before that.
void TZipView::AddSection(const QString& title, int width, Qt::Alignment alignment) {
    const int section = sections_->columnCount();
    sections_->insertColumn(section);
    sections_->setHeaderData(section, Qt::Horizontal, title);
    sections_->setHeaderData(section, Qt::Horizontal, static_cast<int>(alignment), Qt::TextAlignmentRole);
    header_->resizeSection(section, width);
    // Needed even though resizing a section also leads to a layout: the header sends no signal
    // when the width equals the one the section already has.
    LayoutContents();
}

void TZipView::ClearSections() {
    sections_->setColumnCount(0);
    LayoutContents();
}

QString TZipView::SectionText(int section) const {
    return sections_->headerData(section, Qt::Horizontal).toString();
}

int TZipView::SectionWidth(int section) const { return header_->sectionSize(section); }
void TZipView::SetSectionWidth(int section, int width) { header_->resizeSection(section, width); }

Qt::Alignment TZipView::SectionAlignment(int section) const {
    return Qt::Alignment(sections_->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
}

QFont TZipView::HeaderFont() const { return header_->font(); }

void TZipView::SetHeaderFont(const QFont& font) {
    header_->setFont(font);
    header_->viewport()->update();
}

void TZipView::SetHeaderHeight(int height) {
    headerHeight_ = height;
    LayoutContents();
}

void TZipView::SetHeaderVisible(bool visible) {
    headerVisible_ = visible;
    header_->setVisible(visible);
    LayoutContents();
}

bool TZipView::HeaderEnabled() const { return header_->isEnabled(); }
void TZipView::SetHeaderEnabled(bool enabled) { header_->setEnabled(enabled); }

void TZipView::SetHeaderTextVPos(THeaderVertPos position) {
    headerTextVPos_ = position;
    header_->viewport()->update();
}

// Heights below 1 become 1. Resetting the list makes it measure its rows again, but also drops the
// selection and the current row.
void TZipView::SetItemHeight(int height) {
    itemHeight_ = std::max(1, height);
    DelegateOf(*list_).height = itemHeight_;
    list_->reset();
    SyncVerticalRange();
}

void TZipView::SetImageList(TImageSize size) {
    imageList_ = size;
    list_->viewport()->update();
}

void TZipView::SetShowIcons(bool show) {
    showIcons_ = show;
    list_->viewport()->update();
}

void TZipView::SetTransparentImage(bool transparent) {
    transparentImage_ = transparent;
    list_->viewport()->update();
}

void TZipView::SetExpandColText(bool expand) {
    expandColText_ = expand;
    if (!expand) RemoveCellTip();
}

// The mode is chosen in SetExtendedSelect from both flags. Without multi-select it is single
// selection whatever the other flag says, and that flag is kept for when multi-select returns.
void TZipView::SetMultiSelect(bool multi) {
    multiSelect_ = multi;
    SetExtendedSelect(extendedSelect_);
}

void TZipView::SetExtendedSelect(bool extended) {
    extendedSelect_ = extended;
    list_->setSelectionMode(!multiSelect_ ? QAbstractItemView::SingleSelection
                            : extended    ? QAbstractItemView::ExtendedSelection
                                          : QAbstractItemView::MultiSelection);
}

void TZipView::SetSelectColor(TColor color) {
    selectColor_ = color;
    list_->viewport()->update();
}

void TZipView::SetSeperatorColor(TColor color) {
    seperatorColor_ = color;
    list_->viewport()->update();
}

void TZipView::SetSeperatorWidth(int width) {
    seperatorWidth_ = std::max(0, width);
    list_->viewport()->update();
}

// Neither mode lets the list itself take drops; the control's own drag handlers deal with those.
void TZipView::SetDragMode(bool automatic) {
    list_->setDragEnabled(automatic);
    list_->setDragDropMode(automatic ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
}

void TZipView::Clear() {
    RemoveCellTip();
    rows_.removeRows(0, RowCount());
    // With no sort column, Sort does nothing and the next header click starts ascending, whichever
    // section it hits.
    sortColumn_ = -1;
}

int TZipView::DeleteSelected() {
    RemoveCellTip();
    int deleted = 0;
    // Goes from the last row up, so a removal never shifts rows still to be tested. With rows 1
    // and 3 selected, 3 goes first and 1 keeps its number.
    for (int row = RowCount() - 1; row >= 0; --row) {
        if (!GetSelected(row)) continue;
        rows_.removeRows(row, 1);
        ++deleted;
    }
    return deleted;
}

// The column is checked against the sections, not the model, so a section without a model column
// gives true and an empty text.
bool TZipView::GetCellText(int row, int col, QString& text) const {
    text.clear();
    if (row < 0 || row >= RowCount() || col < 0 || col >= SectionCount()) return false;
    text = CellText(row, col);
    return true;
}

int TZipView::GetItemIndex() const {
    const QModelIndex current = list_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// A list view selects items only in its model column, so that is the column to ask about;
// GetSelCount filters by it for the same reason.
bool TZipView::GetSelected(int index) const {
    return index >= 0 && index < RowCount() &&
           list_->selectionModel()->isSelected(rows_.index(index, list_->modelColumn()));
}

int TZipView::GetSelCount() const {
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    return static_cast<int>(
        std::count_if(selected.begin(), selected.end(), [this](const QModelIndex& index) {
            return index.column() == list_->modelColumn();
        }));
}

// Works on the selection model directly: other rows keep their state and the current row does not
// move. Indexes out of range are ignored.
void TZipView::SetSelected(int index, bool selected) {
    if (index < 0 || index >= RowCount()) return;
    list_->selectionModel()->select(rows_.index(index, list_->modelColumn()),
                                    selected ? QItemSelectionModel::Select
                                             : QItemSelectionModel::Deselect);
}

// Does nothing until a header click has chosen a column. Painting is held back while the model
// reorders, and the view then returns to the top.
void TZipView::Sort() {
    if (sortColumn_ < 0 || RowCount() == 0) return;
    RemoveCellTip();
    list_->setUpdatesEnabled(false);
    rows_.sort(sortColumn_, SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    list_->setUpdatesEnabled(true);
    VertScrollBar().SetPosition(0);
}

// Takes x in the list's coordinates, which already include the sideways scroll because the list
// itself is moved. A column includes its left edge but not its right: with widths 120 and 100, x =
// 119 gives 0, 120 gives 1 and 220 falls into the third column. Past the last column the result is
// -1.
int TZipView::ColumnAt(int x) {
    int left = 0;
    for (int col = 0; col < SectionCount(); ++col) {
        const int width = SectionWidth(col);
        if (x >= left && x < left + width) return col;
        left += width;
    }
    return -1;
}

TCell TZipView::CellAt(const QPoint& point) { return {RowAt(point), ColumnAt(point.x())}; }

int TZipView::RowAt(const QPoint& point) const {
    const QModelIndex index = list_->indexAt(point);
    return index.isValid() ? index.row() : -1;
}

QIcon TZipView::IconFor(int row) {
    return icons_.IconFor(CellText(row, 0));
}

bool TZipView::RowsOverflow() const {
    return RowCount() * itemHeight_ > list_->height();
}

int TZipView::TotalWidth() const {
    int total = 0;
    for (int col = 0; col < SectionCount(); ++col) total += SectionWidth(col);
    return total;
}

// Finds the last column start strictly left of the current position. With starts at 0, 120 and
// 220, position 150 gives 120, and 220 also gives 120, so repeated presses keep moving.
int TZipView::PrevColumnEdge() const {
    const int position = HorzScrollBar().Position();
    int edge = 0;
    for (int col = 0, left = 0; col < SectionCount(); left += SectionWidth(col), ++col) {
        if (left >= position) break;
        edge = left;
    }
    return edge;
}

// Finds the first column whose right edge lies beyond the viewport and returns the position that
// brings that edge flush with the right side. With the default columns in an 800-pixel viewport at
// position 0, the edge at 860 is the first past 800, giving 60; the next press gives 150.
int TZipView::NextColumnEdge() const {
    const int position = HorzScrollBar().Position();
    const int right = position + viewport()->width();
    int edge = 0;
    for (int col = 0; col < SectionCount(); ++col) {
        edge += SectionWidth(col);
        if (edge > right) return std::min(edge - viewport()->width(), HorzScrollBar().Max());
    }
    return HorzScrollBar().Max();
}

// Returns true when the key is used up and the list must not see it. Left and Right step by
// column, or go to either end with Ctrl; with Alt they are swallowed without scrolling.
bool TZipView::KeyScroll(QKeyEvent* event) {
    // Arrow keys on the keypad carry an extra modifier, which would make the exact comparison with
    // Alt fail.
    const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
    if (shift == Qt::AltModifier) return true;
    if (shift & Qt::ControlModifier)
        ScrollTo(key == Qt::Key_Left ? 0 : HorzScrollBar().Max());
    else
        ScrollTo(key == Qt::Key_Left ? PrevColumnEdge() : NextColumnEdge());
    return true;
}

void TZipView::ScrollTo(int position) { HorzScrollBar().SetPosition(position); }

void TZipView::Scrolled(TScrlBar& bar) {
    if (bar.Kind() == TScrollBarKind::Horizontal) {
        // The edit belongs to the window and would stay in place while its cell slides away.
        RemoveCellTip();
        header_->move(-bar.Position(), 0);
        list_->move(-bar.Position(), headerVisible_ ? headerHeight_ : 0);
        header_->viewport()->update();
    } else if (list_->verticalScrollBar()->value() != bar.Position()) {
        list_->verticalScrollBar()->setValue(bar.Position());
    }
    TScrlBox::Scrolled(bar);
}

// Copies the hidden bar's range and value to the container's bar: one row as the small step, one
// list height as the large one.
void TZipView::SyncVerticalRange() {
    QScrollBar& own = *list_->verticalScrollBar();
    VertScrollBar().SetRange(0, own.maximum());
    VertScrollBar().SetSmallChange(itemHeight_);
    VertScrollBar().SetLargeChange(std::max(1, list_->height()));
    VertScrollBar().SetPosition(own.value());
}

void TZipView::SectionResized() {
    RemoveCellTip();
    LayoutContents();
    list_->viewport()->update();
}

// Places header and list after a change of widths, header or window size. For 1330 pixels of
// columns in an 800-pixel viewport the range is 0 to 530, the small step 40 and the large step
// 1330 / 14 = 95, about one column. If no more than 100 pixels are hidden, the large step is the
// viewport's width.
void TZipView::LayoutContents() {
    const int client = viewport()->width();
    const int total = TotalWidth();
    const int width = std::max(total, client);
    const int top = headerVisible_ ? headerHeight_ : 0;
    const int maximum = std::max(0, total - client);
    HorzScrollBar().SetRange(0, maximum);
    HorzScrollBar().SetSmallChange(std::max(1, client / 20));
    HorzScrollBar().SetLargeChange(maximum > 100 && SectionCount() > 0 ? total / SectionCount()
                                                                       : std::max(1, client));
    // Read after the new range is set, so the children are placed by the position that goes with
    // it.
    const int position = HorzScrollBar().Position();
    header_->setGeometry(-position, 0, width, headerHeight_);
    list_->setGeometry(-position, top, width, std::max(0, viewport()->height() - top));
    SyncVerticalRange();
}

void TZipView::resizeEvent(QResizeEvent* event) {
    TScrlBox::resizeEvent(event);
    LayoutContents();
}

// Only records the column and direction before telling the owner; the rows move when Sort is
// called. Clicking sections 2, 2 and 5 on a fresh view gives 2 ascending, 2 descending, 5
// ascending. With no handler or no rows, nothing changes.
void TZipView::HeaderSectionClick(int section) {
    if (!OnHeaderClick || RowCount() == 0) return;
    if (section == sortColumn_) {
        SortDescending = !SortDescending;
    } else {
        sortColumn_ = section;
        SortDescending = false;
    }
    OnHeaderClick(*this, section);
}

// Called on each mouse move over the list. It acts only when the pointer enters another cell: the
// old edit goes, and a new one appears if the text does not fit.
void TZipView::ShowCellTip(const QPoint& point) {
    if (!expandColText_) return;
    const TCell cell = CellAt(point);
    if (cell == tipCell_) return;
    RemoveCellTip();
    // Remembered even when no edit is shown, so further moves within the cell return early without
    // measuring its text again.
    tipCell_ = cell;
    if (cell.Row < 0 || cell.Col < 0) return;
    const QString text = CellText(cell.Row, cell.Col);
    const QFontMetrics metrics(list_->font());
    const int textWidth = metrics.horizontalAdvance(text);
    // In column 0 the icon takes part of the width. With 16-pixel rows a 100-pixel text needs 124,
    // so it gets an edit in a 120-pixel column although the text alone would fit.
    const int needed = textWidth + (cell.Col == 0 && showIcons_ ? itemHeight_ + 8 : 0);
    if (text.isEmpty() || needed <= SectionWidth(cell.Col)) return;
    QWidget* form = window();
    // The window is looked up anew for each edit, as the control may have been moved to another
    // one; the filter then moves along, so just one window is watched.
    if (form != form_) {
        if (form_) form_->removeEventFilter(this);
        form_ = form;
        form_->installEventFilter(this);
        form_->setMouseTracking(true);
    }
    // The window is the parent so that the edit can reach beyond the column and beyond this
    // control; its position is therefore mapped to window coordinates below.
    longEdit_ = new TLongEdit(*this, form);
    longEdit_->setText(text);
    QPalette colours = longEdit_->palette();
    colours.setColor(QPalette::Base, ToQColor(kTipBackground));
    colours.setColor(QPalette::Text, ToQColor(kTipText));
    longEdit_->setPalette(colours);
    longEdit_->setFont(list_->font());
    longEdit_->setCursor(list_->cursor());
    const QRect rowRect = list_->visualRect(rows_.index(cell.Row, list_->modelColumn()));
    int left = header_->sectionPosition(cell.Col) + (cell.Col == 0 ? IconOffset() : 0);
    const QPoint origin = list_->viewport()->mapTo(form, QPoint(left, rowRect.top()));
    longEdit_->setGeometry(origin.x(), origin.y(), textWidth + 8, metrics.height() + 4);
    longEdit_->raise();
    longEdit_->show();
}

// Forgetting the cell lets the next move over it open the edit again. The pointer is cleared at
// once, because closing also deletes the edit. It may be called with no edit open.
void TZipView::RemoveCellTip() {
    tipCell_ = {};
    if (!longEdit_) return;
    longEdit_->close();
    longEdit_ = nullptr;
}

bool TZipView::eventFilter(QObject* watched, QEvent* event) {
    // A move that reaches the window itself means the pointer has left the list, so the edit goes.
    // The event is only observed and still passed on.
    if (watched == form_ && event->type() == QEvent::MouseMove) FormMouseMove();
    return TScrlBox::eventFilter(watched, event);
}

void TZipView::FormMouseMove() { RemoveCellTip(); }

void TZipView::dragEnterEvent(QDragEnterEvent* event) {
    // Qt names a source only for drags begun in this application. Those are decided by OnDragOver
    // and refused unless it sets accept; drags from outside go to TScrlBox.
    if (event->source()) {
        bool accept = false;
        if (OnDragOver) OnDragOver(*this, event->source(), event->position().toPoint(), accept);
        if (accept) event->acceptProposedAction();
        return;
    }
    TScrlBox::dragEnterEvent(event);
}

void TZipView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source()) {
        bool accept = false;
        // Asked again on each move, so the owner can accept over some places and refuse over
        // others.
        if (OnDragOver) OnDragOver(*this, event->source(), event->position().toPoint(), accept);
        if (accept) event->acceptProposedAction();
        return;
    }
    TScrlBox::dragMoveEvent(event);
}

void TZipView::dropEvent(QDropEvent* event) {
    if (event->source()) {
        if (OnDragDrop) OnDragDrop(*this, event->source(), event->position().toPoint());
        event->acceptProposedAction();
        return;
    }
    TScrlBox::dropEvent(event);
}

} // namespace qm
