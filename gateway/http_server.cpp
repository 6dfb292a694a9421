// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <system_error>
#include <thread>
#include <vector>

#include "log.h"
#include "service.h"

namespace vn::gateway {

using Clock = std::chrono::steady_clock;

namespace {

// Serve sets these for the connection its thread is serving, so ClientGone and RawHeaderValues,
// called from handlers that have no connection, can reach it.
thread_local int tl_fd = -1;
thread_local const std::string* tl_head = nullptr;
thread_local const std::atomic<bool>* tl_stopping = nullptr;

// Clamps to 0..60000 ms for poll: a deadline already passed gives 0, a poll that only checks.
int Millis(Clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms < 0 ? 0 : ms > 60000 ? 60000 : int(ms);
}

// The first line, the request line, is skipped and the scan stops at the blank line. A name
// matches case-insensitively only with the colon right after it, so "Content-Length :" does not
// match. "idempotency-key:  abc " gives "abc".
std::vector<std::string> HeaderValues(const std::string& h, const std::string& name) {
  std::vector<std::string> values;
  size_t at = h.find('\n');
  while (at != std::string::npos && at + 1 < h.size()) {
    const size_t start = at + 1;
    at = h.find('\n', start);
    std::string line = h.substr(start, (at == std::string::npos ? h.size() : at) - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon != name.size() || strncasecmp(line.data(), name.data(), name.size()) != 0) continue;
    std::string v = line.substr(colon + 1);
    const auto b = v.find_first_not_of(" \t");
    // A value of only blanks becomes "".
    v = b == std::string::npos ? "" : v.substr(b, v.find_last_not_of(" \t") - b + 1);
    values.push_back(v);
  }
  return values;
}

// One connection as cpp-httplib reads and writes it: buffered reads that fail once the request's
// deadline has passed, writes that wait at most the write timeout for room.
class Connection : public httplib::Stream {
 public:
  Connection(int fd, std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout)
      : fd_(fd), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

  // Bytes of a following pipelined request already in the buffer are kept: begin_ and end_ are
  // left as they are.
  void BeginRequest(Clock::time_point deadline) {
    deadline_ = deadline;
    head_.clear();
    head_end_ = std::string::npos;
    consumed_ = 0;
  }
  // Whether the request's body was left unread (a refusal answers before it): what follows on
  // the connection is then not a request's start, so the connection must end.
  bool BodyLeft() const {
    // A head never completed leaves its rest unread.
    if (head_end_ == std::string::npos) return true;
    // Any Transfer-Encoding counts as left, since the length of a chunked body is not tracked
    // here.
    if (!HeaderValues(head_, "Transfer-Encoding").empty()) return true;
    const auto length = HeaderValues(head_, "Content-Length");
    if (length.empty()) return false;
    // Several Content-Length headers leave the body's end unknown.
    if (length.size() > 1) return true;
    size_t n = 0;
    for (char c : length[0]) {
      // A non-digit or a huge length counts as left; the 2^40 cap keeps n * 10 from overflowing.
      if (c < '0' || c > '9' || n > (size_t(1) << 40)) return true;
      n = n * 10 + size_t(c - '0');
    }
    // consumed_ - head_end_ is the body read so far: a head ending at 120, 150 bytes consumed and
    // Content-Length 50 gives 30 < 50, so bytes are left.
    return consumed_ - head_end_ < n;
  }
  // The request's head as it came, up to its blank line.
  const std::string& head() const { return head_; }
  // True when bytes of a following pipelined request are already read; Serve then skips its
  // keep-alive poll.
  bool Buffered() const { return begin_ < end_; }

  bool is_readable() const override { return Wait(POLLIN, Budget(read_timeout_)); }
  bool is_writable() const override {
    if (!Wait(POLLOUT, write_timeout_)) return false;
    // POLLRDHUP (Linux) reports that the peer has shut down its sending side.
    pollfd p{fd_, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 0;  // a client that closed its side reads nothing more
  }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == end_) {
      // The deadline is checked before waiting, and Budget shortens the wait to what remains.
      if (Clock::now() >= deadline_ || !is_readable()) return -1;
      ssize_t n;
      do n = recv(fd_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      // 0 (end of input) and errors go back to the caller as they are.
      if (n <= 0) return n;
      begin_ = 0;
      end_ = size_t(n);
    }
    const size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    // The head is captured only up to its blank line and at most kMaxHead bytes; beyond that
    // head_end_ stays npos, and BodyLeft then answers true.
    if (head_end_ == std::string::npos && head_.size() < kMaxHead) {
      head_.append(ptr, n);
      const auto end = head_.find("\r\n\r\n");
      if (end != std::string::npos) head_end_ = end + 4;
    }
    consumed_ += n;
    return ssize_t(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!Wait(POLLOUT, write_timeout_)) return -1;
    ssize_t n;
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
    do n = send(fd_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      ip = AddressText(reinterpret_cast<sockaddr*>(&a));
      port = a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      ip = AddressText(reinterpret_cast<sockaddr*>(&a));
      port = a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    }
  }
  socket_t socket() const override { return fd_; }

