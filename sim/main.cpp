// qen-unit-sim: the simulated receiver served on a pseudo-terminal in real
// time, for end-to-end runs of the real serial backend, the demo and the
// benchmarks. The unit model is the same one the in-process tests use; this
// file is only its real-time transport and a small command console.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "sim/UnitModel.h"

namespace {

using qen::ByteFate;
using qen::WireDir;
using namespace qen::sim;

const char kHelp[] =
    R"(Usage: qen-unit-sim [options]

Serves a simulated QEN receiver on a pseudo-terminal. The first line printed
is the path of the terminal's slave side; open it as the serial port. The
terminal is raw before anything is sent. The unit hears the client only when
the client's baud rate (read from the terminal settings) matches the rate the
unit listens at: 9600 for the running firmware, 57600 for a bootloader.
Anything else arrives as garbage, as on a real line.

Unit:
  --model=NAME            model name the unit reports (default K410)
  --model-code=HEX        model code its unit commands carry (default 05)
  --vfd-chip=KIND         VFD chip type (default ed2)
  --avr-chip=KIND         AVR chip type (default ed2)
                          KIND: ed2 (AT89C51ED2/RD2, id EC), rb2-16k (id FB),
                          rb2-32k (id F7), t89rd2 (T89C51RD2, id FC),
                          atmel-unknown (id from --unknown-id), philips
  --unknown-id=HEX        device id of an atmel-unknown chip (default 12)
  --vfd-image=FILE        VFD flash contents from a raw binary file
  --avr-image=FILE        AVR flash contents from a raw binary file
  --vfd-blank, --avr-blank  start with that chip erased
  --vfd-status=HEX, --avr-status=HEX  boot status byte (default 00)
  --j1, --j2              jumper J1 (AVR) / J2 (VFD) fitted at start
  --state=FILE            load both flashes and boot statuses from FILE if it
                          exists, and save them there on "save", on "quit"
                          and when ended by SIGINT or SIGTERM
  --link=PATH             also make PATH a symbolic link to the slave
  --transcript=FILE       write every character either way to FILE, one line
                          each: seconds since start, direction, the byte sent
                          and the byte as it arrives (or that it was lost)
  --pace                  characters take their real time at the line rate
                          (10 bits each); without it they go as fast as the
                          terminal takes them

Timing (milliseconds):
  --handover-ms=N (1500) --erase-ms=N (2000) --blank-ms=N (500)
  --write-ms=N (5) --reply-ms=N (5)

Faults (all reproducible from --seed):
  --seed=N                seed of the probabilistic faults and of the garbage
                          a byte at the wrong rate turns into (default 1)
  --drop=P --corrupt=P --delay=P   per-character probability
  --delay-us=N            extra delay of a delayed character (default 20000)
  --drop-at=I,J,... --corrupt-at=I,... --delay-at=I,...
                          0-based character positions in their direction
  --fault-dir=both|unit|client   direction the character faults apply to
  --silent                the unit hears everything and answers nothing
  --cable-pull-ms=N       cable pulled N ms after start
  --cable-pull-record=N   cable pulled when bootloader record N arrives
  --power-loss-ms=N       power lost N ms after start
  --power-loss-record=N   power lost when bootloader record N arrives
  --power-restore-ms=N    power comes back N ms after it was lost
  --refuse-from=N --refuse-count=M  records N.. N+M-1 answered "P" (M=0: all)
  --sync-attempt=K        "U" answered only from the K-th one on
  --fail-erase=vfd|avr    that chip's erase fails
  --fail-blank=vfd|avr    that chip's blank check reports not blank
  --random-fault=SEED     one fault picked from the list above by SEED

Commands on standard input, one per line:
  power off | power on | power cycle [MS]
  jumper J1 on|off | jumper J2 on|off
  button                  press a front-panel button
  dump                    print the unit's state
  save                    save the state file now
  quit                    save the state file and end
  help                    this list
)";

