#include "archiver/CommandComponents.h"

#include "archive/core/ArchiveFormats.h"

#include <QFileInfo>

#include <array>
#include <typeinfo>
#include <utility>

namespace qm {
namespace {

// The archiver's component of the class the format table makes for a type; null when
// the table makes none or the archiver holds none of that class.
template <class Base>
Base* HeldLike(TArchiveComponents& c, const std::unique_ptr<Base>& made) {
    if (!made) return nullptr;
    for (TZipCommon* held : c.All())
        if (typeid(*held) == typeid(*made)) return static_cast<Base*>(held);
    return nullptr;
}

TCompBase* HeldWriter(TArchiveComponents& c, TArcType type) {
    const TArchiveFormat* format = FindArchiveFormat(type);
    if (!format || !format->MakeWriter) return nullptr;
    return HeldLike(c, format->MakeWriter(type));
}

// The dialog's format choices and the archive types they stand for.
constexpr std::pair<int, TArcType> kChoiceTypes[] = {
    {tagBh, atBh},   {tagCab, atCab}, {tagGZip, atGZip}, {tagJar, atJar}, {tagLha, atLha},
    {tagLha, atLzh}, {tagTar, atTar}, {tagZip, atZip},   {tagZoo, atZoo}};

} // namespace

TCompBase* WriterForArcType(TArchiveComponents& c, int arcType) {
    const auto type = static_cast<TArcType>(arcType);
    const TArchiveFormat* format = FindArchiveFormat(type);
    if (!IsArcCompressable(arcType) || !format || format->WritesOneFilePerSource) return nullptr;
    return HeldWriter(c, type);
}

TUnBase* ReaderForArcType(TArchiveComponents& c, int arcType) {
    const auto type = static_cast<TArcType>(arcType);
    const TArchiveFormat* format = FindArchiveFormat(type);
    if (!IsArcDecompressable(arcType) || !format || !format->MakeReader) return nullptr;
    return HeldLike(c, format->MakeReader(type));
}

TCompBase* WriterForTag(TArchiveComponents& c, int tag) {
    for (const auto& [choice, type] : kChoiceTypes)
        if (choice == tag) return HeldWriter(c, type);
    return nullptr;
}

int TagForNewArchiveName(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty()) return 0;
    // A substring test: ".Z" finds ".ZIP", ".G" ".GZ ".
    static const QString kExtensions = QStringLiteral(".BH .CAB.LHA.LZH.ZIP.ZOO.GZ .TAR.JAR");
    static constexpr int kTags[] = {tagBh,  tagCab,  tagLha, tagLha, tagZip,
                                    tagZoo, tagGZip, tagTar, tagJar};
    const qsizetype at = kExtensions.indexOf('.' + suffix.toUpper());
    // Only a match at the start of a four-character slot names a choice.
    return at >= 0 && at % 4 == 0 ? kTags[at / 4] : 0;
}

int TagForArcType(int arcType) {
    for (const auto& [tag, type] : kChoiceTypes)
        if (type == arcType) return tag;
    return 0;
}

} // namespace qm
