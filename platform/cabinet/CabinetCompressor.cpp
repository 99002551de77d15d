// The compressor backend: cabinets of stored, MSZIP, LZX and Quantum folders. MSZIP blocks are "CK"
// and a raw deflate stream of up to 32 KiB, with the block before as dictionary: one
// deflate stream runs through a folder, flushed to a byte boundary after each block and
// closed there by an empty final block, so its window is that dictionary. The
// blocks gather in a temporary file until the cabinet is written at the flush; every
// file goes through the caller's callbacks.
#include "platform/LibraryLoader.h"
#include "platform/cabinet/CabinetCompressorApi.h"
#include "platform/cabinet/CabinetRecords.h"
#include "platform/cabinet/FolderCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qm::platform::cabinet {

namespace {

// Uncompressed bytes gathered before a block is emitted; pending never grows past this.
constexpr std::size_t kBlockSize = 32768;
// A cabinet and a folder's block count are limited by their fields.
constexpr std::int64_t kMaxCabinetSize = 0x7FFFFFFF;
constexpr std::uint32_t kMaxBlocks = 0xFFFF;
constexpr std::size_t kMaxFiles = 0xFFFF;
// The normal level's match search, its hash chains cut from 128 to 64 links: with the
// window running on from block to block, this halves the time for about 1.5% more
// bytes (still fewer than with every block packed alone at the normal level).
constexpr int kGoodLength = 8, kMaxLazy = 16, kNiceLength = 128, kMaxChain = 64;

// Low byte first, as the cabinet's fields are stored: 0x1234 goes out as 34 12. Bits above the
// sixteenth are dropped, so callers keep their values in range.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Store and MSZIP; LZX with a window of 2^15 to 2^21 bytes; Quantum of level 1 to 7
// with a window of 2^10 to 2^21 bytes.
bool KnownType(int typeWord) {
    // 0x1503 splits into method 3 (LZX), level 0 and window 21, which is accepted; 0x1603 has
    // window 22 and is refused.
    const int window = typeWord >> 8 & 0x1F, level = typeWord >> 4 & 0x0F;
    switch (typeWord & 0x0F) {
    case kTypeStore:
    case kTypeMsZip:
        return true;
    case kTypeLzx:
        return window >= 15 && window <= 21;
    case kTypeQuantum:
        return level >= 1 && level <= 7 && window >= 10 && window <= 21;
    default:
        return false;
    }
}

} // namespace

// One cabinet in the making. AddFile gathers source bytes in pending, EmitBlock packs them when a
// block is full, WriteBlock appends the result to the temporary file, and Flush puts the header
// and records in front of a copy of it. The blocks have to wait there because their place in the
// cabinet depends on how many folders and files come before them.
struct FciContextData {
    // The caller's record, not a copy: it must outlive the context. Only Create clears it, so an
    // error stays set through later calls that succeed.
    CabError* error = nullptr;
    CabFileCallbacks files;
    FciCallbacks own;
    void* context = nullptr;
    CabParameters params;

    struct File {
        std::string stored;
        // offset counts uncompressed bytes from the start of the folder, not of the cabinet.
        std::uint32_t size, offset;
        std::uint16_t folder, date, time, attributes;
    };
    struct Folder {
        int type;
        std::uint32_t blocks = 0;
        std::int64_t dataStart = 0; // in the temporary file
        std::uint32_t uncompressed = 0;
    };
    std::vector<File> files_;
    std::vector<Folder> folders;
    // Set only once the open has succeeded, so DropTemp deletes no file that was not opened here.
    std::string tempName;
    std::intptr_t temp = -1;
    std::int64_t tempSize = 0;
    // Uncompressed bytes not yet in a block. They carry over from file to file within a folder, so
    // one block can hold the end of one file and the start of the next.
    std::vector<std::uint8_t> pending;
    // One deflate stream, begun anew for every folder.
    z_stream zip{};
    bool zipReady = false;
    // Set when a folder begins and acted on in Deflate, so folders of other methods never start
    // zlib.
    bool zipRestart = false;
    // The LZX or Quantum compressor of the current folder.
    std::unique_ptr<FolderCodec> codec;

    // May still close and delete the temporary file through the callbacks, so the callback context
    // must be alive when the context is destroyed.
    ~FciContextData() {
        DropTemp();
        if (zipReady) deflateEnd(&zip);
    }

