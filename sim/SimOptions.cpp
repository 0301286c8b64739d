/*
 * Turns the simulator's command-line arguments into a SimSettings, and holds the help text for
 * both --help and the console's "help" command. ParseSimOptions walks the arguments once. It
 * splits each at its first "=" into key and value, or takes the next argument as the value when
 * the key is listed in kValued; it rejects a key found in neither kValued nor kFlags before
 * looking at any value. Each key then reaches one branch, which checks the value with the local
 * lambdas and writes it into the settings, the unit's options or its faults. The first bad
 * argument ends the parse with a message naming it, and a later argument overwrites an earlier one
 * for the same field.
 */
#include "sim/SimOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace qen::sim {

namespace {

// SimConsoleHelp returns the tail of this text that starts at the heading "Commands on standard
// input", so renaming that heading makes the console's "help" print the whole text.
const char kHelp[] =
    R"(Usage: qen-unit-sim [options]

Serves a simulated QEN receiver on a pseudo-terminal. The first line printed
is the path of the terminal's slave side; open it as the serial port. The
terminal is raw before anything is sent. The unit hears the client only when
the client's baud rate (read from the terminal settings) matches the rate the
unit listens at: 9600 for the running firmware, 57600 for a bootloader.
Anything else arrives as garbage, as on a real line.

An option's value follows an "=" or comes as the next argument:
--model=K430S and --model K430S are the same.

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
  --firmware=strict|lenient
                          strict (default): the running firmware answers
                          unit frames, and the button wakes the unit, only
                          while each chip runs a whole program of its own
                          kind (its version text names that chip and its
                          closing sum holds); lenient: whatever the flashes
                          hold
  --line-holder=vfd|avr   whose bootloader holds the line when both chips
                          wait in theirs (default vfd)
  --atmel-erase=reset|keep
                          a full-chip erase of an Atmel part sets the boot
                          status to FF and the boot vector to FC (reset,
                          the default, as the parts do) or keeps both
  --handover-status=chip|01|ff
                          the boot status the running firmware writes into
                          a chip it hands to its bootloader: the command's
                          chip byte (default), 01 or FF
  --silent-firmware       the running firmware never answers unit frames
                          (neither the identification query nor the unit
                          commands): the chips reach their bootloaders only
                          by a jumper, a boot status that is not 0 or a
                          blank flash
  --erase-cut=whole|half  what a power cut during a full-chip erase leaves:
                          whole (default), the chip is already wholly
                          erased; half, the upper half of what was
                          programmed is still there until the erase ends
  --philips-mark-clears-vector
                          a Philips part loses its boot status and boot
                          vector with its erase, as the client's mark would
                          take them: it carries no chip byte from its erase
                          on (by default it keeps them until the mark)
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
  --burst-ms=N            hold the unit's output and deliver it in bursts
                          every N ms, as a USB serial adapter with an N ms
                          latency timer does (default 0: as it comes)
  --panel                 also open the unit's front panel in a window: power
                          switch, standby light, button, covers, jumpers,
                          faults and what each chip holds; every control runs
                          one of the console's commands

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
  --bit-errors=P          each data bit flips with probability P, both ways;
                          P as 0.0000625 or as 1/16000
  --bit-errors-unit=P --bit-errors-client=P   the same, one direction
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
  --short-records-only=vfd|avr|both[:p|x|silent]
                          that chip's bootloader takes program records of
                          16 data bytes only, and answers a longer one "P"
                          (p, the default), "X" (x) or not at all (silent)
  --random-fault=SEED     one fault picked from the list above by SEED

Commands on standard input, one per line:
  power off | power on | power cycle [MS]
  jumper J1 on|off | jumper J2 on|off
  cable out | cable in    pull the serial cable out of the unit / plug it in
  firmware strict|lenient when the running firmware answers (see --firmware)
  line holder vfd|avr     whose bootloader holds the line when both wait
  handover status chip|01|ff   (see --handover-status)
  firmware silent|speaks  whether the firmware answers unit frames at all
                          (see --silent-firmware)
  erase cut whole|half    (see --erase-cut)
  philips erase clears|keeps   (see --philips-mark-clears-vector)
  button                  press a front-panel button
  dump                    print the unit's state
  wait OWNER [MS]         reply once OWNER has the line (nobody, AVR firmware,
                          VFD bootloader or AVR bootloader, as dump names
                          them), or say who has it after MS (default 10000)
  save                    save the state file now
  quit                    save the state file and end
  help                    this list
The reply to every command, an empty line included, ends with a line
holding a single "." (after "quit", once the state file is saved).
)";

