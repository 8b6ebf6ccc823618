// The label flags of `norvane render` run as a user runs them: --start, --copies (and the
// per-record count of a layout's cCopiesField) and --outline, with exact pages and objects.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli_support.h"

using namespace nv;
using namespace nv::clitest;

namespace {

// The (record, slot) of each label placed on each page, in page order: one entry per label, not
// per object.
using Placements = std::vector<std::vector<std::pair<int64_t, int64_t>>>;

Placements LabelsOf(const CliRun& run) {
  Placements out;
  const Value pages = HGet(run.json, "paginas");
  if (!pages.IsArray()) return out;
  for (const Value& page : pages.AsArray()) {
    std::set<std::pair<int64_t, int64_t>> seen;
    std::vector<std::pair<int64_t, int64_t>> labels;
    for (const Value& object : HGet(page, "objetos").AsArray()) {
      const Value tag = HGet(object, "debugEtiqueta");
      if (!tag.IsHash()) continue;
      std::pair<int64_t, int64_t> label{ValueInt(HGet(tag, "nRegistro")), ValueInt(HGet(tag, "nSlot"))};
      if (seen.insert(label).second) labels.push_back(label);
    }
    out.push_back(labels);
  }
  return out;
}

CliRun RenderLabels(std::vector<std::string> flags, const std::string& tmpl = Example("labels/template.json"),
                    const std::string& data = Example("labels/data.json")) {
  std::vector<std::string> args = {"render", tmpl, "--data", data};
  args.insert(args.end(), flags.begin(), flags.end());
  return Norvane(args);
}

}  // namespace

TEST(LabelFlags, StartPlacesTheFirstLabelAndCountsTheSheets) {
  // 50 records on sheets of 3 x 8 starting at position 20: 5 + 24 + 21 labels.
  CliRun run = RenderLabels({"--start", "20"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Placements labels = LabelsOf(run);
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].size(), 5u);
  EXPECT_EQ(labels[0].front(), (std::pair<int64_t, int64_t>{1, 20}));
  EXPECT_EQ(labels[0].back(), (std::pair<int64_t, int64_t>{5, 24}));
  EXPECT_EQ(labels[1].front(), (std::pair<int64_t, int64_t>{6, 1}));
  EXPECT_EQ(labels[2].size(), 21u);
  // The last position of the sheet is allowed; one past it is a usage error naming the sheet.
  EXPECT_EQ(LabelsOf(RenderLabels({"--start", "24"}))[0].front(), (std::pair<int64_t, int64_t>{1, 24}));
  CliRun past = RenderLabels({"--start", "25"});
  EXPECT_EQ(past.exitCode, 2);
  EXPECT_EQ(past.err.substr(0, past.err.find('\n')), "norvane: --start 25: the label sheet has 24 positions (1-24)");
  EXPECT_TRUE(past.out.empty());
  for (const char* bad : {"0", "-1", "x", "2.5"}) EXPECT_EQ(RenderLabels({"--start", bad}).exitCode, 2) << bad;
  CliRun report = Norvane({"render", Example("report/template.json"), "--start", "2"});
  EXPECT_EQ(report.exitCode, 2);
  EXPECT_NE(report.err.find("--start: the template is not a label sheet"), std::string::npos) << report.err;
}

