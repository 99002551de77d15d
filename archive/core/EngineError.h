#pragma once
// The engine's numbered messages and the exceptions its streams raise. A message
// code is the id of its text; a code of 0 marks a text that has no number.
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm {

enum EngineMessage : int {
    msgDecompressionError = 25153,
    msgDiskFull = 25160,
    msgFileSizeExceedsOs = 25194,
    msgErrorOpeningFile = 25235,
    msgOutOfMemory = 25253,
    msgOutOfMemoryExpandingStream = 25254,
    msgUnknownError = 25355,
};

// The text of a message; empty for a code the engine does not know.
std::string_view MessageText(int code);

class EngineError : public std::runtime_error {
public:
    // The text of the numbered message, followed by detail (a file name) when given.
    explicit EngineError(int code, std::string_view detail = {});
    int ECode() const { return code_; }

protected:
    struct Unnumbered {};
    EngineError(Unnumbered, const std::string& text) : std::runtime_error(text), code_(0) {}

private:
    int code_;
};

// Stream failures. The text is the message's when it has a number, else the
// stream's own fixed text.
class EStreamError : public EngineError {
public:
    explicit EStreamError(const std::string& text) : EngineError(Unnumbered{}, text) {}
    explicit EStreamError(int code, std::string_view detail = {}) : EngineError(code, detail) {}
};
class EReadError : public EStreamError {
public:
    EReadError() : EStreamError("Stream read error") {}
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class ERangeError : public EngineError {
public:
    ERangeError() : EngineError(Unnumbered{}, "Range check error") {}
};

} // namespace qm
