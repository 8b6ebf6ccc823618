#pragma once
// The checks `norvane check` runs on a template without executing it: object types the factory
// does not make, keys no loader reads, values of the wrong kind, outside a closed set or a clamped
// range, formulas the evaluator cannot analyse, variables neither the data nor the template
// defines, accumulators a group line resets that the template does not define, label layouts that
// cannot hold one label, start positions past the sheet, and objects that do not fit the paper
// (the label, on a label sheet). Tables are read down to the objects inside their cells.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TemplateKeys.h"
#include "Value.h"

namespace nv::cli {

struct CheckProblem {
  /// "invalid-object", "unknown-type", "unknown-key", "wrong-type", "bad-value", "out-of-range",
  /// "formula", "unknown-variable", "unknown-accumulator", "label-layout", "label-start" or
  /// "outside-paper".
  std::string code;
  /// 1-based position of the object in "aObjects"; 0 for the document itself.
  int64_t index = 0;
  /// The object's "cId" ("" when it has none) and "cType".
  std::string object;
  std::string type;
  /// The key at fault within the object or the document, as a JSON path ("hLabelLayout.nRows",
  /// "hSections.detail.aLines[0].aCells[1].hContent.hObject.cText"); "" for the whole object.
  std::string member;
  /// The place from the top of the template: "aObjects[3]." + member, or member for the document.
  std::string path;
  /// 1-based byte position in the member's formula; 0 when the problem is not in a formula.
  int64_t position = 0;
  std::string message;
};

class TemplateCheck {
 public:
  /// Checks a template hash. data is the runtime data the template is meant for; nil leaves the
  /// variables unchecked.
  /// startLabel, when not 0, is the 1-based first label position a run is given (--start).
  static std::vector<CheckProblem> Run(const Value& tmpl, const Value& data, int64_t startLabel = 0);

  /// One line per problem, each starting with file, for people.
  static std::string AsLines(std::string_view file, const std::vector<CheckProblem>& problems);
  /// {"file", "problems": [{"code", "index", "object", "type", "member", "path", "position", "message"}]}.
  static Value AsJson(std::string_view file, const std::vector<CheckProblem>& problems);

 private:
  // A formula of the template and the variable names it reads.
  struct FormulaNames {
    CheckProblem where;
    std::string formula;
    std::vector<std::string> names;
  };

  explicit TemplateCheck(const Value& tmpl);
  void CheckDocumentKeys();
  void CheckObject(int64_t index, const Value& object);
  /// Checks the entries of hash against the keys a loader reads there; prefix is the path of the
  /// hash ("" or ending in ".").
  void CheckHash(const CheckProblem& where, const Value& hash, const std::vector<TemplateKey>& known,
                 const std::string& prefix);
  void CheckValue(const CheckProblem& where, const TemplateKey& key, const Value& value, const Value& owner,
                  const std::string& member);
  bool CheckKind(const CheckProblem& where, const TemplateKey& key, const Value& value, const std::string& member);
  void CheckAllowed(const CheckProblem& where, const TemplateKey& key, const Value& value, const std::string& member);
  void CheckRange(const CheckProblem& where, const TemplateKey& key, const Value& value, const std::string& member);
  void CheckNested(const CheckProblem& where, const TemplateKey& key, const Value& value, const std::string& member);
  void CheckCellObject(const CheckProblem& where, const Value& object, const Value& content, const std::string& member);
  void CheckAccumulatorNames(const CheckProblem& where, const Value& names, const std::string& member);
  void CheckFormula(const CheckProblem& where, const std::string& member, const Value& formula);
  void CheckDocumentFormulas();
  void CheckGeometry(const CheckProblem& where, const Value& object);
  void CheckLabelLayout();
  void CheckLabelStart(int64_t startLabel);
  void CheckLabelGrid();
  void CheckVariables(const Value& data);
  void UnknownKeys(const CheckProblem& where, const Value& hash, const std::vector<TemplateKey>& known,
                   std::string_view prefix);
  void Add(const CheckProblem& where, std::string code, std::string member, std::string message,
           int64_t position = 0);

  Value template_;
  Value document_;  // the template in the current format, as a run loads it
  bool labels_ = false;
  Value labelLayout_;  // the label layout with its defaults, as the document keeps it
  int64_t labelSlots_ = 0;  // label positions on one sheet
  std::string objectsKey_ = "aObjects";
  double paperWidth_ = 0;
  double paperHeight_ = 0;  // 0 when the height follows the content
  std::vector<CheckProblem> problems_;
  std::vector<FormulaNames> formulas_;
};

}  // namespace nv::cli
