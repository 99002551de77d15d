// Times one engine codec over a file, the way the readers and writers run it:
//   archive_core_codec_bench crc <file>                CRC-32 of the file held in memory (best of
//   5) archive_core_codec_bench deflate <file> <out>      raw deflate, normal level, file to file
//   archive_core_codec_bench inflate <file> <out>      raw inflate with the CRC, file to file
// Prints "<seconds> <output bytes>" for the peer script.
#include "archive/core/DeflateCoders.h"
#include "archive/core/EngineError.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::unique_ptr<TFileStream32> Open(const char* path, std::uint32_t mode) {
    int code = 0;
    auto stream = std::make_unique<TFileStream32>(path, code, mode);
    if (code != 0) throw EngineError(msgErrorOpeningFile, path);
    return stream;
}

int Crc(const char* path) {
    auto file = Open(path, fmOpenRead);
    std::vector<unsigned char> data(static_cast<size_t>(file->GetSize()));
    file->ReadBuffer(data.data(), static_cast<std::int32_t>(data.size()));
    // The best of five passes: one pass over data in memory is short enough for noise.
    double best = 1e30;
    std::uint32_t crc = kCrc32Start;
    for (int pass = 0; pass < 5; ++pass) {
        const auto start = Clock::now();
        crc = kCrc32Start;
        UpdateCrc32(data.data(), data.size(), crc);
        best = std::min(best, SecondsSince(start));
    }
    std::printf("%.6f %zu %08x\n", best, data.size(), ~crc);
    return 0;
}

int DeflateFile(const char* in, const char* out) {
    const auto start = Clock::now();
    auto source = Open(in, fmOpenRead);
    auto target = Open(out, fmCreate);
    std::uint32_t crc = 0;
    DeflateStream(*source, *target, {}, dtDeflateN, {}, kRawDeflateWindowBits, crc);
    std::printf("%.6f %lld\n", SecondsSince(start), static_cast<long long>(target->GetSize()));
    return 0;
}

int InflateFile(const char* in, const char* out) {
    const auto start = Clock::now();
    auto source = Open(in, fmOpenRead);
    auto target = Open(out, fmCreate);
    TDecompressStream coder(*source, kRawDeflateWindowBits);
    std::vector<unsigned char> block(100000);
    std::uint32_t crc = kCrc32Start;
    for (;;) {
        const std::int32_t n = coder.Read(block.data(), static_cast<std::int32_t>(block.size()));
        if (n < 0) throw EngineError(msgDecompressionError);
        if (n == 0) break;
        UpdateCrc32(block.data(), static_cast<size_t>(n), crc);
        target->WriteBuffer(block.data(), n);
    }
    std::printf("%.6f %lld %08x\n", SecondsSince(start), static_cast<long long>(target->GetSize()),
                ~crc);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::strcmp(argv[1], "crc") == 0) return Crc(argv[2]);
        if (argc == 4 && std::strcmp(argv[1], "deflate") == 0) return DeflateFile(argv[2], argv[3]);
        if (argc == 4 && std::strcmp(argv[1], "inflate") == 0) return InflateFile(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: %s crc <file> | deflate <file> <out> | inflate <file> <out>\n",
                 argv[0]);
    return 2;
}
