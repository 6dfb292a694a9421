// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// vellnorda-gateway: the register service. The parent serves HTTP, keeps the journal and runs
// one worker process per register (this program again, with --worker).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "builtin_register.h"
#include "api.h"
#include "discover.h"
#include "http_server.h"
#include "journal.h"
#include "panel.h"
#include "log.h"
#include "options.h"
#include "service.h"
#include "worker.h"

using namespace vn::gateway;

namespace {

// One service per state directory: an exclusive lock on DIR/lock for the process's life (the
// kernel drops it when the process ends, however it ends). The file names the holder's PID.
bool LockStateDir(const std::string& dir, std::string* error) {
  const std::string path = dir + "/lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return *error = "cannot open " + path + ": " + std::strerror(errno), false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    char pid[32] = {};
    [[maybe_unused]] const ssize_t n = pread(fd, pid, sizeof pid - 1, 0);
    close(fd);
    std::string holder(pid);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
    if (why == EWOULDBLOCK)
      *error = "the state directory " + dir + " is in use by another vellnorda-gateway (PID " +
               (holder.empty() ? "unknown" : holder) + ")";
    else
      *error = "cannot lock " + path + ": " + std::strerror(why);
    return false;
  }
  const std::string mine = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, mine.data(), mine.size(), 0) != ssize_t(mine.size()))
    Log("warning", "state-lock", {{"path", path}, {"error", std::strerror(errno)}});
  return true;  // the descriptor stays open, and the lock with it
}

