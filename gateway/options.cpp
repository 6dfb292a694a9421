// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "options.h"

#include <arpa/inet.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace vn::gateway {

// Turns the command line and an optional INI file into Options. ParseOptions first collects the
// flags as pairs without applying them. It then reads the configuration file: the one given with
// --config, or else the default path if that file opens. Finally it applies the flags in order
// over the file. A flag replaces a scalar key, while origins, host names and registers accumulate
// from both sources. ReadConfig checks each line through Trim, Int, Listen and AddRegister and
// reports errors as file:line. IsLoopback and ReadOneLine serve main's checks of the listening
// address and of the token and password files. kUsage is the help text printed for --help.
const char kUsage[] =
    "Использование: vellnorda-gateway [ПАРАМЕТРЫ]\n"
    "Служба ККМ: HTTP/JSON на локальном адресе для веб- и браузерных кассовых программ,\n"
    "отдельный процесс на каждую ККМ, журнал заданий, который не печатает продажу дважды.\n"
    "\n"
    "Параметры:\n"
    "  --listen АДРЕС:ПОРТ       адрес службы (по умолчанию 127.0.0.1:8417); не локальный адрес\n"
    "                            требует --token-file\n"
    "  --state-dir КАТАЛОГ       журнал и протоколы (по умолчанию $STATE_DIRECTORY или\n"
    "                            /var/lib/vellnorda-gateway)\n"
    "  --config ФАЙЛ             файл настроек (по умолчанию /etc/vellnorda/gateway.ini, если есть)\n"
    "  --register ИМЯ=ПУТЬ       ККМ по пути к устройству (можно несколько раз)\n"
    "  --emulator N              запустить N встроенных ККМ с именами emu1 ... emuN\n"
    "  --discover                искать ККМ на /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS* и\n"
    "                            $VELLNORDA_PORTS/*; имя каждой — её заводской номер\n"
    "  --token-file ФАЙЛ         клиенты передают `Authorization: Bearer <строка файла>`; панель\n"
    "                            спрашивает его один раз\n"
    "  --cors-origin ИСТОЧНИК    источник (origin) браузера, которому разрешены запросы\n"
    "                            (можно несколько раз)\n"
    "  --host-name ИМЯ           имя в заголовке Host, кроме localhost, 127.0.0.1 и [::1]\n"
    "                            (можно несколько раз), например адрес службы в сети магазина\n"
    "  --password-file ИМЯ=ФАЙЛ  пароль ККМ для X-отчёта и денежного ящика (одна строка)\n"
    "  --max-connections N       соединений одновременно (512)\n"
    "  --max-client-connections N  соединений с одного адреса клиента (128)\n"
    "  --retention-days N        сколько дней законченные задания хранятся в журнале (30)\n"
    "  --wait СЕКУНДЫ            сколько синхронный запрос ждёт своё задание (120)\n"
    "  --watchdog СЕКУНДЫ        процесс ККМ, молчащий столько во время задания, завершается и\n"
    "                            запускается снова, задание сверяется по счётчикам (90)\n"
    "  --version                 версия программы\n"
    "  -h, --help                эта справка\n"
    "\n"
    "Файл настроек (INI):\n"
    "  [gateway]\n"
    "  listen = 127.0.0.1:8417\n"
    "  state-dir = /var/lib/vellnorda-gateway\n"
    "  token-file = /etc/vellnorda/gateway.token\n"
    "  cors-origin = http://localhost:3000, https://pos.example\n"
    "  host-name = kassa1.shop.lan\n"
    "  retention-days = 30\n"
    "  discover = no\n"
    "  [register shop1]\n"
    "  device = /dev/serial/by-id/usb-...\n"
    "  password-file = /etc/vellnorda/shop1.password\n"
    "  name = Касса у входа\n"
    "\n"
    "Под systemd: systemctl status vellnorda-gateway, journalctl -u vellnorda-gateway;\n"
    "man vellnorda-gateway.\n";

namespace {

// Declared ahead because ReadConfig uses it before its definition below.
void List(const std::string& value, std::vector<std::string>* out);

std::string Trim(const std::string& s) {
  // Strips spaces, tabs and the '\r' left by CRLF files; an all-blank string gives "".
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool Int(const std::string& text, int low, int high, int* out) {
  int v = 0;
  // The whole text must be a decimal int inside [low, high], with no '+', spaces or trailing
  // characters. For example, "70000" fails against 65535. *out is written only on success.
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v < low || v > high) return false;
  *out = v;
  return true;
}

bool Listen(const std::string& value, Options* o) {
  // Splitting at the last colon lets "[::1]:8417" give the port 8417 and, after the brackets are
  // stripped, the host "::1". The port is written only after the host proves non-empty, and the
  // host only after the port parses.
  const auto colon = value.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = value.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty() || !Int(value.substr(colon + 1), 0, 65535, &o->port)) return false;
  o->host = host;
  return true;
}

