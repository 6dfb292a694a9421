// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "worker_link.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "spawn.h"
#include "log.h"

namespace vn::gateway {

// Both ends of the socket pair are close-on-exec, so the worker gets only what the descriptor list
// hands it: fds[1] as its descriptor 3 and /dev/null as its standard input, under /proc/self/exe,
// which is this same program, run with --worker.
bool WorkerLink::Start(std::string* error) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    *error = std::string("cannot make the worker's socket pair: ") + std::strerror(errno);
    Log("error", "worker-start-failed", {{"register", id_}, {"error", *error}});
    return false;
  }
  std::vector<std::string> args = {"vellnorda-gateway", "--worker", id_, device_, log_dir_};
  std::string why;
  pid_ = vn::cli::Spawn(args, {"/proc/self/exe", {{0, "/dev/null", O_RDONLY}, {3, {}, 0, fds[1]}}}, &why);
  // The parent drops its copy of the worker's end whether or not the spawn worked; if it kept one,
  // the socket would stay open after the worker exits and Receive could never report it closed.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    pid_ = -1;
    *error = "cannot start the worker process: " + (why.empty() ? std::string("unknown reason") : why);
    Log("error", "worker-start-failed", {{"register", id_}, {"error", *error}});
    return false;
  }
  channel_ = LineChannel(fds[0]);
  Log("info", "worker-started", {{"register", id_}, {"pid", std::to_string(pid_)}});
  return true;
}

// Each Receive waits up to `silence` on its own, so a run that keeps sending events or lines stays
// alive however long it lasts. Only a line with "reply":true ends the call.
std::optional<nlohmann::json> WorkerLink::Call(const nlohmann::json& request, std::chrono::milliseconds silence,
                                               const std::function<void(const nlohmann::json&)>& on_event,
                                               const std::function<void()>& sent) {
  if (pid_ <= 0 || !channel_.Send(request.dump())) {
    Kill();
    return std::nullopt;
  }
  if (sent) sent();
  for (;;) {
    bool closed = false;
    auto line = channel_.Receive(silence, &closed);
    if (!line) {
      Log("warning", closed ? "worker-died" : "worker-hung",
          {{"register", id_}, {"pid", std::to_string(pid_)}, {"op", request.value("op", "")}});
      Kill();
      return std::nullopt;
    }
    auto message = nlohmann::json::parse(*line, nullptr, false);
    // Lines that are not JSON are skipped rather than treated as a failure, but they still count
    // as the worker speaking.
    if (message.is_discarded()) continue;
    if (message.value("reply", false)) return message;
    if (on_event) on_event(message);
  }
}

// The blocking waitpid reaps the killed process so no zombie is left. With no process running,
// this only resets pid_ and closes the channel.
void WorkerLink::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
  channel_.Close();
}

// The channel closing is the worker's cue to disconnect and exit. It is polled 100 times at 20 ms,
// about two seconds, before falling back to Kill.
void WorkerLink::Stop() {
  if (pid_ <= 0) return;
  channel_.Close();
  for (int i = 0; i < 100; ++i) {  // the worker disconnects from its register and exits
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Kill();
}

}  // namespace vn::gateway
