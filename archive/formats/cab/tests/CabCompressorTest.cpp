// The cabinet library's compressor, driven directly: its stored, MSZIP, LZX and
// Quantum cabinets pass the peers' tests and unpack to the files put in.
#include "archive/core/DosDate.h"
#include "archive/core/LocalFiles.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/cab/CabinetLibrary.h"
#include "archive/formats/cab/UnCab.h"
#include "archive/formats/cab/tests/CabTestSupport.h"
#include "platform/LibraryLoader.h"
#include "platform/cabinet/CabinetCompressorApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace platform::cabinet;
using testing::Noise;
using testing::Shell;
using testing::Text;

class Caller : public TCabinetCaller {
public:
    explicit Caller(fs::path temp) : temp_(std::move(temp)) {}
    TCabinetFileHandler& FileHandler() override { return files_; }
    static FciCallbacks Own() {
        return {[](void* c, char* name, int size) {
                    const std::string temp =
                        CreateTempFileName(static_cast<Caller*>(static_cast<TCabinetCaller*>(c))->temp_);
                    if (temp.empty() || temp.size() >= static_cast<std::size_t>(size)) return false;
                    std::memcpy(name, temp.c_str(), temp.size() + 1);
                    return true;
                },
                [](void* c, const char* name, std::uint16_t& date, std::uint16_t& time,
                   std::uint16_t& attributes, int& error) {
                    date = 0x5A21;
                    time = 0x6000;
                    attributes = 0x20;
                    return static_cast<TCabinetCaller*>(c)->FileHandler().Open(name, kOpenBinary, 0,
                                                                               error);
                }};
    }

private:
    TStreamCabinetFileHandler files_;
    fs::path temp_;
};

struct Lib {
    FciCreateFn Create = nullptr;
    FciAddFileFn AddFile = nullptr;
    FciFlushCabinetFn Flush = nullptr;
    FciDestroyFn Destroy = nullptr;
};

Lib Bind() {
    RegisterCabinetCompressor();
    const platform::ModuleHandle m = platform::LoadLibraryQuiet(kCabinetLibrary);
    return {platform::GetProc<FciCreateFn>(m, "FCICreate"),
            platform::GetProc<FciAddFileFn>(m, "FCIAddFile"),
            platform::GetProc<FciFlushCabinetFn>(m, "FCIFlushCabinet"),
            platform::GetProc<FciDestroyFn>(m, "FCIDestroy")};
}

// Makes out.cab of the files in src with typeWord; the error record.
CabError MakeCabinet(const fs::path& dir, int typeWord, const std::vector<std::string>& names) {
    const Lib lib = Bind();
    Caller caller(dir);
    CabParameters p;
    p.MediaSize = p.FolderThreshold = 0x7FFFFFFF;
    std::strcpy(p.CabinetName, "out.cab");
    std::strncpy(p.CabinetPath, (dir.string() + "/").c_str(), sizeof p.CabinetPath - 1);
    CabError error;
    const FciContext c = lib.Create(error, CallerCallbacks(), Caller::Own(),
                                    static_cast<TCabinetCaller*>(&caller), p);
    bool ok = c != nullptr;
    for (const std::string& name : names)
        ok = ok && lib.AddFile(c, (dir / "src" / name).c_str(), name.c_str(), false, typeWord);
    ok = ok && lib.Flush(c, false);
    lib.Destroy(c);
    return error;
}