 private:
  // A read waits no longer than the request's deadline allows.
  std::chrono::milliseconds Budget(std::chrono::milliseconds timeout) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    return left < timeout ? left : timeout;
  }
  bool Wait(short events, std::chrono::milliseconds timeout) const {
    // A negative budget, after the deadline has passed, becomes a zero-time poll.
    if (timeout.count() <= 0) timeout = std::chrono::milliseconds(0);
    pollfd p{fd_, events, 0};
    int r;
    do r = poll(&p, 1, Millis(timeout));
    while (r < 0 && errno == EINTR);
    // POLLHUP and POLLERR count as ready, so the next recv or send reports the end or error at
    // once instead of waiting out the timeout.
    return r > 0 && (p.revents & (events | POLLHUP | POLLERR));
  }

  int fd_;
  std::chrono::milliseconds read_timeout_, write_timeout_;
  Clock::time_point deadline_ = Clock::time_point::max();
  static constexpr size_t kMaxHead = 64 * 1024;
  std::string head_;
  size_t head_end_ = std::string::npos;  // where the body starts in the bytes read
  size_t consumed_ = 0;                  // bytes of the request read so far
  char buffer_[4096];
  size_t begin_ = 0, end_ = 0;
};

// An IPv6 literal gets brackets: "::1" and 8417 give "[::1]:8417".
std::string Endpoint(const std::string& host, int port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

std::string AddressText(const sockaddr* a) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
  } else if (a->sa_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6))
      inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof text);
    else
      inet_ntop(AF_INET6, &v6, text, sizeof text);
  }
  return text;
}

std::vector<std::string> RawHeaderValues(const std::string& name) {
  // Outside a serving thread there is no head, and the list is empty.
  return tl_head ? HeaderValues(*tl_head, name) : std::vector<std::string>{};
}

bool ClientGone() {
  // A stopping server counts as every client gone, so waiting handlers end.
  if (tl_stopping && *tl_stopping) return true;
  if (tl_fd < 0) return false;
  pollfd p{tl_fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

HttpServer::HttpServer(ConnectionLimits limits) : limits_(limits) {
  set_keep_alive_timeout(limits_.keep_alive.count());
}

HttpServer::~HttpServer() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

// Each address getaddrinfo returns is tried in turn, until one binds and listens.
bool HttpServer::Bind(const std::string& host, int port, std::string* error) {
  const std::string where = Endpoint(host, port);
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  if (int e = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); e != 0) {
    *error = "cannot listen on " + where + ": " + gai_strerror(e);
    return false;
  }
  int fd = -1, last_errno = 0;
  for (addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    // SO_REUSEADDR only lets a restart bind while old connections linger in TIME_WAIT; unlike
    // SO_REUSEPORT it never lets a second listener share the port.
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, 128) != 0) {
      last_errno = errno;
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    *error = "cannot listen on " + where + ": " +
             (last_errno == EADDRINUSE ? std::string("the address is in use (is another service running on it?)")
                                       : std::string(std::strerror(last_errno)));
    return false;
  }
  // Shutdown writes to this pipe so that Run's poll returns.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    *error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  listen_fd_ = fd;
  svr_sock_ = fd;
  return true;
}

int HttpServer::connections() const {
  std::lock_guard lock(mutex_);
  return int(open_.size());
}

// Each turn polls the listener, the wake pipe and the lingering refused sockets; the timeout is
// the nearest linger deadline, or none (-1) when nothing lingers.
void HttpServer::Run() {
  while (!stopping_) {
    std::vector<pollfd> fds = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int timeout = -1;
    {
      std::lock_guard lock(mutex_);
      const auto now = Clock::now();
      for (auto& [fd, until] : lingering_) {
        fds.push_back({fd, POLLIN, 0});
        const int left = Millis(until - now);
        timeout = timeout < 0 || left < timeout ? left : timeout;
      }
    }
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    // Refused connections: their request is read and dropped, so closing them sends no reset
    // that could discard the 503 before the client reads it.
    {
      std::lock_guard lock(mutex_);
      const auto now = Clock::now();
      // Entries from index 2 on are the lingering sockets.
      for (size_t i = 2; i < fds.size(); ++i) {
        char sink[4096];
        bool done = lingering_[fds[i].fd] <= now;
        if (fds[i].revents) {
          const ssize_t n = recv(fds[i].fd, sink, sizeof sink, MSG_DONTWAIT);
          // Data is read and discarded; end of input, a real error or a passed deadline closes the
          // socket.
          done = done || n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
        }
        if (done) {
          ::close(fds[i].fd);
          lingering_.erase(fds[i].fd);
        }
      }
    }
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    const int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors, the connection stays queued and poll reports the listener ready again
      // at once; the short sleep keeps the loop from spinning.
      if (errno == EMFILE || errno == ENFILE) {
        Log("error", "accept", {{"error", std::strerror(errno)}});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      continue;
    }
    const std::string client = AddressText(reinterpret_cast<sockaddr*>(&peer));
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    const char* refused = nullptr;
    {
      std::lock_guard lock(mutex_);
      // A connection is counted before its thread starts, and Close removes it when Serve ends.
      if (int(open_.size()) >= limits_.total)
        refused = "total";
      else if (per_client_[client] >= limits_.per_client)
        refused = "client";
      else {
        open_[fd] = client;
        ++per_client_[client];
      }
    }
    if (refused) {
      Refuse(fd, client, refused);
      continue;
    }
    try {
      std::thread([this, fd, client] { Serve(fd, client); }).detach();
    } catch (const std::system_error& e) {  // no thread to be had: the connection is answered as one too many
      Log("error", "thread", {{"error", e.what()}});
      {
        std::lock_guard lock(mutex_);
        open_.erase(fd);
        if (--per_client_[client] <= 0) per_client_.erase(client);
      }
      // The slot taken above is given back first, so Refuse leaves the counts as they were.
      Refuse(fd, client, "total");
    }
  }
  // On the way out, every lingering socket is closed.
  std::lock_guard lock(mutex_);
  for (auto& [fd, until] : lingering_) ::close(fd);
  lingering_.clear();
}

