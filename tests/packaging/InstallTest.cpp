// The install and the Debian package, from this build: "cmake --install"
// into a staging folder puts the programs, the desktop entry, the icon at
// every size and the manual pages in their places, and the staged program
// runs; CPack's package holds the same, depends on the Qt runtime, installs
// on this machine (as root), runs from /usr/bin, and is removed again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qen {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs a shell command line and collects what it printed.
Outcome Shell(const std::string& command) {
  Outcome r;
  std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Quote(const fs::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<int> IconSizes() {
  std::vector<int> sizes;
  std::stringstream s(QEN_ICON_SIZES);
  for (std::string item; std::getline(s, item, ',');) sizes.push_back(std::stoi(item));
  return sizes;
}

// Width and height from a PNG's header; {0, 0} when it is not a PNG.
std::pair<int, int> PngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return {0, 0};
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!std::equal(kSignature, kSignature + 8, h) || std::string(h + 12, h + 16) != "IHDR") {
    return {0, 0};
  }
  auto be32 = [&](int at) {
    return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3];
  };
  return {be32(16), be32(20)};
}

// key=value lines of a desktop entry's main group.
std::map<std::string, std::string> DesktopKeys(const fs::path& file) {
  std::map<std::string, std::string> keys;
  std::ifstream in(file);
  bool main = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '[') main = line == "[Desktop Entry]";
    const size_t eq = line.find('=');
    if (main && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

bool Executable(const fs::path& file) {
  return fs::is_regular_file(file) && ::access(file.c_str(), X_OK) == 0;
}

class Staging : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QEN_BINARY_DIR");
    ASSERT_NE(bin, nullptr) << "run through ctest";
    binary_ = bin;
    char pattern[] = "/tmp/qen-install-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  fs::path binary_;
  fs::path root_;
};

using Install = Staging;

TEST_F(Install, PutsEveryFileInItsPlaceAndTheStagedProgramRuns) {
  const fs::path stage = root_ / "stage";
  const Outcome install = Shell("DESTDIR=" + Quote(stage) + " " + QEN_CMAKE_COMMAND +
                                " --install " + Quote(binary_) + " --prefix /usr");
  ASSERT_EQ(install.status, 0) << install.output;
  const fs::path usr = stage / "usr";

  for (const char* program : {"qen-upgrade", "qen-unit-sim"}) {
    EXPECT_TRUE(Executable(usr / "bin" / program)) << program;
  }
  // The installed programs find their libraries without the build tree.
  const Outcome dynamic = Shell("readelf -d " + Quote(usr / "bin" / "qen-upgrade"));
  ASSERT_EQ(dynamic.status, 0) << dynamic.output;
  EXPECT_EQ(dynamic.output.find(binary_.string()), std::string::npos) << dynamic.output;

  const auto entry = DesktopKeys(usr / "share" / "applications" / "qen-upgrade.desktop");
  ASSERT_FALSE(entry.empty()) << "no desktop entry";
  EXPECT_EQ(entry.count("Name"), 1u);
  EXPECT_EQ(entry.at("Type"), "Application");
  EXPECT_EQ(entry.at("Terminal"), "false");
  // The entry starts the program in the user's state folder, where its log
  // belongs, rather than in the home folder a menu starts programs in.
  const std::string exec = entry.at("Exec");
  const size_t execWord = exec.rfind("exec ");
  ASSERT_NE(execWord, std::string::npos) << "Exec=" << exec;
  std::string program = exec.substr(execWord + 5);
  if (!program.empty() && program.back() == '"') program.pop_back();
  EXPECT_TRUE(Executable(usr / "bin" / program)) << "Exec=" << exec;
  if (Shell("command -v gio").status == 0) {
    // Launched as a desktop launches it (no display here, so the program
    // only says so): the folder it was to start in has been made.
    const fs::path home = root_ / "home";
    fs::create_directories(home);
    const Outcome launched =
        Shell("env -i PATH=" + Quote(usr / "bin") + ":/usr/bin:/bin HOME=" + Quote(home) +
              " gio launch " + Quote(usr / "share" / "applications" / "qen-upgrade.desktop") +
              " && sleep 1");
    EXPECT_EQ(launched.status, 0) << launched.output;
    EXPECT_TRUE(fs::is_directory(home / ".local" / "state" / "qen-upgrade"));
  }
  const std::string icon = entry.at("Icon");
  for (int size : IconSizes()) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const fs::path png = usr / "share/icons/hicolor" / folder / "apps" / (icon + ".png");
    EXPECT_EQ(PngSize(png), std::make_pair(size, size)) << png;
  }

  for (const char* page : {"qen-upgrade", "qen-unit-sim"}) {
    const fs::path man = usr / "share/man/man1" / (std::string(page) + ".1.gz");
    const Outcome text = Shell("gzip -dc " + Quote(man));
    ASSERT_EQ(text.status, 0) << man << ": " << text.output;
    std::string title = std::string(".TH ") + page;
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(text.output.rfind(title + " 1", 0), 0u) << text.output.substr(0, 80);
    EXPECT_NE(text.output.find(std::string("qen-upgrade ") + QEN_PROJECT_VERSION),
              std::string::npos);
  }

  const Outcome version = Shell(Quote(usr / "bin" / "qen-upgrade") + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.output.find(std::string("qen-upgrade ") + QEN_PROJECT_VERSION),
            std::string::npos)
      << version.output;
  const Outcome help = Shell(Quote(usr / "bin" / "qen-unit-sim") + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: qen-unit-sim", 0), 0u) << help.output.substr(0, 80);
}

