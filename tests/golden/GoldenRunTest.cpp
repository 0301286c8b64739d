// Whole runs recorded once and compared byte for byte ever after: every
// byte on the line (with its time), the upgrade log, the pages and the
// state of every control after each press. Rearranging the wizard's code
// must leave all of it as it was; a change that means to alter what the
// user or the unit sees updates the records on purpose:
//   QEN_GOLDEN_UPDATE=1 build/tests/qen_tests_golden
// rewrites tests/golden/data/*.txt, and the diff shows what changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "services/UpgradeLog.h"
#include "tests/support/FlowRig.h"
#include "tests/support/PanelRig.h"

namespace qen::test {
namespace {

using sim::Chip;
using sim::ChipKind;

// The records were made when every chip was programmed in 16-byte records;
// the units here have AT89C51ED2 chips, which now get whole pages unless
// told otherwise.
constexpr bool kRecordedWithShortRecords = true;

std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// FNV-1a over every record of the wire: when, which way, what was sent and
// what arrived.
std::string LineDigest(const std::vector<WireRecord>& transcript, WireDir dir) {
  uint64_t h = 1469598103934665603ull;
  size_t count = 0;
  auto mix = [&h](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  uint64_t last = 0;
  for (const WireRecord& r : transcript) {
    if (r.dir != dir) continue;
    ++count;
    mix(r.timeUs, 8);
    mix(r.sent, 1);
    mix(r.received, 1);
    mix(r.dropped ? 1 : 0, 1);
    last = r.timeUs;
  }
  char out[96];
  std::snprintf(out, sizeof out, "%zu bytes, last at %llu us, digest %016llx", count,
                static_cast<unsigned long long>(last), static_cast<unsigned long long>(h));
  return out;
}

// The recorder: what the run showed, said and sent, as one text.
class Recorder {
 public:
  Recorder(MemorySurface& surface, const VirtualClock& clock) : surface_(surface), clock_(clock) {
    log_.now = [] { return static_cast<std::time_t>(1'800'000'000); };
    path_ = (std::filesystem::temp_directory_path() /
             ("qen-golden-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)))
                .string();
    std::filesystem::remove(path_);
    log_.Open(path_);
  }
  ~Recorder() {
    log_.Close();
    std::filesystem::remove(path_);
  }
  UpgradeLog& Log() { return log_; }

  void Page(const std::string& text) {
    out_ << "page @" << clock_.NowUs() << ": " << Escaped(text) << "\n";
  }
  // The state of every control, after a press.
  void Snapshot(const std::string& what) {
    out_ << "after " << what << " @" << clock_.NowUs() << ":\n";
    for (const ControlTemplate& c : WizardTemplate().controls) {
      if (c.id < 0 || c.id == ctl::kInstructions || c.id == ctl::kStatusPane) continue;
      const MemorySurface::Control& s = surface_.At(c.id);
      out_ << "  " << c.id << (s.shown ? " shown" : " hidden")
           << (s.enabled ? " enabled" : " disabled") << (s.checked ? " checked" : "")
           << " progress=" << s.progress << " selected=" << s.selected << " text=\""
           << Escaped(s.text) << "\"\n";
    }
  }
  std::string Finish(const std::vector<WireRecord>& transcript) {
    out_ << "message boxes:\n";
    for (const MessageBoxRequest& box : surface_.messageBoxes) {
      out_ << "  " << Escaped(box.text) << "\n";
    }
    out_ << "recovery questions:";
    for (bool mode1 : surface_.recoveryQuestions) out_ << (mode1 ? " mode1" : " avr");
    out_ << "\noverall progress:";
    for (int p : surface_.ProgressHistory(ctl::kOverallProgress)) out_ << " " << p;
    out_ << "\nline to the unit: " << LineDigest(transcript, WireDir::ToPeer)
         << "\nline from the unit: " << LineDigest(transcript, WireDir::ToClient) << "\nlog:\n";
    log_.Close();
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) out_ << "  " << Escaped(line) << "\n";
    return out_.str();
  }

 private:
  static inline int counter_ = 0;
  MemorySurface& surface_;
  const VirtualClock& clock_;
  UpgradeLog log_;
  std::string path_;
  std::ostringstream out_;
};

void Compare(const std::string& name, const std::string& actual) {
  const char* source = std::getenv("QEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "QEN_SOURCE_DIR names the source tree";
  const std::string file = std::string(source) + "/tests/golden/data/" + name + ".txt";
  if (std::getenv("QEN_GOLDEN_UPDATE") != nullptr) {
    std::ofstream(file, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in.good()) << "no record " << file;
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return;
  // Point at the first line that differs; the whole text is too long to show.
  std::istringstream a(expected.str()), b(actual);
  std::string la, lb;
  int n = 1;
  while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++n;
  FAIL() << name << " differs from its record at line " << n << ":\n  recorded: " << la
         << "\n  now:      " << lb;
}

// --- the wizard behind "Next >" --------------------------------------------

// "Next >" with a snapshot after it; Snap alone after a press made elsewhere.
struct Presses {
  std::function<void(const char*)> next;
  std::function<void(const char*)> snap;
};

struct FlowRun {
  const char* name;
  std::function<sim::UnitOptions()> unit;
  // Presses and the unit's changes; the recorder takes a snapshot after
  // every press.
  std::function<void(FlowRig&, Presses&)> script;
};
void PrintTo(const FlowRun& r, std::ostream* os) {
  *os << r.name;
}

class GoldenFlow : public ::testing::TestWithParam<FlowRun> {};

TEST_P(GoldenFlow, MatchesItsRecord) {
  const FlowRun& run = GetParam();
  FlowRig rig(run.unit());
  rig.dialog->Context().shortRecords = kRecordedWithShortRecords;
  // The journal's place is a folder of the rig's own, named differently on
  // every run: recorded runs keep the journal in memory, as they always did.
  rig.dialog->SetJournalFolder("");
  Recorder recorder(rig.surface, rig.clock);
  rig.dialog->SetUpgradeLog(&recorder.Log());
  rig.surface.onSetText = [&](int id, const std::string& text) {
    if (id == ctl::kInstructions) recorder.Page(text);
  };
  rig.Open();
  recorder.Snapshot("open");
  Presses presses{[&](const char* what) {
                    rig.Next();
                    recorder.Snapshot(what);
                  },
                  [&](const char* what) { recorder.Snapshot(what); }};
  run.script(rig, presses);
  Compare(run.name, recorder.Finish(rig.wire.Transcript()));
}

sim::UnitOptions Plain() {
  return Unit();
}

sim::UnitOptions T89Vfd() {
  sim::UnitOptions o = Unit();
  o.vfd.kind = ChipKind::AtmelT89Rd2;  // no soft reset: a power cycle between the chips
  return o;
}

// The owner follows the wizard to the finished page.
void Follow(FlowRig& rig, Presses& press) {
  TestUser user(rig);
  for (int i = 0; i < 30 && user.Act(); ++i) press.snap("the owner's press");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GoldenFlow,
    ::testing::Values(FlowRun{"clean_upgrade", Plain,
                              [](FlowRig& rig, Presses& press) {
                                (void)rig;
                                press.next(
                                    "next");  // search, VFD chip, soft reset, AVR chip, finished
                              }},
                      FlowRun{"power_cycle_between_chips", T89Vfd,
                              [](FlowRig& rig, Presses& press) {
                                press.next("next");  // search and the VFD chip
                                rig.unit.PowerCycle();
                                press.next("next after power cycle");  // the AVR chip
                                press.next("re-start");
                              }},
                      FlowRun{"cancelled_while_programming", Plain,
                              [](FlowRig& rig, Presses& press) {
                                rig.surface.messageAnswers = {MbResult::Yes};
                                rig.clock.At(rig.clock.NowUs() + 15'000'000,
                                             [&rig] { rig.Cancel(); });
                                press.next("next, cancelled while programming the VFD chip");
                                press.next("re-start");
                              }},
                      FlowRun{"vfd_recovery_modes",
                              [] {
                                sim::UnitOptions o = Unit();
                                o.vfd.flash = std::vector<uint8_t>{};  // nothing answers the search
                                return o;
                              },
                              [](FlowRig& rig, Presses& press) {
                                press.next("next: search finds nothing");
                                rig.Choose("K450S");
                                rig.surface.recoveryAnswers = {{MbResult::Ok, 1}};
                                rig.unit.SetCableConnected(false);
                                press.next("next: VFD stage fails to synchronise");
                                press.next("next: the recovery question");
                                press.next("next: recovery mode 1 fails");
                                rig.unit.SetCableConnected(true);
                                rig.SetJumpers({Chip::Vfd}, true);
                                press.next("next: recovery mode 2 with J2");
                                rig.SetJumpers({Chip::Vfd}, false);
                                press.next("next: the AVR chip");
                              }},
                      FlowRun{"vfd_recovery_came_out_of_standby",
                              [] {
                                sim::UnitOptions o = Unit();
                                o.faults.syncAnswersOnAttempt = 1000000;
                                return o;
                              },
                              [](FlowRig& rig, Presses& press) {
                                rig.surface.recoveryAnswers = {{MbResult::Ok, 0}};
                                press.next("next: VFD stage fails to synchronise");
                                press.next("next: came out of standby, the cable prompt");
                                rig.unit.SetFaults(sim::UnitFaults{});
                                rig.unit.PowerCycle();
                                press.next("next: VFD chip after the cable prompt");
                              }},
                      FlowRun{"avr_recovery_modes", T89Vfd,
                              [](FlowRig& rig, Presses& press) {
                                press.next("next: search and the VFD chip");
                                rig.unit.PowerCycle();
                                rig.unit.SetCableConnected(false);
                                press.next("next: AVR stage fails to synchronise");
                                press.next("next: AVR recovery mode 1 fails");
                                rig.unit.SetCableConnected(true);
                                rig.SetJumpers({Chip::Avr}, true);
                                press.next("next: AVR recovery mode 2 with J1");
                                rig.SetJumpers({Chip::Avr}, false);
                                press.next("next: J1 off, the finished page");
                              }},
                      FlowRun{"forgotten_power_cycle", T89Vfd,
                              [](FlowRig& rig, Presses& press) {
                                press.next("next: search and the VFD chip");
                                press.next("next without a power cycle");
                                Follow(rig, press);
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- god mode: the Test flow and programming by hand --------------------------

// God mode with the recorder on: "Test" presses that let the posted start
// run and record the pages, and the comparison at the end.
struct GodModeRun {
  explicit GodModeRun(sim::UnitOptions unit)
      : rig(std::move(unit)), recorder(rig.surface, rig.clock) {
    rig.dialog->SetUpgradeLog(&recorder.Log());
    rig.dialog->Context().shortRecords = kRecordedWithShortRecords;
  }
  void Test(const char* what) {
    rig.Press(ctl::kTest);
    rig.clock.Advance(120'000'000);  // the posted start and what it runs
    Pages();
    recorder.Snapshot(what);
  }
  void Pages() {
    for (const std::string& page : rig.surface.instructions) recorder.Page(page);
    rig.surface.instructions.clear();
  }
  void Jumper(Chip chip, bool fitted) {
    rig.unit.PowerOff();
    rig.unit.SetJumper(chip, fitted);
    rig.unit.PowerOn();
  }
  void Compare(const std::string& name) {
    test::Compare(name, recorder.Finish(rig.wire.Transcript()));
  }

  PanelRig rig;
  Recorder recorder;
};

TEST(GoldenGodMode, TestFlowMatchesItsRecord) {
  GodModeRun run(T89Vfd());
  run.Test("test: start page");
  run.Test("test: search and the VFD chip");
  run.rig.unit.PowerCycle();
  run.Test("test: the AVR chip");
  run.Test("test: finished page");
  run.Test("test: start page again");
  run.Compare("test_flow");
}

TEST(GoldenGodMode, TestFlowWithoutAPowerCycleMatchesItsRecord) {
  GodModeRun run(T89Vfd());
  run.Test("test: start page");
  run.Test("test: search and the VFD chip");
  run.rig.surface.recoveryAnswers = {{MbResult::Ok, 0}};
  run.Test("test: the AVR chip without a power cycle, 'I forgot'");
  run.rig.unit.PowerCycle();
  run.Test("test: after the power cycle");
  run.Test("test: again");
  run.Compare("test_flow_forgotten_power_cycle");
}

TEST(GoldenGodMode, TestFlowRecoveryMatchesItsRecord) {
  sim::UnitOptions deaf = Plain();
  deaf.faults.syncAnswersOnAttempt = 1000000;
  GodModeRun run(deaf);
  run.Test("test: start page");
  run.Test("test: search and the VFD chip, which does not synchronise");
  run.rig.surface.recoveryAnswers = {{MbResult::Ok, 1}};
  run.Test("test: did not come out of standby, recovery mode 1");
  run.rig.unit.SetFaults(sim::UnitFaults{});
  run.Jumper(Chip::Vfd, true);
  run.Test("test: recovery mode 2 with J2");
  run.Jumper(Chip::Vfd, false);
  run.Test("test: the AVR chip");
  run.Test("test: once more");
  run.Compare("test_flow_recovery");
}

TEST(GoldenGodMode, ProgrammingByHandMatchesItsRecord) {
  GodModeRun run(Plain());
  run.rig.Check(ctl::kUseLibrary, true);
  run.rig.Press(ctl::kProgramVfd);
  run.recorder.Snapshot("program VFD");
  run.rig.unit.PowerCycle();
  run.rig.Press(ctl::kProgramAvr);
  run.recorder.Snapshot("program AVR");
  run.Pages();
  run.Compare("god_mode_by_hand");
}

}  // namespace
}  // namespace qen::test
