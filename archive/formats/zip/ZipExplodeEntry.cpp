/*
 * Decodes one imploded entry by connecting the component's stream, write procedure and progress to
 * the explode decoder, then maps the decoder's result to a return value, a report or a raised
 * error.
 */
#include "archive/formats/zip/ZipExplodeEntry.h"

#include "archive/codecs/ZipExplode.h"
#include "archive/core/EngineError.h"

namespace qm {

bool ExplodeZipEntry(TZipCommon& component, std::uint16_t flags, bool decrypt, CodecEntry& entry,
                     const std::string& name) {
    ComponentSource source(component, entry.Source, entry.PackedSize, decrypt, 0);
    ComponentSink sink(component, component.DecryptAndWriteProc, entry.Target, ckCrc32, false);
    EntryProgressHooks hooks(component, double(entry.UnpackedSize));
    const ExplodeResult result =
        Explode(ExplodeParamsOf(flags), source, sink, entry.UnpackedSize, hooks);
    // Taken off before the faults are looked at, so the progress total also moves past an entry
    // that fails.
    component.Counters.BytesLeft -= double(entry.PackedSize);
    if (result.fault == ExplodeFault::BadTree) {
        component.ReportError(name, {}, "0", msgAmbiguousShannonFano);
        return false;
    }
    if (result.fault == ExplodeFault::BadCode)
        component.RaiseError(TExceptClass::Raise, name, {}, "0", msgAmbiguousShannonFano);
    if (result.status == CodecStatus::OutOfMemory)
        component.RaiseError(TExceptClass::Raise, name, {}, "0", msgOutOfMemory);
    // Reached for other outcomes too, so true does not mean that all the expected bytes were
    // written.
    return true;
}

} // namespace qm
