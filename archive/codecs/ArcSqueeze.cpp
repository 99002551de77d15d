// Squeezed entries: a Huffman tree of at most 256 nodes, then the codes, lowest bit
// of each byte first.
#include "archive/codecs/ArcCodecParts.h"

#include <array>
#include <vector>

namespace qm::arc {
namespace {

constexpr int kMaxNodes = 256;
constexpr int kEndLeaf = 256;

// The 16-bit little-endian signed value of the next two bytes; false at the end.
bool ReadWord(InputBuffer& in, int& value) {
    const int lo = in.NextByte();
    const int hi = lo < 0 ? -1 : in.NextByte();
    if (hi < 0) return false;
    value = static_cast<std::int16_t>(lo | (hi << 8));
    return true;
}

// A child is a node index (0 or more) below the node count, or a leaf -(c + 1)
// whose value c is a byte or the end code.
bool ValidChild(int child, int nodes) {
    return child >= 0 ? child < nodes : -(child + 1) <= kEndLeaf;
}

} // namespace

CodecStatus ArcDecodeSqueezed(InputBuffer& in, ArcOutput& out, ArcFault& fault) {
    int nodes = 0;
    if (!ReadWord(in, nodes)) return CodecStatus::InputEnded;
    if (nodes < 0 || nodes > kMaxNodes) {
        fault = ArcFault::BadTree;
        return CodecStatus::BadData;
    }
    // ArcReadSqueezeTree: node 0 stays two end leaves when the tree is empty.
    std::vector<std::array<int, 2>> tree(static_cast<std::size_t>(std::max(nodes, 1)),
                                         {-(kEndLeaf + 1), -(kEndLeaf + 1)});
    for (int i = 0; i < nodes; ++i) {
        for (int& child : tree[static_cast<std::size_t>(i)]) {
            if (!ReadWord(in, child)) return CodecStatus::InputEnded;
            if (!ValidChild(child, nodes)) {
                fault = ArcFault::BadTree;
                return CodecStatus::BadData;
            }
        }
    }
    int node = 0;
    for (int b = in.NextByte(); b >= 0; b = in.NextByte()) {
        for (int bit = 0; bit < 8; ++bit) {
            node = tree[static_cast<std::size_t>(node)][(b >> bit) & 1];
            if (node >= 0) continue;
            const int leaf = -(node + 1);
            if (leaf == kEndLeaf) return CodecStatus::Done;
            const CodecStatus status = out.Put(static_cast<std::uint8_t>(leaf));
            if (status != CodecStatus::Done) return status;
            node = 0;
        }
    }
    return CodecStatus::Done;
}

} // namespace qm::arc
