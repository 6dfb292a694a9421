// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// POSIX platform: termios serial ports, the local clock, and one-write log appends.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "driver/platform/platform.h"
#include "driver/platform/timer_queue.h"

namespace vn::platform {
namespace {

constexpr int kPollStepMs = 5;         // output-drain polling step
constexpr uint64_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
// Beyond the missing bytes' wire time: the device and the kernel hand each byte over a little later.
constexpr uint64_t kLineMarginUs = 100;

uint64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000 + uint64_t(ts.tv_nsec) / 1000;
}

// The calling thread's timer slack lifted for one wait of an exchange and given back as it was:
// with the default 50 µs the kernel may wake a sleeper that much late, on every pause and every
// wait for the rest of a reply. A library leaves its host's setting as it found it.
class PreciseTimers {
 public:
  PreciseTimers() : saved_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
    if (saved_ > kSlackNs) prctl(PR_SET_TIMERSLACK, kSlackNs, 0, 0, 0);
  }
  ~PreciseTimers() {
    if (saved_ > kSlackNs) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved_), 0, 0, 0);
  }
  PreciseTimers(const PreciseTimers&) = delete;
  PreciseTimers& operator=(const PreciseTimers&) = delete;

 private:
  static constexpr long kSlackNs = 1;
  long saved_;
};

class PosixClock : public Clock {
 public:
  LocalTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return {local.tm_year + 1900, local.tm_mon + 1,           local.tm_mday, local.tm_hour, local.tm_min,
            local.tm_sec,         int(ts.tv_nsec / 1'000'000)};
  }
  uint64_t TickMs() override { return MonotonicUs() / 1000; }
  uint64_t TickUs() override { return MonotonicUs(); }
  void SleepMs(uint32_t ms) override {
    PreciseTimers precise;
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1'000'000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }
};