    bool Fail(std::int32_t code, int type = 0) {
        *error = {code, type, 1};
        return false;
    }
    // A short count is a failure and is not retried; the count (std::uint32_t)-1 is the caller's
    // abort. The size must fit 32 bits.
    bool Write(std::intptr_t h, const void* data, std::size_t size) {
        int e = 0;
        const std::uint32_t put =
            files.Write(context, h, data, static_cast<std::uint32_t>(size), e);
        if (put == size) return true;
        return Fail(put == static_cast<std::uint32_t>(-1) ? fcieUserAbort : fcieCabFile, e);
    }
    // Closes before deleting, then forgets both, so a second call does nothing.
    void DropTemp() {
        int e = 0;
        if (temp != -1) files.Close(context, temp, e);
        if (!tempName.empty()) files.Delete(context, tempName.c_str(), e);
        temp = -1;
        tempName.clear();
    }
    // Opened at the first block only: a cabinet of nothing but empty files has no temporary file,
    // which CopyTemp allows for.
    bool OpenTemp() {
        if (temp != -1) return true;
        char name[kPathBufferSize] = {};
        if (!own.GetTempFile || !own.GetTempFile(context, name, sizeof name)) return Fail(fcieTempFile);
        int e = 0;
        temp = files.Open(context, name, kOpenBinary | kOpenCreate | kOpenReadWrite, 0, e);
        if (temp == -1) return Fail(fcieTempFile, e);
        tempName = name;
        return true;
    }
    // Writes the pending bytes (at most a block) as one data block, or hands them to
    // the folder's compressor.
    bool EmitBlock() {
        // Nothing pending makes no block. This also lets EndFolder run with no folder at all,
        // since folders.back() is then never reached.
        if (pending.empty()) return true;
        // Taken before pending is cleared, because the block's header needs the uncompressed size
        // too.
        const std::uint32_t size = static_cast<std::uint32_t>(pending.size());
        if (codec) {
            std::vector<DataBlock> blocks;
            codec->Frame(pending.data(), pending.size(), blocks);
            pending.clear();
            return WriteBlocks(blocks);
        }
        std::vector<std::uint8_t> data;
        if ((folders.back().type & 0x0F) == kTypeMsZip) {
            if (!Deflate(data)) return Fail(fcieMciFail);
        } else {
            data = pending;
        }
        pending.clear();
        return WriteBlock(data, size);
    }
    // Ends the current folder: the last bytes and what its compressor still holds.
    bool EndFolder() {
        // The last partial block must reach the compressor before Finish. The codec is then
        // dropped, so nothing of it runs on into the next folder.
        if (!EmitBlock()) return false;
        if (!codec) return true;
        std::vector<DataBlock> blocks;
        codec->Finish(blocks);
        codec.reset();
        return WriteBlocks(blocks);
    }
    bool WriteBlocks(const std::vector<DataBlock>& blocks) {
        for (const DataBlock& b : blocks)
            if (!WriteBlock(b.packed, b.size)) return false;
        return true;
    }
    bool WriteBlock(const std::vector<std::uint8_t>& data, std::uint32_t unpacked) {
        Folder& f = folders.back();
        // The count is a 16-bit field. With full blocks of 32768 bytes, as in stored and MSZIP
        // folders, a folder ends at 65535 blocks, or 2147450880 bytes.
        if (f.blocks == kMaxBlocks) return Fail(fcieCabFile);
        std::vector<std::uint8_t> sizes;
        Put16(sizes, static_cast<std::uint32_t>(data.size()));
        Put16(sizes, unpacked);
        std::vector<std::uint8_t> head;
        // The inner call runs over the data first and its result seeds the sum over the two size
        // fields. The checksum still stands first in the 8-byte block header: checksum, packed
        // size, unpacked size.
        Put32(head, CabBlockChecksum(sizes.data(), sizes.size(),
                                     CabBlockChecksum(data.data(), data.size(), 0)));
        head.insert(head.end(), sizes.begin(), sizes.end());
        if (!OpenTemp() || !Write(temp, head.data(), head.size()) ||
            !Write(temp, data.data(), data.size()))
            return false;
        // Also the start of the next folder's data, so it must count every byte written, headers
        // included. Flush tests the limit again with the cabinet's own header added.
        tempSize += static_cast<std::int64_t>(head.size() + data.size());
        if (tempSize > kMaxCabinetSize) return Fail(fcieCabFile);
        ++f.blocks;
        return true;
    }
    bool Deflate(std::vector<std::uint8_t>& out) {
        // An empty fixed-code block with the final bit set, byte-aligned.
        static constexpr std::uint8_t kFinalBlock[] = {0x03, 0x00};
        // The first folder allocates the stream and later ones only reset it, which empties the
        // window: a folder must decode without any bytes of the folder before. The -15 asks for
        // raw deflate with a 32 KiB window.
        if (!zipReady || zipRestart) {
            const bool begun =
                zipReady ? deflateReset(&zip) == Z_OK
                         : deflateInit2(&zip, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8,
                                        Z_DEFAULT_STRATEGY) == Z_OK;
            if (!begun) return false;
            zipReady = true;
            zipRestart = false;
            // A reset restores the level's search, so the tuning follows every start.
            if (deflateTune(&zip, kGoodLength, kMaxLazy, kNiceLength, kMaxChain) != Z_OK)
                return false;
        }
        z_stream& z = zip;
        // Room for "CK", zlib's bound and 64 bytes to spare for the flush marker and the final
        // block.
        out.assign(2 + deflateBound(&z, static_cast<uLong>(pending.size())) + 64, 0);
        out[0] = 'C';
        out[1] = 'K';
        z.next_in = pending.data();
        z.avail_in = static_cast<uInt>(pending.size());
        z.next_out = out.data() + 2;
        // Keeps the last two bytes out of zlib's reach, so the final block fits behind whatever it
        // writes.
        z.avail_out = static_cast<uInt>(out.size() - 2 - sizeof kFinalBlock);
        // total_out runs on through the whole folder, so a block's length is the difference: from
        // 1000 to 1500 gives 500 bytes, and 504 with "CK" and the final block.
        const uLong before = z.total_out;
        // Space left over shows the flush is complete.
        const bool ok = deflate(&z, Z_SYNC_FLUSH) == Z_OK && z.avail_in == 0 && z.avail_out > 0;
        const std::size_t size = 2 + (z.total_out - before);
        // Added to the output only; the stream knows nothing of it and goes on with its window
        // into the next block.
        std::memcpy(out.data() + size, kFinalBlock, sizeof kFinalBlock);
        out.resize(size + sizeof kFinalBlock);
        return ok;
    }
    bool AddFile(const char* source, const char* stored, int typeWord) {
        // The type and file count are tested before anything changes, so a refusal here leaves the
        // cabinet as it was.
        if (!KnownType(typeWord)) return Fail(fcieBadCompressionType);
        const int method = typeWord & 0x0F;
        if (files_.size() == kMaxFiles) return Fail(fcieCabFile);
        // Only the last folder is compared: files typed store, MSZIP, store make three folders.
        if (folders.empty() || folders.back().type != typeWord) {
            // Must come before the push: the remaining blocks are counted on folders.back(), and
            // tempSize is the new folder's start only once they are written.
            if (!folders.empty() && !EndFolder()) return false;
            zipRestart = true;
            folders.push_back({typeWord, 0, tempSize, 0});
            // Null for store and MSZIP, which EmitBlock handles itself.
            codec = method == kTypeLzx ? MakeLzxCodec(typeWord >> 8 & 0x1F)
                    : method == kTypeQuantum
                        ? MakeQuantumCodec(typeWord >> 4 & 0x0F, typeWord >> 8 & 0x1F)
                        : nullptr;
        }
        // The file starts where the folder's bytes end so far: after files of 100 and 50 bytes the
        // offset is 150. The size grows as the source is read.
        File f{stored, 0, folders.back().uncompressed,
               static_cast<std::uint16_t>(folders.size() - 1), 0, 0, 0};
        int e = 0;
        const std::intptr_t h = own.GetOpenInfo(context, source, f.date, f.time, f.attributes, e);
        if (h == -1) return Fail(fcieOpenSource, e);
        std::vector<std::uint8_t> buffer(kBlockSize);
        bool ok = true;
        for (;;) {
            // Reads only up to the end of the block: with 30000 bytes pending, at most 2768. It is
            // never zero, since a full block is emitted at once, so a count of 0 can only mean the
            // end of the source.
            const std::size_t want = kBlockSize - pending.size();
            const std::uint32_t got =
                files.Read(context, h, buffer.data(), static_cast<std::uint32_t>(want), e);
            if (got == static_cast<std::uint32_t>(-1)) {
                ok = Fail(fcieUserAbort);
                break;
            }
            if (got == 0) break;
            // Catches the 32-bit total wrapping round: 4294967000 + 400 would become 104.
            if (folders.back().uncompressed + got < folders.back().uncompressed) {
                ok = Fail(fcieCabFile);
                break;
            }
            pending.insert(pending.end(), buffer.begin(), buffer.begin() + got);
            f.size += got;
            folders.back().uncompressed += got;
            if (pending.size() == kBlockSize && !EmitBlock()) {
                ok = false;
                break;
            }
        }
        // The source is closed on success and failure alike; the result of the close is not used.
        int closeError = 0;
        files.Close(context, h, closeError);
        if (!ok) return false;
        files_.push_back(std::move(f));
        return true;
    }
    bool Flush() {
        // Block counts and tempSize are final only after this, and the sizes below are built on
        // them.
        if (!EndFolder()) return false;
        // Joined as they stand, so a non-empty CabinetPath must end with its separator.
        const std::string name = std::string(params.CabinetPath) + params.CabinetName;
        std::vector<std::uint8_t> head;
        std::size_t recordBytes = 0;
        for (const File& f : files_)
            recordBytes += 16 + f.stored.size() + 1;
        // 36 bytes of header, 8 for each folder, and 16 plus the name and its zero byte for each
        // file. One folder with the file "a.txt" gives 36 + 8 + 22 = 66, where the data begin.
        const std::size_t headerBytes = 36 + 8 * folders.size() + recordBytes;
        const std::int64_t total = static_cast<std::int64_t>(headerBytes) + tempSize;
        if (total > kMaxCabinetSize) return Fail(fcieCabFile);
        head.insert(head.end(), {'M', 'S', 'C', 'F'});
        Put32(head, 0);
        Put32(head, static_cast<std::uint32_t>(total));
        Put32(head, 0);
        Put32(head, static_cast<std::uint32_t>(36 + 8 * folders.size()));
        Put32(head, 0);
        // Version 1.3, minor number first.
        head.push_back(3);
        head.push_back(1);
        Put16(head, static_cast<std::uint32_t>(folders.size()));
        Put16(head, static_cast<std::uint32_t>(files_.size()));
        // No flags: the cabinet has no neighbours and no reserve fields, so the records follow the
        // fixed header directly.
        Put16(head, 0);
        Put16(head, params.SetID);
        Put16(head, 0);
        for (const Folder& f : folders) {
            // Turns an offset in the temporary file into one in the cabinet, where the same bytes
            // follow the header and records.
            Put32(head, static_cast<std::uint32_t>(headerBytes + f.dataStart));
            Put16(head, f.blocks);
            Put16(head, static_cast<std::uint32_t>(f.type));
        }
        for (const File& f : files_) {
            Put32(head, f.size);
            Put32(head, f.offset);
            Put16(head, f.folder);
            Put16(head, f.date);
            Put16(head, f.time);
            Put16(head, f.attributes);
            head.insert(head.end(), f.stored.begin(), f.stored.end());
            head.push_back(0);
        }
        int e = 0;
        const std::intptr_t out =
            files.Open(context, name.c_str(), kOpenBinary | kOpenCreate | kOpenWriteOnly, 0, e);
        if (out == -1) return Fail(fcieCabFile, e);
        bool ok = Write(out, head.data(), head.size()) && CopyTemp(out);
        int closeError = 0;
        // A failed close fails the cabinet, but does not replace an error already recorded.
        if (files.Close(context, out, closeError) != 0 && ok) ok = Fail(fcieCabFile, closeError);
        // Once the output was opened, the context is emptied whether or not writing went well; the
        // next AddFile then begins a new folder at offset 0.
        DropTemp();
        files_.clear();
        folders.clear();
        tempSize = 0;
        return ok;
    }
    bool CopyTemp(std::intptr_t out) {
        if (temp == -1) return true;
        int e = 0;
        // The handle stands at the end after the block writes, so it must go back to the start
        // before reading.
        if (files.Seek(context, temp, 0, 0, e) != 0) return Fail(fcieTempFile, e);
        std::vector<std::uint8_t> buffer(256 * 1024);
        for (;;) {
            const std::uint32_t got = files.Read(context, temp, buffer.data(),
                                                 static_cast<std::uint32_t>(buffer.size()), e);
            if (got == static_cast<std::uint32_t>(-1)) return Fail(fcieUserAbort);
            if (got == 0) return true;
            if (!Write(out, buffer.data(), got)) return false;
        }
    }
};

