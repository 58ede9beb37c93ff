// The documents of a replay's print, read back from the printed text: the
// independent side of the tests of the document index and of the export.
//
// The print is Windows-1252 with CR LF line ends.  A document begins at its
// counter line (date, time, CCF or GNF, "COO:nnnnnn") and ends at its FAB
// line ("FAB:serial    DD/MM/YYYY HH:MM:SS"); a FAB line with no document
// open ends one without a header (the additional coupon, or what damage
// left).  Amounts are read as printed ("1.234,56") and given as the index
// gives them ("1234.56").
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace teskmfd::test {

struct PrintedItem {
  unsigned number = 0;
  std::string taxCode;        // empty for an operation
  std::string total;
  std::string discount = "0.00";   // as the item stands at the end of the document
  std::string surcharge = "0.00";
  std::string cancelledDiscount = "0.00";
  std::string cancelledSurcharge = "0.00";
  bool cancelled = false;
  std::string cancelledAmount;  // "Item Cancelado" amount, negative
};

struct PrintedPayment {
  std::string name;
  std::string amount;
};

struct PrintedDocument {
  std::vector<std::string> lines;  // Windows-1252, without line ends
  bool hasHeader = false;
  bool hasFooter = false;
  std::string opened;   // DD/MM/YYYY HH:MM:SS
  std::string closed;
  std::uint32_t coo = 0;
  long ccf = -1, gnf = -1, cdc = -1, grg = -1, cer = -1;
  std::string type;     // as DocumentTypeName names it
  std::string total;    // "TOTAL  R$" line; empty when none
  std::string subtotal; // "Subtotal  R$" line
  std::string change;   // "TROCO  R$" line
  std::vector<PrintedPayment> payments;
  std::vector<PrintedItem> items;
  bool cancelledInside = false;   // "CUPOM FISCAL CANCELADO" / "... NÃO-FISCAL CANCELADO"
  long cancelledCoo = -1;         // a cancellation: the COO it cancels
  long linkedCoo = -1;            // a linked receipt: "COO do documento vinculado"
  std::string linkedAmount;       // ... "Valor do pagamento" or "Valor estornado"
  std::string operationValue;     // a cancellation: "Valor Total da Operação" / "Valor da Operação"
  long crz = -1;                  // a Z reduction: "Contador de Reduções Z"
  std::string movementDate;       // DD/MM/YYYY
};

inline std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

inline bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

inline bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "1.234,56" (or "-0,99", "+1,77") as "1234.56"; empty when it is no amount.
inline std::string Amount(std::string_view printed) {
  std::string s = Trim(printed);
  std::string out;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    if (s[0] == '-') out += '-';
    s.erase(0, 1);
  }
  const std::size_t comma = s.find(',');
  if (comma == std::string::npos || s.size() - comma != 3) return {};
  for (std::size_t i = 0; i < comma; ++i) {
    if (s[i] == '.') continue;
    if (s[i] < '0' || s[i] > '9') return {};
    out += s[i];
  }
  if (out.empty() || out == "-") return {};
  if (!IsDigits(s.substr(comma + 1))) return {};
  out += '.';
  out += s.substr(comma + 1);
  return out;
}

inline std::string Negated(const std::string& amount) {
  if (amount.empty() || amount == "0.00") return amount;
  return amount[0] == '-' ? amount.substr(1) : "-" + amount;
}

// Sum of two amounts of two decimals.
inline std::string Sum(const std::string& a, const std::string& b) {
  auto cents = [](const std::string& x) {
    const bool neg = !x.empty() && x[0] == '-';
    std::string digits;
    for (char c : x)
      if (c >= '0' && c <= '9') digits += c;
    const long long v = digits.empty() ? 0 : std::atoll(digits.c_str());
    return neg ? -v : v;
  };
  long long v = cents(a) + cents(b);
  const bool neg = v < 0;
  if (neg) v = -v;
  std::string out = std::to_string(v / 100) + "." + (v % 100 < 10 ? "0" : "") + std::to_string(v % 100);
  return neg ? "-" + out : out;
}

