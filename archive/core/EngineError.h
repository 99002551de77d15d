#pragma once
// The engine's numbered messages and the exceptions it raises. A message code is the
// id of its text; a code of 0 marks a text that has no number.
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

// The codes the engine's own code names; the table holds every text.
enum EngineMessage : int {
    msg64BitHeader = 25101,
    msgFileReadOnly = 25104,
    msgBadFileHeader = 25110,
    msgErrorWritingFile = 25136,
    msgCorruptInput = 25140,
    msgErrorClosingFile = 25138,
    msgFileFailsCrc = 25151,
    msgDecompressionError = 25153,
    msgSpannedDiskLabel = 25154,
    msgDiskFull = 25160,
    msgErrorDeletingFile = 25180,
    msgNotAccessible = 25170,
    msgWriteProtected = 25171,
    msgSameInputOutput = 25191,
    msgFileNotFound = 25192,
    msgFileSizeDifferent = 25193,
    msgFileSizeExceedsOs = 25194,
    msgErrorOpeningFile = 25235,
    msgUnexpectedEnd = 25236,
    msgUnsupportedArchiveType = 25243,
    msgInvalidFileName = 25244,
    msgMaximumVolumes = 25251,
    msgOutOfMemory = 25253,
    msgOutOfMemoryExpandingStream = 25254,
    msgMaxFileSizeExceeded = 25256,
    msgTooManyNestedDirs = 25265,
    msgRequiredEventNotAssigned = 25270,
    msgRequiredPropertyNotAssigned = 25271,
    msgPasswordProtected = 25290,
    msgStackOverflow = 25298,
    msgUnsupportedMethod = 25326,
    msgUnknownFileType = 25327,
    msgUpdateFailed = 25350,
    msgUnknownError = 25355,
    msgUserCanceled = 25443,
    msgInvalidPassword = 26517,
    msgNothingToDo = 26859,
    msgDirectoryDoesNotExist = 26899,
};

// The text of a message; empty for a code the engine does not know.
std::string_view MessageText(int code);
// Every message, by ascending code.
const std::vector<std::pair<int, std::string_view>>& MessageTable();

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

// The engine's own exception: write failures and errors its components raise.
class E_RAISE : public EngineError {
public:
    using EngineError::EngineError;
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
    explicit EReadError(int code) : EStreamError(code) {}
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

// The exception classes a component may raise through its error routine.
enum class TExceptClass { Raise, WriteError, FOpenError, ReadError };

// Throws an exception of the class whose text is message code.
[[noreturn]] void ThrowEngineException(TExceptClass kind, int code);

} // namespace qm