TEST(CabCompressorTest, StoreAndMsZipCabinetsPassThePeers) {
    for (const char* tool : {"cabextract", "gcab", "bsdtar", "7zz"})
        QM_REQUIRE_TOOL(tool);
    testing::TempDir dir;
    const std::vector<std::string> names = {"text", "noise", "empty", "big"};
    testing::WriteFile(dir / "src/text", Text(100000));
    testing::WriteFile(dir / "src/noise", Noise(70000, 5));
    testing::WriteFile(dir / "src/empty", "");
    testing::WriteFile(dir / "src/big", Text(3 << 20));
    for (int type : {kTypeStore, kTypeMsZip}) {
        SCOPED_TRACE(type);
        fs::remove(dir / "out.cab");
        EXPECT_EQ(MakeCabinet(dir.path(), type, names).Flag, 0);
        EXPECT_EQ(Shell(dir.path(), "cabextract -t out.cab"), 0);
        EXPECT_EQ(Shell(dir.path(), "7zz t out.cab"), 0);
        for (const char* unpack : {"gcab -x -C gcab out.cab", "mkdir -p bsdtar && bsdtar -xf out.cab -C bsdtar"}) {
            SCOPED_TRACE(unpack);
            fs::remove_all(dir / "gcab");
            fs::remove_all(dir / "bsdtar");
            fs::create_directories(dir / "gcab");
            ASSERT_EQ(Shell(dir.path(), unpack), 0);
            const std::string folder = std::string(unpack).substr(0, 4) == "gcab" ? "gcab" : "bsdtar";
            QM_EXPECT_SAME_TREE(testing::Tree(dir / folder), testing::Tree(dir / "src"));
        }
        if (type == kTypeMsZip) {
            EXPECT_LT(fs::file_size(dir / "out.cab"), (3u << 20) / 2);
        }
    }
}

// Call instructions: E8 and a 32-bit offset, with offsets on both sides of each edge of
// the range the translation changes, some within the last ten bytes of a frame, between
// bytes that are not calls.
std::string CallRich(std::size_t size) {
    static const std::uint32_t offsets[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                            11999999, 12000000, 0xFF49E800, 0xFFFF0000, 5000};
    std::string out;
    std::uint32_t x = 3;
    while (out.size() < size) {
        x = x * 1664525u + 1013904223u;
        out += '\xE8';
        out += testing::Le(offsets[(x >> 12) % 10] + (x >> 28), 4);
        out += std::string((x >> 20) % 7, static_cast<char>(x >> 24));
        if (out.size() % 32768 > 32750) out += '\xE8';
    }
    return out.substr(0, size);
}

struct Peer {
    const char* test;
    const char* unpack; // into peer/
};
constexpr Peer kPeers[] = {{"cabextract -t out.cab", "cabextract -q -d peer out.cab"},
                           {"7zz t out.cab", "7zz x -opeer out.cab"}};

// Every LZX window and every Quantum level with a small, middle and large window, each
// a folder of: an empty file, one byte, text, noise, exactly one frame, files that span
// frames and windows (noise seen again far back), call-rich bytes. cabextract and 7zz
// each test and unpack every cabinet to the same bytes, and our reader reads them all.
TEST(CabCompressorTest, LzxAndQuantumCabinetsPassThePeers) {
    for (const char* tool : {"cabextract", "7zz"})
        QM_REQUIRE_TOOL(tool);
    testing::TempDir dir;
    const std::string farNoise = Noise(400000, 9);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty", ""},
        {"one", "x"},
        {"text", Text(100000) + testing::Words(60000, 4)},
        {"noise", Noise(70000, 5)},
        {"frame", testing::Words(32768, 6)},
        {"spanning", testing::Words(100001, 7)},
        {"far", farNoise + Text(1800000) + farNoise},
        {"calls", CallRich(150000)},
    };
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        testing::WriteFile(dir / "src" / name, bytes);
        names.push_back(name);
    }
    struct Case {
        const char* label;
        int typeWord;
    };
    const Case cases[] = {
        {"LZX 15", kTypeLzx | 15 << 8},
        {"LZX 18", kTypeLzx | 18 << 8},
        {"LZX 21", kTypeLzx | 21 << 8},
        {"Quantum 1, 2^10", kTypeQuantum | 1 << 4 | 10 << 8},
        {"Quantum 4, 2^16", kTypeQuantum | 4 << 4 | 16 << 8},
        {"Quantum 7, 2^21", kTypeQuantum | 7 << 4 | 21 << 8},
    };
    RegisterArchiveFormats();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir / "out.cab");
        fs::remove_all(dir / "back");
        EXPECT_EQ(MakeCabinet(dir.path(), c.typeWord, names).Flag, 0);
        for (const Peer& peer : kPeers) {
            SCOPED_TRACE(peer.test);
            fs::remove_all(dir / "peer");
            EXPECT_EQ(Shell(dir.path(), peer.test), 0);
            EXPECT_EQ(Shell(dir.path(), peer.unpack), 0);
            QM_EXPECT_SAME_TREE(testing::Tree(dir / "peer"), testing::Tree(dir / "src"));
        }
        TUnCab reader;
        EXPECT_TRUE(testing::RunReader(reader, dir / "out.cab", dir / "back").AllPassed());
        QM_EXPECT_SAME_TREE(testing::Tree(dir / "back"), testing::Tree(dir / "src"));
    }
}

