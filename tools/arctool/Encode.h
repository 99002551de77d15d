#pragma once
// arctool's text encodings: add OUT FILE where OUT ends in .uue, .xxe or .b64.
#include <string>
#include <vector>

namespace arctool {

// Whether OUT's extension names a text encoding.
bool IsEncodingTarget(const std::string& out);
// Encodes FILE into OUT (UU, XX or Base64 by OUT's extension); 0 when written whole.
int Encode(const std::string& out, const std::string& file);

} // namespace arctool