// The tax codes an item line prints.
inline bool IsTaxCode(std::string_view t) {
  if (t == "F1" || t == "I1" || t == "N1" || t == "FS1" || t == "IS1" || t == "NS1") return true;
  return t.size() == 7 && (t[0] == 'T' || t[0] == 'S') && t[6] == '%' && t[3] == ',';
}

// The last space-separated token of a line and the one before it.
inline void LastTokens(std::string_view line, std::string& before, std::string& last) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) tokens.emplace_back(line.substr(i, j - i));
    i = j;
  }
  last = tokens.empty() ? "" : tokens.back();
  before = tokens.size() < 2 ? "" : tokens[tokens.size() - 2];
}

// The counter line of a header: "DD/MM/YYYY HH:MM:SSm  CCF:nnnnnn      COO:nnnnnn".
inline bool ReadCounterLine(const std::string& line, PrintedDocument& d) {
  if (line.size() != 48 || line.substr(38, 4) != "COO:" || !IsDigits(line.substr(42, 6))) return false;
  if (line[2] != '/' || line[5] != '/' || line[13] != ':' || line[16] != ':') return false;
  d.opened = line.substr(0, 19);
  d.coo = static_cast<std::uint32_t>(std::stoul(line.substr(42, 6)));
  if (line.substr(22, 4) == "CCF:") d.ccf = std::stol(line.substr(26, 6));
  if (line.substr(22, 4) == "GNF:") d.gnf = std::stol(line.substr(26, 6));
  return true;
}

inline bool IsFabLine(const std::string& line) {
  return StartsWith(line, "FAB:") && line.size() >= 47 && line[30] == '/' && line[33] == '/';
}

// The type of a document from its title and the line after it.
inline std::string TypeOf(const PrintedDocument& d) {
  std::vector<std::string> text;
  for (const std::string& l : d.lines) text.push_back(Trim(l));
  auto has = [&](std::string_view s, std::size_t within) {
    for (std::size_t i = 0; i < text.size() && i < within; ++i)
      if (text[i] == s) return true;
    return false;
  };
  if (!d.hasHeader && has("CUPOM ADICIONAL", text.size())) return "additional-coupon";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string& t = text[i];
    const std::string next = i + 1 < text.size() ? text[i + 1] : "";
    if (t == "CUPOM FISCAL") {
      if (next == "CANCELAMENTO") return "coupon-cancellation";
      if (next == "BILHETE DE PASSAGEM") return "passenger-ticket";
      return "fiscal-coupon";
    }
    if (t == "COMPROVANTE N\xC3O-FISCAL") {
      return next == "ESTORNO MEIO DE PAGAMENTO" ? "payment-reversal" : "non-fiscal-receipt";
    }
    if (t == "COMPROVANTE N\xC3O-FISCAL CANCELAMENTO") return "non-fiscal-cancellation";
    if (t == "COMPROVANTE DE CR\xC9""DITO OU D\xC9""BITO") {
      for (std::size_t j = i + 1; j < text.size() && j < i + 5; ++j) {
        if (text[j] == "REIMPRESS\xC3O") return "linked-receipt-reprint";
        if (text[j] == "2\xAAVIA") return "linked-receipt-copy";
      }
      return "linked-receipt";
    }
    if (t == "RELAT\xD3RIO GERENCIAL") return "management-report";
    if (t == "LEITURA X") {
      if (next == "*ENTRADA EM INTERVEN\xC7\xC3O*") return "intervention-start";
      if (next == "**SA\xCD""DA DE INTERVEN\xC7\xC3O**") return "intervention-end";
      return "x-reading";
    }
    if (t == "REDU\xC7\xC3O Z") return "z-reduction";
    if (t == "LEITURA MEM\xD3RIA FISCAL") return "fiscal-memory-reading";
  }
  return "";
}

inline PrintedItem* ItemNumbered(PrintedDocument& d, unsigned n) {
  for (PrintedItem& i : d.items)
    if (i.number == n) return &i;
  return nullptr;
}