namespace {

// Callbacks and parameters are copied, while the error record and callback context are kept by
// address. The caller owns the result and gives it back through Destroy.
FciContext Create(CabError& error, const CabFileCallbacks& files, const FciCallbacks& own,
                  void* callbackContext, const CabParameters& parameters) {
    auto c = std::make_unique<FciContextData>();
    c->error = &error;
    c->files = files;
    c->own = own;
    c->context = callbackContext;
    c->params = parameters;
    error = {};
    return c.release();
}

bool AddFile(FciContext c, const char* source, const char* storedName, bool /*execute*/,
             int typeWord) {
    return c->AddFile(source, storedName, typeWord);
}

bool FlushCabinet(FciContext c, bool /*getNextCabinet*/) {
    return c->Flush();
}

bool Destroy(FciContext c) {
    delete c;
    return true;
}

} // namespace

void RegisterCabinetCompressor() {
    RegisterLibrary(kCabinetLibrary, {{"FCICreate", AsProc<FciCreateFn>(Create)},
                                      {"FCIAddFile", AsProc<FciAddFileFn>(AddFile)},
                                      {"FCIFlushCabinet", AsProc<FciFlushCabinetFn>(FlushCabinet)},
                                      {"FCIDestroy", AsProc<FciDestroyFn>(Destroy)}});
}

} // namespace qm::platform::cabinet
