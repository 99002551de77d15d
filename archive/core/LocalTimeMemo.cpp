/*
 * A thread-local pointer names the memo in effect: the first one built sets it, and its destructor
 * clears it.
 */
#include "archive/core/LocalTimeMemo.h"

namespace qm {

namespace {

thread_local TLocalTimeMemo* active = nullptr;

} // namespace

TLocalTimeMemo::TLocalTimeMemo() {
    if (active) return;
    active = this;
    installed_ = true;
}

TLocalTimeMemo::~TLocalTimeMemo() {
    if (installed_) active = nullptr;
}

TLocalTimeMemo* TLocalTimeMemo::Active() {
    return active;
}

} // namespace qm