// Reads what the index compares out of one document's lines.
inline void ReadBody(PrintedDocument& d) {
  d.type = TypeOf(d);
  const bool coupon = d.type == "fiscal-coupon" || d.type == "passenger-ticket";
  const bool receipt = d.type == "non-fiscal-receipt";
  bool inItems = false;     // between the column headings' rule and the totals
  bool inItem = false;      // an item's lines up to its value line
  bool afterTotal = false;  // the payment lines
  PrintedItem item;
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    const std::string& line = d.lines[i];
    const std::string t = Trim(line);
    if (StartsWith(line, "CDC:") && line.size() == 8) d.cdc = std::stol(line.substr(4));
    if (StartsWith(line, "GRG:") && line.size() == 20) {
      d.grg = std::stol(line.substr(4, 6));
      d.cer = std::stol(line.substr(16, 4));
    }
    if (StartsWith(line, "Contador de Redu\xE7\xF5""es Z:")) d.crz = std::stol(Trim(line.substr(23)));
    if (StartsWith(line, "MOVIMENTO DO DIA: ")) d.movementDate = line.substr(18, 10);
    if (StartsWith(line, "COO do Cupom Fiscal Cancelado:") ||
        StartsWith(line, "COO do Comprovante Cancelado:")) {
      d.cancelledCoo = std::stol(Trim(line.substr(30)));
    }
    if (StartsWith(line, "Valor Total da Opera\xE7\xE3o") || StartsWith(line, "Valor da Opera\xE7\xE3o")) {
      d.operationValue = Amount(line.substr(line.rfind(' ')));
    }
    if (StartsWith(line, "COO do documento vinculado:")) d.linkedCoo = std::stol(Trim(line.substr(27)));
    if (StartsWith(line, "Valor do pagamento") || StartsWith(line, "Valor estornado")) {
      d.linkedAmount = Amount(line.substr(line.rfind(' ')));
    }
    if (t == "CUPOM FISCAL CANCELADO" || t.find("-CUPOM FISCAL CANCELADO-") != std::string::npos ||
        t.find("-COMPROVANTE N\xC3O-FISCAL CANCELADO-") != std::string::npos) {
      d.cancelledInside = true;
    }
    if (!coupon && !receipt) continue;

    // Items.
    if (coupon && StartsWith(line, "QTD.UN.")) {
      inItems = true;
      ++i;  // the rule under the headings
      continue;
    }
    if (d.type == "passenger-ticket" && StartsWith(line, "POLTRONA:")) {
      inItems = true;  // a ticket's items follow its travel data
      continue;
    }
    if (receipt && !afterTotal && line.size() == 48 && IsDigits(line.substr(0, 3)) &&
        line.substr(3, 2) == "  " && IsDigits(line.substr(25, 4))) {
      PrintedItem op;
      op.number = static_cast<unsigned>(std::stoul(line.substr(0, 3)));
      op.total = Amount(line.substr(30));
      d.items.push_back(op);
      continue;
    }
    if (StartsWith(line, "Item Cancelado:")) {
      const unsigned n = static_cast<unsigned>(std::stoul(line.substr(15, 3)));
      if (PrintedItem* it = ItemNumbered(d, n)) {
        it->cancelled = true;
        it->cancelledAmount = Amount(line.substr(18));
      }
      continue;
    }
    if (StartsWith(line, "Desconto item ") || StartsWith(line, "Acr\xE9scimo item ")) {
      const bool discount = line[0] == 'D';
      const unsigned n = static_cast<unsigned>(std::stoul(line.substr(discount ? 14 : 15, 3)));
      std::string before, last;
      LastTokens(line, before, last);
      if (!last.empty() && last.back() == 'G') last.pop_back();
      const std::string amount = Amount(last);
      if (PrintedItem* it = ItemNumbered(d, n)) {
        std::string& field = discount ? it->discount : it->surcharge;
        field = Sum(field, discount ? Negated(amount) : amount);
      }
      continue;
    }
    if (StartsWith(line, "Cancelamento Desconto item ") ||
        StartsWith(line, "Cancelamento Acr\xE9scimo item ")) {
      const bool discount = line[13] == 'D';
      const unsigned n = static_cast<unsigned>(std::stoul(line.substr(discount ? 27 : 28, 3)));
      if (PrintedItem* it = ItemNumbered(d, n)) {
        std::string& field = discount ? it->discount : it->surcharge;
        std::string& cancelled = discount ? it->cancelledDiscount : it->cancelledSurcharge;
        cancelled = Sum(cancelled, field);
        field = "0.00";
      }
      continue;
    }
    if (inItems) {
      if (StartsWith(line, "                              ---") || StartsWith(t, "-----") ||
          StartsWith(line, "Subtotal") || StartsWith(line, "TOTAL")) {
        inItems = false;
      } else {
        if (!inItem && line.size() > 4 && IsDigits(line.substr(0, 3)) && line[3] == ' ') {
          inItem = true;
          item = PrintedItem{};
          item.number = static_cast<unsigned>(std::stoul(line.substr(0, 3)));
        }
        if (inItem) {
          // The discount and surcharge given with the sale.
          const std::size_t dpos = line.find("desconto ");
          if (dpos != std::string::npos) {
            std::string a = Trim(line.substr(dpos + 9));
            if (!a.empty() && a.back() == 'G') a.pop_back();
            a = Amount(a);
            item.discount = a[0] == '-' ? a.substr(1) : a;
          }
          const std::size_t spos = line.find("acr\xE9scimo ");
          if (spos != std::string::npos) item.surcharge = Amount(line.substr(spos + 10));
          std::string before, last;
          LastTokens(line, before, last);
          if (!last.empty() && last.back() == 'G' && IsTaxCode(before)) {
            last.pop_back();
            item.taxCode = before;
            item.total = Amount(last);
            d.items.push_back(item);
            inItem = false;
          }
          continue;
        }
      }
    }

    // Totals and payments.
    if (StartsWith(line, "Subtotal ")) d.subtotal = Amount(line.substr(line.rfind(' ')));
    if (StartsWith(line, "TOTAL  ")) {
      d.total = Amount(line.substr(line.rfind(' ')));
      afterTotal = true;
      continue;
    }
    if (afterTotal) {
      if (StartsWith(line, "TROCO  ")) {
        d.change = Amount(line.substr(line.rfind(' ')));
        afterTotal = false;
      } else if (StartsWith(line, "SOMA") || StartsWith(t, "-----") ||
                 StartsWith(line, "O PASSAGEIRO")) {
        afterTotal = StartsWith(line, "SOMA");
      } else if (line.size() == 47 && line.substr(16, 15) == std::string(15, ' ')) {
        const std::string amount = Amount(line.substr(31));
        if (!amount.empty()) d.payments.push_back({Trim(line.substr(0, 16)), amount});
      }
    }
  }
}

