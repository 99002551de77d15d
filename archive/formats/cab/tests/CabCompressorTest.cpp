// The cabinet library's compressor, driven directly: its stored and MSZIP cabinets
// pass the peers' tests and unpack to the files put in.
#include "archive/core/DosDate.h"
#include "archive/core/LocalFiles.h"
#include "archive/formats/cab/CabinetLibrary.h"
#include "archive/formats/cab/tests/CabTestSupport.h"
#include "platform/LibraryLoader.h"
#include "platform/cabinet/CabinetCompressorApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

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

// LZX and Quantum cannot be written: the add fails and no cabinet appears.
TEST(CabCompressorTest, LzxAndQuantumAreRefused) {
    testing::TempDir dir;
    testing::WriteFile(dir / "src/text", Text(1000));
    for (int type : {kTypeLzx | (21 << 8), kTypeQuantum | (7 << 4) | (21 << 8)}) {
        const CabError error = MakeCabinet(dir.path(), type, {"text"});
        EXPECT_EQ(error.Code, fcieBadCompressionType);
        EXPECT_FALSE(fs::exists(dir / "out.cab"));
    }
}

} // namespace
} // namespace qm
