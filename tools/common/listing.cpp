#include "listing.h"

#include <array>
#include <charconv>
#include <string_view>

namespace teskmfd::tools {

namespace {

// Output gathered in a large buffer and written in blocks: a listing of a
// long journal is tens of megabytes of hex.
class Out {
 public:
  explicit Out(std::FILE* file) : file_(file) { buffer_.reserve(kBlock + 4096); }
  ~Out() { Flush(); }

  void Text(std::string_view s) {
    buffer_.append(s);
    Spill();
  }
  void Number(std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    buffer_.append(digits, end);
  }
  void Hex8(std::uint32_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    for (int i = 7; i >= 0; --i, value >>= 4) digits[i] = kHex[value & 0xF];
    buffer_.append(digits, 8);
  }
  void Bytes(const std::uint8_t* bytes, std::size_t n) {
    static const auto kPairs = [] {
      std::array<char, 512> pairs{};
      constexpr char kHex[] = "0123456789abcdef";
      for (unsigned b = 0; b < 256; ++b) {
        pairs[2 * b] = kHex[b >> 4];
        pairs[2 * b + 1] = kHex[b & 0xF];
      }
      return pairs;
    }();
    const std::size_t at = buffer_.size();
    buffer_.resize(at + 2 * n);
    char* p = buffer_.data() + at;
    for (std::size_t i = 0; i < n; ++i, p += 2) {
      p[0] = kPairs[2 * bytes[i]];
      p[1] = kPairs[2 * bytes[i] + 1];
    }
    Spill();
  }
  // A time: its number, or explained as a date ('-' for 0).
  void Time(std::uint32_t seconds, bool explain) {
    if (!explain) {
      Number(seconds);
    } else if (seconds == 0) {
      buffer_.push_back('-');
    } else {
      buffer_.append(PrinterTime(seconds));
    }
  }
  // False when anything could not be written.
  bool Flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      failed_ = true;
    buffer_.clear();
    if (std::fflush(file_) != 0) failed_ = true;
    return !failed_;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  void Spill() {
    if (buffer_.size() < kBlock) return;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
    buffer_.clear();
  }

  std::FILE* file_;
  std::string buffer_;
  bool failed_ = false;
};

class CommandListing final : public SectionVisitor {
 public:
  CommandListing(Out& out, bool explain) : out_(out), explain_(explain) {}

  void Section(const SectionInfo& s) override {
    out_.Text("section sector=");
    out_.Number(s.sector);
    out_.Text(" coo=");
    out_.Number(s.coo);
    out_.Text(" time=");
    out_.Time(s.time, explain_);
    out_.Text(" user=");
    out_.Number(s.user);
    out_.Text(" state=");
    out_.Number(s.stateStatus);
    out_.Text(" crc=");
    if (s.stateStatus == 0) {
      out_.Hex8(s.stateCrc);
      out_.Text("\n");
    } else {
      out_.Text("-\n");
    }
  }
  void Command(const CommandInfo& c) override {
    out_.Text("cmd code=");
    out_.Number(c.code);
    out_.Text(" len=");
    out_.Number(c.length);
    out_.Text(" start=");
    out_.Time(c.startTime, explain_);
    out_.Text(" end=");
    out_.Time(c.endTime, explain_);
    out_.Text(" data=");
    out_.Bytes(c.bytes, c.size);
    out_.Text("\n");
  }
  void SectionEnd(unsigned status) override {
    out_.Text("end status=");
    out_.Number(status);
    out_.Text("\n");
  }

 private:
  Out& out_;
  bool explain_;
};

}  // namespace

const char* SectorTypeName(unsigned type) {
  static constexpr const char* kNames[] = {"serial number", "cartridge information",
                                           "never written", "section start",
                                           "continuation",  "erased",
                                           "defective"};
  return type < std::size(kNames) ? kNames[type] : "unknown";
}

std::string PrinterTime(std::uint32_t seconds) {
  // Days since 01/01/1970 to the civil date (proleptic Gregorian calendar).
  const std::int64_t days = seconds / 86400;
  const unsigned inDay = seconds % 86400;
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u/%04lld %02u:%02u:%02u", day, month,
                static_cast<long long>(year), inDay / 3600, inDay / 60 % 60, inDay % 60);
  return text;
}

ListingEnd ListSectors(const JournalSource& source, std::FILE* file, const ListingOptions& options) {
  Out out(file);
  const bool opened = WalkSectors(source, [&](const SectorInfo& sector) {
    out.Text("sector ");
    out.Number(sector.number);
    out.Text(" type ");
    out.Number(sector.type);
    if (options.explain) {
      out.Text(" ");
      out.Text(SectorTypeName(sector.type));
    }
    out.Text("\n");
  });
  if (!opened) return ListingEnd::kCannotOpen;
  return out.Flush() ? ListingEnd::kListed : ListingEnd::kWriteFailed;
}

ListingEnd ListCommands(const JournalSource& source, std::FILE* file,
                        const ListingOptions& options) {
  Out out(file);
  CommandListing listing(out, options.explain);
  if (!WalkSections(source, listing)) return ListingEnd::kCannotOpen;
  out.Text("journal end\n");
  return out.Flush() ? ListingEnd::kListed : ListingEnd::kWriteFailed;
}

}  // namespace teskmfd::tools
