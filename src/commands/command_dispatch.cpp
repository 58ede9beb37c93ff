// Running one command through the command table.
#include "commands/command_dispatch.h"

#include "commands/function_table.h"
#include "fiscal/fiscal_data.h"

namespace teskmfd {

bool DispatchCommand(FiscalCommand& command, FiscalData& data, const FunctionTable& table) {
  if (command.Code() >= kFunctionCount) return false;

  const FunctionEntry* entry = SelectEntry(table, command);
  // A sub-code outside '0'..'_' is refused as a command of a wrong length.
  const ProtocolStatus status =
      entry != nullptr ? (data.*(entry->check))(command) : ProtocolStatus::WrongLength;
  command.checkResult = status;
  if (!Accepts(status)) return false;

  // A converting Check (host item sale, payment, closing) has turned the
  // command into an internal one: its Fiscal handler is the one that runs.
  entry = SelectEntry(table, command);
  if (entry == nullptr) return false;
  (data.*(entry->fiscal))(command);
  return data.CheckCmos(false);
}

bool DispatchCommand(FiscalCommand& command, FiscalData& data) {
  return DispatchCommand(command, data, CommandTable());
}

bool OutputCommand(FiscalCommand& command, FiscalData& data, const FunctionTable& table) {
  const FunctionEntry* entry = SelectEntry(table, command);
  if (entry == nullptr) return false;
  return (data.*(entry->print))(command);
}

bool OutputCommand(FiscalCommand& command, FiscalData& data) {
  return OutputCommand(command, data, CommandTable());
}

}  // namespace teskmfd
