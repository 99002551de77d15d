// Which handler answers which event of which component.
#include "archiver/EngineHandlers.h"

namespace qm {

namespace {

using H = TEngineHandlers;

} // namespace

void WireArchiveComponents(TArchiveComponents& c, TEngineHandlers& h) {
    for (TZipCommon* component : c.All()) {
        component->OnError = Bind(h, &H::ZipLister1Error);
        if (component != &c.ZipLister1) component->OnProgress = Bind(h, &H::UnZIP1Progress);
        if (component != &c.UUDecode1) component->OnElapsedTime = Bind(h, &H::UnZIP1ElapsedTime);
    }
    c.ZipRun1.OnExtractProgress = Bind(h, &H::UnZIP1Progress);

    for (TUnBase* reader : c.Readers()) {
        reader->OnBegin = Bind(h, &H::UnZIP1Begin);
        reader->OnEnd = Bind(h, &H::UnZIP1End);
        reader->OnFileExists = Bind(h, &H::UnZIP1FileExists);
    }
    c.ZipRun1.OnExtractBegin = Bind(h, &H::UnZIP1Begin);
    c.UUDecode1.OnEnd = c.ZipRun1.OnExtractEnd = Bind(h, &H::UnZIP1End);
    c.UUDecode1.OnFileExists = c.ZipRun1.OnExtractFileExists = Bind(h, &H::UnZIP1FileExists);

    for (TZipCommon* component :
         std::initializer_list<TZipCommon*>{&c.UnZIP1, &c.UnARJ1, &c.UnRAR1, &c.UnBH1, &c.UnJar1,
                                            &c.ZipRun1, &c.Zip1, &c.BlakHole1, &c.Jar1})
        component->OnGetPassword = Bind(h, &H::UnZIP1GetPassword);
    c.UnZIP1.OnActivate = Bind(h, &H::UnZIP1Activate);
    c.ZipLister1.OnActivate = Bind(h, &H::ZipLister1Activate);
    c.ZipLister1.OnDeactivate = Bind(h, &H::ZipLister1Deactivate);
    for (TZipCommon* component : std::initializer_list<TZipCommon*>{
             &c.ZipLister1, &c.UnARJ1, &c.UnRAR1, &c.UnCAB1, &c.UUDecode1})
        component->OnNextVolume = Bind(h, &H::ZipLister1NextVolume);
    for (TZipCommon* component :
         std::initializer_list<TZipCommon*>{&c.ZipLister1, &c.UnZIP1, &c.UnJar1}) {
        component->OnGetZipFirstDisk = Bind(h, &H::ZipLister1GetZipFirstDisk);
        component->OnGetZipNextDisk = Bind(h, &H::ZipLister1GetZipNextDisk);
        component->OnGetZipLastDisk = Bind(h, &H::ZipLister1GetZipLastDisk);
        component->OnCorruptZipHeader = Bind(h, &H::ZipLister1CorruptZipHeader);
    }
    c.UnGZIP1.OnNestedTarFile = Bind(h, &H::UnGZIP1NestedTarFile);

    const auto writers = c.Writers();
    std::vector<TCompBase*> writersAndEncoder(writers.begin(), writers.end());
    writersAndEncoder.push_back(&c.UUEncode1);
    for (TCompBase* writer : writersAndEncoder) {
        writer->OnActivate = Bind(h, &H::Zip1Activate);
        writer->OnDeactivate = Bind(h, &H::Zip1Deactivate);
        writer->OnBegin = Bind(h, &H::Zip1Begin);
        writer->OnEnd = Bind(h, &H::Zip1End);
        writer->OnNonWriteableArchive = Bind(h, &H::Zip1NonWriteableArchive);
    }
    for (TCompBase* writer : writers) {
        writer->OnDeleteFile = Bind(h, &H::Zip1DeleteFile);
        writer->OnFileScanStatus = Bind(h, &H::Zip1FileScanStatus);
        if (writer != &c.GZip1) writer->OnRecurseDir = Bind(h, &H::Zip1RecurseDir);
    }
    for (TCompBase* writer : std::initializer_list<TCompBase*>{&c.Zip1, &c.BlakHole1, &c.Tar1,
                                                               &c.MakeCab1, &c.Jar1, &c.Lha1}) {
        writer->OnReplaceFile = Bind(h, &H::Zip1ReplaceFile);
        if (writer != &c.MakeCab1) writer->OnRenameDupeFile = Bind(h, &H::Zip1RenameDupeFile);
    }
    c.Zip1.OnInsertDisk = c.Jar1.OnInsertDisk = Bind(h, &H::Zip1InsertDisk);
    c.GZip1.OnFileExists = c.UUEncode1.OnFileExists = Bind(h, &H::Zip1FileExists);
}

} // namespace qm
