#pragma once
// Runs a pure decoder over one entry of a reader: packed input through the reader's
// input routine (deciphered when decrypt), output through its decrypt-and-write
// routine with the CRC of crcKind, progress and cancel through the reader.
#include "archive/core/ComponentIo.h"

namespace qm {

template <class Decode>
auto DecodeReaderEntry(TZipCommon& component, CodecEntry& entry, int crcKind, bool decrypt,
                       Decode decode) {
    ComponentSource source(component, entry.Source, entry.PackedSize, decrypt, 0);
    ComponentSink sink(component, component.DecryptAndWriteProc, entry.Target, crcKind, false);
    ComponentHooks hooks(component, double(entry.UnpackedSize));
    return decode(source, sink, hooks);
}

} // namespace qm
