// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The HTTP server: cpp-httplib parses requests and runs the handlers; the connections are ours.
// An accept loop of our own binds the listening socket (without SO_REUSEPORT, so a second service
// on the port fails to start), counts connections per client address and in all, and answers a
// connection past either limit 503 at once instead of queueing it. Every admitted connection has
// a thread of its own, so a slow or idle client holds only its own; the request's head and body
// must arrive within a deadline, and a handler can ask whether its client is still there.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vn::gateway {

struct ConnectionLimits {
  int total = 512;                                    // connections open at once
  int per_client = 128;                               // from one client address
  std::chrono::milliseconds request_deadline{10000};  // to read a request's head and body
  std::chrono::seconds keep_alive{5};                 // an idle kept-alive connection is closed after this
};

class HttpServer : public httplib::Server {
 public:
  explicit HttpServer(ConnectionLimits limits = {});
  ~HttpServer() override;

  // Binds and listens; false with the reason (the address named) on an error.
  bool Bind(const std::string& host, int port, std::string* error);
  // Accepts connections until Shutdown().
  void Run();
  // Stops accepting, ends idle connections and waits a little for the others to finish.
  void Shutdown(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

  int connections() const;

 private:
  void Serve(int fd, const std::string& client);
  void Refuse(int fd, const std::string& client, const char* why);
  void Close(int fd, const std::string& client);

  ConnectionLimits limits_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::map<int, std::string> open_;  // descriptor: client address
  std::map<std::string, int> per_client_;
  std::map<int, std::chrono::steady_clock::time_point> lingering_;  // refused, draining until closed
};

// On a thread that serves a request: true once its client has closed the connection (or the
// server stops), so a handler that waits for something can give up.
bool ClientGone();

// On a thread that serves a request: every value of the header `name` as the request's head gave
// it, empty ones included (the parsed request drops those).
std::vector<std::string> RawHeaderValues(const std::string& name);

// The numeric text of an address: "127.0.0.1", "::1" (an IPv4-mapped IPv6 address as IPv4).
std::string AddressText(const struct sockaddr* a);

}  // namespace vn::gateway
