// The man page and `norvane --help` describe the same program: every option and command of one
// appears in the other.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "ExportWarnings.h"
#include "cli_support.h"
#include "run/RunWarning.h"

using namespace nv;
using namespace nv::clitest;

namespace {

// roff writes a hyphen as "\-".
std::string ManText() {
  // Reads the raw roff source; an empty result is caught by the ASSERT_FALSE in
  // OptionsAgreeWithHelp.
  std::string text = ReadBinaryFile(NORVANE_MANPAGE);
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the backslash is dropped and the hyphen is kept on the next pass, so "\-\-strict"
    // becomes "--strict" and matches the option pattern.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') continue;
    plain.push_back(text[i]);
  }
  return plain;
}

// Collects capture group `group` (0 is the whole match) of every match into a set, so repeated
// mentions become one entry and order does not matter.
std::set<std::string> Matches(const std::string& text, const std::regex& pattern, size_t group = 0) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
    found.insert((*it)[group].str());
  }
  return found;
}

// Two hyphens, then lowercase words joined by single hyphens, such as "--csv-header"; a bare "--"
// does not match.
const std::regex kLongOption(R"(--[a-z]+(-[a-z]+)*)");

}  // namespace

TEST(ManPage, OptionsAgreeWithHelp) {
  CliRun help = Norvane({"--help"});
  ASSERT_EQ(help.exitCode, 0);
  const std::string man = ManText();
  ASSERT_FALSE(man.empty()) << NORVANE_MANPAGE;
  const std::set<std::string> helpOptions = Matches(help.out, kLongOption);
  const std::set<std::string> manOptions = Matches(man, kLongOption);
  // Without this floor, a help text that yields no options would pass both loops with nothing
  // checked.
  EXPECT_GE(helpOptions.size(), 7u);
  // Together the two loops require the two sets to be equal, and each direction names the side the
  // option is missing from.
  for (const std::string& option : helpOptions) EXPECT_TRUE(manOptions.contains(option)) << option << " is not in the man page";
  for (const std::string& option : manOptions) EXPECT_TRUE(helpOptions.contains(option)) << option << " is not in --help";
}

TEST(ManPage, EveryCommandHasItsSection) {
  CliRun help = Norvane({"--help"});
  // Group 1 keeps the word after "norvane ", so a usage line "norvane render ..." gives "render".
  const std::set<std::string> commands = Matches(help.out, std::regex(R"(norvane ([a-z]+))"), 1);
  // The newlines on both sides accept only a .SS line that holds nothing but one lowercase word.
  const std::set<std::string> sections = Matches(ManText(), std::regex(R"(\n\.SS ([a-z]+)\n)"), 1);
  EXPECT_GE(commands.size(), 4u);
  for (const std::string& command : commands) {
    EXPECT_TRUE(sections.contains(command)) << "no section for " << command;
    EXPECT_NE(ManText().find(".B norvane " + command), std::string::npos) << command << " is not in the synopsis";
  }
}

TEST(ManPage, StrictListsEveryCodeItCounts) {
  const std::string man = ManText();
  // The --strict entry is found by its first line, and its text runs to the next .TP paragraph or,
  // if none follows, to the end of the page.
  const size_t strict = man.find(".B --strict\nExits with 3");
  ASSERT_NE(strict, std::string::npos);
  const std::string section = man.substr(strict, man.find("\n.TP", strict) - strict);
  for (std::string_view code : RunWarning::Codes()) {
    EXPECT_NE(section.find(std::string(code)), std::string::npos) << code << " is not listed under --strict";
  }
  for (std::string_view code : {"text-clipped", "glyph-missing", "image-missing", "barcode-error", "barcode-clipped",
                                "unknown-kind", "bad-box", "bad-object"}) {
    // Each listed code must be one ExportWarnings counts as lost content, so this list cannot hold
    // a code --strict would ignore.
    EXPECT_TRUE(out::ExportWarnings::IsContentLost(code)) << code;
    EXPECT_NE(section.find(std::string(code)), std::string::npos) << code << " is not listed under --strict";
  }
}
