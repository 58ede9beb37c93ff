// Watching the document frame: every printed document begins with the
// header (FiscalData::Cabecalho) and ends with the footer (FiscalData::Rodape),
// which the fiscal logic calls for every document it prints.
//
// A FrameObserver installed in the running printer's FiscalContext is told of
// both, with the values the header prints and the state as it stands; it
// prints nothing and changes nothing, so the document keeps its bytes.  The
// document index (index/document_indexer.h) is one.
#pragma once

namespace teskmfd {

class FiscalData;
struct FiscalCommand;

// What a header printed: the title and the counters, -1 for a counter the
// header leaves out; the buyer texts as printed, null or empty when absent.
struct FrameHeader {
  const char* title;
  unsigned long coo;
  long ccf;
  long gnf;
  long cdc;
  long grg;
  long cer;
  const char* consumerId;
  const char* consumerName;
  const char* consumerAddress;
};

class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  // The header was printed, at the start time of `command` (the command whose
  // Print stage prints the document, or the temporary command of a compound
  // one such as the one-shot receipt).
  virtual void Header(const FiscalData& state, const FiscalCommand& command,
                      const FrameHeader& header) = 0;
  // The footer was printed; `command` carries the end time it printed.
  virtual void Footer(const FiscalData& state, const FiscalCommand& command) = 0;
};

}  // namespace teskmfd
