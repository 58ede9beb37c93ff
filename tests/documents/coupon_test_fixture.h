// A printer prepared for fiscal coupons, running commands as the printer
// itself does (instance type 0) and capturing what it prints.
//
// The state is set directly in its fields: two tax rates (01 = 18,00 % ICMS,
// 02 = 5,00 % ISS), payment methods "Dinheiro" and a linkable "Cartao", a
// cliché, identity and a usable journal cartridge and fiscal memory.
// Commands run through DispatchCommand and, when accepted, OutputCommand;
// every accepted command is kept as the dispatch left it (converted to its
// internal code) so that a replay can run exactly what a journal would hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_dispatch.h"
#include "fiscal/fiscal_data.h"
#include "print/printer_emulation.h"
#include "print/text_file.h"
#include "support/test_support.h"

namespace teskmfd::coupon_test {

using test_support::Pad;
using test_support::Right;
using test_support::W;

inline const std::string kDashes(48, '-');

// A host command: code and parameter bytes (length = 2 + parameters).
inline FiscalCommand Command(std::uint8_t code, const std::string& params = "") {
  return test_support::Cmd(code, params);
}

// 10/03/2005 14:20:00 and the seconds after it.
inline AbsoluteTimeRtc At(unsigned secondsAfter) {
  return test_support::At(10, 3, 2005, 14, 20) + secondsAfter;
}

class CouponPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    FiscalState::cS() = CartridgeStatus::Usable;
    FiscalState::mFS() = FiscalMemoryStatus::Operational;
    FiscalState::foreignCartridge() = false;
    data = std::make_unique<FiscalData>();
    Prepare(*data);
    textFile().Attach(&printed);
    ResetPrinterEmulation();
  }

  void TearDown() override {
    textFile().Close();
    FiscalState::cS() = CartridgeStatus::NoDevice;
    FiscalState::mFS() = FiscalMemoryStatus::Uninitialised;
  }

  // The state every test starts from.
  static void Prepare(FiscalData& d) {
    d.Clear();
    auto put = [](char* field, std::size_t width, const char* text) {
      std::memset(field, ' ', width);
      std::memcpy(field, text, std::strlen(text));
    };
    put(d.cnpj, sizeof d.cnpj, "12.345.678/0001-95");
    put(d.ie, sizeof d.ie, "123.456.789.110");
    put(d.im, sizeof d.im, "");
    put(d.brand, sizeof d.brand, "MARCA");
    put(d.model, sizeof d.model, "MODELO X");
    put(d.printerType, sizeof d.printerType, "ECF-IF");
    put(d.serialNumber, sizeof d.serialNumber, "AB0123456789");
    std::memcpy(d.gtSymbols, "0123456789", 10);
    std::memcpy(d.uf, "SP", 2);
    std::memcpy(d.firmwareVersion, "010303", 6);
    std::memset(d.cliche, 0, sizeof d.cliche);
    std::strcpy(d.cliche, "MERCADO TESTE\nRUA DAS FLORES, 10\n");
    d.taxRateCount = 2;
    d.taxRates[0].rate = 1800;
    d.taxRates[0].isIss = 0;
    d.taxRates[1].rate = 500;
    d.taxRates[1].isIss = 1;
    put(d.paymentMethods[1].name, 16, "Cartao");
    d.paymentMethods[1].linkable = 1;
    d.lastRecordedTime = At(0);
    d.SetInstanceType(kInstancePrinter);
  }

  // ---- used by the tests' case tables as well
 public:
  // Runs a command that must be accepted and leave the state consistent;
  // prints it and keeps the converted command.
  void Run(FiscalCommand c, unsigned secondsAfter = 0) {
    c.startTime = At(secondsAfter);
    c.endTime = At(secondsAfter);
    const std::uint8_t code = c.buffer[1];
    ASSERT_TRUE(DispatchCommand(c, *data))
        << "command " << int(code) << " status " << c.checkResult;
    ASSERT_TRUE(data->CheckCmos(false));
    journal.push_back(c);
    OutputCommand(c, *data);
  }

  // Runs a command expected to be refused; returns its status and checks that
  // it changed nothing in the state.
  ProtocolStatus Refused(FiscalCommand c) {
    c.startTime = At(0);
    c.endTime = At(0);
    std::vector<std::uint8_t> before(data->Bytes(), data->Bytes() + FiscalState::kSize);
    c.checkResult = static_cast<ProtocolStatus>(0xBEEF);  // no status
    const bool ok = DispatchCommand(c, *data);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(std::memcmp(before.data(), data->Bytes(), FiscalState::kSize) == 0)
        << "a refused command changed the state";
    return c.checkResult;
  }

 protected:
  // The lines printed so far (the capture starts again empty; a line not
  // finished is dropped).
  std::vector<std::string> Printed() {
    textFile().Close();
    const std::string all = printed.text;
    printed.text.clear();
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < all.size()) {
      const std::size_t end = all.find("\r\n", from);
      if (end == std::string::npos) {
        lines.push_back(all.substr(from));
        break;
      }
      lines.push_back(all.substr(from, end - from));
      from = end + 2;
    }
    textFile().Attach(&printed);
    ResetPrinterEmulation();
    return lines;
  }

  // The header of a fiscal coupon as the printer prints it.
  static std::vector<std::string> Header(unsigned coo, unsigned ccf, unsigned secondsAfter,
                                         const std::vector<std::string>& buyer = {}) {
    char counters[64];
    char date[20];
    CalendarRtc when;
    when = At(secondsAfter);
    when.DateTime(date);
    std::snprintf(counters, sizeof counters, "%s   CCF:%06u      COO:%06u", date, ccf, coo);
    std::vector<std::string> h = {
        "MERCADO TESTE",
        "RUA DAS FLORES, 10",
        "CNPJ:12.345.678/0001-95  ",
        "IE:123.456.789.110                         UF:SP",
        kDashes,
        counters,
        kDashes,
    };
    if (!buyer.empty()) {
      h.insert(h.end(), buyer.begin(), buyer.end());
      h.push_back(kDashes);
    }
    h.push_back("      CUPOM FISCAL      ");
    return h;
  }

  // The footer, with the grand total as the printer codes it.
  static std::vector<std::string> Footer(unsigned secondsAfter, const char* gt, bool br) {
    char date[20];
    CalendarRtc when;
    when = At(secondsAfter);
    when.DateTime(date);
    return {
        kDashes,
        "MARCA           MODELO X             ECF-IF ",
        W("ECF:001 LJ:0001                  VERSÃO:01.03.03"),
        std::string("FAB:AB0123456789        ") + "    " + date + " ",
        std::string(gt) + std::string(26, ' ') + (br ? " BR " : ""),
        kDashes,
        "", "", "", "",
    };
  }

  static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }

  std::unique_ptr<FiscalData> data;
  std::vector<FiscalCommand> journal;
  CMemoryLineSink printed;
};

// Column headings printed after the opening's header.
inline std::vector<std::string> Headings() {
  return {W("ITEM   CÓDIGO             DESCRIÇÃO"),
          W("QTD.UN. VL UNITÁRIO( R$)  ST        VL ITEM( R$)"), kDashes};
}

inline Financial Money(long long cents) { return Financial(cents * 100); }

}  // namespace teskmfd::coupon_test