// Removes the package on the way out, whatever the test found.
class Uninstall {
 public:
  ~Uninstall() {
    if (armed) Shell("apt-get purge -y -q -o DPkg::Lock::Timeout=300 qen-upgrade");
  }
  bool armed = false;
};

using Package = Staging;

TEST_F(Package, BuildsInspectsInstallsAndRuns) {
  const fs::path out = root_ / "package";
  const Outcome cpack = Shell(std::string(QEN_CPACK_COMMAND) + " --config " +
                              Quote(binary_ / "CPackConfig.cmake") + " -B " + Quote(out));
  ASSERT_EQ(cpack.status, 0) << cpack.output;
  fs::path deb;
  for (const auto& f : fs::directory_iterator(out)) {
    if (f.path().extension() == ".deb") deb = f.path();
  }
  ASSERT_FALSE(deb.empty()) << cpack.output;

  auto field = [&](const char* name) {
    Outcome r = Shell("dpkg-deb -f " + Quote(deb) + " " + name);
    while (!r.output.empty() && r.output.back() == '\n') r.output.pop_back();
    return r.output;
  };
  EXPECT_EQ(field("Package"), "qen-upgrade");
  EXPECT_EQ(field("Version"), QEN_PROJECT_VERSION);
  const std::string depends = field("Depends");
  for (const char* runtime : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "fonts-dejavu-core"}) {
    EXPECT_NE(depends.find(runtime), std::string::npos) << runtime << " not in " << depends;
  }
  EXPECT_EQ(depends.find("-dev"), std::string::npos) << depends;

  const Outcome contents = Shell("dpkg-deb -c " + Quote(deb));
  ASSERT_EQ(contents.status, 0) << contents.output;
  for (const char* file :
       {"./usr/bin/qen-upgrade", "./usr/bin/qen-unit-sim",
        "./usr/share/applications/qen-upgrade.desktop",
        "./usr/share/icons/hicolor/48x48/apps/qen-upgrade.png",
        "./usr/share/man/man1/qen-upgrade.1.gz", "./usr/share/man/man1/qen-unit-sim.1.gz"}) {
    EXPECT_NE(contents.output.find(std::string(file) + "\n"), std::string::npos) << file;
  }

  if (::geteuid() != 0) GTEST_SKIP() << "installing the package needs root";
  // Builds of this project on the same machine take turns here, so that one
  // does not remove the package while another runs it.
  const int lock = ::open("/tmp/qen-upgrade-package-test.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const Outcome before = Shell("dpkg-query -W -f='${Status}' qen-upgrade");
  if (before.output.find("install ok installed") != std::string::npos) {
    ::close(lock);
    GTEST_SKIP() << "a qen-upgrade package is installed on this machine: left as it is";
  }
  {
    Uninstall uninstall;
    uninstall.armed = true;
    const Outcome install = Shell("apt-get install -y -q -o DPkg::Lock::Timeout=300 " + Quote(deb));
    ASSERT_EQ(install.status, 0) << install.output;
    const Outcome version = Shell("/usr/bin/qen-upgrade --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.output.find(std::string("qen-upgrade ") + QEN_PROJECT_VERSION),
              std::string::npos)
        << version.output;
    const Outcome listed = Shell("dpkg -L qen-upgrade");
    EXPECT_NE(listed.output.find("/usr/share/applications/qen-upgrade.desktop"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists("/usr/bin/qen-upgrade")) << "the package was not removed";
  ::close(lock);
}

}  // namespace
}  // namespace qen
