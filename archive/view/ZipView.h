#pragma once
// The archive list control: a column header over an owner-drawn list, one row per
// entry, inside a container whose bars scroll both sideways over columns wider than the
// window. The rows are a table model of the owner's (its display texts are the cells);
// a clicked column sorts them through the model, a cell too narrow for its text shows it
// whole in a floating edit, and files dropped from the desktop are handed on.
#include "archive/view/RowIcons.h"
#include "archive/view/ScrlBox.h"
#include "common/Color.h"

#include <QAbstractItemModel>

#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPoint>

#include <functional>
#include <memory>
#include <vector>

class QStandardItemModel;

namespace qm {

class TZipView;

enum THeaderVertPos { dtTop, dtCenter, dtBottom };
enum TImageSize { imSmallImages, imLargeImages };

class TListHeader : public QHeaderView {
public:
    explicit TListHeader(TZipView& view);
    int PressedSection() const { return pressed_; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TZipView& view_;
    int pressed_ = -1;
};

class TarcListBox : public QListView {
public:
    explicit TarcListBox(TZipView& view);
    void DrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void startDrag(Qt::DropActions actions) override;

private:
    TZipView& view_;
};

// The floating edit that shows a cell's whole text. Clicks on it go to the list at the
// last mouse position; it never takes the focus.
class TLongEdit : public QLineEdit {
public:
    TLongEdit(TZipView& view, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Forward(QMouseEvent* event);
    TZipView& view_;
};

struct TCell {
    int Row = -1;
    int Col = -1;
    bool operator==(const TCell&) const = default;
};

class TZipView : public TScrlBox {
public:
    // Shows the rows of rows, which outlives the control.
    explicit TZipView(QAbstractItemModel& rows, QWidget* parent = nullptr);
    ~TZipView() override;

    // Properties.
    QAbstractItemModel& Rows() const { return rows_; }
    int RowCount() const { return rows_.rowCount(); }
    // The display text of a cell; empty outside the rows or the model's columns.
    QString CellText(int row, int col) const;
    int SectionCount() const;
    void AddSection(const QString& title, int width, Qt::Alignment alignment = Qt::AlignLeft);
    void ClearSections();
    QString SectionText(int section) const;
    int SectionWidth(int section) const;
    void SetSectionWidth(int section, int width);
    Qt::Alignment SectionAlignment(int section) const;
    QFont HeaderFont() const;
    void SetHeaderFont(const QFont& font);
    int HeaderHeight() const { return headerHeight_; }
    void SetHeaderHeight(int height);
    bool HeaderVisible() const { return headerVisible_; }
    void SetHeaderVisible(bool visible);
    bool HeaderEnabled() const;
    void SetHeaderEnabled(bool enabled);
    THeaderVertPos HeaderTextVPos() const { return headerTextVPos_; }
    void SetHeaderTextVPos(THeaderVertPos position);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);
    TImageSize ImageList() const { return imageList_; }
    void SetImageList(TImageSize size);
    bool ShowIcons() const { return showIcons_; }
    void SetShowIcons(bool show);
    bool TransparentImage() const { return transparentImage_; }
    void SetTransparentImage(bool transparent);
    bool ExpandColText() const { return expandColText_; }
    void SetExpandColText(bool expand);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool multi);
    bool ExtendedSelect() const { return extendedSelect_; }
    void SetExtendedSelect(bool extended);
    TColor SelectColor() const { return selectColor_; }
    void SetSelectColor(TColor color);
    TColor SeperatorColor() const { return seperatorColor_; }
    void SetSeperatorColor(TColor color);
    int SeperatorWidth() const { return seperatorWidth_; }
    void SetSeperatorWidth(int width);
    // Drags rows out of the list when set.
    void SetDragMode(bool automatic);

    // Operations.
    void Clear();
    int DeleteSelected();
    // Field col of row; empty (and false) when row or col lies outside the rows or columns.
    bool GetCellText(int row, int col, QString& text) const;
    int GetItemIndex() const;
    bool GetSelected(int index) const;
    int GetSelCount() const;
    void SetSelected(int index, bool selected);
    // Sorts the rows by the sort column through the model.
    void Sort();
    int SortColumn() const { return sortColumn_; }
    // A click on a header section: the same section again turns the direction, another
    // one sorts by it ascending; OnHeaderClick then fires (only when rows exist).
    void HeaderSectionClick(int section);
    bool SortDescending = false;

    // The parts, and where things lie (x and points in the list's coordinates).
    TListHeader& Header() { return *header_; }
    TarcListBox& ListBox() { return *list_; }
    TLongEdit* LongEdit() const { return longEdit_; }
    int ColumnAt(int x);
    TCell CellAt(const QPoint& point);
    int RowAt(const QPoint& point) const;
    QIcon IconFor(int row);
    bool RowsOverflow() const;
    int PrevColumnEdge() const;
    int NextColumnEdge() const;
    QPoint LastMousePos() const { return mousePos_; }

    // Events.
    std::function<void(TZipView& sender, int row, int col)> OnClick;
    std::function<void(TZipView& sender)> OnDblClick, OnEnter, OnExit, OnStartDrag;
    std::function<void(TZipView& sender, bool dropped)> OnEndDrag;
    std::function<void(TZipView& sender, QObject* source, QPoint pos, bool& accept)> OnDragOver;
    std::function<void(TZipView& sender, QObject* source, QPoint pos)> OnDragDrop;
    std::function<void(TZipView& sender, int& key, Qt::KeyboardModifiers shift)> OnKeyDown, OnKeyUp;
    std::function<void(TZipView& sender, QChar& key)> OnKeyPress;
    std::function<void(TZipView& sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                       QPoint pos)>
        OnMouseDown, OnMouseUp;
    std::function<void(TZipView& sender, Qt::KeyboardModifiers shift, QPoint pos)> OnMouseMove;
    std::function<void(TZipView& sender, int section)> OnHeaderClick;

protected:
    void Scrolled(TScrlBar& bar) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TListHeader;
    friend class TarcListBox;
    friend class TLongEdit;

    void AddDefaultColumns();
    void SectionResized();
    void LayoutContents();
    int TotalWidth() const;
    int IconOffset() const { return showIcons_ ? itemHeight_ + 6 : 0; }
    bool KeyScroll(QKeyEvent* event);
    void ScrollTo(int position);
    void ShowCellTip(const QPoint& point);
    void RemoveCellTip();
    void FormMouseMove();
    void SyncVerticalRange();

    QAbstractItemModel& rows_;
    std::unique_ptr<QStandardItemModel> sections_;
    TListHeader* header_;
    TarcListBox* list_;
    TLongEdit* longEdit_ = nullptr;
    TRowIcons icons_;
    QWidget* form_ = nullptr;
    int sortColumn_ = -1;
    QPoint mousePos_;
    TCell tipCell_;
    int headerHeight_ = 21;
    bool headerVisible_ = true;
    THeaderVertPos headerTextVPos_ = dtCenter;
    int itemHeight_ = 16;
    TImageSize imageList_ = imSmallImages;
    bool showIcons_ = true;
    bool transparentImage_ = false;
    bool expandColText_ = true;
    bool multiSelect_ = true;
    bool extendedSelect_ = true;
    TColor selectColor_ = 0x008000;
    TColor seperatorColor_ = 0xC0C0C0;
    int seperatorWidth_ = 1;
};

} // namespace qm
