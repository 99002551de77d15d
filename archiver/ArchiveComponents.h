#pragma once
// The archive components the archiver owns: one lister, a reader and a writer per
// archive class, the encoder, the decoder and the runner, with their settings.
#include "archive/core/ZipLister.h"
#include "archive/formats/acerar/UnRar.h"
#include "archive/formats/arc/UnArc.h"
#include "archive/formats/arj/UnArj.h"
#include "archive/formats/bh/BlakHole.h"
#include "archive/formats/bh/UnBh.h"
#include "archive/formats/cab/MakeCab.h"
#include "archive/formats/cab/UnCab.h"
#include "archive/formats/check/ZipRun.h"
#include "archive/formats/gzip/GZip.h"
#include "archive/formats/gzip/UnGZip.h"
#include "archive/formats/lha/Lha.h"
#include "archive/formats/lha/UnLha.h"
#include "archive/formats/tar/Tar.h"
#include "archive/formats/tar/UnTar.h"
#include "archive/formats/uu/UUDecode.h"
#include "archive/formats/uu/UUEncode.h"
#include "archive/formats/zip/UnZip.h"
#include "archive/formats/zip/Zip.h"
#include "archive/formats/zoo/UnZoo.h"

#include <array>

namespace qm {

struct TArchiveComponents {
    TArchiveComponents();
    TArchiveComponents(const TArchiveComponents&) = delete;
    TArchiveComponents& operator=(const TArchiveComponents&) = delete;

    TZipLister ZipLister1;
    TUnZip UnZIP1;
    TUnArj UnARJ1;
    TUnRar UnRAR1;
    TUnArc UnARC1;
    TUnCab UnCAB1;
    TUnBh UnBH1;
    TUnZoo UnZOO1;
    TUnTar UnTAR1;
    TUnGZip UnGZIP1;
    TUnLha UnLHA1;
    TUnJar UnJar1;
    TUUDecode UUDecode1;
    TZip Zip1;
    TBlakHole BlakHole1;
    TGZip GZip1;
    TTar Tar1;
    TMakeCab MakeCab1;
    TJar Jar1;
    TLha Lha1;
    TUUEncode UUEncode1;
    TZipRun ZipRun1;

    // The eleven readers, the seven writers, and all 22 components.
    std::array<TUnBase*, 11> Readers();
    std::array<TCompBase*, 7> Writers();
    std::array<TZipCommon*, 22> All();
};

} // namespace qm
