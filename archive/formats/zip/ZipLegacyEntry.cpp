/*
 * Decodes one shrunk or reduced entry and turns the decoder's verdict into the component's error
 * calls. Source, sink and hooks wrap the same component, so the decoder pulls packed bytes, pushes
 * output and reports progress through it; its status is looked at once it has returned.
 */
#include "archive/formats/zip/ZipLegacyEntry.h"

#include "archive/codecs/ZipUnreduce.h"
#include "archive/codecs/ZipUnshrink.h"

namespace qm {

int LegacyFaultMessage(LegacyFault fault) {
    switch (fault) {
    case LegacyFault::None: return 0;
    case LegacyFault::BadBlock: return msgBadBlock;
    case LegacyFault::StackOverflow: return msgStackOverflow;
    }
    return 0;
}

void DecodeLegacyZipEntry(TZipCommon& component, int method, bool decrypt, CodecEntry& entry,
                          const std::string& name) {
    ComponentSource source(component, entry.Source, entry.PackedSize, decrypt, 0);
    ComponentSink sink(component, component.DecryptAndWriteProc, entry.Target, ckCrc32, false);
    EntryProgressHooks hooks(component, double(entry.UnpackedSize));
    // Methods 2 to 5 become reduce factors 1 to 4: method 3 calls Unreduce with 2.
    const LegacyDecodeResult result =
        method == 1 ? Unshrink(source, sink, entry.UnpackedSize, hooks)
                    : Unreduce(method - 1, source, sink, entry.UnpackedSize, hooks);
    // Comes before the error calls, because a raised error leaves this function and would skip the
    // subtraction.
    component.Counters.BytesLeft -= double(entry.PackedSize);
    if (result.status == CodecStatus::OutOfMemory)
        component.RaiseError(TExceptClass::Raise, name, {}, "0", msgOutOfMemory);
    if (result.status != CodecStatus::BadData) return;
    if (method == 1)
        component.RaiseError(TExceptClass::Raise, name, {}, "0", LegacyFaultMessage(result.fault));
    else
        component.ReportError(name, {}, "0", LegacyFaultMessage(result.fault));
}

} // namespace qm
