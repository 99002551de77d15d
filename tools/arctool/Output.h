#pragma once
// How arctool shows names and collects the engine's error reports.
#include "archive/core/ZipCommon.h"

#include <string>
#include <vector>

namespace arctool {

// A name as the output shows it: '/' between folders, tab and line breaks escaped so
// that every record stays on its line.
std::string Shown(const std::string& name);
// Prints "tag<TAB>name<LF>" to stdout, the name as Shown gives it, without building the
// line first.
void PrintRecord(const char* tag, const std::string& name);
// Collects every error the component reports, as text lines.
void CollectErrors(qm::TZipCommon& component, std::vector<std::string>& errors);

} // namespace arctool
