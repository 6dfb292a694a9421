#include "emulator/state_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace vn::emu {
namespace {

constexpr const char* kMagic = "vellnorda-emulator-state 1";
constexpr const char* kTapeMark = "tape:";
const char* const kKeys[] = {"shift_open", "shift_number", "checks", "sales", "returns", "credits",
                             "deposits", "withdrawals", "drawer", "documents"};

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
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    if (error) *error = tmp + ": " + std::strerror(errno);
    return false;
  }
  const std::string bytes = out.str();
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool synced = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  std::fclose(f);
  if (!written || !synced || std::rename(tmp.c_str(), path.c_str()) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    std::remove(tmp.c_str());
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
  for (const char* key : kKeys)
    if (!values.count(key)) return corrupt(std::string("missing ") + key);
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
