#pragma once
// Answers the disk questions of a zip archive spread over volumes from the volume files
// beside it, as a split set is kept in one folder: x.z01, x.z02, ..., then x.zip.
#include "archive/core/ZipCommon.h"

#include <string>

namespace arctool {

// Wires component's disk questions for the set whose last volume is archive: the last
// disk is archive itself, disk n the file named like volume n of the set (x.z01 for
// disk 1), or archive when its end record says it is disk n. A volume file that is
// missing is reported by name (file not found) and its question is left unanswered,
// which ends the run.
void AnswerZipDisks(qm::TZipCommon& component, const std::string& archive);

} // namespace arctool
