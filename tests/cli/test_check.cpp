// `norvane check` on the examples and on a corpus of broken templates (tests/cli/check/): what it
// finds, where it says it is, and its exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <filesystem>

#include "TemplateCheck.h"
#include "cli_support.h"

using namespace nv;
using namespace nv::clitest;

namespace {

// Joins the folder named by the NORVANE_CHECK_CORPUS macro with a file name, so
// Corpus("clean.json") yields that folder followed by "/clean.json"; Corpus("broken/" + name +
// ".json") reaches one level deeper.
std::string Corpus(const std::string& name) { return std::string(NORVANE_CHECK_CORPUS) + "/" + name; }

// Runs check with --json so a test can compare the parsed problems instead of the lines for
// people; an empty data argument leaves --data out, and the template is then checked without any
// data.
CliRun CheckJson(const std::string& file, const std::string& data = "") {
  std::vector<std::string> args = {"check", file, "--json"};
  // The flag and its path are appended together, so --data never appears without a value;
  // UsageAndInputErrors shows that a bare --data exits 2.
  if (!data.empty()) args.insert(args.end(), {"--data", data});
  return Norvane(args);
}

// Each problem as "code index member@position".
std::vector<std::string> Where(const CliRun& run) {
  std::vector<std::string> out;
  const Value problems = HGet(run.json, "problems");
  // With no "problems" array, for instance when the program stopped before writing its report, the
  // list stays empty, so the comparison that follows fails with an empty list instead of crashing.
  if (!problems.IsArray()) return out;
  for (const Value& p : problems.AsArray()) {
    // A problem on an object whose member is empty reads "invalid-object 3 @0"; index 0 is the
    // template itself and objects count from 1, so the only object in aObjects is reported as
    // index 1.
    out.push_back(ValueString(HGet(p, "code")) + " " + std::to_string(ValueInt(HGet(p, "index"))) + " " +
                  ValueString(HGet(p, "member")) + "@" + std::to_string(ValueInt(HGet(p, "position"))));
  }
  return out;
}

// Messages come in report order, so Messages(run)[i] describes the same problem as the i-th entry
// of Where or Paths.
std::vector<std::string> Messages(const CliRun& run) {
  std::vector<std::string> out;
  const Value problems = HGet(run.json, "problems");
  if (!problems.IsArray()) return out;
  for (const Value& p : problems.AsArray()) out.push_back(ValueString(HGet(p, "message")));
  return out;
}

// Each problem as "code path@position".
std::vector<std::string> Paths(const CliRun& run) {
  std::vector<std::string> out;
  const Value problems = HGet(run.json, "problems");
  if (!problems.IsArray()) return out;
  for (const Value& p : problems.AsArray()) {
    // Uses the full JSON path from the template root, e.g. "bad-value aObjects[0].cHeightMode@0",
    // instead of an object index plus a member name.
    out.push_back(ValueString(HGet(p, "code")) + " " + ValueString(HGet(p, "path")) + "@" +
                  std::to_string(ValueInt(HGet(p, "position"))));
  }
  return out;
}

using Strings = std::vector<std::string>;

}  // namespace

// In the people's format a passing check writes nothing to standard output; the list mixes
// templates with data and one template checked without data.
TEST(CliCheck, ExamplesAndCleanTemplatesPassWithoutOutput) {
  for (const auto& [file, data] : std::vector<std::pair<std::string, std::string>>{
           {Example("labels/template.json"), Example("labels/data.json")},
           {Example("report/template.json"), Example("report/data.json")},
           {Corpus("clean.json"), Corpus("clean.data.json")},
           {Corpus("older_clean.json"), ""}}) {
    std::vector<std::string> args = {"check", file};
    if (!data.empty()) args.insert(args.end(), {"--data", data});
    CliRun run = Norvane(args);
    // The failure message carries the file and both streams, so it shows which template failed and
    // what check said about it.
    EXPECT_EQ(run.exitCode, 0) << file << "\n" << run.out << run.err;
    EXPECT_EQ(run.out, "") << file;
  }
  // In JSON mode a clean template still gets a report, and its problems array is empty.
  CliRun json = CheckJson(Corpus("clean.json"), Corpus("clean.data.json"));
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_EQ(HGet(json.json, "problems").Len(), 0u) << json.out;
}

