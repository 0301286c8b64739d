#include "sim/PtyServer.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>

namespace qen::sim {

PtyServer::~PtyServer() {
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

int PtyServer::Run(int stop) {
  const int master = terminal_.Master();
  bool stdinOpen = true;
  auto print = [&] {
    const std::string text = console_->TakeOutput();
    if (text.empty()) return;
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  };
  while (!console_->QuitAsked()) {
    timers_.FireDue(RealNowUs());
    console_->Check();  // after the timers and after input on the line
    print();
    if (!link_->Flush()) break;
    // Paced characters are due every 174 us at 57600: wait with microsecond
    // precision, or the line would run slower than its rate.
    const uint64_t due = std::min(timers_.NextDueUs(), link_->NextOutUs());
    timespec wait{};
    timespec* timeout = nullptr;
    if (due != UINT64_MAX) {
      const uint64_t at = RealNowUs();
      const uint64_t us = due > at ? due - at : 0;
      wait.tv_sec = static_cast<time_t>(us / 1000000);
      wait.tv_nsec = static_cast<long>(us % 1000000) * 1000;
      timeout = &wait;
    }
    const short masterEvents = static_cast<short>(POLLIN | (link_->Blocked() ? POLLOUT : 0));
    pollfd fds[3] = {{master, masterEvents, 0}, {stop, POLLIN, 0}, {0, POLLIN, 0}};
    const nfds_t count = stdinOpen ? 3 : 2;
    const int n = ::ppoll(fds, count, timeout, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;  // asked to stop
    if (fds[0].revents & POLLIN) {
      uint8_t buf[512];
      const ssize_t got = ::read(master, buf, sizeof buf);
      if (got > 0) link_->In(buf, static_cast<size_t>(got));
    }
    if (stdinOpen && fds[2].revents) {
      char buf[256];
      const ssize_t got = ::read(0, buf, sizeof buf);
      if (got <= 0) {
        stdinOpen = false;  // no console: keep serving until a signal
      } else {
        console_->Feed(std::string(buf, static_cast<size_t>(got)));
      }
    }
  }
  print();
  // "quit" has saved the state already; a signal has not.
  const bool saved = console_->QuitAsked() ? console_->SavedOnQuit() : console_->Save();
  return saved ? 0 : 1;
}

}  // namespace qen::sim
