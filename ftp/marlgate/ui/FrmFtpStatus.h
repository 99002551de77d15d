#pragma once
// The transfer status window: the copy animation, the file and its target, a progress
// bar in bytes and the byte count. Its check box and buttons carry no action.
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QLabel;
class QProgressBar;
class QTimer;

namespace qm {
class TRzBmpButton1;
}

namespace qm::marlgate {

// Pages flying from one folder to another while Active.
class CopyAnimation : public QWidget {
    Q_OBJECT
public:
    explicit CopyAnimation(QWidget* parent);
    bool Active() const;
    void SetActive(bool active);
    QSize sizeHint() const override { return {272, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* timer_;
    int frame_ = 0;
};

class TfrmFTPStatus : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFTPStatus(QWidget* parent = nullptr);

    // The bar counts bytes; it is drawn in thousandths, so sizes beyond int fit.
    std::int64_t TotalParts() const { return total_; }
    std::int64_t PartsComplete() const { return complete_; }
    void SetTotalParts(std::int64_t total);
    void SetPartsComplete(std::int64_t complete);

    CopyAnimation* Animate1;
    QLabel* Label5;
    QLabel* Label6;
    QProgressBar* RzProgressBar1;
    QLabel* Label3;
    QCheckBox* StopAfterFile;
    TRzBmpButton1* btnCancel;
    TRzBmpButton1* btnSkipFile;

private:
    void UpdateBar();
    std::int64_t total_ = 0;
    std::int64_t complete_ = 0;
};

} // namespace qm::marlgate
