/*
 * Turns symbol counts into Huffman code lengths under a given limit, and lengths into the codes
 * themselves. HuffmanLengths builds a plain tree, measures it, and rebuilds it from flattened
 * counts until the deepest symbol fits. CanonicalCodes works from the lengths alone, so a decoder
 * that receives them can derive the same codes.
 */
#include "platform/cabinet/HuffmanCode.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace qm::platform::cabinet {

namespace {

// Unlimited Huffman lengths of the used symbols (at least two).
std::vector<std::uint8_t> PlainLengths(const std::vector<std::uint32_t>& freq) {
    using Node = std::pair<std::uint64_t, int>;
    // Smallest weight first and, at equal weight, the lowest index, so the same counts give the
    // same tree.
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    std::vector<int> parent(freq.size(), -1);
    for (std::size_t i = 0; i < freq.size(); ++i)
        if (freq[i] > 0) queue.push({freq[i], static_cast<int>(i)});
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        const int joined = static_cast<int>(parent.size());
        parent.push_back(-1);
        parent[a.second] = parent[b.second] = joined;
        queue.push({a.first + b.first, joined});
    }
    // Inner nodes come after their children, so depths fill from the root down.
    std::vector<std::uint8_t> depth(parent.size(), 0);
    // The root and unused symbols have no parent and stay at 0; the cap keeps a depth from
    // wrapping in its byte.
    for (std::size_t i = parent.size(); i-- > 0;)
        if (parent[i] >= 0) depth[i] = static_cast<std::uint8_t>(std::min(255, depth[parent[i]] + 1));
    depth.resize(freq.size());
    return depth;
}

} // namespace

std::vector<std::uint8_t> HuffmanLengths(std::vector<std::uint32_t> freq, unsigned maxLength) {
    std::size_t used = std::count_if(freq.begin(), freq.end(), [](std::uint32_t f) { return f > 0; });
    for (std::size_t i = 0; used < 2 && i < freq.size(); ++i)
        if (freq[i] == 0) {
            freq[i] = 1;
            ++used;
        }
    // Ends provided at most 2^maxLength symbols are used: halving brings their counts down to 1,
    // which gives a balanced tree.
    for (;;) {
        std::vector<std::uint8_t> lengths = PlainLengths(freq);
        if (*std::max_element(lengths.begin(), lengths.end()) <= maxLength) return lengths;
        // Flatter frequencies give a shallower tree; used symbols stay used.
        for (std::uint32_t& f : freq)
            if (f > 0) f = (f + 1) / 2;
    }
}

std::vector<std::uint32_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths) {
    unsigned maxLength = 0;
    for (std::uint8_t l : lengths) maxLength = std::max<unsigned>(maxLength, l);
    std::vector<std::uint32_t> count(maxLength + 2, 0), next(maxLength + 2, 0);
    for (std::uint8_t l : lengths)
        if (l) ++count[l];
    std::uint32_t code = 0;
    for (unsigned l = 1; l <= maxLength; ++l) {
        // Lengths {2, 1, 2} give next[1] = 0 and next[2] = (0 + 1) << 1 = 2, so the codes are 10,
        // 0 and 11 in binary.
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size(), 0);
    for (std::size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i]) codes[i] = next[lengths[i]]++;
    return codes;
}

} // namespace qm::platform::cabinet
