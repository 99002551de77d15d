#pragma once
// Code lengths and canonical codes for the compressors' Huffman trees.
#include <cstdint>
#include <vector>

namespace qm::platform::cabinet {

// Code lengths for the frequencies, none longer than maxLength, 0 for a symbol of
// frequency 0. At least two symbols get a code, so the code is always complete.
std::vector<std::uint8_t> HuffmanLengths(std::vector<std::uint32_t> freq, unsigned maxLength);

// The canonical codes of the lengths: shorter codes first, equal lengths in symbol order.
std::vector<std::uint32_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths);

} // namespace qm::platform::cabinet
