/*
 * Maps template keys to readable descriptions and units for the schema and reference output. Two
 * static tables hold the written sentences. One covers document, label-layout and object keys, the
 * other covers keys inside table sections, lines and cells. Of picks one table by where, and keys
 * missing from it fall back to rules based on their spelling. UnitOf keeps its own table of
 * exceptions and otherwise gives millimetres to keys starting with n. The only state is these
 * tables, built on first use and then only read.
 */
#include "KeyDescriptions.h"

#include <map>

namespace nv::cli {

namespace {

using Table = std::map<std::string_view, std::string_view, std::less<>>;

// The keys of the document, the label layout and the layout objects.
const Table& ObjectKeys() {
  // Built once, on the first call, and kept for the program's life. The views point at string
  // literals, so they stay valid after return. The transparent std::less<> lets find take a
  // string_view without building a std::string key. If a key were listed twice in the initializer,
  // only its first description would be kept, since map construction does not overwrite.
  static const Table table = {
      // document
      {"cType", "The kind of the object: \"TDocument\" at the top, a layout object type in \"aObjects\"."},
      {"cFormatVersion", "The version of the template format the file was written in."},
      {"cTemplateId", "An identifier of the template for the host."},
      {"cTemplateName", "The template's name, shown by designers."},
      {"cDocumentKind", "\"report\" (pages of objects and tables) or \"label\" (a sheet of labels, one per detail record)."},
      {"cPaperFormat", "A named paper size (\"A4\", \"A5\", \"Letter\", ...) that sets the width and height."},
      {"cPaperOrientation", "\"portrait\" or \"landscape\"; landscape swaps the named format's sides."},
      {"nPaperWidth", "The paper width."},
      {"nPaperHeight", "The paper height (ignored when the height follows the content)."},
      {"cPaperHeightMode", "\"fixed\": pages of the paper height; \"content\": one page as tall as its content (continuous paper)."},
      {"nDesignHeight", "The height the designer shows for continuous paper."},
      {"nContinuousBottomMargin", "Space kept below the content on continuous paper."},
      {"lShowGrid", "Shows the design grid in designers; a run draws nothing for it (use --outline)."},
      {"hUserVars", "User variables: name -> {\"tipo\", \"formula\"}; a formula reads one as @NAME."},
      {"UserVar", "Older name of \"hUserVars\"."},
      {"hAcumVars", "Accumulators: name -> {\"tipo\", \"formula\"}; the formula is summed over the detail records and read as SUM.NAME."},
      {"AcumVar", "Older name of \"hAcumVars\"."},
      {"hLabelLayout", "The label sheet: label size, grid, margins, gaps and flow (label documents)."},
      {"hLayers", "Layers: a list (or a hash keyed by id) of {\"nId\", \"cName\", \"cCondition\", \"lDesignerVisible\", \"cColor\"}; objects join one by \"nLayerId\", and a run prints them only where the layer's cCondition is true."},
      {"aObjects", "The layout objects, drawn in order of \"nZIndex\", then of the list."},
      {"hImportMetadata", "Notes kept by an importer."},
      {"tModifiedAt", "When a designer last saved the template."},
      {"cFileName", "The file a designer loaded the template from."},
      // label layout
      {"nLabelWidth", "The width of one label."},
      {"nLabelHeight", "The height of one label."},
      {"nColumns", "Labels across the sheet."},
      {"nRows", "Labels down the sheet."},
      {"nMarginLeft", "Space from the paper's left edge to the first column."},
      {"nMarginTop", "Space from the paper's top edge to the first row."},
      {"nGapHorizontal", "Space between two columns."},
      {"nGapVertical", "Space between two rows."},
      {"cFlow", "\"row\": labels fill a row, then the next; \"column\": they fill a column, then the next."},
      {"cLabelFormat", "The name of a stock label format, for designers; \"manual\" when the numbers are set by hand."},
      {"nPrintOffsetX", "Moves every label right, to correct a printer's offset."},
      {"nPrintOffsetY", "Moves every label down, to correct a printer's offset."},
      {"cCopiesField", "The detail field whose value is the number of copies of each record's label (0 skips the record); records without it print --copies copies."},
      // every object
      {"cId", "The object's identifier; render objects and messages name it."},
      {"cName", "A name for designers."},
      {"nLeft", "Distance from the left edge of the page (of the label, on a label sheet)."},
      {"nTop", "Distance from the top edge of the page (of the label)."},
      {"nWidth", "The object's width."},
      {"nHeight", "The object's height."},
      {"lVisible", "false leaves the object out of every run."},
      {"lLocked", "Kept by designers: the object cannot be moved."},
      {"lSelected", "Kept by designers: the object was selected."},
      {"nLayerId", "The layer the object belongs to (see \"hLayers\"); the layer's condition applies to it."},
      {"nZIndex", "Drawing order: higher values are drawn over lower ones."},
      {"cBorderColor", "The border colour, \"#rrggbb\"."},
      {"nBorderWidth", "The border width; 0 draws no border."},
      {"lBorderTop", "Draws the top border."},
      {"lBorderRight", "Draws the right border."},
      {"lBorderBottom", "Draws the bottom border."},
      {"lBorderLeft", "Draws the left border."},
      {"cBackgroundColor", "The background colour, \"#rrggbb\", or \"transparent\". Texts default to an opaque white background."},
      {"cFillStyle", "How the background is filled: \"solid\", or \"none\"/\"transparent\" for no fill."},
      {"nPattern", "A fill pattern number kept from older designs."},
      {"cFillColor2", "The second colour of a gradient fill."},
      {"cFillColor3", "The third colour of a gradient fill."},
      {"nFillOpacity", "Opacity of the fill, from 0 (invisible) to 1 (opaque)."},
      {"nFillGradientFactor", "The position of the middle colour of a gradient fill."},
      {"nRounded", "Corner rounding, as a percentage of the shorter side's half (0 square, 100 round)."},
      {"nShadowSize", "The shadow's offset; 0 draws none."},
      {"nShadowTransparency", "The shadow's transparency, from 0 (opaque) to 100 (invisible)."},
      {"cShadowColor", "The shadow colour, \"#rrggbb\"."},
      {"nRotation", "Rotation clockwise about the object's top left corner."},
      {"nOpacity", "Opacity of the whole object, from 0 (invisible) to 1 (opaque)."},
      {"cCondition", "Formula; the object is printed only for records where it is true (blank: always)."},
      {"nPaddingTop", "Space between the top edge and the content."},
      {"nPaddingRight", "Space between the right edge and the content."},
      {"nPaddingBottom", "Space between the bottom edge and the content."},
      {"nPaddingLeft", "Space between the left edge and the content."},
      // text
      {"cText", "The text: a formula (a quoted literal for fixed text, e.g. \"'Total'\"); \"cFormula\" may hold it instead."},
      {"cFormula", "Older name of \"cText\" for a formula."},
      {"cFontFamily", "The font family; Arial, Helvetica, Times, Times New Roman, Courier and Courier New draw with metric-compatible Liberation fonts."},
      {"cFontName", "Older name of \"cFontFamily\"."},
      {"nFontSize", "The font size."},
      {"nFontOutPrecision", "A font setting kept from older designs."},
      {"nFontPitchAndFamily", "Picks the generic family (serif, sans-serif, monospace) when the font is missing."},
      {"lFontBold", "Bold."},
      {"lFontItalic", "Italic."},
      {"lFontUnderline", "Underlined."},
      {"lFontStrikeout", "Struck out."},
      {"cTextFitMode", "What a text too long for its box does: \"truncate\", \"wrap\" (more lines), \"shrink\" (smaller font) or \"condense\" (narrower)."},
      {"lTextWrap", "true wraps long text onto more lines (the same as cTextFitMode \"wrap\")."},
      {"lForceWrap", "Breaks words longer than the line."},
      {"lAllowPageBreak", "A wrapped text taller than the room left on the page continues on the next page."},
      {"nLineSpacing", "Line spacing factor (1 single)."},
      {"nParagraphSpacing", "Extra space after each paragraph."},
      {"lKeepEmptyParagraphs", "Keeps empty lines of the text."},
      {"lTextAdjusted", "Kept from older designs: the box was fitted to the text."},
      {"lTrimSpaces", "Removes leading and trailing spaces of the value."},
      {"cTextFlowGroup", "Texts of one flow group continue each other: what does not fit one flows into the next."},
      {"nTextFlowOrder", "The text's place in its flow group."},
      {"nTextFlowLineHeight", "The line height used within a flow group."},
      {"cTextColor", "The text colour, \"#rrggbb\"."},
      {"nTextOpacity", "Opacity of the text, from 0 to 1."},
      {"cTextAlign", "Horizontal alignment: \"left\", \"center\", \"right\" or \"justify\"."},
      {"nTextDecimalPosition", "Aligns numbers on their decimal point at this distance from the left."},
      {"cTextVerticalAlign", "Vertical alignment: \"top\", \"center\" (or \"middle\") or \"bottom\"; \"cVerticalAlign\" is read too."},
      {"cVerticalAlign", "Vertical alignment of the content: \"top\", \"center\" or \"bottom\"."},
      {"aRichTextRuns", "Runs of text, each with its own font, size, colour and style."},
      // rich text
      {"cContent", "The content: a formula giving the text to draw or encode."},
      {"cOverflow", "\"hidden\" clips content taller than the box; \"visible\" lets it run over."},
      {"content", "Older name of \"cContent\"."},
      {"contentSource", "Older content key, moved into \"cContent\"."},
      {"cContentMode", "Older content key, moved into \"cContent\"."},
      {"contentOrigin", "Older content key, moved into \"cContent\"."},
      {"origin", "Older content key, moved into \"cContent\"."},
      {"cContentFormula", "Older content key, moved into \"cContent\"."},
      {"contentFormula", "Older content key, moved into \"cContent\"."},
      {"cHtml", "HTML content, converted into \"cContent\"."},
      {"htmlContent", "HTML content, converted into \"cContent\"."},
      // line
      {"cOrientation", "\"horizontal\" or \"vertical\": the line runs through the middle of its box."},
      {"cLineStyle", "\"solid\", \"dash\", \"dot\" or \"dashdot\"."},
      // barcode
      {"cBarcodeType", "The symbology: EAN13, EAN8, CODE128, GS1-128 (EAN128), QR or DATAMATRIX."},
      {"lShowText", "Prints the human-readable text under a linear barcode."},
      {"cColor", "The colour, \"#rrggbb\"."},
      // image
      {"cSource", "Where the image comes from: a file path, a data: URI, or a formula giving either."},
      {"cSourceType", "How cSource is read: \"auto\" guesses from the value."},
      {"lKeepRatio", "Keeps the image's proportions."},
      {"cFit", "\"contain\" (whole image, proportions kept), \"cover\" (fills the box, cut), \"fill\"/\"stretch\" (fills the box, distorted)."},
      // chart
      {"cChartKind", "\"chart\" (a chart of the detail records) or \"crosstab\"."},
      {"hChartSpec", "The chart's definition: series formulas (cCategoryFormula, cValueFormula), kind and colours."},
      // table
      {"hSections", "The table's sections: header, detail, footer, groupHeader and groupFooter, each with its \"aLines\"."},
      {"cPageBreakCondition", "Formula; a detail record for which it is true starts on a new page."},
      {"lFixedSeparators", "Draws the detail's column rules down to the footer, also through empty space."},
      {"lFooterOnBottom", "Places the table footer at the bottom of the table's box instead of after the last line."},
      {"cHeightMode", "\"fixed\": the table keeps its box; \"content\": it grows with its lines."},
      {"hHeader", "Older place of the header section; \"hSections.header\" takes its place."},
      {"hGroup", "Group settings: the break expression(s) that start a new group."},
  };
  // Returned by reference, so every lookup reads the same static map.
  return table;
}

// The keys inside a table's sections, lines and cells.
const Table& TableKeys() {
  // Several names here also appear in ObjectKeys with another meaning. For example, nWidth is a
  // cell's or border's width here and an object's width there, and nTop is a side of a padding
  // here but a position there. Keeping the tables apart lets Of return the sentence for the right
  // context.
  static const Table table = {
      {"header", "Lines printed at the top of the table on every page."},
      {"detail", "Lines printed once per detail record."},
      {"footer", "Lines printed after the last record (or at the bottom, lFooterOnBottom)."},
      {"groupHeader", "Lines printed when a group starts (its cGroupExpression changes)."},
      {"groupFooter", "Lines printed when a group ends, before the next starts."},
      {"aLines", "The section's lines, printed top to bottom."},
      {"lShowGrid", "Default of the lines' vertical separators between cells."},
      {"lConcatNextDataLine", "Prints the group header on the same block as the first detail line."},
      {"lAlsoOnEmptyGroup", "Prints the group footer also for a group without records."},
      {"cName", "A name for designers."},
      {"nHeight", "The line's height (at least 1)."},
      {"cConditionFormula", "Formula; the line is printed only when it is true (blank: always)."},
      {"lKeepTogether", "Keeps the line's block on one page."},
      {"lIgnoreEmpty", "Leaves the line out when all its cells are empty."},
      {"lPageBreakBefore", "Starts a new page before the line."},
      {"lPageBreakAfter", "Starts a new page after the line."},
      {"cSuppressCondition", "Formula; the line is left out when it is true."},
      {"cPageBreakCondition", "Older place of the table's page break condition; the table takes it over."},
      {"cGroupExpression", "Formula whose value defines the group: a new group starts when it changes (e.g. \"LINEAS.SECCION\")."},
      {"lKeepWithPrevious", "Keeps the line on the page of the line before it (default true for group footers)."},
      {"aResetAcumuladores", "Names of accumulators (hAcumVars) set back to zero when the line prints: group subtotals."},
      {"lRepeatAsHeader", "Repeats the group header at the top of each page the group continues on."},
      {"lForceAccumulators", "Adds the record to the accumulators even when the line is hidden."},
      {"hZebraPattern", "Alternating backgrounds of detail lines."},
      {"hBackground", "The background: colour, colour formula, fill style and opacity."},
      {"hBorder", "The border: sides, colour and width."},
      {"hPadding", "Space inside the line around its cells."},
      {"hReservedSpace", "Space kept free around the line."},
      {"aCells", "The line's cells, left to right."},
      {"nWidth", "The width of a cell (cells wider together than their line are scaled down to fit it), or of a border's lines."},
      {"hContent", "The cell's content: {\"cType\", \"hObject\"}."},
      {"hObject", "The layout object drawn in the cell, with the keys of its type; its box is the cell."},
      {"cType", "The content type: \"TText\", \"TBarcode\", \"TImage\" or \"richText\" (exactly so)."},
      {"cColor", "The colour, \"#rrggbb\"."},
      {"cColorFormula", "Formula giving the colour per record; replaces cColor when it gives one."},
      {"cFillStyle", "\"solid\", or \"none\"/\"transparent\" for no fill."},
      {"cFillColor2", "The second colour of a gradient."},
      {"cFillColor3", "The third colour of a gradient."},
      {"nFillOpacity", "Opacity of the fill, from 0 to 1."},
      {"lTop", "Draws the top side."},
      {"lBottom", "Draws the bottom side."},
      {"lLeft", "Draws the left side."},
      {"lRight", "Draws the right side."},
      {"lVerticalSeparators", "Draws rules between the cells."},
      {"nRounded", "Corner rounding, 0 to 100."},
      {"nTop", "Top side."},
      {"nRight", "Right side."},
      {"nBottom", "Bottom side."},
      {"nLeft", "Left side."},
      {"lEnabled", "Turns the pattern on."},
      {"nPattern", "How many lines share a colour before it alternates (0 or 1: every line)."},
      {"cColor1", "The first colour, \"#rrggbb\"."},
      {"cColor2", "The second colour, \"#rrggbb\"."},
      {"nColor1Opacity", "Opacity of the first colour, 0 to 1."},
      {"nColor2Opacity", "Opacity of the second colour, 0 to 1."},
      {"cBreakExpression", "Formula whose change starts a new group (as the group lines' cGroupExpression)."},
      {"aBreakExpressions", "More break formulas, for nested groups."},
      {"lSkipEmptyValues", "Records whose group value is empty do not start a group."},
  };
  // Built and returned the same way as ObjectKeys: once, by reference, from literals.
  return table;
}

}  // namespace

// Tries the chosen table first and then two spelling rules in a fixed order, so a written sentence
// always wins over a derived one. For example, Of("cTextColorFormula") has no entry in ObjectKeys,
// so it is derived from its suffix. Of("cColorFormula", "table") finds its own entry and is
// returned as written.
std::string KeyDescriptions::Of(std::string_view key, std::string_view where) {
  // Any non-empty where selects the table keys, not only "table"; the default empty where selects
  // the object keys.
  const Table& table = where.empty() ? ObjectKeys() : TableKeys();
  // The found description is copied into the returned string, so the caller owns it independently
  // of the static table.
  if (auto found = table.find(key); found != table.end()) return std::string(found->second);
  // Formula members that override a member per record are named after it.
  if (key.size() > 7 && key.ends_with("Formula")) {
    // The length test (more than 7) excludes a key that is exactly "Formula", which would leave an
    // empty member name. For example, "cTextColorFormula" has 17 characters; dropping the
    // 7-character suffix gives substr(0, 10) = "cTextColor".
    return "Formula evaluated per record; when it gives a value, it replaces \"" +
           std::string(key.substr(0, key.size() - 7)) + "\".";
  }
  // Checked after the Formula rule, so a key with both the suffix and this marker gets the formula
  // sentence. The marker may sit anywhere in the key, not only at its start.
  if (key.find("Vb12") != std::string_view::npos) return "Kept from imported designs; not written by hand.";
  // Returns "" when no entry and no rule applies, rather than echoing the key back.
  return "";
}

// Answers from an exception table first, then from a default based on the key's first letter, so
// an entry mapped to "" switches the default off. Examples: "nLeft" gives "mm", "nZIndex" gives
// "", "nFontSize" gives "pt" and "cText" gives "".
std::string_view KeyDescriptions::UnitOf(std::string_view key) {
  // Takes no where argument, so a key has one unit in both contexts. For example, nRounded is
  // "percent" and nTop is "mm" for layout objects and for table paddings alike. Built once, like
  // the description tables.
  static const std::map<std::string_view, std::string_view, std::less<>> units = {
      {"nFontSize", "pt"},        {"nRotation", "degrees"},       {"nOpacity", "0..1"},
      {"nTextOpacity", "0..1"},   {"nFillOpacity", "0..1"},       {"nColumns", "labels"},
      {"nRows", "labels"},        {"nRounded", "percent"},        {"nShadowTransparency", "percent"},
      {"nLineSpacing", "factor"}, {"nColor1Opacity", "0..1"},     {"nColor2Opacity", "0..1"},
      {"nPattern", ""},           {"nZIndex", ""},                {"nLayerId", ""},
      {"nFontOutPrecision", ""},  {"nFontPitchAndFamily", ""},    {"nFillGradientFactor", "percent"},
  };
  // The returned view points at a literal held by the static map, so it outlives the call.
  if (auto found = units.find(key); found != units.end()) return found->second;
  // Number keys are recognised by the n prefix. The size test keeps a lone "n" out, and keys
  // containing "Vb12" get no unit, as Of also sets them apart.
  if (key.size() > 1 && key[0] == 'n' && key.find("Vb12") == std::string_view::npos) return "mm";
  // Any key not starting with n carries no unit.
  return "";
}

}  // namespace nv::cli
