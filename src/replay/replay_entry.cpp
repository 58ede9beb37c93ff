#include "replay/replay_entry.h"

#include "fiscal/fiscal_context.h"
#include "fiscal/fiscal_data.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

// "Arquivo nao contem um conjunto de logs válidos para emissão.": printed
// through the printer emulation, so its letters are held as CP850 bytes
// (á 0xA0, ã 0xC6) and reach the output file as Windows-1252.
constexpr char kUnusableJournal[] =
    "\r\nArquivo nao contem um conjunto de logs v\xA0lidos para emiss\xC6o.\r\n";

}  // namespace

ReplayEntry::ReplayEntry(CReplayLog* log) : manager_(std::make_unique<CDosLogger>()) {
  manager_->SetLog(log);
}

ReplayEntry::~ReplayEntry() { Close(); }

CartridgeStatus ReplayEntry::Open(const DumpSource& source) {
  const CartridgeStatus status = manager_->Init(source);
  FiscalData::cS() = status;
  open_ = true;
  usable_ = status >= CartridgeStatus::Usable;
  if (!usable_) {
    printf("%s", kUnusableJournal);
    manager_->cartridge.Exit();
    open_ = false;
    return status;
  }
  // The fiscal logic sees the opened cartridge.
  fiscal_ = &FiscalContext::Current();
  fiscal_->logger.cartridge = manager_->cartridge;
  return status;
}

void ReplayEntry::Run(const ReplaySelection& selection) {
  if (!usable_) return;
  switch (selection.kind) {
    case ReplaySelection::kWhole:
      manager_->Manager(AbsoluteTimeRtc(0), CDosLogger::WholeJournalEnd());
      break;
    case ReplaySelection::kDates:
      manager_->Manager(selection.from, selection.to);
      break;
    case ReplaySelection::kCoo:
      manager_->Manager(selection.user, selection.cooFrom, selection.cooTo);
      break;
  }
}

void ReplayEntry::Close() {
  if (!open_) return;
  open_ = false;
  usable_ = false;
  manager_->cartridge.Exit();
  if (fiscal_ != nullptr) fiscal_->logger.cartridge = MFD{};
  fiscal_ = nullptr;
}

}  // namespace teskmfd