speed_t SpeedConstant(int baud) {
  switch (baud) {
    case 110:
      return B110;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

// tcsetattr succeeds when any part of the request was taken: the settings are read back.
bool SpeedIs(int fd, speed_t s) {
  termios back{};
  if (tcgetattr(fd, &back) != 0) return false;
  const speed_t in = cfgetispeed(&back);
  return cfgetospeed(&back) == s && (in == s || in == B0);  // input speed 0: the same as output
}

bool RawModeTaken(int fd, const termios& wanted) {
  termios back{};
  if (tcgetattr(fd, &back) != 0) return false;
  constexpr tcflag_t kControl = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
  constexpr tcflag_t kInput = IXON | IXOFF | IXANY | INPCK | ISTRIP | ICRNL | INLCR | IGNCR | BRKINT | PARMRK;
  constexpr tcflag_t kLocal = ICANON | ECHO | ECHONL | ISIG | IEXTEN;
  return (back.c_cflag & kControl) == (wanted.c_cflag & kControl) &&
         (back.c_iflag & kInput) == (wanted.c_iflag & kInput) && (back.c_lflag & kLocal) == 0 &&
         (back.c_oflag & OPOST) == 0 && back.c_cc[VMIN] == wanted.c_cc[VMIN] && back.c_cc[VTIME] == wanted.c_cc[VTIME];
}

class PosixSerial;

// The open ports of this process. A child of a fork shares their descriptors with the parent:
// it closes its copies at once and never unlocks, clears exclusive use, restores settings or
// low latency, since each of those would change the parent's port.
class OpenPorts {
 public:
  static OpenPorts& Get() {
    static OpenPorts* ports = new OpenPorts;  // never destroyed: fork can come during exit
    return *ports;
  }
  void Add(PosixSerial* port) {
    std::call_once(registered_, [] { pthread_atfork(&Prepare, &Parent, &Child); });
    std::lock_guard lock(mutex_);
    ports_.push_back(port);
  }
  void Remove(PosixSerial* port) {
    std::lock_guard lock(mutex_);
    ports_.erase(std::remove(ports_.begin(), ports_.end(), port), ports_.end());
  }

 private:
  static void Prepare() { Get().mutex_.lock(); }
  static void Parent() { Get().mutex_.unlock(); }
  static void Child();
  std::mutex mutex_;
  std::once_flag registered_;
  std::vector<PosixSerial*> ports_;
};

class PosixSerial : public SerialDevice {
 public:
  PosixSerial(int fd, const termios& saved) : fd_(fd), saved_(saved) { OpenPorts::Get().Add(this); }
  ~PosixSerial() override {
    Close();
    OpenPorts::Get().Remove(this);
  }

  bool SetLineSpeed(int baud) override {
    const speed_t s = SpeedConstant(baud);
    if (s == B0 || fd_ < 0) return false;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    cfsetispeed(&t, s);
    cfsetospeed(&t, s);
    if (tcsetattr(fd_, TCSANOW, &t) != 0 || !SpeedIs(fd_, s)) return false;
    byte_us_ = (kBitsPerByte * 1'000'000 + uint64_t(baud) - 1) / uint64_t(baud);
    return true;
  }
  void SetQueueSizes(std::size_t, std::size_t) override {}  // the kernel sizes its own queues

  void PurgeInput() override {
    if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
    ahead_size_ = 0;
  }

  int Queued() override {
    if (fd_ < 0) return -1;
    int n = 0;
    if (ioctl(fd_, FIONREAD, &n) != 0) {
      Gone();
      return -1;
    }
    if (n == 0 && ahead_size_ == 0 && HungUp()) return -1;
    return n + int(ahead_size_);
  }

  std::size_t Read(uint8_t* buffer, std::size_t max) override {
    if (fd_ < 0 || max == 0) return 0;
    // What a wait took from the device first, in the order it came.
    const std::size_t early = std::min(max, ahead_size_);
    if (early) {
      std::memcpy(buffer, ahead_, early);
      std::memmove(ahead_, ahead_ + early, ahead_size_ - early);
      ahead_size_ -= early;
      if (early == max) return early;
    }
    const ssize_t n = ::read(fd_, buffer + early, max - early);
    if (n > 0) return early + std::size_t(n);
    if (n < 0 && (errno == EIO || errno == ENXIO || errno == EBADF)) Gone();
    return early;  // VMIN=0: nothing more queued
  }

  bool Write(const uint8_t* data, std::size_t size) override {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    const uint64_t deadline = MonotonicUs() + 1'000'000;
    while (done < size) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n > 0) {
        done += std::size_t(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        if (errno == EIO || errno == ENXIO) Gone();
        return false;
      }
      if (MonotonicUs() > deadline) return false;
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, kPollStepMs);
    }
    return true;
  }

  bool WaitOutputEmpty(uint32_t budget_ms) override {
    if (fd_ < 0) return false;
    const uint64_t deadline = MonotonicUs() + uint64_t(budget_ms) * 1000;
    for (;;) {
      int pending = 0;
      if (ioctl(fd_, TIOCOUTQ, &pending) != 0) return false;
      if (pending == 0) return true;
      if (MonotonicUs() >= deadline) return false;
      pollfd p{fd_, 0, 0};
      poll(&p, 1, 1);
    }
  }

  // poll wakes on a byte that arrives, not on a count of them. Nothing queued: it wakes on the
  // first byte. Part of a reply queued: the wait sleeps through the wire time of all the missing
  // bytes but the last, then takes what is queued so that poll wakes when the last one arrives.
  uint32_t WaitQueued(std::size_t count, uint32_t budget_ms) override {
    PreciseTimers precise;
    const uint64_t start = MonotonicUs();
    const uint64_t budget_us = uint64_t(budget_ms) * 1000;
    for (;;) {
      const int q = Queued();
      if (q < 0 || std::size_t(q) >= count) break;
      const uint64_t spent = MonotonicUs() - start;
      if (spent >= budget_us) break;
      const uint64_t left_us = budget_us - spent;
      const std::size_t missing = count - std::size_t(q);
      bool on_arrival = q == 0;
      if (!on_arrival && missing == 1 && TakeQueued()) {
        if (ahead_size_ >= count) continue;  // the last byte came meanwhile: poll would wait for another
        on_arrival = true;
      }
      uint64_t wait_us = left_us;
      if (!on_arrival) {
        // Sleeps to just before the last byte is due; with no room to take the queue, past it.
        wait_us = std::min(left_us, missing > 1 ? (missing - 1) * byte_us_ : byte_us_ + kLineMarginUs);
      }
      pollfd p{fd_, short(on_arrival ? POLLIN : 0), 0};
      const timespec timeout{time_t(wait_us / 1'000'000), long(wait_us % 1'000'000) * 1000};
      if (ppoll(&p, 1, &timeout, nullptr) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        // The line dropped: nothing more will come. What is queued can still be read.
        if (Queued() <= 0) Gone();
        break;
      }
    }
    const uint64_t spent_ms = (MonotonicUs() - start) / 1000;
    return uint32_t(std::min<uint64_t>(spent_ms, budget_ms));
  }

  void RestoreSettings() override {
    if (fd_ >= 0) tcsetattr(fd_, TCSANOW, &saved_);
  }

  bool Alive() override { return fd_ >= 0; }

  LowLatency GetLowLatency() override {
    serial_struct ss{};
    if (fd_ < 0 || ioctl(fd_, TIOCGSERIAL, &ss) != 0) return LowLatency::kUnsupported;
    return (ss.flags & ASYNC_LOW_LATENCY) ? LowLatency::kOn : LowLatency::kOff;
  }
  bool SetLowLatency(bool on) override {
    serial_struct ss{};
    if (fd_ < 0 || ioctl(fd_, TIOCGSERIAL, &ss) != 0) return false;
    if (on)
      ss.flags |= ASYNC_LOW_LATENCY;
    else
      ss.flags &= ~ASYNC_LOW_LATENCY;
    return ioctl(fd_, TIOCSSERIAL, &ss) == 0;
  }

  bool Detached() override { return detached_; }

  // In the child of a fork (one thread, inside fork): the copy goes, the parent's port stays.
  void DetachAfterFork() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    detached_ = true;
  }

 private:
  // Takes everything the device has queued into ahead_; false when it does not all fit.
  bool TakeQueued() {
    int n = 0;
    if (ioctl(fd_, FIONREAD, &n) != 0 || std::size_t(n) > sizeof ahead_ - ahead_size_) return false;
    while (n > 0) {
      const ssize_t got = ::read(fd_, ahead_ + ahead_size_, std::size_t(n));
      if (got <= 0) return false;
      ahead_size_ += std::size_t(got);
      n -= int(got);
    }
    return true;
  }
  bool HungUp() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      Gone();
      return true;
    }
    return false;
  }
  void Gone() { Close(); }
  void Close() {
    if (fd_ >= 0) {
      // Exclusive use is a mark on the device itself, kept after the last close: cleared here,
      // or a user without root could not open the port again. Closing releases the lock; an
      // explicit unlock would also release it for a forked process sharing this descriptor.
      ioctl(fd_, TIOCNXCL);
      ::close(fd_);
      fd_ = -1;
    }
    ahead_size_ = 0;
  }

  int fd_;
  termios saved_;
  bool detached_ = false;
  uint64_t byte_us_ = kBitsPerByte * 1'000'000 / 9600;  // one byte's time on the line at its speed
  // Bytes a wait took from the device before Read asked for them (a whole reply fits).
  uint8_t ahead_[1024];
  std::size_t ahead_size_ = 0;
};

