#pragma once
// A widget that acts on key releases acts only on the keys pressed in it. The key that
// closes a modal box (Return, Escape, an accelerator) goes down in the box, and the
// window system hands its release to whatever has the focus once the box is gone: that
// release, and any other whose press went elsewhere, is not the widget's.
#include <QSet>

class QEvent;
class QWidget;

namespace qm::platform {

class TOwnKeyReleases {
public:
    // Given every event that reaches the widget: true for a key release whose press
    // the widget did not have.
    bool Stray(const QEvent& event);

private:
    // The keys pressed in the widget and not yet released.
    QSet<int> pressed_;
};

// Keeps the stray key releases from widget (ahead of the event filters installed before),
// for its lifetime.
void KeepStrayKeyReleasesFrom(QWidget& widget);

} // namespace qm::platform
