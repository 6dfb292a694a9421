// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "emulator/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace vn::emu {
namespace {

constexpr const char* kMagic = "vellnorda-emulator-state 1";
constexpr const char* kTapeMark = "tape:";
// What each value may be: counters fit the register's 32 bits, money stays far below where
// sums of it could overflow (10^15 kopecks, ten trillion roubles).
constexpr long long kMaxCounter = UINT32_MAX;
constexpr long long kMaxKopecks = 1'000'000'000'000'000;
struct Field {
  const char* name;
  long long min, max;
};
const Field kKeys[] = {{"shift_open", 0, 1},         {"shift_number", 0, kMaxCounter}, {"checks", 0, kMaxCounter},
                       {"sales", 0, kMaxKopecks},    {"returns", 0, kMaxKopecks},      {"credits", 0, kMaxKopecks},
                       {"deposits", 0, kMaxKopecks}, {"withdrawals", 0, kMaxKopecks},  {"drawer", 0, kMaxKopecks},
                       {"documents", 0, kMaxCounter}};

// One write of everything, then fsync; false with errno set.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return fsync(fd) == 0;
}

}  // namespace

bool SaveState(const Model& model, const std::string& path, std::string* error) {
  const Shift& s = model.shift();
  std::ostringstream out;
  out << kMagic << "\n"
      << "shift_open " << (s.open ? 1 : 0) << "\n"
      << "shift_number " << s.number << "\n"
      << "checks " << s.checks << "\n"
      << "sales " << s.sales << "\n"
      << "returns " << s.returns << "\n"
      << "credits " << s.credits << "\n"
      << "deposits " << s.deposits << "\n"
      << "withdrawals " << s.withdrawals << "\n"
      << "drawer " << model.cash_in_drawer() << "\n"
      << "documents " << model.document_number() << "\n"
      << kTapeMark << "\n"
      << model.tape().Text();
  // A fresh name of our own next to the file (O_EXCL: nothing planted there is followed), then
  // one rename, so a reader sees the old state or the new one, never half of it.
  std::string tmp = path + ".XXXXXX";
  const int fd = mkostemp(tmp.data(), O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (error) *error = tmp + ": " + std::strerror(errno);
    return false;
  }
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);  // the mode a plainly created file gets, not mkstemp's 0600
  const bool written = WriteAll(fd, out.str());
  const int saved_errno = errno;
  close(fd);
  if (!written || std::rename(tmp.c_str(), path.c_str()) != 0) {
    if (error) *error = path + ": " + std::strerror(written ? errno : saved_errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

LoadResult LoadState(Model& model, const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return LoadResult::Missing;
  auto corrupt = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return LoadResult::Corrupt;
  };
  std::string line;
  if (!std::getline(in, line) || line != kMagic) return corrupt("not a register state file");
  std::map<std::string, long long> values;
  while (std::getline(in, line) && line != kTapeMark) {
    std::istringstream fields(line);
    std::string key;
    long long value = 0;
    if (!(fields >> key >> value) || !(fields >> std::ws).eof()) return corrupt("bad line '" + line + "'");
    values[key] = value;
  }
  if (line != kTapeMark) return corrupt("no tape section");
  for (const Field& key : kKeys) {
    const auto it = values.find(key.name);
    if (it == values.end()) return corrupt(std::string("missing ") + key.name);
    if (it->second < key.min || it->second > key.max)
      return corrupt(std::string(key.name) + " " + std::to_string(it->second) + " is outside " +
                     std::to_string(key.min) + ".." + std::to_string(key.max));
  }
  std::ostringstream tape;
  tape << in.rdbuf();

  Shift& s = model.mutable_shift();
  s.open = values["shift_open"] != 0;
  s.number = uint32_t(values["shift_number"]);
  s.checks = uint32_t(values["checks"]);
  s.sales = values["sales"];
  s.returns = values["returns"];
  s.credits = values["credits"];
  s.deposits = values["deposits"];
  s.withdrawals = values["withdrawals"];
  model.set_cash_in_drawer(values["drawer"]);
  model.set_document_number(uint32_t(values["documents"]));
  model.mutable_tape().SetEarlierText(tape.str());
  return LoadResult::Loaded;
}

}  // namespace vn::emu
