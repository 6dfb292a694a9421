#include "options.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace vn::gateway {

const char kUsage[] =
    "usage: vellnorda-gateway [options]\n"
    "The register service: HTTP/JSON on loopback for web and browser point-of-sale programs,\n"
    "one worker process per register, a durable idempotent journal.\n"
    "options:\n"
    "  --listen HOST:PORT        address to serve (default 127.0.0.1:8417); another than loopback\n"
    "                            needs --token-file\n"
    "  --state-dir DIR           the journal and the protocol logs (default $STATE_DIRECTORY or\n"
    "                            /var/lib/vellnorda-gateway)\n"
    "  --config FILE             configuration file (default /etc/vellnorda/gateway.ini if present)\n"
    "  --register ID=PATH        a register by its device path (repeatable)\n"
    "  --emulator N              start N built-in registers, named emu1 ... emuN\n"
    "  --discover                probe /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS* and $VELLNORDA_PORTS/*\n"
    "                            for registers, each named by its factory number\n"
    "  --token-file FILE         clients send `Authorization: Bearer <the file's text>`\n"
    "  --cors-origin ORIGIN      a browser origin allowed to call the service (repeatable)\n"
    "  --retention-days N        how long finished jobs stay in the journal (default 30)\n"
    "  --wait SECONDS            how long a synchronous request waits for its job (default 120)\n"
    "  --watchdog SECONDS        a worker silent this long during a job is killed and started\n"
    "                            again, its job settled from the counters (default 90)\n"
    "  --help                    this text\n"
    "configuration file (INI):\n"
    "  [gateway]\n"
    "  listen = 127.0.0.1:8417\n"
    "  state-dir = /var/lib/vellnorda-gateway\n"
    "  token-file = /etc/vellnorda/gateway.token\n"
    "  cors-origin = http://localhost:3000, https://pos.example\n"
    "  retention-days = 30\n"
    "  discover = no\n"
    "  [register shop1]\n"
    "  device = /dev/serial/by-id/usb-...\n"
    "  name = Касса у входа\n";

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool Int(const std::string& text, int low, int high, int* out) {
  int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v < low || v > high) return false;
  *out = v;
  return true;
}

bool Listen(const std::string& value, Options* o) {
  const auto colon = value.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = value.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty() || !Int(value.substr(colon + 1), 0, 65535, &o->port)) return false;
  o->host = host;
  return true;
}

bool ValidId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

bool AddRegister(const std::string& id, const std::string& device, Options* o, std::string* error) {
  if (!ValidId(id)) {
    *error = "register id '" + id + "': letters, digits, '-', '_' and '.' only";
    return false;
  }
  for (const auto& r : o->registers)
    if (r.id == id) {
      *error = "register " + id + " is configured twice";
      return false;
    }
  if (device.empty()) {
    *error = "register " + id + " has no device";
    return false;
  }
  o->registers.push_back({id, device});
  return true;
}

bool ReadConfig(const std::string& path, Options* o, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line, section;
  std::vector<std::pair<std::string, std::string>> names;  // register, its name: given before or after its device
  for (int n = 1; std::getline(in, line); ++n) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    auto fail = [&](const std::string& why) {
      *error = path + ":" + std::to_string(n) + ": " + why;
      return false;
    };
    if (line.front() == '[') {
      if (line.back() != ']') return fail("unclosed section");
      section = Trim(line.substr(1, line.size() - 2));
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) return fail("expected key = value");
    const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (section == "gateway") {
      if (key == "listen") {
        if (!Listen(value, o)) return fail("listen is HOST:PORT");
      } else if (key == "state-dir")
        o->state_dir = value;
      else if (key == "token-file")
        o->token_file = value;
      else if (key == "cors-origin") {
        std::stringstream list(value);
        std::string origin;
        while (std::getline(list, origin, ','))
          if (!Trim(origin).empty()) o->cors_origins.push_back(Trim(origin));
      } else if (key == "retention-days") {
        if (!Int(value, 1, 3650, &o->retention_days)) return fail("retention-days is 1 to 3650");
      } else if (key == "discover")
        o->discover = value == "yes" || value == "true" || value == "1";
      else
        return fail("unknown key " + key);
    } else if (section.rfind("register ", 0) == 0) {
      if (key == "name") {
        if (value.empty() || value.size() > 64) return fail("name is 1 to 64 bytes");
        names.emplace_back(Trim(section.substr(9)), value);
        continue;
      }
      if (key != "device") return fail("a register section takes device = PATH and name = TEXT");
      if (!AddRegister(Trim(section.substr(9)), value, o, error)) return fail(*error);
    } else {
      return fail("unknown section [" + section + "]");
    }
  }
  for (const auto& [id, name] : names) {
    bool found = false;
    for (auto& r : o->registers)
      if (r.id == id) {
        r.name = name;
        found = true;
      }
    if (!found) {
      *error = path + ": register " + id + " has no device";
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsLoopback(const std::string& host) { return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0; }

bool ParseOptions(int argc, char** argv, Options* o, bool* help, std::string* error) {
  *help = false;
  Options cli;
  std::vector<std::pair<std::string, std::string>> given;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      *help = true;
      return true;
    }
    if (a == "--discover") {
      given.emplace_back(a, "");
      continue;
    }
    if (a != "--listen" && a != "--state-dir" && a != "--config" && a != "--register" && a != "--emulator" &&
        a != "--token-file" && a != "--cors-origin" && a != "--retention-days" && a != "--wait" && a != "--watchdog") {
      *error = "unknown option " + a;
      return false;
    }
    if (i + 1 >= argc) {
      *error = a + " needs a value";
      return false;
    }
    given.emplace_back(a, argv[++i]);
  }
  // The configuration file first, the command line over it.
  std::string config;
  for (auto& [k, v] : given)
    if (k == "--config") config = v;
  if (config.empty() && std::ifstream("/etc/vellnorda/gateway.ini")) config = "/etc/vellnorda/gateway.ini";
  if (!config.empty() && !ReadConfig(config, o, error)) return false;
  o->config = config;
  for (auto& [k, v] : given) {
    if (k == "--listen") {
      if (!Listen(v, o)) return *error = "--listen is HOST:PORT", false;
    } else if (k == "--state-dir")
      o->state_dir = v;
    else if (k == "--register") {
      const auto eq = v.find('=');
      if (eq == std::string::npos) return *error = "--register is ID=PATH", false;
      if (!AddRegister(v.substr(0, eq), v.substr(eq + 1), o, error)) return false;
    } else if (k == "--emulator") {
      if (!Int(v, 1, 16, &o->emulators)) return *error = "--emulator is 1 to 16", false;
    } else if (k == "--discover")
      o->discover = true;
    else if (k == "--token-file")
      o->token_file = v;
    else if (k == "--cors-origin")
      o->cors_origins.push_back(v);
    else if (k == "--retention-days") {
      if (!Int(v, 1, 3650, &o->retention_days)) return *error = "--retention-days is 1 to 3650", false;
    } else if (k == "--wait") {
      if (!Int(v, 0, 3600, &o->wait_seconds)) return *error = "--wait is 0 to 3600 seconds", false;
    } else if (k == "--watchdog") {
      if (!Int(v, 1, 3600, &o->watchdog_seconds)) return *error = "--watchdog is 1 to 3600 seconds", false;
    }
  }
  if (o->state_dir.empty()) {
    const char* systemd = std::getenv("STATE_DIRECTORY");
    o->state_dir = systemd && *systemd ? systemd : "/var/lib/vellnorda-gateway";
  }
  return true;
}

}  // namespace vn::gateway