bool ValidId(const std::string& id) {
  // 1 to 64 bytes, each a letter or digit as isalnum classifies it, or '-', '_' or '.'.
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

// Uniqueness is checked against every register added so far, so a flag's register that repeats a
// configuration-file id is refused.
bool AddRegister(const std::string& id, const std::string& device, Options* o, std::string* error) {
  if (!ValidId(id)) {
    *error = "имя ККМ «" + id + "»: только латинские буквы, цифры, «-», «_» и «.»";
    return false;
  }
  for (const auto& r : o->registers)
    if (r.id == id) {
      *error = "ККМ " + id + " задана дважды";
      return false;
    }
  if (device.empty()) {
    *error = "у ККМ " + id + " не указано устройство (device = ПУТЬ)";
    return false;
  }
  o->registers.push_back({id, device});
  return true;
}

bool ReadConfig(const std::string& path, Options* o, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "не читается файл настроек " + path;
    return false;
  }
  std::string line, section;
  // Names are applied after the whole file is read, because a name line may come before its
  // section's device line.
  std::vector<std::pair<std::string, std::string>> names;  // register, its name: given before or after its device
  for (int n = 1; std::getline(in, line); ++n) {
    line = Trim(line);
    // Lines are trimmed first, so indented comments and blank lines are skipped too.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // Sets *error to path:line plus the reason and returns false, so callers write `return
    // fail(...)`.
    auto fail = [&](const std::string& why) {
      *error = path + ":" + std::to_string(n) + ": " + why;
      return false;
    };
    if (line.front() == '[') {
      if (line.back() != ']') return fail("секция не закрыта скобкой ]");
      // The section name is trimmed, so "[ gateway ]" matches "gateway". A key before any section
      // has an empty section name and fails as an unknown section.
      section = Trim(line.substr(1, line.size() - 2));
      continue;
    }
    // The split is at the first '=', so a value may itself contain '='.
    const auto eq = line.find('=');
    if (eq == std::string::npos) return fail("нужна строка вида «ключ = значение»");
    const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (section == "gateway") {
      if (key == "listen") {
        if (!Listen(value, o)) return fail("listen: нужен АДРЕС:ПОРТ");
      } else if (key == "state-dir")
        o->state_dir = value;
      else if (key == "token-file")
        o->token_file = value;
      else if (key == "cors-origin")
        List(value, &o->cors_origins);
      else if (key == "host-name")
        List(value, &o->host_names);
      else if (key == "max-connections") {
        if (!Int(value, 1, 100000, &o->max_connections)) return fail("max-connections: нужно число от 1 до 100000");
      } else if (key == "max-client-connections") {
        if (!Int(value, 1, 100000, &o->max_client_connections)) return fail("max-client-connections: нужно число от 1 до 100000");
      } else if (key == "retention-days") {
        if (!Int(value, 1, 3650, &o->retention_days)) return fail("retention-days: нужно число от 1 до 3650");
      } else if (key == "discover")
        o->discover = value == "yes" || value == "true" || value == "1";
      else
        return fail("неизвестный ключ " + key);
    } else if (section.rfind("register ", 0) == 0) {
      // The id is the text after the 9-character "register " prefix, trimmed: "[register shop1]"
      // gives "shop1".
      const std::string id = Trim(section.substr(9));
      if (key == "name") {
        if (value.empty() || value.size() > 64) return fail("name — от 1 до 64 байт");
        names.emplace_back(id, value);
        continue;
      }
      // Kept even without a device line; main refuses a password for a register that is not
      // configured.
      if (key == "password-file")
        o->password_files[id] = value;
      else if (key != "device")
        return fail("в секции ККМ допустимы только device = ПУТЬ, name = НАЗВАНИЕ и password-file = ПУТЬ");
      else if (!AddRegister(id, value, o, error))
        return fail(*error);
    } else {
      return fail("неизвестная секция [" + section + "]");
    }
  }
  // A name whose register never got a device line fails. A later name line for the same id
  // overwrites an earlier one.
  for (const auto& [id, name] : names) {
    bool found = false;
    for (auto& r : o->registers)
      if (r.id == id) {
        r.name = name;
        found = true;
      }
    if (!found) {
      *error = path + ": у ККМ " + id + " не указано устройство (device = ПУТЬ)";
      return false;
    }
  }
  return true;
}

void List(const std::string& value, std::vector<std::string>* out) {
  // Splits on commas, trims each item and drops empty ones: "a, ,b" gives a and b.
  std::stringstream list(value);
  std::string item;
  while (std::getline(list, item, ','))
    if (!Trim(item).empty()) out->push_back(Trim(item));
}

}  // namespace

bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

