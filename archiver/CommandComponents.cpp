#include "archiver/CommandComponents.h"

#include "archive/core/ArchiveFormats.h"
#include "archiver/ArchiveExtensions.h"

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
    return HeldLike(c, MakeArchiveWriter(type));
}

// The dialog's format choices and the archive types they stand for, in the order in which
// an abbreviated extension picks them.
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
    // The first choice with an extension the name's starts, so ".Z" names zip, ".G" gzip.
    const QString key = '.' + suffix;
    for (const auto& [tag, type] : kChoiceTypes)
        for (const QString& extension : ArcTypeExtensions(type))
            if (extension.startsWith(key, Qt::CaseInsensitive)) return tag;
    return 0;
}

int TagForArcType(int arcType) {
    for (const auto& [tag, type] : kChoiceTypes)
        if (type == arcType) return tag;
    return 0;
}

} // namespace qm
