// The README and the guides under docs/ link to each other, to files of the
// repository and to headings of their own: a guide renamed, a heading
// reworded or a picture moved leaves a link that leads nowhere. Every
// relative link must reach an existing file, and every #anchor a heading
// of the file it names.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qen {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The anchor a Markdown renderer gives a heading: lower case, punctuation
// dropped, spaces as hyphens.
std::string Anchor(const std::string& heading) {
  std::string out;
  for (unsigned char c : heading) {
    if (std::isalnum(c)) {
      out += static_cast<char>(std::tolower(c));
    } else if (c == ' ' || c == '-') {
      out += '-';
    } else if (c == '_') {
      out += '_';
    }
  }
  return out;
}

// The anchors of a Markdown file's headings, outside code blocks.
std::set<std::string> Anchors(const std::string& text) {
  std::set<std::string> anchors;
  std::istringstream in(text);
  bool fenced = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (fenced || line.empty() || line[0] != '#') continue;
    const size_t start = line.find_first_not_of('#');
    if (start == std::string::npos || line[start] != ' ') continue;
    anchors.insert(Anchor(line.substr(start + 1)));
  }
  return anchors;
}

struct Link {
  std::string target;  // the file, relative to the linking file; empty: itself
  std::string anchor;  // after '#', or empty
};

// Relative links ([text](target) and ![alt](target)) of a Markdown file;
// indented code blocks and code quotes are left out, where brackets are
// shell, not links.
std::vector<Link> RelativeLinks(const std::string& text) {
  std::vector<Link> links;
  static const std::regex kLink(R"(\]\(([^)\s]+)\))");
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("    ", 0) == 0) continue;
    const std::string prose = std::regex_replace(line, std::regex("`[^`]*`"), "");
    for (std::sregex_iterator it(prose.begin(), prose.end(), kLink), end; it != end; ++it) {
      const std::string target = (*it)[1];
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
      const size_t hash = target.find('#');
      links.push_back({target.substr(0, hash),
                       hash == std::string::npos ? std::string() : target.substr(hash + 1)});
    }
  }
  return links;
}

fs::path SourceDir() {
  const char* dir = std::getenv("QEN_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path();
}

std::vector<fs::path> Documents(const fs::path& source) {
  std::vector<fs::path> docs = {source / "README.md"};
  for (const auto& entry : fs::directory_iterator(source / "docs")) {
    if (entry.path().extension() == ".md") docs.push_back(entry.path());
  }
  return docs;
}

TEST(Docs, EveryRelativeLinkReachesAFileAndEveryAnchorAHeading) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "run through ctest";
  ASSERT_TRUE(fs::is_directory(source / "docs"));
  size_t checked = 0;
  for (const fs::path& doc : Documents(source)) {
    const std::string text = ReadFile(doc);
    for (const Link& link : RelativeLinks(text)) {
      ++checked;
      const fs::path target =
          link.target.empty() ? doc : (doc.parent_path() / link.target).lexically_normal();
      const std::string where = doc.filename().string() + " -> " + link.target + "#" + link.anchor;
      ASSERT_TRUE(fs::exists(target)) << where;
      EXPECT_EQ(target.string().rfind(source.string(), 0), 0u) << where << " leaves the repository";
      if (!link.anchor.empty()) {
        ASSERT_EQ(target.extension(), ".md") << where;
        EXPECT_EQ(Anchors(ReadFile(target)).count(link.anchor), 1u) << where << ": no such heading";
      }
    }
  }
  // The README links every guide, so there is something to check.
  EXPECT_GE(checked, Documents(source).size() - 1);
}

TEST(Docs, TheReadmeLinksEveryGuideAndShowsItsPicture) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "run through ctest";
  const std::string readme = ReadFile(source / "README.md");
  std::set<std::string> linked;
  for (const Link& link : RelativeLinks(readme)) linked.insert(link.target);
  for (const fs::path& doc : Documents(source)) {
    if (doc.filename() == "README.md") continue;
    EXPECT_EQ(linked.count("docs/" + doc.filename().string()), 1u)
        << doc.filename() << " is not linked from the README";
  }
  // The picture on the first screen is a PNG in the repository.
  static const std::regex kImage(R"(!\[[^\]]*\]\(([^)]+)\))");
  std::smatch image;
  ASSERT_TRUE(std::regex_search(readme, image, kImage)) << "the README shows no picture";
  const std::string png = ReadFile(source / image[1].str());
  ASSERT_GE(png.size(), 8u) << image[1];
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << image[1];
}

// The link reader and the anchor rule on a small document: links in code
// are not links, anchors follow the headings' words.
TEST(Docs, LinksInCodeAreNotLinksAndAnchorsFollowTheHeadings) {
  const std::string doc =
      "# The developer's house\n"
      "## Building and testing\n"
      "See [Windows](windows.md#the-simulated-unit) and [below](#building-and-testing).\n"
      "    echo x > build/a](b)\n"
      "`a[0](1)` is code, ![pic](images/a.png) is not, [web](https://example.invalid/x)\n"
      "```\n"
      "# not a heading\n"
      "```\n";
  const std::vector<Link> links = RelativeLinks(doc);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].target, "windows.md");
  EXPECT_EQ(links[0].anchor, "the-simulated-unit");
  EXPECT_EQ(links[1].target, "");
  EXPECT_EQ(links[1].anchor, "building-and-testing");
  EXPECT_EQ(links[2].target, "images/a.png");
  EXPECT_EQ(Anchors(doc), (std::set<std::string>{"the-developers-house", "building-and-testing"}));
}

}  // namespace
}  // namespace qen