// A call byte whose offset would end past its frame is left as it is: E8 00 00 00 00
// in the last ten bytes of the first frame and of the file comes back byte for byte
// through cabextract and our reader.
TEST(CabCompressorTest, CallBytesAtAFrameEndComeBackAsTheyWere) {
    QM_REQUIRE_TOOL("cabextract");
    testing::TempDir dir;
    std::string bytes = Text(64 * 1024);
    const std::string call("\xE8\0\0\0\0", 5);
    for (const std::size_t at : {std::size_t{32759}, bytes.size() - 9})
        bytes.replace(at, call.size(), call);
    testing::WriteFile(dir / "src" / "late-calls", bytes);
    ASSERT_EQ(MakeCabinet(dir.path(), kTypeLzx | 21 << 8, {"late-calls"}).Flag, 0);
    EXPECT_EQ(Shell(dir.path(), "cabextract -q -d peer out.cab"), 0);
    EXPECT_TRUE(testing::ReadFile(dir / "peer" / "late-calls") == bytes); // not printed
    RegisterArchiveFormats();
    TUnCab reader;
    EXPECT_TRUE(testing::RunReader(reader, dir / "out.cab", dir / "back").AllPassed());
    EXPECT_TRUE(testing::ReadFile(dir / "back" / "late-calls") == bytes);
}

// Lines of 4 to 16 words drawn from a few dozen, as in the benchmark's word text.
std::string WordText(std::size_t size) {
    static const char* const words[] = {
        "the",    "of",     "and",     "to",     "in",     "is",      "that",   "for",   "it",
        "as",     "was",    "with",    "be",     "by",     "on",      "not",    "he",    "this",
        "are",    "or",     "his",     "from",   "at",     "which",   "but",    "have",  "an",
        "they",   "you",    "were",    "her",    "she",    "there",   "been",   "one",   "all",
        "we",     "their",  "has",     "would",  "when",   "archive", "folder", "entry", "header",
        "packed", "stored", "deflate", "window", "buffer", "record",  "volume"};
    std::string out;
    std::uint32_t x = 11;
    auto next = [&x] { return (x = x * 1664525u + 1013904223u) >> 8; };
    while (out.size() < size) {
        for (std::uint32_t n = 4 + next() % 13; n > 0; --n) {
            out += words[next() % std::size(words)];
            out += n > 1 ? ' ' : '\n';
        }
    }
    return out.substr(0, size);
}

// The size LZX's parse must reach: with the largest window, 8 MB of word text packs
// at least 15% smaller than with MSZIP.
TEST(CabCompressorTest, LzxPacksWordTextWellBelowMsZip) {
    testing::TempDir dir;
    testing::WriteFile(dir / "src/words", WordText(8 << 20));
    std::uintmax_t sizes[2] = {};
    const int types[2] = {kTypeMsZip, kTypeLzx | 21 << 8};
    for (int i = 0; i < 2; ++i) {
        fs::remove(dir / "out.cab");
        ASSERT_EQ(MakeCabinet(dir.path(), types[i], {"words"}).Flag, 0);
        sizes[i] = fs::file_size(dir / "out.cab");
    }
    EXPECT_LE(sizes[1], sizes[0] * 85 / 100) << "MSZIP " << sizes[0] << ", LZX " << sizes[1];
}