// The 503 is written directly and without blocking, so a slow client cannot stall the accept loop;
// SHUT_WR sends the end of the answer, and the socket then lingers up to 2 s in Run.
void HttpServer::Refuse(int fd, const std::string& client, const char* why) {
  Log("warning", "connection-refused", {{"remote", client}, {"limit", why}});
  const std::string text =
      Problem(503, "too-many-connections", "Too many connections",
              std::strcmp(why, "total") == 0 ? "у службы открыто наибольшее число соединений; повторите позже"
                                             : "с этого адреса открыто наибольшее число соединений; повторите позже")
          .body.dump();
  const std::string answer =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/problem+json\r\n"
      "Retry-After: 1\r\nConnection: close\r\nContent-Length: " +
      std::to_string(text.size()) + "\r\n\r\n" + text;
  send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(fd, SHUT_WR);
  std::lock_guard lock(mutex_);
  // At most 1024 sockets linger; beyond that one is closed at once.
  if (lingering_.size() >= 1024) {
    ::close(fd);
    return;
  }
  lingering_[fd] = Clock::now() + std::chrono::seconds(2);
}

void HttpServer::Serve(int fd, const std::string& client) {
  Connection connection(fd, std::chrono::milliseconds(limits_.request_deadline), std::chrono::seconds(5));
  tl_fd = fd;
  tl_stopping = &stopping_;
  tl_head = &connection.head();
  // One pass per request, up to keep_alive_max_count_; left == 1 tells process_request this is the
  // last, so the connection closes after it.
  for (size_t left = keep_alive_max_count_; left > 0 && !stopping_; --left) {
    if (!connection.Buffered()) {
      pollfd p{fd, POLLIN, 0};
      int r;
      do r = poll(&p, 1, Millis(limits_.keep_alive));
      while (r < 0 && errno == EINTR);
      // An idle keep-alive period, an error or a stop ends the connection.
      if (r <= 0 || stopping_) break;
    }
    // Each request's deadline counts from its own start.
    connection.BeginRequest(Clock::now() + limits_.request_deadline);
    bool closed = false, ok = false;
    try {
      ok = process_request(connection, left == 1, closed, nullptr);
    } catch (const std::exception& e) {  // from a response's content provider
      Log("error", "http-exception", {{"remote", client}, {"error", e.what()}});
    } catch (...) {
      Log("error", "http-exception", {{"remote", client}});
    }
    // A failed request, a close asked for or an unread body ends the connection.
    if (!ok || closed || connection.BodyLeft()) break;
  }
  tl_fd = -1;
  tl_head = nullptr;
  Close(fd, client);
}

void HttpServer::Close(int fd, const std::string& client) {
  // Shut down before closing; Close then uncounts the connection and wakes a Shutdown waiting for
  // none to be open.
  shutdown(fd, SHUT_RDWR);
  ::close(fd);
  std::lock_guard lock(mutex_);
  open_.erase(fd);
  if (--per_client_[client] <= 0) per_client_.erase(client);
  idle_.notify_all();
}

void HttpServer::Shutdown(std::chrono::milliseconds grace) {
  stopping_ = true;
  if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
  std::unique_lock lock(mutex_);
  // Idle and half-read connections end at once; a response being written may finish.
  for (auto& [fd, client] : open_) shutdown(fd, SHUT_RD);
  // After the grace period, the remaining connections are cut both ways, with two more seconds for
  // their threads to close them.
  if (idle_.wait_for(lock, grace, [&] { return open_.empty(); })) return;
  for (auto& [fd, client] : open_) shutdown(fd, SHUT_RDWR);
  idle_.wait_for(lock, std::chrono::seconds(2), [&] { return open_.empty(); });
}

}  // namespace vn::gateway
