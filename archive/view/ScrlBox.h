#pragma once
// A scrolling container whose two bars are driven by settings objects, and which takes
// files dropped on it from the desktop.
#include <QAbstractScrollArea>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QScrollBar;

namespace qm {

enum class TScrollBarKind { Horizontal, Vertical };

class TScrlBox;

// One bar of the container: its range, page, steps and position. A dragged thumb
// stops on multiples of ThumbValue; every position stays within the range.
class TScrlBar {
public:
    TScrlBar(TScrlBox& owner, QScrollBar& bar, TScrollBarKind kind);

    TScrollBarKind Kind() const { return kind_; }
    int Min() const;
    int Max() const;
    void SetRange(int min, int max);
    int Page() const;
    void SetPage(int page);
    int Position() const;
    void SetPosition(int position);
    int SmallChange() const;
    void SetSmallChange(int step);
    int LargeChange() const;
    void SetLargeChange(int step);
    int ThumbValue() const { return thumbValue_; }
    void SetThumbValue(int value) { thumbValue_ = value < 1 ? 1 : value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

private:
    void Track(int value);

    TScrlBox& owner_;
    QScrollBar& bar_;
    TScrollBarKind kind_;
    int thumbValue_ = 1;
    bool visible_ = true;
};

class THorzScrollBar : public TScrlBar {
public:
    THorzScrollBar(TScrlBox& owner, QScrollBar& bar)
        : TScrlBar(owner, bar, TScrollBarKind::Horizontal) {}
};

class TVertScrollBar : public TScrlBar {
public:
    TVertScrollBar(TScrlBox& owner, QScrollBar& bar)
        : TScrlBar(owner, bar, TScrollBarKind::Vertical) {}
};

// What was found of a dropped name.
struct TFoundData {
    bool IsFolder = false;
    std::int64_t Size = 0;
    std::int64_t ModifiedUnix = 0;
    std::uint32_t Mode = 0;
};

struct TDroppedFile {
    QString Name;
    TFoundData Data;
};
using TDroppedFiles = std::vector<TDroppedFile>;

class TScrlBox : public QAbstractScrollArea {
public:
    explicit TScrlBox(QWidget* parent = nullptr);

    THorzScrollBar& HorzScrollBar() { return horz_; }
    const THorzScrollBar& HorzScrollBar() const { return horz_; }
    TVertScrollBar& VertScrollBar() { return vert_; }
    const TVertScrollBar& VertScrollBar() const { return vert_; }

    // Takes names as a drop does: the start event may change the mask (an empty answer
    // means "*.*"); a folder gets the mask joined to it, a name not found is left out;
    // OnDroppedFiles fires when a name is left, OnDroppedFilesEnd always. This is also
    // the call by which another part of the program hands names over.
    void DropFiles(const QStringList& names);

    std::function<void(TScrlBox& sender, QString& mask)> OnDroppedFilesStart;
    std::function<void(TScrlBox& sender, const TDroppedFiles& files)> OnDroppedFiles;
    std::function<void(TScrlBox& sender)> OnDroppedFilesEnd;
    std::function<void(TScrlBox& sender)> OnResize;
    std::function<void(TScrlBar& bar, TScrollBarKind kind)> OnChange;

protected:
    // A bar moved: the container follows with its contents, then OnChange fires.
    virtual void Scrolled(TScrlBar& bar);
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TScrlBar;
    THorzScrollBar horz_;
    TVertScrollBar vert_;
};

} // namespace qm
