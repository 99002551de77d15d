/*
 * Times a run by moving the start tick forward over each pause.
 */
#include "archive/core/ArcTimer.h"

namespace qm {

void TarcTimer::Start() {
    elapsed_ = 0;
    pauseTick_ = 0;
    startTick_ = Now();
}

void TarcTimer::Stop() {
    if (!startTick_) return;
    stopTick_ = Now();
    elapsed_ = static_cast<float>(stopTick_ - startTick_) / 1000.0f;
    startTick_ = 0;
}

void TarcTimer::Pause() {
    if (startTick_) pauseTick_ = Now();
}

void TarcTimer::Resume() {
    if (!startTick_ || !pauseTick_) return;
    // Start 1000, paused 3000 to 5000, becomes 3000; Stop at 6000 gives 3 seconds.
    startTick_ += Now() - pauseTick_;
    pauseTick_ = 0;
}

} // namespace qm
