// Every test runs in a printer of its own.
//
// Before each test (before its fixture is built) a fresh PrinterContext is
// installed on the test's thread, and it goes after the test (after the
// fixture is gone): the fiscal memory, the FiscalState values, the clock,
// the printer emulation and Fiscal::logger a test sees start as a new
// printer's, whatever the tests before it did.  A test that needs a printer
// of another kind, or one per thread, makes its own and installs it with
// PrinterContext::Scope.
#include <gtest/gtest.h>

#include <memory>

#include "commands/printer_context.h"

namespace teskmfd {
namespace {

class PrinterPerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    printer_ = std::make_unique<PrinterContext>();
    scope_ = std::make_unique<PrinterContext::Scope>(*printer_);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    scope_.reset();
    printer_.reset();
  }

 private:
  std::unique_ptr<PrinterContext> printer_;
  std::unique_ptr<PrinterContext::Scope> scope_;
};

const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new PrinterPerTest);
  return true;
}();

}  // namespace
}  // namespace teskmfd