void OpenPorts::Child() {
  OpenPorts& self = Get();
  self.mutex_.unlock();
  for (PosixSerial* port : self.ports_) port->DetachAfterFork();
}

OpenResult OpenFailure(int error) {
  switch (error) {
    case EBUSY:        // another opener set exclusive use
    case EWOULDBLOCK:  // another opener holds the lock
      return OpenResult::kBusy;
    case EACCES:
    case EPERM:
      return OpenResult::kDenied;
    default:
      return OpenResult::kMissing;
  }
}

class PosixPorts : public Ports {
 public:
  std::string PortPath(int number) override {
    if (const char* dir = std::getenv("VELLNORDA_PORTS")) {
      struct stat st {};
      if (*dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string path = dir;
        if (path.back() != '/') path += '/';
        return path + "COM" + std::to_string(number);
      }
    }
    return "/dev/ttyS" + std::to_string(number - 1);
  }

  std::unique_ptr<SerialDevice> Open(const std::string& path, OpenResult* result) override {
    *result = OpenResult::kMissing;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *result = OpenFailure(errno);
      return nullptr;
    }
    // flock holds against every other opener, root included; TIOCEXCL keeps out plain opens.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      *result = OpenFailure(errno);
      ::close(fd);
      return nullptr;
    }
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) {  // not a terminal
      ::close(fd);
      *result = OpenResult::kRefused;
      return nullptr;
    }
    ioctl(fd, TIOCEXCL);
    termios t = saved;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    t.c_cflag |= CS8;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    if (tcsetattr(fd, TCSANOW, &t) != 0 || !RawModeTaken(fd, t)) {
      // Binary bytes would not pass unchanged: the port is not used.
      tcsetattr(fd, TCSANOW, &saved);
      ioctl(fd, TIOCNXCL);
      ::close(fd);
      *result = OpenResult::kRefused;
      return nullptr;
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &lines);  // DTR and RTS off; a pseudo-terminal ignores it
    *result = OpenResult::kOk;
    return std::make_unique<PosixSerial>(fd, saved);
  }
};

