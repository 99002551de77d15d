#include "platform/ui/OwnKeyReleases.h"

#include <QKeyEvent>
#include <QWidget>

namespace qm::platform {

bool TOwnKeyReleases::Stray(const QEvent& event) {
    switch (event.type()) {
    case QEvent::KeyPress:
        pressed_.insert(static_cast<const QKeyEvent&>(event).key());
        return false;
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(event);
        // A held key repeats its release with each press; the last one lets it go.
        if (key.isAutoRepeat()) return !pressed_.contains(key.key());
        return !pressed_.remove(key.key());
    }
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        // A key held while the focus moves on is released elsewhere.
        pressed_.clear();
        return false;
    default:
        return false;
    }
}

namespace {

class TStrayKeyFilter : public QObject {
public:
    explicit TStrayKeyFilter(QWidget& widget) : QObject(&widget) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return releases_.Stray(*event); }

private:
    TOwnKeyReleases releases_;
};

} // namespace

void KeepStrayKeyReleasesFrom(QWidget& widget) {
    new TStrayKeyFilter(widget);
}

} // namespace qm::platform
