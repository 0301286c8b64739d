#include "sim/PtyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/SimulatedPty.h"

namespace qen::sim {
namespace {

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the registration of the terminal this process serves; its path, or
// empty and why not. Written to a new file and renamed over the old, so a
// client never reads half of one.
std::string Register(const PseudoTerminal& terminal, std::string& why) {
  const std::string folder = qen::PtyRegistryFolder(std::getenv("XDG_RUNTIME_DIR"), ::getuid());
  // The folder is this user's alone: one in /tmp that someone else made is
  // not used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    why = folder + ": " + std::strerror(errno);
    return std::string();
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    why = folder + ": not a folder of this user's";
    return std::string();
  }
  const auto self = ReadWhole("/proc/self/stat");
  const auto stat = self ? qen::ParseProcessStat(*self) : std::nullopt;
  if (!stat) {
    why = "/proc/self/stat cannot be read";
    return std::string();
  }
  qen::PtyRegistration registration{terminal.SlavePath(), static_cast<long>(::getpid()),
                                    stat->started, terminal.Master()};
  const std::string path = qen::PtyRegistrationPath(folder, terminal.SlavePath());
  if (path.empty()) {
    why = terminal.SlavePath() + " is not a /dev/pts terminal";
    return std::string();
  }
  const std::string text = qen::FormatPtyRegistration(registration);
  const std::string temporary = path + ".new." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool written =
      fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    why = path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return std::string();
  }
  return path;
}

}  // namespace

PtyServer::~PtyServer() {
  // Only while it still names this process: a unit started since on the
  // same terminal number has its own.
  if (!registration_.empty()) {
    const auto text = ReadWhole(registration_);
    const auto mine = text ? qen::ParsePtyRegistration(*text) : std::nullopt;
    if (mine && mine->pid == static_cast<long>(::getpid())) ::unlink(registration_.c_str());
  }
  if (link_) {
    link_->SetModel(nullptr);
    link_->SetTranscript(nullptr);
  }
  if (transcript_) std::fclose(transcript_);
  if (linked_) ::unlink(settings_.link.c_str());
}

int PtyServer::Start(SimSettings settings, std::string& error) {
  settings_ = std::move(settings);
  if (!terminal_.Open(error)) return 1;
  std::string why;
  registration_ = Register(terminal_, why);
  if (registration_.empty()) {
    std::fprintf(stderr,
                 "qen-unit-sim: warning: the terminal is not registered as the simulated unit's "
                 "(%s); the client will treat it as a possible receiver\n",
                 why.c_str());
  }
  if (!settings_.link.empty()) {
    struct stat st {};
    if (::lstat(settings_.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      ::unlink(settings_.link.c_str());
    }
    if (::symlink(SlavePath().c_str(), settings_.link.c_str()) != 0) {
      error = "cannot link " + settings_.link + ": " + std::strerror(errno);
      return 1;
    }
    linked_ = true;
  }

  link_ = std::make_unique<PtyLink>(terminal_.Master(), terminal_.Slave(), timers_,
                                    settings_.pacing, settings_.unit.faults.seed);
  link_->SetBurst(settings_.burstMs);
  UnitOptions options = settings_.unit;
  options.poweredOn = false;  // the state file first, then the power
  try {
    unit_ = std::make_unique<UnitModel>(*link_, options);
  } catch (const std::exception& e) {
    error = e.what();
    return 2;
  }
  if (!settings_.state.empty() && ::access(settings_.state.c_str(), F_OK) == 0 &&
      !unit_->LoadState(settings_.state, error)) {
    return 2;
  }
  filter_ = std::make_unique<LineFaultFilter>(settings_.unit.faults);
  if (!settings_.transcript.empty()) {
    transcript_ = std::fopen(settings_.transcript.c_str(), "w");
    if (!transcript_) {
      error = "cannot write " + settings_.transcript + ": " + std::strerror(errno);
      return 1;
    }
    link_->SetTranscript(transcript_);
  }
  link_->SetModel(unit_.get());
  link_->SetFilter(filter_->Active() ? filter_.get() : nullptr);
  console_ = std::make_unique<SimConsole>(*unit_, *link_, settings_.state);
  if (settings_.unit.poweredOn) unit_->PowerOn();
  return 0;
}

SimConsole& PtyServer::AddConsole() {
  extraConsoles_.push_back(std::make_unique<SimConsole>(*unit_, *link_, settings_.state));
  return *extraConsoles_.back();
}

bool PtyServer::QuitAsked() const {
  if (console_->QuitAsked()) return true;
  for (const auto& c : extraConsoles_) {
    if (c->QuitAsked()) return true;
  }
  return false;
}

void PtyServer::Print() {
  const std::string text = console_->TakeOutput();
  if (text.empty()) return;
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

bool PtyServer::Service() {
  timers_.FireDue(RealNowUs());
  // After the timers and after input on the line, since either may have
  // brought the unit where a "wait" waits for.
  console_->Check();
  for (const auto& c : extraConsoles_) c->Check();
  Print();
  return link_->Flush();
}

uint64_t PtyServer::NextDueUs() const {
  return std::min(timers_.NextDueUs(), link_->NextOutUs());
}

void PtyServer::ReadTerminal() {
  uint8_t buf[512];
  const ssize_t got = ::read(terminal_.Master(), buf, sizeof buf);
  if (got > 0) link_->In(buf, static_cast<size_t>(got));
}

bool PtyServer::ReadConsole(int fd) {
  char buf[256];
  const ssize_t got = ::read(fd, buf, sizeof buf);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) return false;
  console_->Feed(std::string(buf, static_cast<size_t>(got)));
  return true;
}

int PtyServer::Finish() {
  Print();
  // "quit" has saved the state already; a signal, or the end of the panel's
  // window, has not.
  const SimConsole* quitter = console_->QuitAsked() ? console_.get() : nullptr;
  for (const auto& c : extraConsoles_) {
    if (!quitter && c->QuitAsked()) quitter = c.get();
  }
  const bool saved = quitter ? quitter->SavedOnQuit() : console_->Save();
  return saved ? 0 : 1;
}

int PtyServer::Run(int stop) {
  bool stdinOpen = true;
  while (!QuitAsked()) {
    if (!Service()) break;
    // Paced characters are due every 174 us at 57600: wait with microsecond
    // precision, or the line would run slower than its rate.
    const uint64_t due = NextDueUs();
    timespec wait{};
    timespec* timeout = nullptr;
    if (due != UINT64_MAX) {
      const uint64_t at = RealNowUs();
      const uint64_t us = due > at ? due - at : 0;
      wait.tv_sec = static_cast<time_t>(us / 1000000);
      wait.tv_nsec = static_cast<long>(us % 1000000) * 1000;
      timeout = &wait;
    }
    const short masterEvents = static_cast<short>(POLLIN | (WantsWrite() ? POLLOUT : 0));
    pollfd fds[3] = {{Master(), masterEvents, 0}, {stop, POLLIN, 0}, {0, POLLIN, 0}};
    const nfds_t count = stdinOpen ? 3 : 2;
    const int n = ::ppoll(fds, count, timeout, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;  // asked to stop
    if (fds[0].revents & POLLIN) ReadTerminal();
    // No console any more: keep serving until a signal.
    if (stdinOpen && fds[2].revents) stdinOpen = ReadConsole(0);
  }
  return Finish();
}

}  // namespace qen::sim
