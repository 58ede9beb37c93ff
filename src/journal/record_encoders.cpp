// Record encoders of the journal writer (layouts at the top of
// record_decoders.cpp).
//
// Each record is built in a zeroed buffer of 1047 bytes: the flag bit 1 of a
// single-command item when no package is open, the 3-bit kind, the fields.
// Times are written as differences from lastRecordedTime, which then holds
// the time the decoder will rebuild.
#include <cstring>

#include "journal/logger_compress.h"

namespace teskmfd {

namespace {

// An owned, zeroed record buffer, closed on every return.
class RecordBits {
 public:
  RecordBits() { ok_ = bits_.Open(kRecordBufferBytes, nullptr); }
  ~RecordBits() { bits_.Close(); }
  RecordBits(const RecordBits&) = delete;
  RecordBits& operator=(const RecordBits&) = delete;
  bool ok() const { return ok_; }
  BitMem& bits() { return bits_; }

 private:
  BitMem bits_;
  bool ok_ = false;
};

bool PutBits(BitMem& bits, unsigned value, unsigned count) {
  unsigned char bytes[4];
  for (unsigned i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  return bits.BitIO(bytes, count, true);
}

Financial FinancialAt(const FiscalCommand& command, unsigned offset) {
  Financial v;
  std::memcpy(v.bytes, command.buffer + offset, BigInt::kBytes);
  return v;
}

unsigned BoundedLength(const unsigned char* s, unsigned max) {
  unsigned n = 0;
  while (n < max && s[n] != 0) ++n;
  return n;
}

// A protocol command's size: its lead byte and code at least, and no more
// than the command size field holds.
bool ValidLength(const FiscalCommand& command) {
  return command.length >= 2 && command.length <= 1023;
}

}  // namespace

bool CLoggerCompress::BeginRecord(BitMem& bits, LOGGER_TOKEN kind) {
  if (!packageOpen && !PutBits(bits, 1, 1)) return false;
  return StoreCommandToken(bits, kind);
}

bool CLoggerCompress::StoreTime(BitMem& bits, const JournalState& state, AbsoluteTimeRtc t, bool always32) {
  const AbsoluteTimeRtc last = *state.lastRecordedTime;
  const RelativeTimeRtc difference = t - last;
  const bool ok = always32 ? StoreCommandRelativeTimeRZ(bits, difference)
                           : StoreCommandRelativeTime(bits, difference);
  *state.lastRecordedTime = last + difference;
  return ok;
}

// ---- Kinds 1 to 4 ----------------------------------------------------------

bool CLoggerCompress::StoreGeneric(FiscalCommand& command, const JournalState& state, LOGGER_TOKEN kind,
                                   bool rzSecond) {
  if (!ValidLength(command)) return false;
  RecordBits record;
  if (!record.ok()) return false;
  BitMem& bits = record.bits();
  bool ok = BeginRecord(bits, kind) && StoreCommandSize(bits, command.length) &&
            bits.ByteIO(command.buffer + 1, command.length - 1u, true);
  switch (kind) {
    case LT_GEN_COM_DATA_DE_INICIO:
      ok = ok && StoreTime(bits, state, command.startTime, false);
      break;
    case LT_GEN_COM_DATA_DE_TERMINO:
      ok = ok && StoreTime(bits, state, command.endTime, false);
      break;
    case LT_GEN_COM_DATA_DE_INICIO_E_TERMINO:
      ok = ok && StoreTime(bits, state, command.startTime, false) &&
           StoreTime(bits, state, command.endTime, rzSecond);
      break;
    default:
      break;
  }
  return ok && Store(bits.buffer, bits.usedBits, state, command);
}

bool CLoggerCompress::LoggerGenericoSemData(FiscalCommand& command, const JournalState& state) {
  return StoreGeneric(command, state, LT_GEN_SEM_DATA, false);
}

bool CLoggerCompress::LoggerGenericoComDataDeInicio(FiscalCommand& command, const JournalState& state) {
  return StoreGeneric(command, state, LT_GEN_COM_DATA_DE_INICIO, false);
}

bool CLoggerCompress::LoggerGenericoComDataDeTermino(FiscalCommand& command, const JournalState& state) {
  return StoreGeneric(command, state,
                      command.endTime != 0 ? LT_GEN_COM_DATA_DE_TERMINO : LT_GEN_SEM_DATA, false);
}

bool CLoggerCompress::LoggerGenericoComDataDeInicioETermino(FiscalCommand& command,
                                                            const JournalState& state) {
  return StoreGeneric(command, state,
                      command.endTime != 0 ? LT_GEN_COM_DATA_DE_INICIO_E_TERMINO
                                           : LT_GEN_COM_DATA_DE_INICIO,
                      false);
}

bool CLoggerCompress::LoggerGenericoComDataDeInicioETerminoRZ(FiscalCommand& command,
                                                              const JournalState& state) {
  return StoreGeneric(command, state,
                      command.endTime != 0 ? LT_GEN_COM_DATA_DE_INICIO_E_TERMINO
                                           : LT_GEN_COM_DATA_DE_INICIO,
                      true);
}

// ---- Kind 5 -----------------------------------------------------------------

bool CLoggerCompress::LoggerGenericoComLZW(FiscalCommand& command, const JournalState& state) {
  const std::uint8_t code = command.buffer[1];
  if (code != kCodeRelatorioGerencial && code != kCodeFechaCupom && code != kCodeUsaCNFVinculado &&
      code != kCodeEfetuaFP) {
    notices.Add(JournalNotice::kBadDicCommand);
    return false;
  }
  if (command.length > kCommandBufferSize) return false;
  RecordBits record;
  if (!record.ok()) return false;
  BitMem& bits = record.bits();
  if (!BeginRecord(bits, LT_GEN_COM_LZW)) return false;

  const unsigned char* text = command.buffer + 2;
  const unsigned textLen = command.length > 2 ? command.length - 2u : 0u;
  bool ok = false;
  switch (code) {
    case kCodeRelatorioGerencial:
      ok = StoreCommandSecondToken(bits, LZW_REL_GER) &&
           StoreTime(bits, state, command.startTime, false) &&
           StoreString(bits, text, textLen, STR_QUEUE_REL_GER);
      break;
    case kCodeUsaCNFVinculado:
      ok = StoreCommandSecondToken(bits, LZW_USA_CNFV) &&
           StoreString(bits, text, textLen, STR_QUEUE_USA_CNFV);
      break;
    case kCodeFechaCupom:
      if (command.length < 3)
        ok = StoreCommandSecondToken(bits, LZW_FECHA_CF_SEM_TEXTO) &&
             StoreTime(bits, state, command.endTime, false);
      else
        ok = StoreCommandSecondToken(bits, LZW_FECHA_CF) &&
             StoreTime(bits, state, command.endTime, false) &&
             StoreString(bits, text, textLen, STR_QUEUE_FECHA_CF);
      break;
    default: {  // 178, payment
      const unsigned char* extra = command.buffer + efetua_fp::kText;
      const unsigned extraLen = BoundedLength(extra, kCommandBufferSize - efetua_fp::kText);
      ok = StoreCommandSecondToken(bits, LZW_EFETUA_FP) &&
           PutBits(bits, command.buffer[efetua_fp::kMethod], kPaymentFieldBits) &&
           StoreFinancial(bits, FinancialAt(command, efetua_fp::kAmount)) &&
           PutBits(bits, command.buffer[efetua_fp::kInstalments], kPaymentFieldBits) &&
           PutBits(bits, extraLen != 0 ? 1 : 0, 1) &&
           (extraLen == 0 || StoreLZWString(bits, extra, extraLen));
      break;
    }
  }
  return ok && Store(bits.buffer, bits.usedBits, state, command);
}

// ---- Kind 0 -----------------------------------------------------------------

bool CLoggerCompress::StoreQtdeUMAcrDesc(BitMem& bits, FiscalCommand& command) {
  const Financial quantity = FinancialAt(command, reg_item::kQuantity);
  const Financial surcharge = FinancialAt(command, reg_item::kSurcharge);
  const Financial discount = FinancialAt(command, reg_item::kDiscount);
  const std::uint32_t quantityLow = quantity.bytes[0] | (quantity.bytes[1] << 8) |
                                    (quantity.bytes[2] << 16) |
                                    (static_cast<std::uint32_t>(quantity.bytes[3]) << 24);
  const bool hasQuantity = quantityLow != 10000;
  const bool hasUnit = command.buffer[reg_item::kUnit] != 0;
  const bool hasSurcharge = surcharge();
  const bool hasDiscount = discount();
  if (!hasQuantity && !hasUnit && !hasSurcharge && !hasDiscount) return PutBits(bits, 0, 1);
  return PutBits(bits, 1, 1) && PutBits(bits, hasQuantity, 1) &&
         (!hasQuantity || StoreQtde(bits, quantity)) && PutBits(bits, hasUnit, 1) &&
         (!hasUnit || bits.ByteIO(command.buffer + reg_item::kUnit, 2, true)) &&
         PutBits(bits, hasSurcharge, 1) && (!hasSurcharge || StoreFinancial(bits, surcharge)) &&
         PutBits(bits, hasDiscount, 1) && (!hasDiscount || StoreFinancial(bits, discount));
}

bool CLoggerCompress::LoggerRegistroDeItem(FiscalCommand& command, const JournalState& state) {
  unsigned char stream[CLoggerRegItem::kMaxCommandStream];
  unsigned len = 0;
  CLoggerRegItem::MakeStreamFromCommand(command.buffer, stream, len);

  RecordBits record;
  if (!record.ok()) return false;
  BitMem& bits = record.bits();
  if (!BeginRecord(bits, LT_REG_ITEM)) return false;
  unsigned index = 0;
  bool ok = false;
  if (itemCache.ItemCheckAndInsert(stream, len, index)) {
    ok = PutBits(bits, 1, 1) && PutBits(bits, index, kItemIndexBits);
  } else {
    // Stream: code NUL, description NUL, tax slot byte, price bytes.
    const char* code = reinterpret_cast<const char*>(stream);
    const char* description = code + std::strlen(code) + 1;
    const unsigned char* taxAndPrice =
        reinterpret_cast<const unsigned char*>(description + std::strlen(description) + 1);
    const auto count = static_cast<unsigned char>(1 + (taxAndPrice[0] >> 5));
    ok = PutBits(bits, 0, 1) && StoreCodigo(bits, code) && StoreDescricao(bits, description) &&
         StoreSTUnitario(bits, taxAndPrice, count);
  }
  ok = ok && StoreQtdeUMAcrDesc(bits, command);
  return ok && Store(bits.buffer, bits.usedBits, state, command);
}

// ---- Kind 6 -----------------------------------------------------------------

bool CLoggerCompress::LoggerIniciaFechamentoCF(FiscalCommand& command, const JournalState& state) {
  RecordBits record;
  if (!record.ok()) return false;
  BitMem& bits = record.bits();
  bool ok = BeginRecord(bits, LT_INICIA_FECHAMENTO_CF);
  // Firmware from 010002 on stores the percentages times 10 000, so that
  // their four decimals survive the money field's cut to hundredths.
  const bool scaled = state.scaledPercentages;
  for (unsigned i = 0; i < 4 && ok; ++i) {
    Financial value = FinancialAt(command, fechamento::kSurcharge + 12 * i);
    if (i >= 2 && scaled) value *= BigInt(10000);
    const bool present = value();
    ok = PutBits(bits, present, 1) && (!present || StoreFinancial(bits, value));
  }
  return ok && Store(bits.buffer, bits.usedBits, state, command);
}

}  // namespace teskmfd
