#pragma once
// The message that tells where the encoder put its text: every file it wrote, or the
// first and the last of a long run of volumes.
#include <QString>

#include <string>
#include <vector>

namespace qm {

// "Encoded into " and the files: the first by its full name, the further volumes
// (which lie beside it) by their file names.
QString EncodedIntoText(const std::vector<std::string>& files);

} // namespace qm