TEST(LabelFlags, CopiesRepeatEachRecordInSuccessivePositions) {
  CliRun run = RenderLabels({"--copies", "3"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Placements labels = LabelsOf(run);
  ASSERT_EQ(labels.size(), 7u);  // 150 labels, 24 a sheet
  EXPECT_EQ(labels[0].size(), 24u);
  EXPECT_EQ(labels[6].size(), 6u);
  EXPECT_EQ(labels[0][0], (std::pair<int64_t, int64_t>{1, 1}));
  EXPECT_EQ(labels[0][2], (std::pair<int64_t, int64_t>{1, 3}));
  EXPECT_EQ(labels[0][3], (std::pair<int64_t, int64_t>{2, 4}));
  EXPECT_EQ(labels[6].back(), (std::pair<int64_t, int64_t>{50, 6}));
  // A copy is the same label: the objects of a record's copies differ only in place.
  CliRun one = RenderLabels({});
  const Value first = HGet(HGet(one.json, "paginas").Item(1), "objetos").Item(1);
  const Value copy = HGet(HGet(run.json, "paginas").Item(1), "objetos").Item(1);
  EXPECT_EQ(ValueString(HGet(first, "texto")), ValueString(HGet(copy, "texto")));
  // With --start, the copies start at the position.
  EXPECT_EQ(LabelsOf(RenderLabels({"--copies", "2", "--start", "24"}))[1].front(), (std::pair<int64_t, int64_t>{1, 1}));
  for (const char* bad : {"0", "100001", "two"}) EXPECT_EQ(RenderLabels({"--copies", bad}).exitCode, 2) << bad;
}

TEST(LabelFlags, ALayoutFieldGivesTheCopiesOfEachRecord) {
  const std::string tmpl = TempWith(R"({"cDocumentKind": "label", "nPaperWidth": 100, "nPaperHeight": 60,
    "hLabelLayout": {"nLabelWidth": 50, "nLabelHeight": 20, "nColumns": 2, "nRows": 3, "cCopiesField": "CANTIDAD"},
    "aObjects": [{"cType": "TText", "cId": "t", "nLeft": 1, "nTop": 1, "nWidth": 40, "nHeight": 5, "cText": "DETALLE.NOMBRE"}]})");
  const std::string data = TempWith(R"({"DetalleVar": {"DETALLE": [
    {"NOMBRE": "a", "CANTIDAD": 2}, {"NOMBRE": "b", "CANTIDAD": 0}, {"NOMBRE": "c", "CANTIDAD": "3"},
    {"NOMBRE": "d"}, {"NOMBRE": "e", "CANTIDAD": "many"}]}})");
  // a twice, b not at all, c three times, d and e the run's count (1, or --copies).
  CliRun run = RenderLabels({}, tmpl, data);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(LabelsOf(run), (Placements{{{1, 1}, {1, 2}, {3, 3}, {3, 4}, {3, 5}, {4, 6}}, {{5, 1}}}));
  CliRun twice = RenderLabels({"--copies", "2"}, tmpl, data);
  EXPECT_EQ(LabelsOf(twice), (Placements{{{1, 1}, {1, 2}, {3, 3}, {3, 4}, {3, 5}, {4, 6}}, {{4, 1}, {5, 2}, {5, 3}}}));
  // The check reads the key and the schema knows it.
  EXPECT_EQ(Norvane({"check", tmpl}).exitCode, 0);
  DeleteFile(tmpl);
  DeleteFile(data);
}

TEST(LabelFlags, OutlineBoxesEveryObjectAndEveryLabelCell) {
  CliRun plain = RenderLabels({});
  CliRun run = RenderLabels({"--outline"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Value pages = HGet(run.json, "paginas");
  ASSERT_EQ(pages.Len(), HGet(plain.json, "paginas").Len());
  const Value plainObjects = HGet(HGet(plain.json, "paginas").Item(1), "objetos");
  const Value objects = HGet(pages.Item(1), "objetos");
  // The page's objects unchanged, one outline per object, then the 24 cells of the sheet.
  ASSERT_EQ(objects.Len(), 2 * plainObjects.Len() + 24);
  for (size_t i = 1; i <= plainObjects.Len(); ++i) {
    const Value object = plainObjects.Item(i);
    const Value outline = objects.Item(plainObjects.Len() + i);
    EXPECT_EQ(EncodeJson(objects.Item(i)), EncodeJson(object));
    EXPECT_EQ(ValueString(HGet(outline, "id")), "outline:" + ValueString(HGet(object, "id")));
    EXPECT_EQ(ValueString(HGet(outline, "tipo")), "rectangulo");
    EXPECT_EQ(ValueString(HGet(outline, "estiloRelleno")), "none");
    for (const char* key : {"x", "y", "ancho", "alto"}) {
      EXPECT_DOUBLE_EQ(ValueDouble(HGet(outline, key)), ValueDouble(HGet(object, key))) << key;
    }
  }
  // Cells 70 x 37 mm from the top margin of 0.5 mm, filled along rows.
  const Value last = objects.Item(objects.Len());
  EXPECT_EQ(ValueString(HGet(last, "id")), "outline:label24");
  EXPECT_DOUBLE_EQ(ValueDouble(HGet(last, "x")), 140);
  EXPECT_DOUBLE_EQ(ValueDouble(HGet(last, "y")), 0.5 + 7 * 37);
  EXPECT_DOUBLE_EQ(ValueDouble(HGet(last, "ancho")), 70);
  EXPECT_DOUBLE_EQ(ValueDouble(HGet(last, "alto")), 37);
  // A report gets the object outlines only.
  CliRun report = Norvane({"render", Example("report/template.json"), "--data", Example("report/data.json"), "--outline"});
  ASSERT_EQ(report.exitCode, 0);
  CliRun reportPlain = Norvane({"render", Example("report/template.json"), "--data", Example("report/data.json")});
  EXPECT_EQ(HGet(HGet(report.json, "paginas").Item(1), "objetos").Len(),
            2 * HGet(HGet(reportPlain.json, "paginas").Item(1), "objetos").Len());
}