TEST(CliCheck, UnknownTypesAndNonObjectsAreReportedWithTheNearestType) {
  CliRun run = CheckJson(Corpus("unknown_types.json"));
  EXPECT_EQ(run.exitCode, 1);
  // Objects 1 and 2 get unknown-type at member cType, and object 3, which is not an object at all,
  // gets invalid-object with no member.
  EXPECT_EQ(Where(run), (Strings{"unknown-type 1 cType@0", "unknown-type 2 cType@0", "invalid-object 3 @0"}));
  EXPECT_EQ(Messages(run)[0], "unknown object type \"TTexto\"; a run drops the object; nearest known type \"TText\"");
  EXPECT_EQ(Messages(run)[1], "no object type (cType); a run drops the object");
  // Item counts from 1, as the page tests below also show, so this reads the first problem, which
  // names the object "titulo" it belongs to.
  EXPECT_EQ(ValueString(HGet(HGet(run.json, "problems").Item(1), "object")), "titulo");
}

TEST(CliCheck, KeysNoLoaderReadsSuggestTheNearestKey) {
  CliRun run = CheckJson(Corpus("typo_keys.json"));
  EXPECT_EQ(run.exitCode, 1);
  // The text object reads its own keys in any letter case ("CTEXTALIGN"); the base keys only as
  // written, so "nleft" is lost on a rectangle.
  EXPECT_EQ(Where(run), (Strings{"unknown-key 0 nPaperHieght@0", "unknown-key 0 hLabelLayout.nColumn@0",
                                 "unknown-key 1 cTxt@0", "unknown-key 2 nleft@0"}));
  // The nearest key differs only in its letter case for "nleft" -> "nLeft", which the base keys do
  // not accept.
  EXPECT_EQ(Messages(run)[2], "unknown key \"cTxt\"; nearest known key \"cText\"");
  EXPECT_EQ(Messages(run)[3], "unknown key \"nleft\"; nearest known key \"nLeft\"");
}

TEST(CliCheck, FormulasThatCannotBeAnalysedGiveMemberAndPosition) {
  CliRun run = CheckJson(Corpus("bad_formulas.json"));
  EXPECT_EQ(run.exitCode, 1);
  // Position counts characters of the formula from 1, while 0 marks a problem that lies outside
  // any formula; user variables under hUserVars and layer conditions under hLayers belong to the
  // template, index 0.
  EXPECT_EQ(Where(run), (Strings{"formula 0 hUserVars.MAL.formula@1", "formula 0 hLayers[1].cCondition@16",
                                 "formula 1 cText@11", "formula 1 cCondition@29", "formula 2 cText@1",
                                 "formula 2 cTextColorFormula@1", "formula 3 cText@4",
                                 "formula 3 cBackgroundColorFormula@1"}));
  // The messages line up one to one with the paths above; a formula the analyser cannot parse at
  // all reports the unparsed rest, such as "* 2".
  EXPECT_EQ(Messages(run), (Strings{"unknown function FROBNICATE", "a parenthesis is never closed",
                                    "a parenthesis is never closed", "unknown function FROBNICATE",
                                    "a text opened by ' is never closed", "IIF takes 3 arguments, got 2",
                                    "cannot be analysed: * 2", "cannot be analysed: DATOS.A $$ DATOS.B"}));
}