uint64_t NowUs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t SpeedToBaud(speed_t s) {
  static const std::pair<speed_t, uint32_t> table[] = {
      {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
      {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
      {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
  };
  for (const auto& e : table) {
    if (e.first == s) return e.second;
  }
  return 0;
}

// Timers on real time, fired from the main loop.
class Timers {
 public:
  uint64_t At(uint64_t timeUs, std::function<void()> fn) {
    const uint64_t id = next_++;
    queue_[{timeUs, id}] = std::move(fn);
    keys_[id] = timeUs;
    return id;
  }
  void Cancel(uint64_t id) {
    auto k = keys_.find(id);
    if (k == keys_.end()) return;
    queue_.erase({k->second, id});
    keys_.erase(k);
  }
  // When the next timer is due (UINT64_MAX: none).
  uint64_t NextDueUs() const { return queue_.empty() ? UINT64_MAX : queue_.begin()->first.first; }
  void FireDue(uint64_t now) {
    while (!queue_.empty() && queue_.begin()->first.first <= now) {
      auto it = queue_.begin();
      auto fn = std::move(it->second);
      firing_ = it->first.first;
      keys_.erase(it->first.second);
      queue_.erase(it);
      fn();
    }
    firing_ = 0;
  }
  // While a timer runs: the time it was due, else 0. Work it starts is timed
  // from there, so a late wake-up of this process does not slow the line.
  uint64_t Firing() const { return firing_; }

 private:
  uint64_t next_ = 1;
  uint64_t firing_ = 0;
  std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> queue_;
  std::map<uint64_t, uint64_t> keys_;
};

// The unit's end of the pseudo-terminal: the rate check and its garbage,
// pacing and the line faults, done here because no simulated wire sits in
// between.
class PtyLink : public UnitLink {
 public:
  PtyLink(int master, int slave, Timers& timers, bool pacing, uint64_t seed)
      : master_(master), slave_(slave), timers_(timers), pacing_(pacing) {
    // A fixed derangement (one long cycle): every byte turns into another.
    std::iota(garble_, garble_ + 256, 0);
    uint64_t s = seed ^ 0x6A7B;
    for (int i = 255; i > 0; --i) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      std::swap(garble_[i], garble_[(s >> 33) % static_cast<uint64_t>(i)]);
    }
  }

  void SetModel(UnitModel* model) { model_ = model; }
  void SetFilter(LineFaultFilter* filter) { filter_ = filter; }

  uint64_t NowUs() override { return timers_.Firing() ? timers_.Firing() : ::NowUs(); }
  void SetBaud(uint32_t baud) override { unitBaud_ = baud; }
  void Send(const uint8_t* data, size_t count) override {
    for (size_t i = 0; i < count; ++i) Out(data[i]);
  }
  TimerId After(uint64_t delayUs, std::function<void()> fn) override {
    return timers_.At(NowUs() + delayUs, std::move(fn));
  }
  void Cancel(TimerId id) override { timers_.Cancel(id); }
  void SetConnected(bool connected) override { connected_ = connected; }

  // Every character either way, with its time, to this file.
  void SetTranscript(std::FILE* file) { transcript_ = file; }

  // The client's rate as it set the terminal; 0 when it is not 8-N-1, since
  // the unit then hears nothing it can use either.
  uint32_t ClientBaud() const {
    termios t{};
    if (::tcgetattr(slave_, &t) != 0) return 0;
    if ((t.c_cflag & CSIZE) != CS8 || (t.c_cflag & PARENB)) return 0;
    return SpeedToBaud(::cfgetospeed(&t));
  }

  // Bytes the client wrote.
  void In(const uint8_t* data, size_t count) {
    const uint32_t client = ClientBaud();
    for (size_t i = 0; i < count; ++i) {
      uint8_t b = client == unitBaud_ && client != 0 ? data[i] : garble_[data[i]];
      ByteFate fate{false, b, 0};
      if (filter_) fate = filter_->Decide(WireDir::ToPeer, b);
      Log("to-unit", data[i], fate.value, !connected_ || fate.drop);
      if (!connected_ || fate.drop) continue;
      uint64_t at = ::NowUs();
      if (pacing_) {
        at = std::max(at, inBusyUntil_) + qen::SimWire::CharTimeUs(client);
        inBusyUntil_ = at;
      }
      at += fate.extraDelayUs;
      const uint8_t v = fate.value;
      if (at <= ::NowUs() && model_) {
        model_->OnByte(v);
      } else {
        timers_.At(at, [this, v] {
          if (model_ && connected_) model_->OnByte(v);
        });
      }
    }
  }

  // Writes what is due to the terminal; returns false when the master is gone.
  bool Flush() {
    if (!connected_) out_.clear();  // lost on the way
    const uint64_t now = ::NowUs();
    std::string ready;
    while (!out_.empty() && out_.front().first <= now) {
      ready += static_cast<char>(out_.front().second);
      out_.pop_front();
    }
    pending_ += ready;
    while (!pending_.empty()) {
      const ssize_t n = ::write(master_, pending_.data(), pending_.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        return false;
      }
      pending_.erase(0, static_cast<size_t>(n));
    }
    return true;
  }
  // When the next paced character is due (UINT64_MAX: none waiting).
  uint64_t NextOutUs() const { return out_.empty() ? UINT64_MAX : out_.front().first; }
  // Characters the terminal would not take yet: wait until it is writable.
  bool Blocked() const { return !pending_.empty(); }

 private:
  void Log(const char* dir, uint8_t sent, uint8_t received, bool dropped) {
    if (!transcript_) return;
    const uint64_t t = ::NowUs() - startUs_;
    std::fprintf(transcript_, "%llu.%06llu %s %02X %s %02X\n",
                 static_cast<unsigned long long>(t / 1000000),
                 static_cast<unsigned long long>(t % 1000000), dir, sent,
                 dropped ? "lost, would be" : "arrives as", received);
    std::fflush(transcript_);
  }

  void Out(uint8_t b) {
    const uint32_t client = ClientBaud();
    uint8_t v = client == unitBaud_ && client != 0 ? b : garble_[b];
    ByteFate fate{false, v, 0};
    if (filter_) fate = filter_->Decide(WireDir::ToClient, v);
    Log("to-client", b, fate.value, !connected_ || fate.drop);
    if (!connected_ || fate.drop) return;
    uint64_t at = NowUs();
    if (pacing_) {
      at = std::max(at, outBusyUntil_) + qen::SimWire::CharTimeUs(unitBaud_);
      outBusyUntil_ = at;
    }
    at += fate.extraDelayUs;
    // Keep the queue in time order (a delayed character lets others pass).
    auto pos = out_.end();
    while (pos != out_.begin() && std::prev(pos)->first > at) --pos;
    out_.insert(pos, {at, fate.value});
  }

  int master_, slave_;
  Timers& timers_;
  bool pacing_;
  bool connected_ = true;
  uint32_t unitBaud_ = 0;
  uint8_t garble_[256];
  UnitModel* model_ = nullptr;
  LineFaultFilter* filter_ = nullptr;
  uint64_t inBusyUntil_ = 0, outBusyUntil_ = 0;
  uint64_t startUs_ = ::NowUs();
  std::FILE* transcript_ = nullptr;
  std::deque<std::pair<uint64_t, uint8_t>> out_;
  std::string pending_;
};

int g_signalPipe[2] = {-1, -1};
void OnSignal(int sig) {
  const char c = static_cast<char>(sig);
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

bool ParseUnsigned(const std::string& text, uint64_t& out, int base = 10) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, base);
  if (errno != 0 || *end != '\0' || text[0] == '-') return false;
  out = v;
  return true;
}

bool ParseList(const std::string& text, std::vector<uint64_t>& out) {
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) {
    uint64_t v;
    if (!ParseUnsigned(item, v)) return false;
    out.push_back(v);
  }
  return !out.empty();
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

struct Settings {
  UnitOptions unit;
  std::string link, state, transcript;
  bool pacing = false;
  bool help = false;
};

// Fills settings from the arguments; on a bad one, says which and why.
bool ParseArgs(int argc, char** argv, Settings& s, std::string& error) {
  UnitFaults& f = s.unit.faults;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    const std::string key = arg.substr(0, eq);
    const bool hasValue = eq != std::string::npos;
    const std::string value = hasValue ? arg.substr(eq + 1) : "";
    uint64_t n = 0;
    auto need = [&](bool ok, const char* what) {
      if (!ok) error = arg + ": " + what;
      return ok;
    };
    auto num = [&](int base = 10) {
      return need(hasValue && ParseUnsigned(value, n, base), "expects a number");
    };
    auto byte = [&]() { return num(16) && need(n <= 0xFF, "expects a hex byte"); };
    auto prob = [&](double& p) {
      char* end = nullptr;
      p = hasValue ? std::strtod(value.c_str(), &end) : -1;
      return need(hasValue && end && *end == '\0' && p >= 0 && p <= 1,
                  "expects a probability from 0 to 1");
    };
    auto chip = [&](Chip& c) {
      if (value == "vfd")
        c = Chip::Vfd;
      else if (value == "avr")
        c = Chip::Avr;
      else
        return need(false, "expects vfd or avr");
      return true;
    };
    auto flag = [&]() { return need(!hasValue, "takes no value"); };
    Chip c = Chip::Vfd;

    if (key == "--help" || key == "-h") {
      s.help = true;
    } else if (key == "--model") {
      if (!need(hasValue && !value.empty(), "expects a name")) return false;
      s.unit.model = value;
    } else if (key == "--model-code") {
      if (!byte()) return false;
      s.unit.modelCode = static_cast<uint8_t>(n);
    } else if (key == "--vfd-chip" || key == "--avr-chip") {
      ChipKind k;
      if (!need(ParseChipKind(value, k), "unknown chip type (see --help)")) return false;
      (key == "--vfd-chip" ? s.unit.vfd : s.unit.avr).kind = k;
    } else if (key == "--unknown-id") {
      if (!byte()) return false;
      s.unit.vfd.unknownDeviceId = s.unit.avr.unknownDeviceId = static_cast<uint8_t>(n);
    } else if (key == "--vfd-image" || key == "--avr-image") {
      std::vector<uint8_t> image;
      if (!need(hasValue && ReadFile(value, image), "cannot read the file")) return false;
      (key == "--vfd-image" ? s.unit.vfd : s.unit.avr).flash = image;
    } else if (key == "--vfd-blank" || key == "--avr-blank") {
      if (!flag()) return false;
      (key == "--vfd-blank" ? s.unit.vfd : s.unit.avr).flash.emplace();
    } else if (key == "--vfd-status" || key == "--avr-status") {
      if (!byte()) return false;
      (key == "--vfd-status" ? s.unit.vfd : s.unit.avr).bootStatus = static_cast<uint8_t>(n);
    } else if (key == "--j1" || key == "--j2") {
      if (!flag()) return false;
      (key == "--j1" ? s.unit.jumperJ1 : s.unit.jumperJ2) = true;
    } else if (key == "--state" || key == "--link" || key == "--transcript") {
      if (!need(hasValue && !value.empty(), "expects a path")) return false;
      (key == "--state" ? s.state : key == "--link" ? s.link : s.transcript) = value;
    } else if (key == "--pace") {
      if (!flag()) return false;
      s.pacing = true;
    } else if (key == "--handover-ms" || key == "--erase-ms" || key == "--blank-ms" ||
               key == "--write-ms" || key == "--reply-ms") {
      if (!num() || !need(n < 600000, "is too long")) return false;
      UnitTiming& t = s.unit.timing;
      uint32_t& field = key == "--handover-ms" ? t.handoverMs
                        : key == "--erase-ms"  ? t.eraseMs
                        : key == "--blank-ms"  ? t.blankCheckMs
                        : key == "--write-ms"  ? t.writeRecordMs
                                               : t.firmwareReplyMs;
      field = static_cast<uint32_t>(n);
    } else if (key == "--seed") {
      if (!num()) return false;
      f.seed = n;
    } else if (key == "--drop") {
      if (!prob(f.dropProbability)) return false;
    } else if (key == "--corrupt") {
      if (!prob(f.corruptProbability)) return false;
    } else if (key == "--delay") {
      if (!prob(f.delayProbability)) return false;
    } else if (key == "--delay-us") {
      if (!num() || !need(n <= 60000000, "is too long")) return false;
      f.delayUs = static_cast<uint32_t>(n);
    } else if (key == "--drop-at" || key == "--corrupt-at" || key == "--delay-at") {
      auto& list = key == "--drop-at" ? f.dropAt : key == "--corrupt-at" ? f.corruptAt : f.delayAt;
      if (!need(ParseList(value, list), "expects positions like 3,17,40")) return false;
    } else if (key == "--fault-dir") {
      if (value == "both")
        f.dir = FaultDir::Both;
      else if (value == "unit")
        f.dir = FaultDir::ToUnit;
      else if (value == "client")
        f.dir = FaultDir::ToClient;
      else
        return need(false, "expects both, unit or client");
    } else if (key == "--silent") {
      if (!flag()) return false;
      f.silent = true;
    } else if (key == "--cable-pull-ms" || key == "--power-loss-ms" ||
               key == "--power-restore-ms") {
      if (!num() || !need(n < (1ull << 40), "is too long")) return false;
      (key == "--cable-pull-ms"   ? f.cablePullAtMs
       : key == "--power-loss-ms" ? f.powerLossAtMs
                                  : f.powerRestoreMs) = static_cast<int64_t>(n);
    } else if (key == "--cable-pull-record" || key == "--power-loss-record" ||
               key == "--refuse-from" || key == "--refuse-count" || key == "--sync-attempt") {
      if (!num() || !need(n <= 0xFFFFFFFFu, "is too large")) return false;
      (key == "--cable-pull-record"   ? f.cablePullAtRecord
       : key == "--power-loss-record" ? f.powerLossAtRecord
       : key == "--refuse-from"       ? f.refuseFromRecord
       : key == "--refuse-count"      ? f.refuseCount
                                      : f.syncAnswersOnAttempt) = static_cast<uint32_t>(n);
    } else if (key == "--fail-erase" || key == "--fail-blank") {
      if (!chip(c)) return false;
      (key == "--fail-erase" ? f.failErase : f.failBlankCheck)[static_cast<int>(c)] = true;
    } else if (key == "--random-fault") {
      if (!num()) return false;
      f = RandomFault(n);
    } else {
      error = arg + ": unknown option (see --help)";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  std::string error;
  if (!ParseArgs(argc, argv, settings, error)) {
    std::fprintf(stderr, "qen-unit-sim: %s\n", error.c_str());
    return 2;
  }
  if (settings.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("qen-unit-sim: pseudo-terminal");
    return 1;
  }
  const char* name = ::ptsname(master);
  if (!name) {
    std::perror("qen-unit-sim: ptsname");
    return 1;
  }
  const std::string slavePath = name;
  // Held open for the whole run: a client may close and reopen the port
  // without the master seeing a hang-up, and the rate it sets stays readable.
  const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  termios raw{};
  if (slave < 0 || ::tcgetattr(slave, &raw) != 0) {
    std::perror("qen-unit-sim: slave");
    return 1;
  }
  ::cfmakeraw(&raw);
  ::cfsetispeed(&raw, B9600);
  ::cfsetospeed(&raw, B9600);
  if (::tcsetattr(slave, TCSANOW, &raw) != 0) {
    std::perror("qen-unit-sim: raw mode");
    return 1;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  if (!settings.link.empty()) {
    struct stat st {};
    if (::lstat(settings.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      ::unlink(settings.link.c_str());
    }
    if (::symlink(slavePath.c_str(), settings.link.c_str()) != 0) {
      std::fprintf(stderr, "qen-unit-sim: cannot link %s: %s\n", settings.link.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }

  Timers timers;
  PtyLink link(master, slave, timers, settings.pacing, settings.unit.faults.seed);
  const bool poweredAtStart = settings.unit.poweredOn;
  settings.unit.poweredOn = false;  // the state file first, then the power
  std::unique_ptr<UnitModel> unit;
  try {
    unit = std::make_unique<UnitModel>(link, settings.unit);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qen-unit-sim: %s\n", e.what());
    return 2;
  }
  if (!settings.state.empty() && ::access(settings.state.c_str(), F_OK) == 0 &&
      !unit->LoadState(settings.state, error)) {
    std::fprintf(stderr, "qen-unit-sim: %s\n", error.c_str());
    return 2;
  }
  auto filter = std::make_unique<LineFaultFilter>(settings.unit.faults);
  std::FILE* transcript = nullptr;
  if (!settings.transcript.empty()) {
    transcript = std::fopen(settings.transcript.c_str(), "w");
    if (!transcript) {
      std::fprintf(stderr, "qen-unit-sim: cannot write %s: %s\n", settings.transcript.c_str(),
                   std::strerror(errno));
      return 1;
    }
    link.SetTranscript(transcript);
  }
  link.SetModel(unit.get());
  link.SetFilter(filter->Active() ? filter.get() : nullptr);
  if (poweredAtStart) unit->PowerOn();

  std::printf("%s\n", slavePath.c_str());
  std::fflush(stdout);
  if (settings.unit.faults.Any()) {
    std::fprintf(stderr, "qen-unit-sim: faults: %s\n", settings.unit.faults.Describe().c_str());
  }

  if (::pipe(g_signalPipe) != 0) return 1;
  ::signal(SIGINT, OnSignal);
  ::signal(SIGTERM, OnSignal);
  ::signal(SIGPIPE, SIG_IGN);

  auto save = [&]() {
    if (settings.state.empty()) return true;
    if (unit->SaveState(settings.state, error)) return true;
    std::fprintf(stderr, "qen-unit-sim: %s\n", error.c_str());
    return false;
  };

  bool running = true;
  bool stdinOpen = true;
  std::string input;
  auto command = [&](const std::string& lineText) {
    std::istringstream in(lineText);
    std::string word, arg1, arg2;
    in >> word >> arg1 >> arg2;
    if (word.empty()) return;
    if (word == "power" && arg1 == "off") {
      unit->PowerOff();
    } else if (word == "power" && arg1 == "on") {
      unit->PowerOn();
    } else if (word == "power" && arg1 == "cycle") {
      uint64_t ms = 0;
      if (!arg2.empty() && !ParseUnsigned(arg2, ms)) {
        std::printf("? power cycle takes milliseconds\n");
      } else {
        unit->PowerCycle(static_cast<uint32_t>(std::min<uint64_t>(ms, 600000)));
      }
    } else if (word == "jumper" && (arg1 == "J1" || arg1 == "J2" || arg1 == "j1" || arg1 == "j2") &&
               (arg2 == "on" || arg2 == "off")) {
      unit->SetJumper(arg1[1] == '1' ? Chip::Avr : Chip::Vfd, arg2 == "on");
    } else if (word == "button") {
      std::printf("%s\n", unit->PressButton() ? "unit out of standby" : "unit stays in standby");
    } else if (word == "dump") {
      std::printf("%s", unit->Dump().c_str());
    } else if (word == "save") {
      if (settings.state.empty()) {
        std::printf("? no --state file given\n");
      } else if (save()) {
        std::printf("saved %s\n", settings.state.c_str());
      }
    } else if (word == "quit" || word == "exit") {
      running = false;
    } else if (word == "help") {
      const char* cmds = std::strstr(kHelp, "Commands on standard input");
      std::fputs(cmds ? cmds : kHelp, stdout);
    } else {
      std::printf("? unknown command: %s (try help)\n", lineText.c_str());
    }
    std::fflush(stdout);
  };

  while (running) {
    const uint64_t now = NowUs();
    timers.FireDue(now);
    if (!link.Flush()) break;
    // Paced characters are due every 174 us at 57600: wait with microsecond
    // precision, or the line would run slower than its rate.
    const uint64_t due = std::min(timers.NextDueUs(), link.NextOutUs());
    timespec wait{};
    timespec* timeout = nullptr;
    if (due != UINT64_MAX) {
      const uint64_t at = NowUs();
      const uint64_t us = due > at ? due - at : 0;
      wait.tv_sec = static_cast<time_t>(us / 1000000);
      wait.tv_nsec = static_cast<long>(us % 1000000) * 1000;
      timeout = &wait;
    }
    const short masterEvents = static_cast<short>(POLLIN | (link.Blocked() ? POLLOUT : 0));
    pollfd fds[3] = {{master, masterEvents, 0}, {g_signalPipe[0], POLLIN, 0}, {0, POLLIN, 0}};
    const nfds_t count = stdinOpen ? 3 : 2;
    const int n = ::ppoll(fds, count, timeout, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;  // SIGINT or SIGTERM
    if (fds[0].revents & POLLIN) {
      uint8_t buf[512];
      const ssize_t got = ::read(master, buf, sizeof buf);
      if (got > 0) link.In(buf, static_cast<size_t>(got));
    }
    if (stdinOpen && fds[2].revents) {
      char buf[256];
      const ssize_t got = ::read(0, buf, sizeof buf);
      if (got <= 0) {
        stdinOpen = false;  // no console: keep serving until a signal
      } else {
        input.append(buf, static_cast<size_t>(got));
        size_t nl;
        while (running && (nl = input.find('\n')) != std::string::npos) {
          command(input.substr(0, nl));
          input.erase(0, nl + 1);
        }
      }
    }
  }

  const bool saved = save();
  link.SetModel(nullptr);
  link.SetTranscript(nullptr);
  if (transcript) std::fclose(transcript);
  if (!settings.link.empty()) ::unlink(settings.link.c_str());
  ::close(slave);
  ::close(master);
  return saved ? 0 : 1;
}
