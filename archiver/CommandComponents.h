#pragma once
// Which of the archiver's components a command uses: the writer and the reader of an
// archive type, and the writer behind each format choice of the add-files dialog.
#include "archiver/ArchiveComponents.h"

#include <QString>

namespace qm {

// The writer that adds to and deletes from an archive of arcType; null for types
// without one (gzip included).
TCompBase* WriterForArcType(TArchiveComponents& components, int arcType);
// The reader that extracts an archive of arcType; null for types without one.
TUnBase* ReaderForArcType(TArchiveComponents& components, int arcType);

// The format choices of the add-files dialog, by their tags.
enum TWriterTag { tagArj = 1, tagBh, tagCab, tagGZip, tagJar, tagLha, tagTar, tagZip, tagZoo };
// The writer of a tag; null for the tags without a writer (Arj, Zoo, anything else).
TCompBase* WriterForTag(TArchiveComponents& components, int tag);
// The choice a new archive's name makes by its extension; 0 when it names none.
int TagForNewArchiveName(const QString& fileName);
// The one choice an open archive of arcType allows; 0 when none.
int TagForArcType(int arcType);

} // namespace qm
