// Command-line driver over the compression codecs, for peer tests and benchmarks:
//   qm-codec lzh-encode lh5|lh6 IN OUT      raw packed stream; exit 3 when unpackable
//   qm-codec lzh-decode lh4|lh5|lh6|arj SIZE IN OUT
//   qm-codec lh1-decode SIZE IN OUT
//   qm-codec gunzip IN OUT                  a whole gzip file, every member
// Files are streamed; exit 0 on success, 1 on a codec failure, 2 on usage errors.
#include "archive/codecs/GzipInflater.h"
#include "archive/codecs/Lh1Decoder.h"
#include "archive/codecs/LzhDecoder.h"
#include "archive/codecs/LzhEncoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Reads at most the size it was given, so a codec meets the end of its input there even if the
// file goes on. The handle stays owned by main, which closes it.
class FileSource : public qm::ByteSource {
public:
    FileSource(std::FILE* f, std::uint64_t size) : file_(f), left_(size) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t max) override {
        // The cast to size_t is reached only when left_ is no larger than max, so it cannot cut
        // the value. left_ then falls by what fread really returned, not by what was asked for.
        const std::size_t n = std::fread(buffer, 1, max < left_ ? max : std::size_t(left_), file_);
        left_ -= n;
        return n;
    }
    std::uint64_t PackedLeft() const override { return left_; }

private:
    std::FILE* file_;
    std::uint64_t left_;
};

class FileSink : public qm::ByteSink {
public:
    explicit FileSink(std::FILE* f) : file_(f) {}
    // A short write comes back as false. Bytes still held in the stdio buffer can fail later,
    // which is why main also checks fclose.
    bool Write(const std::uint8_t* data, std::size_t size) override {
        return std::fwrite(data, 1, size, file_) == size;
    }

private:
    std::FILE* file_;
};

int Usage() {
    std::fputs("usage: qm-codec lzh-encode lh5|lh6 IN OUT | lzh-decode lh4|lh5|lh6|arj SIZE IN OUT"
               " | lh1-decode SIZE IN OUT | gunzip IN OUT\n",
               stderr);
    return 2;
}

int Report(qm::CodecStatus status) {
    if (status == qm::CodecStatus::Done) return 0;
    std::fprintf(stderr, "qm-codec: %s\n", qm::CodecStatusName(status));
    return status == qm::CodecStatus::Unpackable ? 3 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Usage();
    const std::string command = argv[1];
    // IN and OUT are the last two arguments of every command, so they are taken from the end
    // before the command is known: with six arguments they are argv[4] and argv[5].
    const char* inName = argv[argc - 2];
    const char* outName = argv[argc - 1];
    std::FILE* in = std::fopen(inName, "rb");
    std::FILE* out = std::fopen(outName, "wb");
    if (in == nullptr || out == nullptr) {
        std::perror("qm-codec");
        return 2;
    }
    struct stat st {};
    fstat(fileno(in), &st);
    FileSource source(in, std::uint64_t(st.st_size));
    FileSink sink(out);
    qm::CodecHooks hooks;
    // Stays 2 when a method name matches none of the known ones, since no codec then runs to
    // replace it.
    int rc = 2;
    if (command == "lzh-encode" && argc == 5) {
        const std::string m = argv[2];
        if (m == "lh5" || m == "lh6")
            rc = Report(qm::LzhEncode(m == "lh5" ? qm::kLzhEncodeLh5 : qm::kLzhEncodeLh6, source,
                                      sink, hooks));
    } else if (command == "lzh-decode" && argc == 6) {
        const std::string m = argv[2];
        const qm::LzhParams* p = m == "lh4"   ? &qm::kLzhLh4
                                 : m == "lh5" ? &qm::kLzhLh5
                                 : m == "lh6" ? &qm::kLzhLh6
                                 : m == "arj" ? &qm::kLzhArj
                                              : nullptr;
        if (p)
            rc =
                Report(qm::LzhDecode(*p, source, sink, std::strtoull(argv[3], nullptr, 10), hooks));
    } else if (command == "lh1-decode" && argc == 5) {
        rc = Report(qm::Lh1Decode(source, sink, std::strtoull(argv[2], nullptr, 10), hooks));
    } else if (command == "gunzip" && argc == 4) {
        // Skip the first member's header; the inflater reads any further ones itself.
        unsigned char h[10];
        if (std::fread(h, 1, 10, in) == 10 && h[0] == 0x1F && h[1] == 0x8B) {
            auto skipTo0 = [&] {
                // c starts at 1 so that at least one byte is read; an end of file stops the loop
                // as the zero byte does.
                for (int c = 1; c != 0 && c != EOF;)
                    c = std::fgetc(in);
            };
            // The optional fields are skipped in the order gzip stores them: extra field, name,
            // comment, header checksum. Testing the flags in another order would lose the
            // position.
            if (h[3] & 4) {
                // The extra field's length has its low byte first: bytes 5 and 1 give 5 + 256 =
                // 261 bytes to skip.
                const int lo = std::fgetc(in), hi = std::fgetc(in);
                std::fseek(in, lo | hi << 8, SEEK_CUR);
            }
            if (h[3] & 8) skipTo0();
            if (h[3] & 16) skipTo0();
            if (h[3] & 2) std::fseek(in, 2, SEEK_CUR);
            // A fresh source is needed because the first one still counts the header as unread.
            // For a 1000-byte file with a 16-byte header this one starts at 984.
            FileSource rest(in, std::uint64_t(st.st_size) - std::uint64_t(std::ftell(in)));
            rc = Report(qm::InflateEntry(rest, sink, hooks).status);
        } else {
            std::fputs("qm-codec: not a gzip file\n", stderr);
            rc = 1;
        }
    } else {
        return Usage();
    }
    std::fclose(in);
    // Closing flushes the last buffered output, so a failure here turns even a finished run into
    // 1.
    if (std::fclose(out) != 0) rc = 1;
    return rc;
}
