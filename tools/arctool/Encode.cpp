/*
 * Turns one file into UU, XX or Base64 text, the output name's extension choosing the encoding.
 * The check for an encoding target and the encoding itself share one extension lookup, so they
 * agree on the names. The encoder reports through callbacks, which must be set before it runs.
 */
#include "tools/arctool/Encode.h"

#include "archive/formats/uu/UUEncode.h"
#include "platform/Text.h"
#include "tools/arctool/Output.h"

#include <cstdio>
#include <filesystem>

namespace arctool {

using namespace qm;

namespace {

// Leaves method untouched when it returns false, so Encode's preset of UU stays in force.
bool MethodFor(const std::string& out, TCompressMethod& method) {
    const std::string ext = std::filesystem::path(out).extension().string();
    if (platform::EqualsNoCase(ext, ".uue"))
        method = cmUUEncode;
    else if (platform::EqualsNoCase(ext, ".xxe"))
        method = cmXXEncode;
    else if (platform::EqualsNoCase(ext, ".b64"))
        method = cmBase64;
    else
        return false;
    return true;
}

} // namespace

bool IsEncodingTarget(const std::string& out) {
    TCompressMethod method;
    return MethodFor(out, method);
}

int Encode(const std::string& out, const std::string& file) {
    TUUEncode encoder;
    TCompressMethod method = cmUUEncode;
    MethodFor(out, method);
    std::vector<std::string> errors;
    CollectErrors(encoder, errors);
    // Remains false if the encoder never reaches its end event, which then counts as a failure.
    bool passed = false;
    encoder.OnEnd = [&passed](TZipCommon&, const std::string&, bool pass) { passed = pass; };
    encoder.SetCompressMethod(method);
    encoder.SetArchiveFile(file);
    encoder.SetOutFilename(out);
    const int count = encoder.Compress();
    for (const std::string& e : errors)
        std::fprintf(stderr, "%s\n", e.c_str());
    if (count == 1 && passed) PrintRecord("added", file);
    return count == 1 && passed && errors.empty() ? 0 : 1;
}

} // namespace arctool
