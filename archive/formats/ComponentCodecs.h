#pragma once
// The codecs as the archive components run them: packed input through the
// component's input routine, output through its decrypt-and-write (readers) or
// encrypt-and-write (writers) routine, which keep the entry's CRC in the component's
// accumulator, progress through DoProgress, cancel through its flag, and failures
// reported as the engine's messages through the component.
#include "archive/core/ComponentIo.h"
#include "archive/codecs/LzhDecoder.h"
#include "archive/codecs/LzhEncoder.h"

#include <cstdint>

namespace qm {

// The static-Huffman decoder's settings of one entry (by archive type and method).
struct LzhDecodeParams {
    LzhParams Codec;
    int CrcKind;  // 16 or 32, kept over the decoded bytes
    bool Decrypt; // the packed input is deciphered as it is read
};

// Decodes an -lh4/5/6- style entry. Code lengths that form no valid code report
// 25120 "Bad Huffman code" and end the entry (what was decoded is written); packed
// data that ends early ends it quietly: the caller's CRC check judges the entry.
// A write failure leaves as the write routine's exception, already reported.
CodecStatus LzhDecodeEntry(TZipCommon& component, const LzhDecodeParams& params, CodecEntry& entry);

// Decodes an -lh1- entry (CRC-16). Data errors end it quietly; a write failure is
// reported by the write routine and ends the entry without an exception.
CodecStatus Lh1DecodeEntry(TZipCommon& component, CodecEntry& entry);

// Compresses the whole source (entry.PackedSize bytes, read with crcKind so that the
// component keeps the source's CRC) through EncryptAndWriteProc, enciphered when
// encrypt. Returns Done, Unpackable (the caller stores the entry instead),
// Cancelled, or WriteFailed/OutOfMemory (reported); it never raises.
CodecStatus LzhEncodeEntry(TZipCommon& component, const LzhEncodeParams& params, int crcKind,
                           bool encrypt, CodecEntry& entry);

// Inflates the gzip member(s) whose first deflate byte the input stands at, with
// entry.PackedSize the most it may read. Every member's CRC-32 restarts at its start;
// when all members decoded, the component's accumulator holds the last member's CRC,
// which the caller checks against the file's trailer. Anything but Done also fails the entry:
// a member whose own trailer disagrees, damaged or truncated data. Data errors are
// quiet, write failures reported by the write routine; it never raises. gzip input
// is never deciphered.
CodecStatus GzipInflateEntry(TZipCommon& component, CodecEntry& entry);

// Decodes a .Z file from its first byte (entry.PackedSize bytes at most); the format has
// no check value, so the component's CRC-32 accumulator is left at its start value
// (what the reader compares it with). Anything but Done fails the entry;
// data errors are quiet, write failures reported by the write routine.
CodecStatus LzwDecodeEntry(TZipCommon& component, CodecEntry& entry);

} // namespace qm