constexpr mode_t kSharedFileMode = 0664;

// A regular file opened for appending: never through a symlink (a root host would append to
// whatever it names), never blocking on a FIFO. A file created here gets mode 0664 whatever the
// umask, so other users of the machine append to the same daily log; -1 otherwise.
int OpenForAppend(const std::string& path) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  bool created = true;
  int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, kSharedFileMode);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = ::open(path.c_str(), kFlags);
  }
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  if (created) fchmod(fd, kSharedFileMode);
  return fd;
}

class PosixFiles : public Files {
 public:
  bool Append(const std::string& path, const std::string& bytes) override {
    const int fd = OpenForAppend(path);
    if (fd < 0) return false;
    // One write per entry: O_APPEND keeps entries of several processes whole.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
    return n == ssize_t(bytes.size());
  }
  std::FILE* OpenAppend(const std::string& path) override {
    const int fd = OpenForAppend(path);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "ab");
    if (!file) ::close(fd);
    return file;
  }
};

class HostWaitDialog : public WaitDialog {
 public:
  void* Show(const char* caption, const char* text, const char* button) override {
    return show_ ? show_(caption, text, button) : nullptr;
  }
  void Hide(void* dialog) override {
    if (hide_ && dialog) hide_(dialog);
  }
  void SetProvider(ShowProc show, HideProc hide) override {
    show_ = show;
    hide_ = hide;
  }

 private:
  ShowProc show_ = nullptr;
  HideProc hide_ = nullptr;
};

}  // namespace

Platform& Native() {
  static PosixClock clock;
  static PosixPorts ports;
  static PosixFiles files;
  static TimerQueue pump(clock);
  static HostWaitDialog dialog;
  static Platform platform{&clock, &ports, &files, &pump, &dialog};
  return platform;
}

std::string OwnVersion() { return VELLNORDA_VERSION_TEXT; }

}  // namespace vn::platform
