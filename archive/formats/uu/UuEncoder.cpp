/*
 * Turns a source stream into text lines through an input and an output buffer. EncodeText writes
 * the head, then UuEncodeLines pulls one line's bytes at a time through UuReadBytes and
 * UuReadBlock, and AppendLine passes the encoded line to UuBufferWrite. Text reaches Io::Write
 * only in Flush, which therefore has to run before a volume changes and after the trailer.
 * EncodeText resets the counters and buffers at its start; KBytesPerVolume and WriteTableToFile
 * are to be set before it.
 */
#include "archive/formats/uu/UuEncoder.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qm {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::int64_t kBlockBytes = 32768;
constexpr std::int64_t kBufferBytes = 32769;
// Counted lines before the first data line of a volume.
constexpr int kHeaderLines = 3;

// Alphabet is a reference to a static inside the function called, built by that call, so these
// rows do not depend on the order in which source files initialise their globals.
const UuMethodInfo kUu{"UUEncode", UuStandardAlphabet(), kUuLineBytes, false};
const UuMethodInfo kXx{"XXEncode", XxAlphabet(), kUuLineBytes, false};
const UuMethodInfo kBase64{"B64Encode", Base64Alphabet(), kBase64LineBytes, true};

} // namespace

const UuMethodInfo& UuMethodOf(TCompressMethod method) {
    return method == cmXXEncode ? kXx : method == cmBase64 ? kBase64 : kUu;
}

std::string UuMimeType(std::string_view fileName) {
    const auto slash = fileName.find_last_of("/\\");
    const std::string_view base =
        slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = base.rfind('.');
    std::string ext;
    // Takes the dot and at most three characters, so ".html" is compared as ".HTM".
    if (dot != std::string_view::npos)
        for (const char c : base.substr(dot, 4))
            ext += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::pair<const char*, const char*> kTypes[] = {
        {".HTM", "text/html"},   {".TXT", "text/plain; Charset=US-ASCII"},
        {".GIF", "image/gif"},   {".JPG", "image/jpeg"},
        {".AIF", "audio/aiff"},  {".AU", "audio/basic"},
        {".SND", "audio/basic"}, {".AVI", "video/avi"},
        {".RTF", "text/rtf"}};
    for (const auto& [extension, type] : kTypes)
        if (ext == extension) return type;
    return "application/octet-stream";
}

std::string UuHeaderName(std::string_view name, bool quoted) {
    std::string out;
    for (const char c : name) {
        // A line break in the name would otherwise end the header line early.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += '_';
            continue;
        }
        if (quoted && (c == '"' || c == '\\')) out += '\\';
        out += c;
    }
    return out;
}

UuEncoder::UuEncoder(TCompressMethod method, Io io)
    : info_(UuMethodOf(method)), io_(std::move(io)) {}

bool UuEncoder::EncodeText(std::string_view fileName, std::int64_t size, std::string_view version) {
    bytesLeft_ = std::max<std::int64_t>(size, 0);
    // At least one byte, so the buffer is never empty; a source of 100 bytes gets a buffer of 100.
    input_.assign(static_cast<std::size_t>(std::clamp(bytesLeft_, std::int64_t{1}, kBufferBytes)),
                  0);
    inputAt_ = inputFill_ = 0;
    read_ = encoded_ = 0;
    volume_ = 1;
    // Whatever the input's size, the buffer holds a whole line.
    outputCapacity_ =
        static_cast<std::size_t>(std::clamp(bytesLeft_, std::int64_t{128}, kBufferBytes));
    output_.clear();
    output_.reserve(outputCapacity_);
    beginName_ = UuHeaderName(fileName, false);

    std::string head(info_.Banner);
    head.append(info_.Mime ? " " : "  ").append(version).append(kCrLf).append(kCrLf);
    if (WriteTableToFile) {
        head.append("table").append(kCrLf);
        head.append(info_.Alphabet.data(), 32).append(kCrLf);
        head.append(info_.Alphabet.data() + 32, 32).append(kCrLf);
    }
    if (info_.Mime) {
        const std::string quoted = UuHeaderName(fileName, true);
        head.append("Content-Type: ").append(UuMimeType(fileName)).append("; name=\"");
        head.append(quoted).append("\";").append(kCrLf);
        head.append("Content-Transfer-Encoding: base64").append(kCrLf);
        head.append("Content-Disposition: attachment; filename=\"").append(quoted).append("\"");
        head.append(kCrLf).append(kCrLf);
    } else {
        head.append("begin 644 ").append(beginName_).append(kCrLf);
    }
    UuBufferWrite(head);
    for (;;) {
        // The header lines count toward the volume's limit. With KBytesPerVolume 1 the limit is 16
        // lines, the counter starts at 3, and the volume is full after 13 data lines.
        lineCounter_ = kHeaderLines;
        const bool atEnd = UuEncodeLines();
        // UuEncodeLines returns false both for a full volume and for a cancelled run; asking again
        // tells them apart. On cancelling, text still in the buffer is not written.
        if (Cancelled()) return false;
        if (atEnd) break;
        // Without this the buffered end of the old volume would be written into the new one.
        Flush();
        io_.NextVolume(++volume_);
        UuBufferWrite("part " + std::to_string(volume_) + std::string(kCrLf) + "begin 644 " +
                      beginName_ + std::string(kCrLf));
    }
    if (!info_.Mime) {
        // The trailer gives the bytes actually read, which can be fewer than the size passed in.
        std::string tail =
            "end" + std::string(kCrLf) + std::to_string(encoded_) + " bytes" + std::string(kCrLf);
        if (volume_ > 1)
            tail += "encoded into " + std::to_string(volume_) + " file(s)" + std::string(kCrLf);
        UuBufferWrite(tail);
    }
    Flush();
    return true;
}