bool MakeDir(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return *error = "cannot create the directory " + dir + ": " + ec.message(), false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--worker") {
    // The worker dies with its parent: a job is never left running on a register nobody watches.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) return 1;
    return WorkerMain(argv[2], argv[3], argv[4]);
  }

  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--version") {
      std::printf("vellnorda-gateway %s\n", VELLNORDA_VERSION);
      return 0;
    }
  Options options;
  bool help = false;
  std::string error;
  if (!ParseOptions(argc - 1, argv + 1, &options, &help, &error)) {
    std::fprintf(stderr, "vellnorda-gateway: %s\nСправка: vellnorda-gateway --help\n", error.c_str());
    return 2;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  ApiSettings api;
  api.wait_seconds = options.wait_seconds;
  AccessSettings access_settings;
  access_settings.port = options.port;
  access_settings.cors_origins = options.cors_origins;
  access_settings.host_names = options.host_names;
  access_settings.host_names.push_back(options.host);  // the listening address itself
  if (!options.token_file.empty() && !ReadOneLine(options.token_file, 16, &access_settings.token, &error)) {
    Log("error", "start", {{"error", "the token file: " + error}});
    return 1;
  }
  for (const auto& [id, file] : options.password_files) {
    if (!ReadOneLine(file, 1, &api.passwords[id], &error)) {
      Log("error", "start", {{"error", "the password file of register " + id + ": " + error}});
      return 1;
    }
  }
  if (!IsLoopback(options.host) && access_settings.token.empty()) {
    Log("error", "start", {{"error", "serving " + options.host + " (not loopback) needs --token-file"}});
    return 2;
  }

  const std::string log_dir = options.state_dir + "/log";
  if (!MakeDir(options.state_dir, &error)) {
    Log("error", "start", {{"error", error}});
    return 1;
  }
  if (chmod(options.state_dir.c_str(), 0700) != 0) {
    Log("error", "start",
        {{"error", "cannot restrict " + options.state_dir + " to its owner: " + std::strerror(errno)}});
    return 1;
  }
  if (!LockStateDir(options.state_dir, &error)) {
    Log("error", "start", {{"error", error}});
    return 1;
  }
  if (!MakeDir(log_dir, &error)) {
    Log("error", "start", {{"error", error}});
    return 1;
  }

  // Built-in registers start before the signals are blocked, so they stop on SIGTERM themselves.
  // Each keeps its state and tape in the state directory: a restarted service finds it as it was.
  std::vector<std::unique_ptr<vn::cli::BuiltinRegister>> emulators;
  std::map<std::string, std::string> tapes;  // built-in register: its tape file, shown in the panel
  const std::string emulator_program = vn::cli::FindEmulator(argv[0]);
  std::map<std::string, PressKey> keys;      // built-in register: its keys, pressed from the panel
  for (int i = 1; i <= options.emulators; ++i) {
    auto r = std::make_unique<vn::cli::BuiltinRegister>();
    if (!r->StartIn(options.state_dir + "/builtin/emu" + std::to_string(i), emulator_program, 1, &error)) {
      Log("error", "emulator", {{"error", error}});
      return 1;
    }
    options.registers.push_back({"emu" + std::to_string(i), r->device_path()});
    Log("info", "emulator-started", {{"register", "emu" + std::to_string(i)}, {"tape", r->tape_path()}});
    tapes["emu" + std::to_string(i)] = r->tape_path();
    keys["emu" + std::to_string(i)] = [reg = r.get()](const std::string& line) { return reg->Control(line); };
    emulators.push_back(std::move(r));
  }
  if (options.discover)
    for (auto& r : Discover(options.registers)) options.registers.push_back(r);
  for (auto& r : options.registers)
    if (!MakeDir(log_dir + "/" + r.id, &error)) {
      Log("error", "start", {{"error", error}});
      return 1;
    }
  for (const auto& [id, password] : api.passwords) {
    bool known = false;
    for (const auto& r : options.registers) known = known || r.id == id;
    if (!known) {
      Log("error", "start", {{"error", "a password file is given for register " + id + ", which is not configured"}});
      return 2;
    }
  }

  // SIGTERM and SIGINT are taken by one thread; workers inherit the mask and leave stopping to us.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Journal journal;
  if (!journal.Open(options.state_dir + "/journal.sqlite", &error)) {
    Log("error", "start", {{"error", error}});
    return 1;
  }
  const int pruned = journal.Prune(int64_t(options.retention_days) * 86400);
  Service service(journal, options.registers, log_dir, std::chrono::seconds(options.watchdog_seconds));

  ConnectionLimits limits;
  limits.total = options.max_connections;
  limits.per_client = options.max_client_connections;
  HttpServer server(limits);
  Access access(access_settings);
  InstallKeys(server, service, keys);  // before the API's print route, which would take its path
  InstallApi(server, service, access, api);
  InstallPanel(server, service, tapes);
  if (!server.Bind(options.host, options.port, &error)) {
    Log("error", "start", {{"error", error}});
    return 1;
  }
  if (!service.Start()) {
    Log("error", "start", {{"error", "cannot read the unfinished jobs of the journal: " + journal.error()}});
    return 1;
  }
  if (options.registers.empty())
    Log("warning", "no-register",
        {{"hint", "no register configured: add a [register ID] section with device = PATH to " +
                      std::string(options.config.empty() ? "/etc/vellnorda/gateway.ini" : options.config) +
                      ", or start with --register ID=PATH or --discover"}});
  Log("info", "listening",
      {{"address", options.host + ":" + std::to_string(options.port)},
       {"registers", std::to_string(options.registers.size())},
       {"stateDir", options.state_dir},
       {"pruned", std::to_string(pruned)}});

  std::atomic<bool> registers_done{false};  // no runner uses a built-in register any more
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    Log("info", "stopping", {{"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}});
    service.Stop();  // refuses new jobs, cancels a confirmation wait, finishes the running ones
    registers_done = true;
    service.WaitForStreams(std::chrono::seconds(3));  // their last events reach the clients
    server.Shutdown();
  });
  // A built-in register that ends is started again in its own directory, like a worker; the
  // runner reconnects to it at the same device path.
  std::thread keeper([&] {
    std::vector<std::chrono::steady_clock::time_point> retry(emulators.size());
    while (!registers_done) {
      for (size_t i = 0; i < emulators.size() && !registers_done; ++i) {
        const std::string id = "emu" + std::to_string(i + 1);
        if (emulators[i]->pid() > 0) {
          if (!emulators[i]->Exited()) continue;
          Log("warning", "emulator-exited", {{"register", id}});
        } else if (std::chrono::steady_clock::now() < retry[i]) {
          continue;  // it did not start last time: tried again after a pause
        }
        retry[i] = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string why;
        if (emulators[i]->StartIn(emulators[i]->dir(), emulator_program, 1, &why))
          Log("info", "emulator-started", {{"register", id}, {"tape", emulators[i]->tape_path()}});
        else
          Log("error", "emulator", {{"register", id}, {"error", why}});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::thread pruner([&] {
    while (!service.stopping()) {
      for (int i = 0; i < 3600 && !service.stopping(); ++i) std::this_thread::sleep_for(std::chrono::seconds(1));
      if (!service.stopping()) journal.Prune(int64_t(options.retention_days) * 86400);
    }
  });
  server.Run();
  if (!service.stopping()) {  // the server ended on its own
    pthread_kill(stopper.native_handle(), SIGTERM);
  }
  stopper.join();
  pruner.join();
  keeper.join();
  Log("info", "stopped");
  return 0;
}
