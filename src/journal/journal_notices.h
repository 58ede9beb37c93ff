// Device messages of the journal.
//
// The journal never prints.  Where the printer printed a message about its
// journal into the document (the writer out of memory for a section start,
// a record it cannot code, a package that took no record, a reader closed
// that was not open), the journal leaves a notice instead, and the layer
// that runs it prints each notice's text, in order, once the call returns
// (Fiscal::PrintJournalNotices, fiscal/fiscal_logger.h): nothing else
// prints in between, so the document gets the bytes it always got.
#pragma once

#include <cstdint>

namespace teskmfd {

enum class JournalNotice : std::uint8_t {
  kInvalidStopBitRead,  // "Chamada invalida a StopBitRead\n"
  kPackageOverflow,     // "Erro em commandsPackage\n\n\n\n"
  kNoMemoryForSection,  // "**** ERRO DE ALOCACAO PARA NOVA SECAO DA MFD ****\n"
  kNoMemoryForHuffman,  // "Sem memoria para Huffman.\n Metodo: HuffmanCompress\n"
  kBadDicCommand,       // "BAD DIC COMMAND\n"
};

// The message text, as the printer emulation receives it.
constexpr const char* JournalNoticeText(JournalNotice notice) {
  switch (notice) {
    case JournalNotice::kInvalidStopBitRead: return "Chamada invalida a StopBitRead\n";
    case JournalNotice::kPackageOverflow: return "Erro em commandsPackage\n\n\n\n";
    case JournalNotice::kNoMemoryForSection:
      return "**** ERRO DE ALOCACAO PARA NOVA SECAO DA MFD ****\n";
    case JournalNotice::kNoMemoryForHuffman:
      return "Sem memoria para Huffman.\n Metodo: HuffmanCompress\n";
    case JournalNotice::kBadDicCommand: return "BAD DIC COMMAND\n";
  }
  return "";
}

// The notices not yet printed, oldest first.  Plain bytes, so that it is
// copied with the object that holds it.  One call leaves a few at most; past
// kCapacity the oldest are kept and `lost` counts the rest.
struct JournalNotices {
  static constexpr unsigned kCapacity = 32;

  std::uint8_t count = 0;
  std::uint8_t lost = 0;
  JournalNotice list[kCapacity] = {};

  void Add(JournalNotice notice) {
    if (count < kCapacity) {
      list[count++] = notice;
    } else if (lost < 0xFF) {
      ++lost;
    }
  }
  void Clear() {
    count = 0;
    lost = 0;
  }
};

}  // namespace teskmfd
