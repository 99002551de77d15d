/*
 * Ties the format folders to the engine through a single function that calls their registration
 * routines one after another, keeping no state of its own and returning no result.
 */
#include "archive/formats/ArchiveFormatList.h"

#include "archive/formats/acerar/AceFormat.h"
#include "archive/formats/acerar/RarFormat.h"
#include "archive/formats/arc/ArcFormat.h"
#include "archive/formats/arj/ArjFormat.h"
#include "archive/formats/bh/BhFormat.h"
#include "archive/formats/cab/CabFormat.h"
#include "archive/formats/gzip/GzipFormat.h"
#include "archive/formats/ha/HaFormat.h"
#include "archive/formats/lha/LhaFormat.h"
#include "archive/formats/msgz/MsGzFormat.h"
#include "archive/formats/tar/TarFormat.h"
#include "archive/formats/uu/UuFormat.h"
#include "archive/formats/zip/ZipFormat.h"
#include "archive/formats/zoo/ZooFormat.h"

namespace qm {

// One call per format folder, in the order in which the table answers for a type.
void RegisterArchiveFormats() {
    // Moving a line here changes which format the table asks first, so choose a new format's place
    // deliberately.
    RegisterZipFormat();
    RegisterArjFormat();
    RegisterArcFormat();
    RegisterZooFormat();
    RegisterTarFormat();
    RegisterGzipFormat();
    RegisterLhaFormat();
    RegisterBhFormat();
    RegisterUuFormat();
    RegisterCabFormat();
    // Rar and Ace share the acerar folder but register separately, so each has its own place in
    // the order.
    RegisterRarFormat();
    RegisterAceFormat();
    RegisterHaFormat();
    RegisterMsGzFormat();
}

} // namespace qm
