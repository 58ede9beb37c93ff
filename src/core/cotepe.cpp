// The Ato COTEPE/ICMS 17/04 file of the public interface (ExportCotepe).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/conversions.h"
#include "cotepe/cotepe_export.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd {

namespace {

class FileAdapter final : public CotepeOutput {
 public:
  explicit FileAdapter(LineSink& sink) : sink_(sink) {}
  void Record(std::string_view line) override { sink_.Write(line); }

 private:
  LineSink& sink_;
};

// "0.1.0" as NN.NN.NN.
std::string ProgramVersion(const char* version) {
  unsigned part[3] = {0, 0, 0};
  const char* p = version;
  for (unsigned& v : part) {
    char* end = nullptr;
    v = static_cast<unsigned>(std::strtoul(p, &end, 10)) % 100;
    if (end == p || *end != '.') break;
    p = end + 1;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02u.%02u.%02u", part[0], part[1], part[2]);
  return text;
}

}  // namespace

ReplayResult ExportCotepe(const JournalSource& source, const Selection& selection,
                          LineSink& file, const CotepeOptions& options) {
  FileAdapter output(file);
  LogAdapter log;
  log.sink = options.log;
  CotepeSettings settings;
  settings.programVersion = ProgramVersion(TESKMFD_VERSION);
  settings.log = options.log != nullptr ? &log : nullptr;
  const IndexRun done = teskmfd::ExportCotepe(DumpOf(source), SelectionOf(selection), output, settings);
  return ResultOf(done);
}

}  // namespace teskmfd
