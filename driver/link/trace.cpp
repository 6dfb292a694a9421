#include "driver/link/trace.h"

#include <cstdio>
#include <cstdlib>

namespace vn::link {

namespace {

constexpr uint8_t kPasswordCommands[] = {0x31, 0x36, 0x37, 0x44};  // strat_cash_mode, close_wday,
                                                                   // print_report_x, open_money_box
constexpr std::size_t kHeaderSize = 4;  // start, length, address, command

class FileTrace : public PacketTrace {
 public:
  FileTrace(std::FILE* file, bool owned) : file_(file), owned_(owned) {
    // A buffer larger than any line and a flush per line: one write per line, in append mode,
    // keeps the lines of several processes whole.
    if (owned_) std::setvbuf(file_, nullptr, _IOFBF, kBufferSize);
  }
  ~FileTrace() override {
    if (owned_) std::fclose(file_);
  }
  void Write(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
  }

 private:
  static constexpr std::size_t kBufferSize = 16384;
  std::FILE* file_;
  bool owned_;
};

struct TraceState {
  bool decided = false;
  PacketTrace* active = nullptr;
  std::unique_ptr<PacketTrace> from_environment;
};

TraceState& State() {
  static TraceState state;
  return state;
}

void AppendHex(std::string& out, const uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < size; ++i) {
    out += ' ';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
}

}  // namespace

PacketTrace* ActiveTrace() {
  TraceState& s = State();
  if (!s.decided) [[unlikely]] {
    s.decided = true;
    s.from_environment = TraceFor(std::getenv("VELLNORDA_TRACE"));
    s.active = s.from_environment.get();
  }
  return s.active;
}

PacketTrace* SetTrace(PacketTrace* trace) {
  PacketTrace* previous = ActiveTrace();
  State().active = trace;
  return previous;
}

std::unique_ptr<PacketTrace> TraceFor(const char* value) {
  if (!value || !*value) return nullptr;
  if (std::string_view(value) == "stderr") return std::make_unique<FileTrace>(stderr, false);
  // A regular file only: a FIFO or a symlink planted at the name is not followed or waited on.
  std::FILE* file = platform::Current().files->OpenAppend(value);
  if (!file) return nullptr;
  return std::make_unique<FileTrace>(file, true);
}

bool CarriesPassword(uint8_t command) {
  for (uint8_t c : kPasswordCommands)
    if (c == command) return true;
  return false;
}

std::string TraceLine(const platform::LocalTime& at, const TracedAttempt& a) {
  char head[64];
  std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.%03d %d/%d >", at.year, at.month, at.day, at.hour,
                at.minute, at.second, at.millisecond, a.attempt, a.attempts);
  std::string line = head;
  const bool masked = a.request_size > kHeaderSize + 1 && CarriesPassword(a.request[3]);
  if (masked) {
    // Neither the password nor the checksum over it: only how long the body was.
    AppendHex(line, a.request, kHeaderSize);
    line += " <" + std::to_string(a.request_size - kHeaderSize - 1) + " bytes hidden>";
  } else {
    AppendHex(line, a.request, a.request_size);
  }
  line += " <";
  if (a.reply_size) AppendHex(line, a.reply, a.reply_size);
  else line += " -";
  line += ' ' + std::to_string(a.round_trip_us) + " us " + (a.accepted ? "ok" : "failed") + '\n';
  return line;
}

}  // namespace vn::link