// The documents of a print, in order.
inline std::vector<PrintedDocument> ReadPrintedDocuments(std::string_view print) {
  std::vector<PrintedDocument> docs;
  PrintedDocument current;
  bool open = false;
  std::vector<std::string> pending;  // lines since the last footer
  std::size_t pos = 0;
  while (pos < print.size()) {
    std::size_t end = print.find("\r\n", pos);
    if (end == std::string_view::npos) end = print.size();
    std::string line(print.substr(pos, end - pos));
    pos = end + 2;

    PrintedDocument probe;
    if (ReadCounterLine(line, probe)) {
      if (open) {
        ReadBody(current);
        docs.push_back(current);  // left without its footer
      }
      current = probe;
      current.hasHeader = true;
      open = true;
      pending.clear();
      continue;
    }
    if (IsFabLine(line)) {
      if (!open) {
        current = PrintedDocument{};
        current.lines = pending;
      }
      current.hasFooter = true;
      current.closed = line.substr(28, 19);
      ReadBody(current);
      docs.push_back(current);
      open = false;
      pending.clear();
      continue;
    }
    if (open) {
      current.lines.push_back(line);
    } else {
      pending.push_back(line);
    }
  }
  if (open) {
    ReadBody(current);
    docs.push_back(current);
  }
  return docs;
}

}  // namespace teskmfd::test
