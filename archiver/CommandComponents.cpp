#include "archiver/CommandComponents.h"

#include <QFileInfo>

namespace qm {

TCompBase* WriterForArcType(TArchiveComponents& c, int arcType) {
    switch (arcType) {
    case atBh:
        return &c.BlakHole1;
    case atCab:
        return &c.MakeCab1;
    case atJar:
        return &c.Jar1;
    case atLha:
    case atLzh:
        return &c.Lha1;
    case atTar:
        return &c.Tar1;
    case atZip:
        return &c.Zip1;
    default:
        return nullptr;
    }
}

TUnBase* ReaderForArcType(TArchiveComponents& c, int arcType) {
    switch (arcType) {
    case atArc:
    case atArcExe:
        return &c.UnARC1;
    case atArj:
    case atArjExe:
        return &c.UnARJ1;
    case atBh:
    case atBhExe:
        return &c.UnBH1;
    case atCab:
        return &c.UnCAB1;
    case atGZip:
        return &c.UnGZIP1;
    case atJar:
        return &c.UnJar1;
    case atLha:
    case atLhaExe:
    case atLzh:
    case atLzhExe:
        return &c.UnLHA1;
    case atRar:
    case atRarExe:
        return &c.UnRAR1;
    case atTar:
        return &c.UnTAR1;
    case atUUE:
        return &c.UUDecode1;
    case atZip:
    case atZipExe:
    case atZipMV:
        return &c.UnZIP1;
    case atZoo:
        return &c.UnZOO1;
    default:
        return nullptr;
    }
}

TCompBase* WriterForTag(TArchiveComponents& c, int tag) {
    switch (tag) {
    case tagBh:
        return &c.BlakHole1;
    case tagCab:
        return &c.MakeCab1;
    case tagGZip:
        return &c.GZip1;
    case tagJar:
        return &c.Jar1;
    case tagLha:
        return &c.Lha1;
    case tagTar:
        return &c.Tar1;
    case tagZip:
        return &c.Zip1;
    default:
        return nullptr;
    }
}

int TagForNewArchiveName(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty()) return 0;
    // A substring test: ".Z" finds ".ZIP", ".G" ".GZ ".
    static const QString kExtensions = QStringLiteral(".BH .CAB.LHA.LZH.ZIP.ZOO.GZ .TAR.JAR");
    switch (kExtensions.indexOf('.' + suffix.toUpper()) + 1) {
    case 1:
        return tagBh;
    case 5:
        return tagCab;
    case 9:
    case 13:
        return tagLha;
    case 17:
        return tagZip;
    case 21:
        return tagZoo;
    case 25:
        return tagGZip;
    case 29:
        return tagTar;
    case 33:
        return tagJar;
    default:
        return 0;
    }
}

int TagForArcType(int arcType) {
    switch (arcType) {
    case atBh:
        return tagBh;
    case atCab:
        return tagCab;
    case atGZip:
        return tagGZip;
    case atJar:
        return tagJar;
    case atLha:
    case atLzh:
        return tagLha;
    case atTar:
        return tagTar;
    case atZip:
        return tagZip;
    case atZoo:
        return tagZoo;
    default:
        return 0;
    }
}

} // namespace qm
