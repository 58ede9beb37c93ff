// Record decoders of the section decoder.
//
// Layouts after the 3-bit kind (fields in command_fields.h):
//   0 item        1 bit cached; cached: 14-bit item index; else product code,
//                 description, tax slot and price; then the quantity block
//                 -> command 176, length 303
//   1 no time     command size, size - 1 bytes (code and parameters)
//   2 start       as 1, then a time difference (start time)
//   3 end         as 1, then a time difference (end time)
//   4 both        as 1, then the start and the end difference
//   5 text        4-bit second token:
//                   0 time, text of queue 0          -> 20
//                   2 text of queue 1                -> 67
//                   3 nothing (never written)        -> empty record
//                   4 5 bits method, money, 5 bits instalments, 1 bit text;
//                     text: size L, size R, L bits of LZW code -> 178
//                   5 time, text of queue 2          -> 34
//                   6 time                           -> 34 without text
//   6 totalize    four times: presence bit, money    -> 177, length 50
//
// Quantity block: 1 bit 0 = quantity 1, no unit, no surcharge, no discount;
// 1 = then one presence bit each for quantity (quantity field), unit (two
// bytes), surcharge and discount (money).
#include <cstring>

#include "journal/logger_decompress.h"

namespace teskmfd {

namespace {

// What a field or record read gives when it read.
constexpr LoggerStatus kDone = LoggerStatus::Done;

constexpr unsigned kTextRoom = kCommandBufferSize - 2;
// A payment's text keeps a NUL at the end of the buffer.
constexpr unsigned kPaymentTextRoom = kCommandBufferSize - efetua_fp::kText - 1;

void PutFinancial(FiscalCommand& command, unsigned offset, const Financial& v) {
  std::memcpy(command.buffer + offset, v.bytes, BigInt::kBytes);
}

}  // namespace

LoggerStatus CLoggerDecompress::GetCommand(FiscalCommand& command) {
  std::uint32_t kind = 0;
  if (const LoggerStatus st = ReadValue(kind, kRecordKindBits); st != kDone) return st;
  switch (kind) {
    case LT_REG_ITEM: return GetCommandRegItem(command);
    case LT_GEN_SEM_DATA: return GetCommandGenSemData(command);
    case LT_GEN_COM_DATA_DE_INICIO: return GetCommandGenComDataDeInicio(command);
    case LT_GEN_COM_DATA_DE_TERMINO: return GetCommandGenComDataDeTermino(command);
    case LT_GEN_COM_DATA_DE_INICIO_E_TERMINO: return GetCommandGenComDataDeInicioETermino(command);
    case LT_GEN_COM_LZW: return GetCommandGenComLZW(command);
    case LT_INICIA_FECHAMENTO_CF: return GetCommandIniciaFechamentoCF(command);
    default: return LoggerStatus::InvalidRecord;
  }
}

// ---- Kinds 1 to 4 ----------------------------------------------------------

LoggerStatus CLoggerDecompress::GetCommandBytes(FiscalCommand& command) {
  if (const LoggerStatus st = GetCommandSize(command); st != kDone) return st;
  // A command has at least its lead byte and its code; a smaller size is
  // damage and would read a negative count.
  if (command.length < 2) return LoggerStatus::InvalidRecord;
  return ByteIO(command.buffer + 1, command.length - 1u);
}

LoggerStatus CLoggerDecompress::GetCommandGenSemData(FiscalCommand& command) {
  if (const LoggerStatus st = GetCommandBytes(command); st != kDone) return st;
  command.startTime = LastRecordedTime();
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::GetCommandGenComDataDeInicio(FiscalCommand& command) {
  if (const LoggerStatus st = GetCommandBytes(command); st != kDone) return st;
  return ReadTime(command.startTime, LastRecordedTime());
}

LoggerStatus CLoggerDecompress::GetCommandGenComDataDeTermino(FiscalCommand& command) {
  if (const LoggerStatus st = GetCommandBytes(command); st != kDone) return st;
  return ReadTime(command.endTime, LastRecordedTime());
}

LoggerStatus CLoggerDecompress::GetCommandGenComDataDeInicioETermino(FiscalCommand& command) {
  if (const LoggerStatus st = GetCommandBytes(command); st != kDone) return st;
  if (const LoggerStatus st = ReadTime(command.startTime, LastRecordedTime()); st != kDone)
    return st;
  return ReadTime(command.endTime, command.startTime);
}

// ---- Kind 0: item registration --------------------------------------------

LoggerStatus CLoggerDecompress::GetCommandRegItem(FiscalCommand& command) {
  command.buffer[1] = kCodeRegItem;
  command.length = kLengthRegItem;
  std::uint32_t cached = 0;
  if (const LoggerStatus st = ReadValue(cached, 1); st != kDone) return st;
  if (cached) {
    std::uint32_t index = 0;
    if (const LoggerStatus st = ReadValue(index, kItemIndexBits); st != kDone) return st;
    const std::uint8_t* stream = nullptr;
    unsigned len = 0;
    // An index that names no cached item leaves the record without an item.
    if (!itemCache.ItemGet(index, stream, len)) return LoggerStatus::InvalidRecord;
    if (!CLoggerRegItem::MakeCommandFromStream(command.buffer, stream, len))
      return LoggerStatus::InvalidRecord;
  } else {
    unsigned char stream[kItemStreamRoom];
    unsigned len = 0;
    if (const LoggerStatus st = GetStreamCommand(stream, len); st != kDone) return st;
    // The cache takes every item read in full, in journal order, as the
    // writer's did; an identical cached item (never written in full by this
    // writer) still takes a slot of its own so that later indexes agree.
    unsigned index = 0;
    if (itemCache.ItemCheckAndInsert(stream, len, index)) itemCache.ItemInsert(stream, len, index);
    if (!CLoggerRegItem::MakeCommandFromStream(command.buffer, stream, len))
      return LoggerStatus::InvalidRecord;
  }
  return GetQtdeUMAcrDesc(command);
}

LoggerStatus CLoggerDecompress::GetQtdeUMAcrDesc(FiscalCommand& command) {
  std::uint32_t any = 0;
  if (const LoggerStatus st = ReadValue(any, 1); st != kDone) return st;
  Financial quantity(10000);
  Financial surcharge, discount;
  if (any) {
    std::uint32_t present = 0;
    if (const LoggerStatus st = ReadValue(present, 1); st != kDone) return st;
    if (present)
      if (const LoggerStatus st = GetQtde(quantity); st != kDone) return st;
    if (const LoggerStatus st = ReadValue(present, 1); st != kDone) return st;
    if (present)
      if (const LoggerStatus st = ByteIO(command.buffer + reg_item::kUnit, 2); st != kDone)
        return st;
    if (const LoggerStatus st = ReadValue(present, 1); st != kDone) return st;
    if (present)
      if (const LoggerStatus st = GetFinancial(surcharge); st != kDone) return st;
    if (const LoggerStatus st = ReadValue(present, 1); st != kDone) return st;
    if (present)
      if (const LoggerStatus st = GetFinancial(discount); st != kDone) return st;
  }
  PutFinancial(command, reg_item::kQuantity, quantity);
  PutFinancial(command, reg_item::kSurcharge, surcharge);
  PutFinancial(command, reg_item::kDiscount, discount);
  return LoggerStatus::Done;
}

// ---- Kind 5: commands with text -------------------------------------------

LoggerStatus CLoggerDecompress::GetCommandGenComLZW(FiscalCommand& command) {
  std::uint32_t token = 0;
  if (const LoggerStatus st = ReadValue(token, kSecondTokenBits); st != kDone) return st;
  switch (token) {
    case LZW_REL_GER: return GetCommandLZWRelGer(command);
    case LZW_USA_CNFV: return GetCommandLZWUsaCNFV(command);
    case LZW_EMPTY_RECORD:
      // Never written: an empty record (code 0, length 0), nothing more read.
      command.buffer[1] = 0;
      command.length = 0;
      return LoggerStatus::Done;
    case LZW_EFETUA_FP: return GetCommandLZWEfetuaFP(command);
    case LZW_FECHA_CF:
    case LZW_FECHA_CF_SEM_TEXTO:
      return GetCommandLZWFechaCF(command, static_cast<CMD_LZW_TOKEN>(token));
    default: return LoggerStatus::InvalidRecord;
  }
}

LoggerStatus CLoggerDecompress::GetCommandLZWRelGer(FiscalCommand& command) {
  command.buffer[1] = kCodeRelatorioGerencial;
  if (const LoggerStatus st = ReadTime(command.startTime, LastRecordedTime()); st != kDone)
    return st;
  unsigned len = 0;
  if (const LoggerStatus st = GetString(command.buffer + 2, len, STR_QUEUE_REL_GER, kTextRoom);
      st != kDone)
    return st;
  command.length = static_cast<std::uint16_t>(len + 2);
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::GetCommandLZWUsaCNFV(FiscalCommand& command) {
  command.buffer[1] = kCodeUsaCNFVinculado;
  unsigned len = 0;
  if (const LoggerStatus st = GetString(command.buffer + 2, len, STR_QUEUE_USA_CNFV, kTextRoom);
      st != kDone)
    return st;
  command.length = static_cast<std::uint16_t>(len + 2);
  command.startTime = LastRecordedTime();
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::GetCommandLZWEfetuaFP(FiscalCommand& command) {
  // The payment record starts cleared, its lead byte included.
  std::memset(command.buffer, 0, kLengthEfetuaFP);
  command.buffer[1] = kCodeEfetuaFP;
  if (const LoggerStatus st = BitIO(command.buffer + efetua_fp::kMethod, kPaymentFieldBits);
      st != kDone)
    return st;
  Financial amount;
  if (const LoggerStatus st = GetFinancial(amount); st != kDone) return st;
  PutFinancial(command, efetua_fp::kAmount, amount);
  if (const LoggerStatus st = BitIO(command.buffer + efetua_fp::kInstalments, kPaymentFieldBits);
      st != kDone)
    return st;
  std::uint32_t hasText = 0;
  if (const LoggerStatus st = ReadValue(hasText, 1); st != kDone) return st;
  if (hasText) {
    unsigned bits = 0, rleLen = 0, len = 0;
    if (const LoggerStatus st = GetSize(bits); st != kDone) return st;
    if (const LoggerStatus st = GetSize(rleLen); st != kDone) return st;
    if (const LoggerStatus st =
            GetLZWString(command.buffer + efetua_fp::kText, rleLen, bits, len, kPaymentTextRoom);
        st != kDone)
      return st;
  }
  command.length = kLengthEfetuaFP;
  command.startTime = LastRecordedTime();
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::GetCommandLZWFechaCF(FiscalCommand& command, CMD_LZW_TOKEN token) {
  command.buffer[1] = kCodeFechaCupom;
  if (const LoggerStatus st = ReadTime(command.endTime, LastRecordedTime()); st != kDone)
    return st;
  command.length = 2;
  if (token == LZW_FECHA_CF_SEM_TEXTO) return LoggerStatus::Done;
  unsigned len = 0;
  if (const LoggerStatus st = GetString(command.buffer + 2, len, STR_QUEUE_FECHA_CF, kTextRoom);
      st != kDone)
    return st;
  command.length = static_cast<std::uint16_t>(len + 2);
  return LoggerStatus::Done;
}

// ---- Kind 6: coupon totalization ------------------------------------------

LoggerStatus CLoggerDecompress::GetCommandIniciaFechamentoCF(FiscalCommand& command) {
  command.buffer[1] = kCodeIniciaFechamento;
  command.length = kLengthIniciaFechamento;
  const Financial one(10000);
  const Financial scale(100000000);  // 10 000,0000
  for (unsigned i = 0; i < 4; ++i) {
    std::uint32_t present = 0;
    if (const LoggerStatus st = ReadValue(present, 1); st != kDone) return st;
    if (!present) continue;
    Financial value;
    if (const LoggerStatus st = GetFinancial(value); st != kDone) return st;
    // Percentages above 1,0000 were stored times 10 000 to keep their four
    // decimals through the money field's cut to hundredths.
    if (i >= 2 && value > one) value = value / scale;
    PutFinancial(command, fechamento::kSurcharge + 12 * i, value);
  }
  return LoggerStatus::Done;
}

}  // namespace teskmfd
