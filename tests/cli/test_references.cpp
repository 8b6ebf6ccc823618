// The references a user learns the format from: docs/templates.md is the generated reference
// (committed, and compared here), its examples pass `check`; every example of docs/formulas.md
// evaluates to the value it shows, and every function of the library is listed there.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "HelpCommand.h"
#include "Json.h"
#include "TemplateReference.h"
#include "TemplateSchema.h"
#include "cli_support.h"
#include "formula/TFuncFormulas.h"

using namespace nv;
using namespace nv::clitest;
using nv::cli::TemplateReference;

namespace {

// Paths are taken relative to the NORVANE_DOCS folder.
std::string Doc(const std::string& name) { return ReadBinaryFile(std::string(NORVANE_DOCS) + "/" + name); }

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  // Starts after the leading '|'; each later '|' closes a cell and text after the last one is
  // dropped, so "| `a` | `b` |" gives "`a`" and "`b`".
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '|') {
      cells.push_back(AllTrim(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// Code cells are wrapped in backticks, so a cell shorter than two characters is never code.
bool Quoted(const std::string& cell) { return cell.size() >= 2 && cell.front() == '`' && cell.back() == '`'; }

std::string Unquoted(const std::string& cell) { return cell.substr(1, cell.size() - 2); }

// The (formula, shown value) pairs of the example tables: rows whose last two cells are code.
std::vector<std::pair<std::string, std::string>> FormulaExamples(const std::string& doc) {
  std::vector<std::pair<std::string, std::string>> examples;
  std::istringstream lines(doc);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] != '|') continue;
    const std::vector<std::string> cells = Cells(line);
    // Rows of exactly three cells are never read as examples; separator rows fail the quote check
    // below.
    if (cells.size() < 2 || cells.size() == 3) continue;
    const std::string& formula = cells[cells.size() - 2];
    const std::string& shown = cells.back();
    // The pair is taken from the last two cells, so rows with more columns still give a formula
    // and its value.
    if (Quoted(formula) && Quoted(shown)) examples.emplace_back(Unquoted(formula), Unquoted(shown));
  }
  return examples;
}

// The ```json blocks that hold a whole template.
std::vector<std::string> TemplateBlocks(const std::string& doc) {
  std::vector<std::string> blocks;
  size_t at = 0;
  while ((at = doc.find("```json\n{", at)) != std::string::npos) {
    // Skips the 8 characters of "```json\n" so the block starts at its opening brace.
    const size_t start = at + 8;
    // If no closing fence follows, the block runs to the end, and the next search from npos ends
    // the loop.
    const size_t end = doc.find("\n```", start);
    blocks.push_back(doc.substr(start, end - start));
    at = end;
  }
  return blocks;
}

}  // namespace

TEST(TemplateReference, TheCommittedCopyIsTheGeneratedOne) {
  // Compared with == so a failure prints only the hint and not both documents.
  EXPECT_TRUE(TemplateReference::Build() == Doc("templates.md"))
      << "docs/templates.md is out of date: build/tools/norvane help templates > docs/templates.md";
}

TEST(TemplateReference, ItsTemplatesPassTheCheck) {
  const std::vector<std::string> blocks = TemplateBlocks(Doc("templates.md"));
  // The reference holds exactly two template examples, and each must pass check.
  ASSERT_EQ(blocks.size(), 2u);
  for (const std::string& block : blocks) {
    const std::string file = TempWith(block);
    CliRun run = Norvane({"check", file});
    EXPECT_EQ(run.exitCode, 0) << block << "\n" << run.out << run.err;
    DeleteFile(file);
  }
}

TEST(FormulaReference, EveryExampleGivesTheValueItShows) {
  const std::vector<std::pair<std::string, std::string>> examples = FormulaExamples(Doc("formulas.md"));
  // Guards against a table layout the parser does not read, where no example would be checked at
  // all.
  ASSERT_GE(examples.size(), 50u);
  for (const auto& [formula, shown] : examples) {
    CliRun run = Norvane({"eval", formula});
    ASSERT_EQ(run.exitCode, 0) << formula;
    EXPECT_FALSE(HGet(run.json, "lError").IsTrue()) << formula << ": " << run.out;
    // The value is compared as encoded JSON, so a string shown in the reference must carry its
    // double quotes.
    EXPECT_EQ(EncodeJson(HGet(run.json, "valor")), shown) << formula;
  }
}

TEST(FormulaReference, EveryFunctionIsListed) {
  const std::string doc = Doc("formulas.md");
  auto library = TFuncFormulas::New();
  // The values of hFunciones are the names looked for, each as "`Name(" in the reference.
  for (const auto& entry : library->hFunciones.AsHash()) {
    const std::string name = ValueString(entry.second);
    EXPECT_NE(doc.find("`" + name + "("), std::string::npos) << name << " is not in docs/formulas.md";
  }
  library->End();
  // These names are checked as well, on top of those held in the library's hash.
  for (const char* name : {"Page", "TotalPages", "LastPage", "PageBy", "TotalPagesBy", "LastPageBy", "Sum",
                           "RecNo", "RecCount", "IsFirstRecord", "IsLastRecord", "Previous", "Next",
                           "GroupChanged", "AskString", "ProjectPath", "IIF"}) {
    EXPECT_NE(doc.find("`" + std::string(name) + "("), std::string::npos) << name << " is not in docs/formulas.md";
  }
}

TEST(HelpCommand, PrintsTheReferencesAndTheSchema) {
  CliRun templates = Norvane({"help", "templates"});
  EXPECT_EQ(templates.exitCode, 0);
  EXPECT_TRUE(templates.out == Doc("templates.md"));
  CliRun formulas = Norvane({"help", "formulas"});
  EXPECT_EQ(formulas.exitCode, 0);
  EXPECT_TRUE(formulas.out == Doc("formulas.md"));
  CliRun schema = Norvane({"schema"});
  EXPECT_EQ(schema.exitCode, 0);
  // Both sides go through EncodeJson, so key order and layout are compared the same way.
  EXPECT_EQ(EncodeJson(schema.json), EncodeJson(cli::TemplateSchema::Build()));
  CliRun usage = Norvane({"help"});
  EXPECT_EQ(usage.exitCode, 0);
  EXPECT_NE(usage.out.find("norvane help [templates|formulas]"), std::string::npos);
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"help", "tables"},
                                                std::vector<std::string>{"help", "templates", "x"},
                                                std::vector<std::string>{"schema", "x"}}) {
    // An unknown topic, an extra argument after a topic, and any argument to schema are all usage
    // errors.
    EXPECT_EQ(Norvane(wrong).exitCode, 2) << wrong.back();
  }
}
