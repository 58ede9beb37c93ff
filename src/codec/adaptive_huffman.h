// One-pass adaptive Huffman coder over bytes.
//
// Format: symbols 0-255 are bytes, 256 ends a block, 257 escapes a byte not
// yet in the tree (the escape code is followed by the byte as 8 bits).  The
// model starts as a root over the end and escape leaves, and encoder and
// decoder update it identically after every byte, so no table is stored.
// Codes are written root decision first, least significant bit first in the
// stream; a step to an odd node index is bit 0, to an even index bit 1.
//
// Nodes keep the sibling property: weights never increase with the index,
// the two children of a node are adjacent with the first at an odd index.
// When the root reaches 0x8000 all weights are halved and the tree rebuilt,
// which bounds the code length well below 32 bits.
//
// The model carries over from call to call; Init starts it afresh.
#pragma once

#include <cstdint>

#include "codec/bit_mem.h"

namespace teskmfd {

class CAHuffman {
 public:
  static constexpr int kEndSymbol = 256;
  static constexpr int kEscapeSymbol = 257;
  static constexpr int kSymbols = 258;
  static constexpr int kNodes = 2 * kSymbols - 1;  // 515
  static constexpr std::uint16_t kRebuildWeight = 0x8000;
  static constexpr std::uint16_t kFailed = 0xFFFF;

  struct Node {
    std::uint16_t weight;
    std::int16_t parent;       // -1 for the root
    bool childIsLeaf;
    std::int16_t child;        // leaf: the symbol; internal: first child
  };

  CAHuffman() { Init(); }

  // Zeroes the nodes and sets up the initial tree.
  void Init();
  void InitializeTree();

  // Codes `len` bytes and the end symbol into `out`, which must hold
  // `outCapacity` bytes.  Returns the bytes written, or 0 when the code does
  // not fit (a coded block is never empty).  The three-argument form assumes
  // room for the longest possible code: 5 bytes per input byte and the end
  // symbol.  After a failure the model has taken in part of the input; the
  // owner starts afresh with Init.
  unsigned Compress(const unsigned char* in, unsigned len, unsigned char* out,
                    unsigned outCapacity);
  unsigned Compress(const unsigned char* in, unsigned len, unsigned char* out) {
    return Compress(in, len, out, MaxCompressedSize(len));
  }
  static unsigned MaxCompressedSize(unsigned len) { return (len + 1) * 5; }

  // Decodes the first `inLen` bytes of `in` up to the end symbol into `out`,
  // which holds `outCapacity` bytes.  Returns the bytes produced, or kFailed
  // when the end symbol is not found within the input, leaves 8 or more
  // input bits unread, or the output would pass its capacity; and when the
  // input escapes a byte the model already holds (the encoder never does).
  // Neither the input nor the output is touched outside those bounds.
  std::uint16_t Decompress(const unsigned char* in, unsigned char* out, unsigned inLen,
                           unsigned outCapacity);

  // Model operations, public for the codec's tests and tools.
  void UpdateModel(int c);
  void AddNewNode(int c);
  void RebuildTree();
  void SwapNodes(int i, int j);

  const Node& node(int i) const { return nodes_[i]; }
  std::int16_t leaf(int symbol) const { return leaf_[symbol]; }
  std::int16_t nextFreeNode() const { return nextFree_; }

  bool operator==(const CAHuffman& o) const;

 private:
  // Appends the code of c (and the byte, for a new one); false when the
  // output is full.
  bool EncodeSymbol(unsigned c);
  // The next symbol, or -1 when the input ends first or is not a code the
  // encoder could have written.
  int DecodeSymbol();

  BitMem bits_;
  std::uint32_t bitCount_ = 0;   // bits written by the current Compress
  std::uint32_t inBits_ = 0;     // input bits available to the current Decompress
  std::int16_t leaf_[kSymbols] = {};
  std::int16_t nextFree_ = 0;
  Node nodes_[kNodes] = {};
};

}  // namespace teskmfd
