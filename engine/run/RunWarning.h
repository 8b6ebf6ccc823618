#pragma once
// The one shape of a warning for content a run lost: a stable code first, then the message, the
// object and where it happened, as the exporter words its own warnings:
//   "object-off-page: Objeto fuera del papel (y 300 mm) en el objeto 'T1' de la pagina 2, registro 7"
// The warning stays a plain text in the context's list, so every reader of the warnings keeps
// working; the code in front lets a reader (the command line's --strict) tell what was lost
// without parsing the message.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Occurrences.h"

namespace nv {

struct RunWarningPlace {
  /// The object's id; empty for the document as a whole.
  std::string id;
  /// Page number from 1; 0 when no page is concerned.
  int64_t page = 0;
  /// Detail record number from 1 (label and table runs); 0 when no record is concerned.
  int64_t record = 0;
};

class RunWarning {
 public:
  /// The text of a warning of code at place; detail, when given, goes in brackets after the message.
  static std::string Text(std::string_view code, std::string_view detail, const RunWarningPlace& place);
  /// The text of a warning of code for object id (may be empty) met at every place of where: the
  /// pages as ranges, the first records and the count when it was met more than once.
  static std::string Text(std::string_view code, std::string_view detail, const std::string& id,
                          const Occurrences& where);
  /// The message of a known code, in Spanish, without its place; a generic text for other codes.
  static std::string_view Describe(std::string_view code);
  /// The code a warning text begins with, when it is one of the known codes; "" otherwise.
  static std::string_view CodeOf(std::string_view text);
  /// True for a warning that tells of lost content: a known code, or a failed formula.
  static bool TellsOfLoss(std::string_view text);
  /// Every known code, in the order the manual lists them.
  static std::vector<std::string_view> Codes();

  /// A text that does not read as a number was given to a numeric mask.
  static constexpr std::string_view kMaskNotNumber = "mask-not-number";
  /// An object of a type no class answers to was dropped at load.
  static constexpr std::string_view kUnknownType = "unknown-type";
  /// A render object lies (partly) outside the paper.
  static constexpr std::string_view kObjectOffPage = "object-off-page";
  /// Label slots of the sheet's grid lie outside the sheet; their labels are lost.
  static constexpr std::string_view kLabelOffSheet = "label-off-sheet";
  /// Records of the data file could not be read back.
  static constexpr std::string_view kRecordUnreadable = "record-unreadable";
};

}  // namespace nv