// Splits at commas and reads each item as an unsigned decimal. It appends to out without clearing
// it, so a repeated option adds to the positions already there. An empty item in the middle, as in
// "3,,4", fails; "3,17,40" pushes 3, 17 and 40. The result is whether out ends up holding
// anything.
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

// Options without a value; every other option takes one.
const char* const kFlags[] = {"--help",
                              "-h",
                              "--vfd-blank",
                              "--avr-blank",
                              "--j1",
                              "--j2",
                              "--pace",
                              "--silent",
                              "--panel",
                              "--silent-firmware",
                              "--philips-mark-clears-vector"};
// An option taking a value must appear here as well as in ParseSimOptions' chain of branches;
// otherwise it is refused as unknown before its branch is reached. Only keys listed here may take
// their value from the next argument.
const char* const kValued[] = {"--model",
                               "--model-code",
                               "--vfd-chip",
                               "--avr-chip",
                               "--unknown-id",
                               "--vfd-image",
                               "--avr-image",
                               "--vfd-status",
                               "--avr-status",
                               "--state",
                               "--link",
                               "--transcript",
                               "--burst-ms",
                               "--handover-ms",
                               "--erase-ms",
                               "--blank-ms",
                               "--write-ms",
                               "--reply-ms",
                               "--seed",
                               "--drop",
                               "--corrupt",
                               "--delay",
                               "--delay-us",
                               "--drop-at",
                               "--corrupt-at",
                               "--delay-at",
                               "--fault-dir",
                               "--cable-pull-ms",
                               "--cable-pull-record",
                               "--power-loss-ms",
                               "--power-loss-record",
                               "--power-restore-ms",
                               "--refuse-from",
                               "--refuse-count",
                               "--sync-attempt",
                               "--fail-erase",
                               "--fail-blank",
                               "--short-records-only",
                               "--random-fault",
                               "--firmware",
                               "--line-holder",
                               "--atmel-erase",
                               "--handover-status",
                               "--erase-cut",
                               "--bit-errors",
                               "--bit-errors-unit",
                               "--bit-errors-client"};