bool UuEncoder::UuEncodeLines() {
    const int linesPerVolume = KBytesPerVolume * 16;
    std::uint8_t bytes[kBase64LineBytes];
    while (!Cancelled()) {
        const std::size_t count = UuReadBytes(bytes, static_cast<std::size_t>(info_.LineBytes));
        encoded_ += count;
        // Appended before the test for the end, so the source's end also writes a line of no
        // bytes: the alphabet's character for 0 in UU and XX, an empty line in Base64.
        AppendLine(bytes, count);
        if (count == 0) return true;
        if (linesPerVolume > 0 && ++lineCounter_ >= linesPerVolume) return false;
    }
    return false;
}

void UuEncoder::AppendLine(const std::uint8_t* bytes, std::size_t count) {
    char line[1 + 4 * (kBase64LineBytes / 3) + 2];
    char* out = line;
    // The count character: a full line of 45 bytes starts with 'M' in UU and 'h' in XX.
    if (!info_.Mime) *out++ = info_.Alphabet[count];
    std::size_t at = 0;
    for (; at + 3 <= count; at += 3, out += 4)
        UuEncodeGroup(bytes + at, info_.Alphabet, out);
    if (at < count) {
        // The group encoder reads three bytes, so a shorter rest is padded with zeros; the count
        // character tells a UU or XX decoder how many are real.
        std::uint8_t last[3] = {};
        std::memcpy(last, bytes + at, count - at);
        UuEncodeGroup(last, info_.Alphabet, out);
        // Base64 marks the bytes that the last group lacks.
        if (info_.Mime) std::fill(out + 1 + (count - at), out + 4, '=');
        out += 4;
    }
    *out++ = '\r';
    *out++ = '\n';
    UuBufferWrite({line, static_cast<std::size_t>(out - line)});
}

bool UuEncoder::UuReadBlock() {
    inputAt_ = inputFill_ = 0;
    if (bytesLeft_ <= 0) return false;
    // Never asks for more than the size given at the start, so bytes added to the source during
    // the run are not read.
    const auto want = static_cast<std::int32_t>(
        std::min({bytesLeft_, kBlockBytes, static_cast<std::int64_t>(input_.size())}));
    const std::int32_t got = io_.Read(input_.data(), want);
    if (got <= 0) {
        // Once a read returns nothing, the source counts as ended and Read is not called again.
        bytesLeft_ = 0;
        return false;
    }
    inputFill_ = static_cast<std::size_t>(got);
    bytesLeft_ -= got;
    read_ += static_cast<std::uint64_t>(got);
    if (io_.Progress) io_.Progress(read_);
    return true;
}

std::size_t UuEncoder::UuReadBytes(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    // Lines do not line up with blocks: 32768 is 728 lines of 45 bytes and 8 over, so the next
    // line takes 8 bytes from one block and 37 from the next.
    while (done < count) {
        if (inputAt_ == inputFill_ && !UuReadBlock()) break;
        const std::size_t n = std::min(count - done, inputFill_ - inputAt_);
        std::memcpy(out + done, input_.data() + inputAt_, n);
        inputAt_ += n;
        done += n;
    }
    return done;
}

void UuEncoder::UuBufferWrite(std::string_view text) {
    // Flushing first keeps each text whole within one Write call. A text longer than the capacity
    // is still appended whole, and the string grows.
    if (output_.size() + text.size() > outputCapacity_) Flush();
    output_.append(text);
}

void UuEncoder::Flush() {
    if (output_.empty()) return;
    io_.Write(output_.data(), output_.size());
    output_.clear();
}

} // namespace qm
