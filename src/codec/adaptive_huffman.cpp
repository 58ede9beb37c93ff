#include "codec/adaptive_huffman.h"

#include <algorithm>
#include <cstring>

namespace teskmfd {

void CAHuffman::Init() {
  for (Node& n : nodes_) n = Node{0, 0, false, 0};
  InitializeTree();
}

void CAHuffman::InitializeTree() {
  nodes_[0] = Node{2, -1, false, 1};
  nodes_[1] = Node{1, 0, true, kEndSymbol};
  nodes_[2] = Node{1, 0, true, kEscapeSymbol};
  for (int i = 0; i < 256; ++i) leaf_[i] = -1;
  leaf_[kEndSymbol] = 1;
  leaf_[kEscapeSymbol] = 2;
  nextFree_ = 3;
}

void CAHuffman::AddNewNode(int c) {
  if (nextFree_ + 2 > kNodes) return;  // every byte already has its leaf
  const int lightest = nextFree_ - 1;
  const int copy = nextFree_;
  const int fresh = nextFree_ + 1;
  nextFree_ = static_cast<std::int16_t>(nextFree_ + 2);

  nodes_[copy] = nodes_[lightest];
  nodes_[copy].parent = static_cast<std::int16_t>(lightest);
  leaf_[nodes_[copy].child] = static_cast<std::int16_t>(copy);

  nodes_[lightest].childIsLeaf = false;
  nodes_[lightest].child = static_cast<std::int16_t>(copy);

  nodes_[fresh] = Node{0, static_cast<std::int16_t>(lightest), true, static_cast<std::int16_t>(c)};
  leaf_[c] = static_cast<std::int16_t>(fresh);
}

void CAHuffman::SwapNodes(int i, int j) {
  auto relink = [this](int from, int to) {
    const Node& n = nodes_[from];
    if (n.childIsLeaf) {
      leaf_[n.child] = static_cast<std::int16_t>(to);
    } else {
      nodes_[n.child].parent = static_cast<std::int16_t>(to);
      nodes_[n.child + 1].parent = static_cast<std::int16_t>(to);
    }
  };
  relink(i, j);
  relink(j, i);
  std::swap(nodes_[i].weight, nodes_[j].weight);
  std::swap(nodes_[i].childIsLeaf, nodes_[j].childIsLeaf);
  std::swap(nodes_[i].child, nodes_[j].child);
}

void CAHuffman::UpdateModel(int c) {
  if (nodes_[0].weight == kRebuildWeight) RebuildTree();
  int n = leaf_[c];
  while (n != -1) {
    ++nodes_[n].weight;
    const std::uint16_t w = nodes_[n].weight;
    int m = n;
    while (m > 0 && nodes_[m - 1].weight < w) --m;
    if (m != n) {
      SwapNodes(n, m);
      n = m;
    }
    n = nodes_[n].parent;
  }
}

void CAHuffman::RebuildTree() {
  // Leaves to the top of the table, weights halved (rounded up).
  int j = nextFree_ - 1;
  for (int i = nextFree_ - 1; i >= 0; --i) {
    if (nodes_[i].childIsLeaf) {
      nodes_[j] = nodes_[i];
      nodes_[j].weight = static_cast<std::uint16_t>((nodes_[j].weight + 1) / 2);
      --j;
    }
  }
  // Internal nodes from the bottom, each inserted where its weight keeps the
  // order; the nodes above the insertion point move down one place.
  for (int i = nextFree_ - 2; j >= 0; i -= 2, --j) {
    const std::uint16_t w = static_cast<std::uint16_t>(nodes_[i].weight + nodes_[i + 1].weight);
    int k = j + 1;
    while (w < nodes_[k].weight) ++k;
    --k;
    std::memmove(&nodes_[j], &nodes_[j + 1], static_cast<std::size_t>(k - j) * sizeof(Node));
    nodes_[k].weight = w;
    nodes_[k].childIsLeaf = false;
    nodes_[k].child = static_cast<std::int16_t>(i);
  }
  // Links follow the nodes.
  for (int i = nextFree_ - 1; i >= 0; --i) {
    const Node& n = nodes_[i];
    if (n.childIsLeaf) {
      leaf_[n.child] = static_cast<std::int16_t>(i);
    } else {
      nodes_[n.child].parent = static_cast<std::int16_t>(i);
      nodes_[n.child + 1].parent = static_cast<std::int16_t>(i);
    }
  }
  nodes_[0].parent = -1;  // node 0 is never moved above; kept explicit
}

bool CAHuffman::EncodeSymbol(unsigned c) {
  int n = leaf_[c];
  const bool isNew = n == -1;
  if (isNew) n = leaf_[kEscapeSymbol];
  std::uint32_t acc = 0;
  unsigned count = 0;
  for (; n != 0; n = nodes_[n].parent) {
    acc <<= 1;
    if ((n & 1) == 0) acc |= 1;
    ++count;
  }
  unsigned char code[4] = {static_cast<unsigned char>(acc), static_cast<unsigned char>(acc >> 8),
                           static_cast<unsigned char>(acc >> 16),
                           static_cast<unsigned char>(acc >> 24)};
  const unsigned need = count + (isNew ? 8 : 0);
  if (bits_.capacityBits - bits_.usedBits < need) return false;
  bits_.BitIO(code, count, true);
  if (isNew) {
    unsigned char byte = static_cast<unsigned char>(c);
    bits_.BitIO(&byte, 8, true);
    AddNewNode(static_cast<int>(c));
  }
  bitCount_ += need;
  return true;
}

int CAHuffman::DecodeSymbol() {
  int n = 0;
  while (!nodes_[n].childIsLeaf) {
    if (bits_.usedBits >= inBits_) return -1;
    n = nodes_[n].child + static_cast<int>(bits_.ReadBit());
  }
  const int symbol = nodes_[n].child;
  if (symbol != kEscapeSymbol) return symbol;
  if (inBits_ - bits_.usedBits < 8) return -1;
  unsigned char c = 0;
  bits_.BitIO(&c, 8, false);
  if (leaf_[c] != -1) return -1;  // only bytes new to the model are escaped
  AddNewNode(c);
  return c;
}

unsigned CAHuffman::Compress(const unsigned char* in, unsigned len, unsigned char* out,
                             unsigned outCapacity) {
  bits_.Open(outCapacity, out);
  bitCount_ = 0;
  bool ok = true;
  for (unsigned i = 0; i < len && ok; ++i) {
    ok = EncodeSymbol(in[i]);
    if (ok) UpdateModel(in[i]);
  }
  if (ok) ok = EncodeSymbol(kEndSymbol);
  // The unused top bits of the last byte are cleared, so that the code does
  // not depend on what the output buffer held.
  if (ok && bits_.bitMask != 1)
    *bits_.current = static_cast<unsigned char>(*bits_.current & (bits_.bitMask - 1));
  bits_.Close();
  return ok ? (bitCount_ + 7) / 8 : 0;
}

std::uint16_t CAHuffman::Decompress(const unsigned char* in, unsigned char* out, unsigned inLen,
                                    unsigned outCapacity) {
  // The stream only reads from its buffer.
  bits_.Open(inLen, const_cast<unsigned char*>(in));
  inBits_ = inLen > 0x1FFFFFFFu ? 0xFFFFFFF8u : inLen * 8u;
  const unsigned cap = std::min<unsigned>(outCapacity, kFailed - 1);
  unsigned count = 0;
  std::uint16_t result = kFailed;
  for (;;) {
    const int s = DecodeSymbol();
    if (s < 0) break;
    if (s == kEndSymbol) {
      if (inBits_ - bits_.usedBits <= 7) result = static_cast<std::uint16_t>(count);
      break;
    }
    // The model counts the symbol even when it has no room, so that a new
    // leaf never stays at weight 0.
    UpdateModel(s);
    if (count >= cap) break;
    out[count++] = static_cast<unsigned char>(s);
  }
  bits_.Close();
  return result;
}

bool CAHuffman::operator==(const CAHuffman& o) const {
  if (nextFree_ != o.nextFree_) return false;
  for (int i = 0; i < kSymbols; ++i)
    if (leaf_[i] != o.leaf_[i]) return false;
  for (int i = 0; i < kNodes; ++i) {
    const Node& a = nodes_[i];
    const Node& b = o.nodes_[i];
    if (a.weight != b.weight || a.parent != b.parent || a.childIsLeaf != b.childIsLeaf ||
        a.child != b.child)
      return false;
  }
  return true;
}

}  // namespace teskmfd