template <size_t N>
bool Contains(const char* const (&names)[N], const std::string& name) {
  // An exact match: each C string is compared with the std::string through ==, so "--model" does
  // not match "--model-code".
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The chip a per-chip option is for: "--vfd-image" (suffix "-image") is the
// VFD chip's, as its row names it.
std::optional<Chip> ChipOfOption(const std::string& key, const char* suffix) {
  // Builds the option name for each chip of kUnitChips from "--", the chip row's option word and
  // the suffix, and returns the first chip whose name equals the key.
  for (Chip c : kUnitChips) {
    if (key == std::string("--") + UnitChipOf(c).option + suffix) return c;
  }
  return std::nullopt;
}

// The chip whose jumper a flag fits: "--j2" is the VFD chip's J2.
std::optional<Chip> ChipOfJumperOption(const std::string& key) {
  // Applies only to keys starting with "--"; the rest, such as "j2" from "--j2", goes to
  // ChipByJumper.
  return key.rfind("--", 0) == 0 ? ChipByJumper(key.substr(2)) : std::nullopt;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  // Opened in binary mode so that the bytes arrive unchanged. An empty file yields an empty image
  // and still succeeds; only a file that cannot be opened fails.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

const char* SimHelp() {
  return kHelp;
}

const char* SimConsoleHelp() {
  // Falls back to the whole help text when the heading is not found.
  const char* commands = std::strstr(kHelp, "Commands on standard input");
  return commands ? commands : kHelp;
}

bool ParseFirmwareRule(const std::string& text, FirmwareRule& out) {
  // Only these two exact lowercase words are accepted.
  if (text != "strict" && text != "lenient") return false;
  out = text == "strict" ? FirmwareRule::Strict : FirmwareRule::Lenient;
  return true;
}

bool ParseHandOverStatus(const std::string& text, HandOverStatus& out) {
  if (text == "chip") {
    out = HandOverStatus::ChipByte;
  } else if (text == "01") {
    out = HandOverStatus::One;
  } else if (text == "ff" || text == "FF") {
    out = HandOverStatus::AllOnes;
  } else {
    return false;
  }
  return true;
}

bool ParseEraseCut(const std::string& text, EraseCut& out) {
  if (text != "whole" && text != "half") return false;
  out = text == "whole" ? EraseCut::Whole : EraseCut::HalfWay;
  return true;
}

bool ParseLineHolder(const std::string& text, LineHolder& out) {
  // Maps "vfd" or "avr" to its chip, then takes that chip row's holdsLine as the LineHolder.
  const std::optional<Chip> chip = ChipByOption(text);
  if (!chip) return false;
  out = UnitChipOf(*chip).holdsLine;
  return true;
}

bool ParseUnsigned(const std::string& text, uint64_t& out, int base) {
  // The checks cover what strtoull lets through. Empty text is refused. Text not consumed to its
  // end, as in "12x", is refused. errno, cleared beforehand because strtoull only sets it, catches
  // ERANGE. A leading "-" is refused because strtoull would negate it, turning "-1" into the
  // largest value. With base 16, "FF" gives 255 and "0xFF" is also read.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, base);
  if (errno != 0 || *end != '\0' || text[0] == '-') return false;
  out = v;
  return true;
}

bool ParseSimOptions(const std::vector<std::string>& args, SimSettings& s, std::string& error) {
  UnitFaults& f = s.unit.faults;
  for (size_t i = 0; i < args.size(); ++i) {
    // With no "=", eq is npos and the key is the whole argument.
    const size_t eq = args[i].find('=');
    const std::string key = args[i].substr(0, eq);
    bool hasValue = eq != std::string::npos;
    std::string value = hasValue ? args[i].substr(eq + 1) : "";
    // The value of an option that takes one may also be the next argument,
    // whatever it looks like, as with getopt.
    if (!hasValue && Contains(kValued, key)) {
      // A valued option given last, with neither "=" nor a following argument, has no value to
      // take.
      if (i + 1 == args.size()) {
        error = key + ": expects a value (" + key + "=VALUE or " + key + " VALUE)";
        return false;
      }
      // Consumes the next argument whatever it is: "--model --j1" names the model "--j1", and --j1
      // is not parsed.
      value = args[++i];
      hasValue = true;
    } else if (!Contains(kValued, key) && !Contains(kFlags, key)) {
      error = args[i] + ": unknown option (see --help)";
      return false;
    }
    // The argument as given, for messages.
    const std::string arg = eq != std::string::npos || !hasValue ? args[i] : key + " " + value;
    // Written by num() and byte(), and read by the branch after they succeed.
    uint64_t n = 0;
    auto need = [&](bool ok, const char* what) {
      // Sets the error only on failure and returns ok, so branches can chain checks with && and
      // return false at the first one that fails.
      if (!ok) error = arg + ": " + what;
      return ok;
    };
    auto num = [&](int base = 10) {
      // Also fails when there is no value at all.
      return need(hasValue && ParseUnsigned(value, n, base), "expects a number");
    };
    // Hexadecimal up to FF; "1F" gives 31, and "100" is refused as above a byte.
    auto byte = [&]() { return num(16) && need(n <= 0xFF, "expects a hex byte"); };
    auto prob = [&](double& p) {
      char* end = nullptr;
      // With no value, p becomes -1, which fails the range test below.
      p = hasValue ? std::strtod(value.c_str(), &end) : -1;
      // The whole value must be a number: trailing text is refused, and "nan" fails both
      // comparisons.
      return need(hasValue && end && *end == '\0' && p >= 0 && p <= 1,
                  "expects a probability from 0 to 1");
    };
    // A bit error rate: a probability, or 1/N for one bit in N.
    auto rate = [&](double& p) {
      uint64_t per = 0;
      // "1/16000" gives 1/16000 = 0.0000625, the same as writing the decimal; "1/0" is refused
      // because N must be above 0.
      if (hasValue && value.rfind("1/", 0) == 0) {
        if (!need(ParseUnsigned(value.substr(2), per) && per > 0, "expects 1/N with N above 0"))
          return false;
        p = 1.0 / static_cast<double>(per);
        return true;
      }
      // Any value not starting with "1/" must be a plain probability.
      return prob(p);
    };
    auto chip = [&](Chip& c) {
      // Accepts the chip words ChipByOption knows, which the error message names as vfd or avr.
      const std::optional<Chip> named = ChipByOption(value);
      if (!named) return need(false, "expects vfd or avr");
      c = *named;
      return true;
    };
    // Refuses "--pace=1" and similar values on a flag.
    auto flag = [&]() { return need(!hasValue, "takes no value"); };
    // Only chip() writes it, and only the --fail-erase and --fail-blank branches read it.
    Chip c = Chip::Vfd;

    if (key == "--help" || key == "-h") {
      s.help = true;
    } else if (key == "--model") {
      if (!need(hasValue && !value.empty(), "expects a name")) return false;
      s.unit.model = value;
    } else if (key == "--model-code") {
      if (!byte()) return false;
      s.unit.modelCode = static_cast<uint8_t>(n);
    } else if (const auto forChip = ChipOfOption(key, "-chip")) {
      ChipKind k;
      if (!need(ParseChipKind(value, k), "unknown chip type (see --help)")) return false;
      s.unit.chip(*forChip).kind = k;
    } else if (key == "--unknown-id") {
      if (!byte()) return false;
      // The one id is given to both chips, whichever of them is atmel-unknown.
      s.unit.vfd.unknownDeviceId = s.unit.avr.unknownDeviceId = static_cast<uint8_t>(n);
    } else if (const auto forChip = ChipOfOption(key, "-image")) {
      std::vector<uint8_t> image;
      // The file's bytes replace the chip's flash whole, as the file is read in full.
      if (!need(hasValue && ReadFile(value, image), "cannot read the file")) return false;
      s.unit.chip(*forChip).flash = image;
    } else if (const auto forChip = ChipOfOption(key, "-blank")) {
      if (!flag()) return false;
      // flash is an optional; emplace() fills it with an empty image instead of leaving it unset.
      s.unit.chip(*forChip).flash.emplace();
    } else if (const auto forChip = ChipOfOption(key, "-status")) {
      if (!byte()) return false;
      s.unit.chip(*forChip).bootStatus = static_cast<uint8_t>(n);
    } else if (const auto jumpered = ChipOfJumperOption(key)) {
      if (!flag()) return false;
      // jumperFitted is the chip row's pointer to a bool member of UnitOptions, and this sets that
      // member.
      s.unit.*UnitChipOf(*jumpered).jumperFitted = true;
    } else if (key == "--firmware") {
      if (!need(ParseFirmwareRule(value, s.unit.firmware), "expects strict or lenient"))
        return false;
    } else if (key == "--line-holder") {
      if (!need(ParseLineHolder(value, s.unit.lineHolder), "expects vfd or avr")) return false;
    } else if (key == "--atmel-erase") {
      if (value == "reset")
        s.unit.atmelErase = AtmelErase::ResetsBootBytes;
      else if (value == "keep")
        s.unit.atmelErase = AtmelErase::KeepsBootBytes;
      else
        return need(false, "expects reset or keep");
    } else if (key == "--handover-status") {
      if (!need(ParseHandOverStatus(value, s.unit.handOverStatus), "expects chip, 01 or ff"))
        return false;
    } else if (key == "--silent-firmware") {
      if (!flag()) return false;
      s.unit.silentFirmware = true;
    } else if (key == "--erase-cut") {
      if (!need(ParseEraseCut(value, s.unit.eraseCut), "expects whole or half")) return false;
    } else if (key == "--philips-mark-clears-vector") {
      if (!flag()) return false;
      s.unit.philipsMarkClearsVector = true;
    } else if (key == "--bit-errors") {
      if (!rate(f.bitErrorsToUnit)) return false;
      // Both directions get the same rate. A later --bit-errors-unit or --bit-errors-client
      // changes one of them, while an earlier one is overwritten here.
      f.bitErrorsToClient = f.bitErrorsToUnit;
    } else if (key == "--bit-errors-unit" || key == "--bit-errors-client") {
      if (!rate(key == "--bit-errors-unit" ? f.bitErrorsToUnit : f.bitErrorsToClient)) return false;
    } else if (key == "--state" || key == "--link" || key == "--transcript") {
      // The three path options share one check, which refuses an empty path; the nested
      // conditional picks which of the three strings gets the value.
      if (!need(hasValue && !value.empty(), "expects a path")) return false;
      (key == "--state" ? s.state : key == "--link" ? s.link : s.transcript) = value;
    } else if (key == "--pace") {
      if (!flag()) return false;
      s.pacing = true;
    } else if (key == "--panel") {
      if (!flag()) return false;
      s.panel = true;
    } else if (key == "--burst-ms") {
      // At most 1000 ms between bursts; 0 keeps output as it comes.
      if (!num() || !need(n <= 1000, "expects at most 1000 ms")) return false;
      s.burstMs = static_cast<uint32_t>(n);
    } else if (key == "--handover-ms" || key == "--erase-ms" || key == "--blank-ms" ||
               key == "--write-ms" || key == "--reply-ms") {
      // Any time under 600000 ms, i.e. 10 minutes, is accepted, which fits the 32-bit fields.
      if (!num() || !need(n < 600000, "is too long")) return false;
      UnitTiming& t = s.unit.timing;
      // Picks the timing field by key, so each of the five options writes only its own field.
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
      // At most 60000000 µs, i.e. 60 s, for a delayed character.
      if (!num() || !need(n <= 60000000, "is too long")) return false;
      f.delayUs = static_cast<uint32_t>(n);
    } else if (key == "--drop-at" || key == "--corrupt-at" || key == "--delay-at") {
      // Appends, through ParseList, to the chosen list, so "--drop-at=3 --drop-at=9" leaves 3 and
      // 9.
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
      // Under 2^40 ms, so the value fits the signed 64-bit fields.
      if (!num() || !need(n < (1ull << 40), "is too long")) return false;
      (key == "--cable-pull-ms"   ? f.cablePullAtMs
       : key == "--power-loss-ms" ? f.powerLossAtMs
                                  : f.powerRestoreMs) = static_cast<int64_t>(n);
    } else if (key == "--cable-pull-record" || key == "--power-loss-record" ||
               key == "--refuse-from" || key == "--refuse-count" || key == "--sync-attempt") {
      // Record numbers and counts must fit the 32-bit fields.
      if (!num() || !need(n <= 0xFFFFFFFFu, "is too large")) return false;
      (key == "--cable-pull-record"   ? f.cablePullAtRecord
       : key == "--power-loss-record" ? f.powerLossAtRecord
       : key == "--refuse-from"       ? f.refuseFromRecord
       : key == "--refuse-count"      ? f.refuseCount
                                      : f.syncAnswersOnAttempt) = static_cast<uint32_t>(n);
    } else if (key == "--fail-erase" || key == "--fail-blank") {
      if (!chip(c)) return false;
      (key == "--fail-erase" ? f.failErase : f.failBlankCheck)[static_cast<int>(c)] = true;
    } else if (key == "--short-records-only") {
      // Splits "who:how" at the first colon; without one, how is "p". For example, "avr:x" gives
      // the AVR chip a Checksum answer, and "vfd" alone gives the VFD chip Refused.
      const size_t colon = value.find(':');
      const std::string who = value.substr(0, colon),
                        how = colon == value.npos ? "p" : value.substr(colon + 1);
      const LongRecords answer = how == "x"        ? LongRecords::Checksum
                                 : how == "silent" ? LongRecords::Ignored
                                                   : LongRecords::Refused;
      // Any how other than "x" or "silent" maps to Refused, so requiring how == "p" whenever the
      // answer is Refused turns away unknown words such as "vfd:q".
      if (!need((who == "both" || ChipByOption(who)) &&
                    (how == "p" || answer != LongRecords::Refused),
                "expects vfd, avr or both, then :p, :x or :silent"))
        return false;
      for (Chip each : kUnitChips) {
        // "both" sets both chips; otherwise only the named chip is changed.
        if (who == "both" || ChipByOption(who) == each) s.unit.chip(each).longRecords = answer;
      }
    } else if (key == "--random-fault") {
      if (!num()) return false;
      // Replaces every fault set so far, seed and bit errors included; fault options given after
      // it still change the fields they name.
      f = RandomFault(n);
    } else {
      // Reached only by a key that is listed in kValued or kFlags but matched by no branch above.
      error = arg + ": unknown option (see --help)";
      return false;
    }
  }
  return true;
}

}  // namespace qen::sim