bool ReadOneLine(const std::string& path, size_t min_chars, std::string* line, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return *error = "cannot read " + path, false;
  std::stringstream s;
  s << in.rdbuf();
  std::string t = s.str();
  // Only one trailing "\n" and then one "\r" are removed, so a file with a second line fails the
  // character check below.
  if (!t.empty() && t.back() == '\n') t.pop_back();
  if (!t.empty() && t.back() == '\r') t.pop_back();
  // Bytes up to 0x20 include the space. An empty file passes this loop but fails the length check
  // whenever min_chars is above 0.
  for (unsigned char c : t)
    if (c <= 0x20 || c == 0x7F)
      return *error = path + " must hold one line without spaces or control characters", false;
  // The length is counted in bytes, not characters.
  if (t.size() < min_chars)
    return *error = path + " holds fewer than " + std::to_string(min_chars) + " characters", false;
  *line = t;
  return true;
}

bool ParseOptions(int argc, char** argv, Options* o, bool* help, std::string* error) {
  *help = false;
  Options cli;
  std::vector<std::pair<std::string, std::string>> given;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // Returns at once: flags after --help are never checked, but an unknown flag before it has
    // already failed.
    if (a == "--help" || a == "-h") {
      *help = true;
      return true;
    }
    // The only flag that takes no value.
    if (a == "--discover") {
      given.emplace_back(a, "");
      continue;
    }
    if (a != "--listen" && a != "--state-dir" && a != "--config" && a != "--register" && a != "--emulator" &&
        a != "--token-file" && a != "--cors-origin" && a != "--retention-days" && a != "--wait" && a != "--watchdog" &&
        a != "--host-name" && a != "--password-file" && a != "--max-connections" && a != "--max-client-connections") {
      *error = "неизвестный параметр " + a;
      return false;
    }
    // A value flag given last fails. A following argument that starts with "--" is still taken as
    // its value.
    if (i + 1 >= argc) {
      *error = a + ": нужно значение";
      return false;
    }
    given.emplace_back(a, argv[++i]);
  }
  // The configuration file first, the command line over it.
  std::string config;
  // The last --config given wins.
  for (auto& [k, v] : given)
    if (k == "--config") config = v;
  // The default file is used only if it opens, while a --config path that cannot be read is an
  // error.
  if (config.empty() && std::ifstream("/etc/vellnorda/gateway.ini")) config = "/etc/vellnorda/gateway.ini";
  if (!config.empty() && !ReadConfig(config, o, error)) return false;
  // Stays empty when no file was read; main uses this for its no-register hint.
  o->config = config;
  // Flags apply in command-line order, so a later --listen replaces an earlier one.
  for (auto& [k, v] : given) {
    if (k == "--listen") {
      if (!Listen(v, o)) return *error = "--listen: нужен АДРЕС:ПОРТ", false;
    } else if (k == "--state-dir")
      o->state_dir = v;
    else if (k == "--register") {
      const auto eq = v.find('=');
      if (eq == std::string::npos) return *error = "--register: нужно ИМЯ=ПУТЬ", false;
      if (!AddRegister(v.substr(0, eq), v.substr(eq + 1), o, error)) return false;
    } else if (k == "--emulator") {
      // The emulator count comes only from the command line and must be between 1 and 16.
      if (!Int(v, 1, 16, &o->emulators)) return *error = "--emulator: нужно число от 1 до 16", false;
    } else if (k == "--discover")
      o->discover = true;
    else if (k == "--token-file")
      o->token_file = v;
    else if (k == "--cors-origin")
      o->cors_origins.push_back(v);
    else if (k == "--host-name")
      o->host_names.push_back(v);
    else if (k == "--password-file") {
      const auto eq = v.find('=');
      // An empty id before '=' is refused; otherwise the id is not validated here, and main
      // matches it against the configured registers.
      if (eq == std::string::npos || eq == 0) return *error = "--password-file: нужно ИМЯ=ФАЙЛ", false;
      o->password_files[v.substr(0, eq)] = v.substr(eq + 1);
    } else if (k == "--max-connections") {
      if (!Int(v, 1, 100000, &o->max_connections)) return *error = "--max-connections: нужно число от 1 до 100000", false;
    } else if (k == "--max-client-connections") {
      if (!Int(v, 1, 100000, &o->max_client_connections))
        return *error = "--max-client-connections: нужно число от 1 до 100000", false;
    } else if (k == "--retention-days") {
      if (!Int(v, 1, 3650, &o->retention_days)) return *error = "--retention-days: нужно число от 1 до 3650", false;
    } else if (k == "--wait") {
      // 0 is allowed here, unlike --watchdog, whose minimum is 1.
      if (!Int(v, 0, 3600, &o->wait_seconds)) return *error = "--wait: нужно число секунд от 0 до 3600", false;
    } else if (k == "--watchdog") {
      if (!Int(v, 1, 3600, &o->watchdog_seconds)) return *error = "--watchdog: нужно число секунд от 1 до 3600", false;
    }
  }
  // The default applies only when neither the file nor a flag set a directory. An empty
  // STATE_DIRECTORY counts as unset.
  if (o->state_dir.empty()) {
    const char* systemd = std::getenv("STATE_DIRECTORY");
    o->state_dir = systemd && *systemd ? systemd : "/var/lib/vellnorda-gateway";
  }
  return true;
}

}  // namespace vn::gateway