TEST(CliCheck, DeeplyNestedFormulaIsRefusedInOnePass) {
  // 400 KB of parentheses once kept check (and render) busy for minutes.
  const std::string nested = std::string(200'000, '(') + "1" + std::string(200'000, ')');
  // Builds in memory a TDocument whose only object is a TText holding the nested formula, writes
  // it to a temporary file and deletes it before the expectations run.
  Value text = Value::NewHash();
  text.Set("cType", Value("TText"));
  text.Set("cText", Value(nested));
  Value document = Value::NewHash();
  document.Set("cType", Value("TDocument"));
  document.Set("aObjects", Value::FromArray({text}));
  const std::string file = TempWith(EncodeJson(document));
  CliRun run = CheckJson(file);
  DeleteFile(file);
  EXPECT_EQ(run.exitCode, 1);
  // The analysis stops at the depth limit and reports it once, not once for each unclosed level.
  EXPECT_EQ(Messages(run), (Strings{"parentheses nested deeper than 200"}));
  // The 201st "(" is the first one deeper than 200, and it stands at character 201, counting from
  // 1; the text is object 1.
  EXPECT_EQ(Where(run), (Strings{"formula 1 cText@201"}));
}

TEST(CliCheck, VariablesAreCheckedAgainstTheDataOnlyWhenGiven) {
  CliRun without = CheckJson(Corpus("variables.json"));
  // Without data the template's data variables are not checked, so the same file passes with exit
  // 0.
  EXPECT_EQ(without.exitCode, 0) << without.out;

  // Data variables, the first detail record's fields and the template's user variables ("@TOTAL")
  // are defined; a misspelt data variable and an unknown "@" name are not.
  CliRun with = CheckJson(Corpus("variables.json"), Corpus("variables.data.json"));
  EXPECT_EQ(with.exitCode, 1);
  // Objects 1 and 2 each hold one undefined variable, at characters 23 and 19 of their cText.
  EXPECT_EQ(Where(with), (Strings{"unknown-variable 1 cText@23", "unknown-variable 2 cText@19"}));
  EXPECT_EQ(Messages(with)[0], "variable DATOS.CLIENTA is defined neither by the data nor by the template");
}

TEST(CliCheck, LabelLayoutsAndObjectsMustFitThePaper) {
  CliRun labels = CheckJson(Corpus("geometry.json"));
  EXPECT_EQ(labels.exitCode, 1);
  // The label layout problem belongs to the template, index 0; objects 2 and 3 lie outside the
  // label.
  EXPECT_EQ(Where(labels), (Strings{"label-layout 0 hLabelLayout@0", "outside-paper 2 @0", "outside-paper 3 @0"}));
  // The first label ends at 105 mm across, past the paper's 100 mm, while its 40 mm height fits in
  // the paper's 50.
  EXPECT_EQ(Messages(labels)[0], "the paper (100 x 50 mm) cannot hold one label: the first label ends at 105 x 40 mm");
  // The object spans 80..100 mm across, past the label's 90 mm width.
  EXPECT_EQ(Messages(labels)[1], "does not fit the label (90 x 40 mm): it spans 80..100 x 5..10 mm");

  // On continuous paper only the width binds.
  CliRun continuous = CheckJson(Corpus("continuous.json"));
  // Only object 2 is reported here; the object that falls outside only in height is not.
  EXPECT_EQ(Where(continuous), (Strings{"outside-paper 2 @0"}));
}

// Lines for people read "file: template, member at N: message" or "file: object N \"name\" (Type),
// member at N: message"; a position of 0 leaves out the " at N" part.
TEST(CliCheck, LinesForPeopleNameFileObjectMemberAndPosition) {
  const std::string file = Corpus("bad_formulas.json");
  CliRun run = Norvane({"check", file});
  EXPECT_EQ(run.exitCode, 1);
  // Only the first line is compared, cut at the first newline.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            file + ": template, hUserVars.MAL.formula at 1: unknown function FROBNICATE");
  // The newlines before and after make the search match a whole line, not a fragment of a longer
  // one.
  EXPECT_NE(run.out.find("\n" + file + ": object 1 \"abierto\" (TText), cText at 11: a parenthesis is never closed\n"),
            std::string::npos)
      << run.out;
  CliRun document = Norvane({"check", Corpus("typo_keys.json")});
  EXPECT_EQ(document.out.substr(0, document.out.find('\n')),
            Corpus("typo_keys.json") +
                ": template, nPaperHieght: unknown key \"nPaperHieght\"; nearest known key \"nPaperHeight\"");
}

TEST(CliCheck, UsageAndInputErrors) {
  // Each is a usage error: no template, two templates, --options given to check, --json given to
  // render, and --data without a path.
  for (const Strings& args : {Strings{"check"}, Strings{"check", "a.json", "b.json"}, Strings{"check", "a.json", "--options", "o.json"},
                              Strings{"render", Example("labels/template.json"), "--json"}, Strings{"check", "a.json", "--data"}}) {
    CliRun run = Norvane(args);
    EXPECT_EQ(run.exitCode, 2) << args.back();
    EXPECT_NE(run.err.find("usage:"), std::string::npos);
  }
  // A missing template is an input error, so it exits 1 rather than 2 and writes one line on
  // standard error.
  CliRun missing = Norvane({"check", Corpus("no_such_template.json")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "norvane: " + Corpus("no_such_template.json") + ": no such file\n");

  // A syntax error names its line and column.
  const std::string broken = TempWith("{\n  \"aObjects\": [\n    {\"cType\": \"TText\",}\n  ]\n}\n");
  CliRun syntax = Norvane({"check", broken});
  EXPECT_EQ(syntax.exitCode, 1);
  // The comparison stops before " column", so the line number is pinned but the column is not.
  EXPECT_EQ(syntax.err.substr(0, syntax.err.find(" column")),
            "norvane: " + broken + ": not valid JSON (line 3,")
      << syntax.err;
  DeleteFile(broken);

  // With "-" the template is read from standard input, and the report names its file "standard
  // input" instead of a path.
  CliRun fromStdin = Norvane({"check", "-", "--json"}, Corpus("typo_keys.json"));
  EXPECT_EQ(fromStdin.exitCode, 1);
  EXPECT_EQ(ValueString(HGet(fromStdin.json, "file")), "standard input");
}

TEST(CliCheck, ACleanGroupedTableAndTheInvoicePass) {
  for (const auto& [file, data] : std::vector<std::pair<std::string, std::string>>{
           {Corpus("table_clean.json"), Corpus("table.data.json")},
           {Example("invoice/template.json"), Example("invoice/data.json")}}) {
    // Both templates must pass with their data given, so the variable checks run on them as well.
    CliRun run = CheckJson(file, data);
    EXPECT_EQ(run.exitCode, 0) << file << "\n" << run.out;
  }
}

// Each template of broken/ holds one fault, which check finds at its JSON path; the schema test
// refuses every one of them too.
TEST(CliCheck, EachBrokenTemplateIsFoundAtItsPath) {
  // The first line of the detail section of the first object, shared by most expected paths below.
  const std::string detail = "aObjects[0].hSections.detail.aLines[0]";
  const std::vector<std::pair<std::string, std::string>> corpus = {
      {"bad_alignment", "bad-value " + detail + ".aCells[0].hContent.hObject.cTextAlign@0"},
      {"bad_height_mode", "bad-value aObjects[0].cHeightMode@0"},
      {"bad_label_flow", "bad-value hLabelLayout.cFlow@0"},
      {"cell_key_typo", "unknown-key " + detail + ".aCells[0].hContent.hObject.cTxt@0"},
      {"cells_not_a_list", "wrong-type aObjects[0].hSections.footer.aLines[0].aCells@0"},
      {"group_key_typo", "unknown-key aObjects[0].hGroup.cBreakExpresion@0"},
      {"line_key_typo", "unknown-key " + detail + ".nHieght@0"},
      {"opacity_out_of_range", "out-of-range " + detail + ".hBackground.nFillOpacity@0"},
      {"unknown_barcode_type", "bad-value " + detail + ".aCells[1].hContent.hObject.cBarcodeType@0"},
      {"unknown_cell_type", "unknown-type " + detail + ".aCells[1].hContent.cType@0"},
      {"unknown_object_type", "unknown-type aObjects[1].cType@0"},
      {"unknown_section", "unknown-key aObjects[0].hSections.summary@0"},
      {"wrong_type_height", "wrong-type " + detail + ".nHeight@0"},
  };
  // Comparing with a one-entry list also fails when check finds anything besides the one planted
  // fault.
  for (const auto& [name, where] : corpus) {
    CliRun run = CheckJson(Corpus("broken/" + name + ".json"));
    EXPECT_EQ(run.exitCode, 1) << name;
    EXPECT_EQ(Paths(run), Strings{where}) << name << "\n" << run.out;
  }
  // Besides its path, each message says what a run does with the bad value and suggests the
  // nearest valid one.
  CliRun cell = CheckJson(Corpus("broken/unknown_cell_type.json"));
  EXPECT_EQ(Messages(cell)[0],
            "unknown cell content type \"TBarCode\"; a run leaves the cell empty; nearest known type \"TBarcode\"");
  CliRun barcode = CheckJson(Corpus("broken/unknown_barcode_type.json"));
  // Only the start of the message is pinned; whatever follows is free to change.
  EXPECT_TRUE(Messages(barcode)[0].starts_with("unknown barcode type \"Code39\"; the engine makes \"EAN13\""))
      << Messages(barcode)[0];
  CliRun range = CheckJson(Corpus("broken/opacity_out_of_range.json"));
  EXPECT_EQ(Messages(range)[0], "2 is outside 0..1; a run uses 1");
  // The lines for people name the object and the path inside it.
  CliRun lines = Norvane({"check", Corpus("broken/line_key_typo.json")});
  // Here the path starts inside the object: aObjects[0] in the JSON path becomes "object 1" in the
  // people's line.
  EXPECT_EQ(lines.out, Corpus("broken/line_key_typo.json") + ": object 1 \"lineas\" (TTable), " +
                           "hSections.detail.aLines[0].nHieght: unknown key \"nHieght\"; nearest known key \"nHeight\"\n");
}

TEST(CliCheck, TableFormulasAndAccumulatorsAreReadInEveryMember) {
  CliRun run = CheckJson(Corpus("table_problems.json"));
  EXPECT_EQ(run.exitCode, 1);
  const std::string detail = "aObjects[0].hSections.detail.aLines[0].";
  const std::string group = "aObjects[0].hSections.groupHeader.aLines[0].";
  // Group break expressions and the group header are reported before the detail line; the reset of
  // an unknown accumulator is not a formula, so its position is 0.
  EXPECT_EQ(Paths(run), (Strings{"formula aObjects[0].hGroup.aBreakExpressions[1]@1",
                                 "formula " + group + "cGroupExpression@1",
                                 "unknown-accumulator " + group + "aResetAcumuladores[1]@0",
                                 "formula " + detail + "hBackground.cColorFormula@1",
                                 "formula " + detail + "aCells[0].hContent.hObject.cText@6",
                                 "formula " + detail + "cConditionFormula@1"}))
      << run.out;
  // Accumulator names are looked up in the template's hAcumVars.
  EXPECT_EQ(Messages(run)[2], "accumulator \"Subtotl\" is not defined by the template (hAcumVars)");
  EXPECT_EQ(Messages(run)[5], "unknown function FROBNICATE");
}

TEST(CliCheck, CellFormulasAreCheckedAgainstTheDataAndTheDetailFields) {
  CliRun without = CheckJson(Corpus("table_variables.json"));
  // Without data the cell formulas' variables are not checked, so the template passes.
  EXPECT_EQ(without.exitCode, 0) << without.out;
  CliRun with = CheckJson(Corpus("table_variables.json"), Corpus("table.data.json"));
  EXPECT_EQ(with.exitCode, 1);
  // The detail line and the group footer cells each reference one variable that neither the data
  // nor the detail fields define.
  EXPECT_EQ(Paths(with), (Strings{"unknown-variable aObjects[0].hSections.detail.aLines[0].aCells[0].hContent.hObject.cText@22",
                                  "unknown-variable aObjects[0].hSections.groupFooter.aLines[0].aCells[0].hContent.hObject.cText@5"}))
      << with.out;
}

TEST(CliCheck, AStartPositionMustBeOnTheSheet) {
  // The example sheet holds 3 x 8 labels.
  EXPECT_EQ(CheckJson(Example("labels/template.json")).exitCode, 0);
  // 1 and 24 are the two ends of the valid range for a 3 x 8 sheet.
  for (const char* start : {"1", "24"}) {
    CliRun run = Norvane({"check", Example("labels/template.json"), "--start", start, "--json"});
    EXPECT_EQ(run.exitCode, 0) << start << run.out;
  }
  CliRun past = Norvane({"check", Example("labels/template.json"), "--start", "25", "--json"});
  EXPECT_EQ(past.exitCode, 1);
  // A start past the sheet is a template problem found by check, reported at hLabelLayout with
  // exit 1.
  EXPECT_EQ(Paths(past), Strings{"label-start hLabelLayout@0"});
  EXPECT_EQ(Messages(past)[0], "start position 25 is outside the sheet's 24 label positions (1..24)");
  // Start 0 is refused as a usage error (exit 2) before any template check runs, unlike 25.
  EXPECT_EQ(Norvane({"check", Example("labels/template.json"), "--start", "0"}).exitCode, 2);
  // A start position written into the layout is a run option, and check says which flag gives it.
  const std::string misplaced =
      TempWith(R"({"cDocumentKind": "label", "hLabelLayout": {"nEtiquetaInicial": 3, "nStartLabel": 2, "nCopies": 2}})");
  CliRun run = CheckJson(misplaced);
  EXPECT_EQ(Messages(run),
            (Strings{"unknown key \"nEtiquetaInicial\"; it is a run option: give it as --start N to render",
                     "unknown key \"nStartLabel\"; it is a run option: give it as --start N to render",
                     "unknown key \"nCopies\"; it is a run option: give it as --copies N (hLabelLayout.cCopiesField "
                     "names a field with each record's count) to render"}));
  DeleteFile(misplaced);
}

// The seeds and regressions of the run and table fuzz targets are hostile templates: check reads
// each without failing, whatever it finds.
TEST(CliCheck, HostileTemplatesAreReadWithoutFailing) {
  // The fuzz folder sits next to the examples folder, in the same parent.
  const std::filesystem::path fuzz = std::filesystem::path(NORVANE_EXAMPLES).parent_path() / "fuzz";
  size_t checked = 0;
  for (const char* folder : {"corpus/fuzz_table", "corpus/fuzz_run", "regressions/fuzz_table", "regressions/fuzz_run"}) {
    // With the error_code overload, a folder that cannot be opened yields no entries instead of
    // throwing; the count checked below is what catches that.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fuzz / folder, error)) {
      bool ok = false;
      const Value input = DecodeJson(ReadBinaryFile(entry.path().string()), ok);
      // Files that do not decode, or that decode to something other than an object, are skipped
      // and not counted.
      if (!ok || !input.IsHash()) continue;
      // A run target's input holds the template and its data; a table target's is the template.
      const Value tmpl = HGet(input, "template").IsHash() ? HGet(input, "template") : input;
      const Value data = HGet(input, "data").IsHash() ? HGet(input, "data") : Value::NewHash();
      // Calls the checker in-process rather than through the program, so any exception it throws
      // fails this test at that file.
      EXPECT_NO_THROW(cli::TemplateCheck::Run(tmpl, data, 3)) << entry.path();
      ++checked;
    }
  }
  // At least 10 files must have been read, so the test cannot pass with empty or missing folders.
  EXPECT_GE(checked, 10u);
}