// The cabinet's size with LZX 21 against MSZIP, at most the percentage given: noise and
// a few symbols never pack larger (noise goes into uncompressed blocks), and numbers
// counted up line by line, whose matches are short, near and repeat their distances,
// pack far smaller. Each cabinet passes cabextract's test.
TEST(CabCompressorTest, LzxPacksNoLargerThanMsZip) {
    QM_REQUIRE_TOOL("cabextract");
    std::string fourSymbols;
    std::uint32_t x = 5;
    while (fourSymbols.size() < 32768) fourSymbols += "ACGT"[(x = x * 1664525u + 1013904223u) >> 30];
    std::string numbers;
    for (int n = 1; n <= 100000; ++n) numbers += std::to_string(n) + '\n';
    const struct {
        const char* label;
        std::string bytes;
        std::uintmax_t percent;
    } cases[] = {
        {"noise", Noise(600000, 3), 100},
        {"four symbols", fourSymbols, 100},
        {"numbers", numbers, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TempDir dir;
        testing::WriteFile(dir / "src/in", c.bytes);
        std::uintmax_t sizes[2] = {};
        const int types[2] = {kTypeMsZip, kTypeLzx | 21 << 8};
        for (int i = 0; i < 2; ++i) {
            fs::remove(dir / "out.cab");
            ASSERT_EQ(MakeCabinet(dir.path(), types[i], {"in"}).Flag, 0);
            sizes[i] = fs::file_size(dir / "out.cab");
        }
        EXPECT_EQ(Shell(dir.path(), "cabextract -t out.cab"), 0);
        EXPECT_LE(sizes[1] * 100, sizes[0] * c.percent) << "MSZIP " << sizes[0] << ", LZX " << sizes[1];
    }
}

// Numbered lines of the same words: each line's best match is the line before.
std::string NumberedLines(int lines) {
    std::string out;
    for (int n = 1; n <= lines; ++n) out += std::to_string(n) + " lorem ipsum dolor sit amet\n";
    return out;
}

// A higher Quantum level never packs text larger than a lower one: the search goes
// deeper and waits a byte for a longer match, not for one that costs more to place.
TEST(CabCompressorTest, QuantumLevelsNeverPackTextLarger) {
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {{"words", WordText(2 << 20)}, {"numbered lines", NumberedLines(20000)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TempDir dir;
        testing::WriteFile(dir / "src/in", c.bytes);
        std::uintmax_t before = UINTMAX_MAX;
        for (int level = 1; level <= 7; ++level) {
            SCOPED_TRACE(level);
            fs::remove(dir / "out.cab");
            ASSERT_EQ(MakeCabinet(dir.path(), kTypeQuantum | level << 4 | 18 << 8, {"in"}).Flag, 0);
            const std::uintmax_t size = fs::file_size(dir / "out.cab");
            EXPECT_LE(size, before);
            before = size;
        }
    }
}

// A type the library does not know, or LZX or Quantum settings out of range: the add
// fails and no cabinet appears.
TEST(CabCompressorTest, UnknownTypesAreRefused) {
    testing::TempDir dir;
    testing::WriteFile(dir / "src/text", Text(1000));
    for (int type : {4, kTypeLzx | 14 << 8, kTypeLzx | 22 << 8, kTypeQuantum | 0 << 4 | 16 << 8,
                     kTypeQuantum | 8 << 4 | 16 << 8, kTypeQuantum | 4 << 4 | 9 << 8,
                     kTypeQuantum | 4 << 4 | 22 << 8}) {
        SCOPED_TRACE(type);
        const CabError error = MakeCabinet(dir.path(), type, {"text"});
        EXPECT_EQ(error.Code, fcieBadCompressionType);
        EXPECT_FALSE(fs::exists(dir / "out.cab"));
    }
}

} // namespace
} // namespace qm
