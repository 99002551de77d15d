#pragma once
// The marks of a run (the task's Status "Running", its site's RecordLocked) that a
// scheduler leaves when it ends in the middle of a run without reaching the run's end.
// Every scheduler holds the lock file DataMain/Tarnmod.lck shared while it lives; a
// scheduler that starts while no other holds it knows that every mark is left over.
#include "scheduler/DMSched.h"

namespace qm {

// Clears the running mark of every task marked running, unlocks its site and writes a
// log line for each. Returns how many tasks it cleared. Throws, naming the table, when
// a table refuses.
int ClearLeftRunMarks(TDMSched& dm, DateTime now);

} // namespace qm
