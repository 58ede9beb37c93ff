// Payment method names, code 73.
//
// The command lists the methods for entries 1 to 19 of the payment method
// table (entry 0, "Dinheiro", is fixed), record k for entry k + 1, in one of
// two forms told apart by the parameter length:
//   17-byte records   16-character name, flag byte (odd: the method may be
//                     used in a linked receipt)
//   16-byte records   names only; every method may be used in a linked
//                     receipt
// A length that fits both is read as 17-byte records.  Outside technical
// intervention a command must repeat the programmed methods unchanged and in
// place; it may only add methods after them.  Nothing prints.
#include <cstring>

#include "fiscal/fiscal_data.h"

namespace teskmfd {

namespace {

constexpr unsigned kParamsFrom = 2;
constexpr unsigned kNameLength = 16;
constexpr unsigned kMethods = 20;            // entry 0 is fixed
constexpr unsigned kProgrammable = kMethods - 1;
constexpr unsigned kMaxLength17 = kParamsFrom + kProgrammable * 17;  // 325
constexpr unsigned kMaxLength16 = kParamsFrom + kProgrammable * 16;  // 306
// The clearing covers entries 1 to 17 and 15 bytes of entry 18.
constexpr unsigned kClearedBytes = 304;

constexpr char kDinheiro[] = "Dinheiro        ";
constexpr char kBlankName[] = "                ";
static_assert(sizeof(kDinheiro) - 1 == kNameLength && sizeof(kBlankName) - 1 == kNameLength);

// The list's layout, from the command's length.
struct MethodList {
  unsigned recordSize = 0;  // 17, 16, or 0 when the length fits neither form
  unsigned count = 0;       // records in the command
};

MethodList ListOf(const FiscalCommand& command) {
  const unsigned params = command.length > kParamsFrom ? command.length - kParamsFrom : 0;
  MethodList list;
  if (params % 17 == 0) {
    list.recordSize = 17;
  } else if (params % 16 == 0) {
    list.recordSize = 16;
  }
  if (list.recordSize != 0) list.count = params / list.recordSize;
  return list;
}

// Record k of the list; bytes past the command's length read as 0.
struct MethodRecord {
  char name[kNameLength];
  std::uint8_t flag;
};

MethodRecord RecordOf(const FiscalCommand& command, const MethodList& list, unsigned k) {
  MethodRecord r{};
  const unsigned from = kParamsFrom + k * list.recordSize;
  for (unsigned i = 0; i < list.recordSize; ++i) {
    const unsigned at = from + i;
    const std::uint8_t b = at < command.length && at < kCommandBufferSize ? command.buffer[at] : 0;
    if (i < kNameLength) {
      r.name[i] = static_cast<char>(b);
    } else {
      r.flag = b;
    }
  }
  return r;
}

// An entry counts as programmed when the second byte of its name is set.
bool Programmed(const PaymentMethod& m) { return m.name[1] != 0; }

// Whether programmed entry m is repeated unchanged by record r.
bool Repeats(const PaymentMethod& m, const MethodRecord& r, unsigned recordSize) {
  if (std::memcmp(m.name, r.name, kNameLength) != 0) return false;
  if (recordSize == 17) {
    // Only flag bytes below 0x80 count as odd here.
    const bool linkable = r.flag < 0x80 && (r.flag & 1) != 0;
    return linkable == (m.linkable != 0);
  }
  return m.linkable != 0;
}

}  // namespace

ProtocolStatus FiscalData::CheckProgramaDescricaoFP(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;

  const MethodList list = ListOf(command);

  // Programmed methods must stay as they are outside technical intervention.
  for (unsigned i = 1; i < kMethods; ++i) {
    if (!Programmed(paymentMethods[i])) continue;
    if (list.recordSize == 0) return ProtocolStatus::WrongLength;
    if (!Repeats(paymentMethods[i], RecordOf(command, list, i - 1), list.recordSize)) {
      if (!inIntervention) return ProtocolStatus::ChangeOutsideIntervention;
      break;
    }
  }

  if (list.recordSize == 0) return ProtocolStatus::WrongLength;
  if (list.recordSize == 17 && command.length > kMaxLength17) return ProtocolStatus::WrongLength;
  if (list.recordSize == 16 && command.length > kMaxLength16) return ProtocolStatus::WrongLength;

  for (unsigned k = 0; k < list.count; ++k) {
    const MethodRecord r = RecordOf(command, list, k);
    for (unsigned i = 0; i < kNameLength; ++i) {
      if (static_cast<unsigned char>(r.name[i]) < 0x20) return ProtocolStatus::InvalidCharacter;
    }
    if (std::memcmp(r.name, kDinheiro, kNameLength) == 0) return ProtocolStatus::CashMethodReserved;
    if (std::memcmp(r.name, kBlankName, kNameLength) == 0) return ProtocolStatus::BlankName;
    for (unsigned j = k + 1; j < list.count; ++j) {
      if (std::memcmp(r.name, RecordOf(command, list, j).name, kNameLength) == 0) {
        return ProtocolStatus::DuplicatePaymentMethod;
      }
    }
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalProgramaDescricaoFP(FiscalCommand& command) {
  static_assert(kClearedBytes <= sizeof(paymentMethods) - sizeof(PaymentMethod));
  std::memset(&paymentMethods[1], 0, kClearedBytes);

  const MethodList list = ListOf(command);
  const unsigned count = list.count < kProgrammable ? list.count : kProgrammable;
  for (unsigned k = 0; k < count; ++k) {
    const MethodRecord r = RecordOf(command, list, k);
    PaymentMethod& m = paymentMethods[k + 1];
    std::memcpy(m.name, r.name, kNameLength);
    m.linkable = list.recordSize == 17 ? (r.flag & 1) : 1;
  }
  return true;
}

}  // namespace teskmfd
