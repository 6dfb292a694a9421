// vellnorda-gateway: the register service. The parent serves HTTP, keeps the journal and runs
// one worker process per register (this program again, with --worker).
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "builtin_register.h"
#include "api.h"
#include "discover.h"
#include "journal.h"
#include "panel.h"
#include "log.h"
#include "options.h"
#include "service.h"
#include "worker.h"

using namespace vn::gateway;

namespace {

bool ReadToken(const std::string& path, std::string* token, std::string* error) {
  std::ifstream in(path);
  if (!in) return *error = "cannot read the token file " + path, false;
  std::stringstream s;
  s << in.rdbuf();
  std::string t = s.str();
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  if (t.size() < 16) return *error = "the token in " + path + " is shorter than 16 characters", false;
  *token = t;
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
  api.cors_origins = options.cors_origins;
  api.wait_seconds = options.wait_seconds;
  if (!options.token_file.empty() && !ReadToken(options.token_file, &api.token, &error)) {
    Log("error", "start", {{"error", error}});
    return 1;
  }
  if (!IsLoopback(options.host) && api.token.empty()) {
    Log("error", "start", {{"error", "serving " + options.host + " (not loopback) needs --token-file"}});
    return 2;
  }

  std::error_code ec;
  std::filesystem::create_directories(options.state_dir, ec);
  chmod(options.state_dir.c_str(), 0700);
  const std::string log_dir = options.state_dir + "/log";
  std::filesystem::create_directories(log_dir, ec);

  // Built-in registers start before the signals are blocked, so they stop on SIGTERM themselves.
  std::vector<std::unique_ptr<vn::cli::BuiltinRegister>> emulators;
  std::map<std::string, std::string> tapes;  // built-in register: its tape file, shown in the panel
  std::map<std::string, PressKey> keys;      // built-in register: its keys, pressed from the panel
  for (int i = 1; i <= options.emulators; ++i) {
    auto r = std::make_unique<vn::cli::BuiltinRegister>();
    if (!r->Start(vn::cli::FindEmulator(argv[0]), 1, &error)) {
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
  for (auto& r : options.registers) std::filesystem::create_directories(log_dir + "/" + r.id, ec);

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

  httplib::Server server;
  InstallKeys(server, service, keys);  // before the API's print route, which would take its path
  InstallApi(server, service, api);
  InstallPanel(server, service, tapes);
  if (!server.bind_to_port(options.host, options.port)) {
    Log("error", "start", {{"error", "cannot listen on " + options.host + ":" + std::to_string(options.port)}});
    return 1;
  }
  service.Start();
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

  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    Log("info", "stopping", {{"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}});
    service.Stop();                                   // refuses new jobs, finishes the running ones
    service.WaitForStreams(std::chrono::seconds(3));  // their last events reach the clients
    server.stop();
  });
  std::thread pruner([&] {
    while (!service.stopping()) {
      for (int i = 0; i < 3600 && !service.stopping(); ++i) std::this_thread::sleep_for(std::chrono::seconds(1));
      if (!service.stopping()) journal.Prune(int64_t(options.retention_days) * 86400);
    }
  });
  server.listen_after_bind();
  if (!service.stopping()) {  // the server ended on its own
    pthread_kill(stopper.native_handle(), SIGTERM);
  }
  stopper.join();
  pruner.join();
  Log("info", "stopped");
  return 0;
}
