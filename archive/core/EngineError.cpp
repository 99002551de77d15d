#include "archive/core/EngineError.h"

namespace qm {

std::string_view MessageText(int code) {
    switch (code) {
    case msgDecompressionError:
        return "Decompression error";
    case msgDiskFull:
        return "Disk full";
    case msgFileSizeExceedsOs:
        return "FileSize exceeds OS's support";
    case msgErrorOpeningFile:
        return "Error opening file";
    case msgOutOfMemory:
        return "Out of memory";
    case msgOutOfMemoryExpandingStream:
        return "Out of memory while expanding memory stream";
    case msgUnknownError:
        return "Unknown error";
    default:
        return {};
    }
}

namespace {
std::string Compose(int code, std::string_view detail) {
    std::string text(MessageText(code));
    if (!detail.empty()) text.append(text.empty() ? "" : ": ").append(detail);
    return text;
}
} // namespace

EngineError::EngineError(int code, std::string_view detail)
    : std::runtime_error(Compose(code, detail)), code_(code) {}

} // namespace qm
