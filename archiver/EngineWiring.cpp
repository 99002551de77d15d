// Which handler answers which event of which component.
#include "archiver/EngineHandlers.h"

namespace qm {

namespace {

using H = TEngineHandlers;

// What every component reports: errors, progress and the time a run took.
TComponentEvents Reporting(H& h) {
    // The set is returned by value, so Reading, Writing and Listing each extend or trim a copy of
    // their own. Every handler made by Bind keeps a reference to the handlers object, which
    // therefore has to outlive the events of the components.
    TComponentEvents events;
    events.OnError = Bind(h, &H::ZipLister1Error);
    events.OnProgress = Bind(h, &H::UnZIP1Progress);
    events.OnElapsedTime = Bind(h, &H::UnZIP1ElapsedTime);
    return events;
}

// A reader's entries as they begin and end.
TComponentEvents Reading(H& h) {
    TComponentEvents events = Reporting(h);
    events.OnBegin = Bind(h, &H::UnZIP1Begin);
    events.OnEnd = Bind(h, &H::UnZIP1End);
    return events;
}

// A writer's run and its entries.
TComponentEvents Writing(H& h) {
    TComponentEvents events = Reporting(h);
    events.OnActivate = Bind(h, &H::Zip1Activate);
    events.OnDeactivate = Bind(h, &H::Zip1Deactivate);
    events.OnBegin = Bind(h, &H::Zip1Begin);
    events.OnEnd = Bind(h, &H::Zip1End);
    return events;
}

// The listing: its run, and no progress (the list fills as it goes).
TComponentEvents Listing(H& h) {
    TComponentEvents events = Reporting(h);
    // Clearing progress has to follow the call to Reporting, which has just filled it in.
    events.OnProgress = nullptr;
    events.OnActivate = Bind(h, &H::ZipLister1Activate);
    events.OnDeactivate = Bind(h, &H::ZipLister1Deactivate);
    return events;
}

} // namespace

// Each group first assigns a whole event set and then adds or clears single events. Keep that
// order: assigning the set afterwards would undo the changes made to events it contains. All
// components share the one handlers object, so any state it keeps, such as passwordCancelled_, is
// shared between them too.
void WireArchiveComponents(TArchiveComponents& c, TEngineHandlers& h) {
    c.ZipLister1.Events() = Listing(h);
    const TComponentEvents reading = Reading(h);
    for (TUnBase* reader : c.Readers()) {
        reader->Events() = reading;
        reader->TUnBase::OnFileExists = Bind(h, &H::UnZIP1FileExists);
    }
    // The reading set carries no activation handler, so this one is added on top of it, after the
    // loop that assigns the sets.
    c.UnZIP1.OnActivate = Bind(h, &H::UnZIP1Activate);
    c.UnGZIP1.OnNestedTarFile = Bind(h, &H::UnGZIP1NestedTarFile);
    // The decoder reports its entries as they end, and no time of its own.
    c.UUDecode1.Events() = reading;
    c.UUDecode1.OnBegin = nullptr;
    c.UUDecode1.OnElapsedTime = nullptr;
    c.UUDecode1.OnFileExists = Bind(h, &H::UnZIP1FileExists);

    // The runner gets only the reporting set. Its extraction events have names of their own, and
    // the lines below point them at the same handlers the readers use, so begin, end and overwrite
    // questions are answered alike.
    c.ZipRun1.Events() = Reporting(h);
    c.ZipRun1.OnExtractProgress = Bind(h, &H::UnZIP1Progress);
    c.ZipRun1.OnExtractBegin = Bind(h, &H::UnZIP1Begin);
    c.ZipRun1.OnExtractEnd = Bind(h, &H::UnZIP1End);
    c.ZipRun1.OnExtractFileExists = Bind(h, &H::UnZIP1FileExists);

    const TComponentEvents writing = Writing(h);
    const auto writers = c.Writers();
    // The encoder joins a copy of the list, so it receives the writing set and the question about
    // archives that cannot be written, while the loop over writers below still runs without this
    // addition.
    std::vector<TCompBase*> writersAndEncoder(writers.begin(), writers.end());
    writersAndEncoder.push_back(&c.UUEncode1);
    for (TCompBase* writer : writersAndEncoder) {
        writer->Events() = writing;
        writer->OnNonWriteableArchive = Bind(h, &H::Zip1NonWriteableArchive);
    }
    for (TCompBase* writer : writers) {
        writer->OnDeleteFile = Bind(h, &H::Zip1DeleteFile);
        writer->OnFileScanStatus = Bind(h, &H::Zip1FileScanStatus);
        // GZip1 reports deletions and scan status like the others in this loop, but gets no
        // directory handler.
        if (writer != &c.GZip1) writer->OnRecurseDir = Bind(h, &H::Zip1RecurseDir);
    }
    for (TCompBase* writer : std::initializer_list<TCompBase*>{&c.Zip1, &c.BlakHole1, &c.Tar1,
                                                               &c.MakeCab1, &c.Jar1, &c.Lha1}) {
        writer->OnReplaceFile = Bind(h, &H::Zip1ReplaceFile);
        // MakeCab1 can ask whether to replace an entry but is given no way to rename a duplicate.
        if (writer != &c.MakeCab1) writer->OnRenameDupeFile = Bind(h, &H::Zip1RenameDupeFile);
    }
    c.Zip1.OnInsertDisk = c.Jar1.OnInsertDisk = Bind(h, &H::Zip1InsertDisk);
    // These two use the writers' form of the question, which passes the existing file's date and
    // offers no new name, unlike UnZIP1FileExists.
    c.GZip1.OnFileExists = c.UUEncode1.OnFileExists = Bind(h, &H::Zip1FileExists);

    // Passwords are asked for by readers, the runner and writers alike, all through one handler. A
    // component that should ask must be listed here, since none of the shared sets includes this
    // event.
    for (TZipCommon* component :
         std::initializer_list<TZipCommon*>{&c.UnZIP1, &c.UnARJ1, &c.UnRAR1, &c.UnBH1, &c.UnJar1,
                                            &c.ZipRun1, &c.Zip1, &c.BlakHole1, &c.Jar1})
        component->OnGetPassword = Bind(h, &H::UnZIP1GetPassword);
    for (TZipCommon* component : std::initializer_list<TZipCommon*>{
             &c.ZipLister1, &c.UnARJ1, &c.UnRAR1, &c.UnCAB1, &c.UUDecode1})
        component->OnNextVolume = Bind(h, &H::ZipLister1NextVolume);
    // Questions about single disks and damaged headers are wired for the lister and these two
    // readers only.
    for (TZipCommon* component :
         std::initializer_list<TZipCommon*>{&c.ZipLister1, &c.UnZIP1, &c.UnJar1}) {
        component->OnGetZipFirstDisk = Bind(h, &H::ZipLister1GetZipFirstDisk);
        component->OnGetZipNextDisk = Bind(h, &H::ZipLister1GetZipNextDisk);
        component->OnGetZipLastDisk = Bind(h, &H::ZipLister1GetZipLastDisk);
        component->OnCorruptZipHeader = Bind(h, &H::ZipLister1CorruptZipHeader);
    }
}

} // namespace qm
