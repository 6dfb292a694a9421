#include "driver/core/log.h"

#include "driver/core/driver.h"

namespace vn {

std::string LogFileName(std::string_view dir, const platform::LocalTime& now) {
  std::string name(dir);
  name += "VellNorda02MK_" + std::to_string(now.year) + "_" + std::to_string(now.month) + "_" +
          std::to_string(now.day) + ".log";
  return name;
}

std::string LogEntry(const platform::LocalTime& now, std::string_view text) {
  std::string stamp = std::to_string(now.year) + "." + std::to_string(now.month) + "." + std::to_string(now.day) +
                      " " + std::to_string(now.hour) + ":" + std::to_string(now.minute) + ":" +
                      std::to_string(now.second) + ":" + std::to_string(now.millisecond) + " ";
  std::string entry;
  entry.reserve(stamp.size() + text.size() + 8);
  entry += stamp;
  for (char c : text) {
    if (c == '\n') entry += '\r';
    entry += c;
  }
  entry += "\r\n";
  return entry;
}

void WriteLog(TNordaVell& driver, std::string_view text) {
  platform::Platform& p = platform::Current();
  const platform::LocalTime now = p.clock->Now();
  p.files->Append(LogFileName(driver.ProtocolDir, now), LogEntry(now, text));
}

}  // namespace vn
