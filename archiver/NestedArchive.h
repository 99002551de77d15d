#pragma once
// An archive stored inside the open archive, taken out so that it can be listed.
#include "archiver/ArchiverContext.h"

namespace qm {

// Extracts the entry storedName of the open archive through the runner (which starts
// nothing here) into a folder of its own under the preview folder. The extracted
// file's path; empty when nothing was extracted or another command runs.
QString ExtractNestedArchive(ArchiverContext& context, const QString& storedName);

} // namespace qm
