#pragma once
// The lines the viewer shows for a program file's version information.
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

// The labelled lines of the file's version information, or the single line
// "No version information available".
QStringList VersionLines(const QString& path);

// The name of a Windows language id, e.g. 0x0409 "English (United States)".
QString LanguageName(std::optional<std::uint16_t> language);

} // namespace qm
