/*
 * Lays out one run (one page) of a table into a list of render objects. Run calls Setup, which
 * draws the frame and the table header, fixes where the body starts and how far down lines may go,
 * and opens the record source. It then calls Record for each record of the run's window until one
 * returns Stop or Cancel, and ends with Finish, which draws the fixed column rules and the table
 * footer. Each record is first recorded in a snapshot. A record that does not fit is rolled back
 * to that snapshot, accumulators included, so that the next run draws it. A detail block that is
 * cut leaves a continuation offset, so that the next run skips the lines already drawn.
 */
#include "objects/table/TableRecordLoop.h"

#include <algorithm>
#include <cmath>

#include "Accessors.h"
#include "Runtime.h"
#include "objects/table/TTable.h"
#include "objects/table/TableMath.h"
#include "run/TContextoEjecucion.h"

namespace nv {

namespace {

// Every fit test accepts this much overflow beyond limit_.
constexpr double kTolerance = TTable::kTableLayoutToleranceMm;

double D(const Value& v) { return TableMath::D(v); }

/// Milliseconds of a timing figure.
Value Ms(double d) { return Value::Dbl(d, 3); }

// True only when the section's key holds a true value; a missing section or key reads as nil,
// which is not true.
bool SectionFlag(const Value& sections, std::string_view section, std::string_view key) {
  return HGet(HGet(sections, section), key).IsTrue();
}

bool SectionHasLines(const Value& sections, std::string_view section) {
  return HGet(HGet(sections, section), "aLines").Len() > 0;
}

/// The entries after the first n.
Value DropLeading(const Value& entries, int64_t n) {
  // A negative n keeps every entry, and an n at or past the length gives an empty array. For
  // example, three entries with n = 1 give entries 2 and 3.
  Value rest = Value::NewArray();
  const Array& all = entries.AsArray();
  for (size_t p = static_cast<size_t>(std::max<int64_t>(0, n)); p < all.size(); ++p) rest.Append(all[p]);
  return rest;
}

// Every counter starts at zero, so the counters of a run never carry the figures of an earlier
// one.
Value InitialDiagnostics() {
  Value d = Value::NewHash();
  for (std::string_view key : {"nSetupMs", "nRecordLoopMs", "nFinishMs", "nPartitionMs", "nRenderLinesMs",
                               "nCellContentMs", "nAccumulateMs"}) {
    d.Set(key, Value::Dbl(0.0, 1));
  }
  d.Set("nRecordsExamined", Value::Int(0));
  d.Set("nTotalMs", Value::Dbl(0.0, 1));
  return d;
}

}  // namespace

// ctx_ is tested for null wherever it is used, so a context that is not an execution context runs
// without warnings, progress or accumulator snapshots.
TableRecordLoop::TableRecordLoop(TTable& table, const Value& context)
    : table_(table), context_(context), ctx_(context.As<TContextoEjecucion>()) {}

double TableRecordLoop::Y() const { return D(y_); }
// With limit_ at 200 mm, a bottom of 200.2 fits and a bottom of 200.3 does not.
bool TableRecordLoop::Fits(double bottom) const { return bottom <= limit_ + kTolerance; }
bool TableRecordLoop::AtBodyStart() const { return TTable::IsAtBodyStart(Y(), bodyStart_); }

void TableRecordLoop::Warn(const std::string& text) {
  if (ctx_ != nullptr) ctx_->AddAviso(Value(text));
}

// Returns the y below the drawn lines; callers that go on drawing store it in y_.
Value TableRecordLoop::Render(std::string_view sectionKey, const Value& entries, const Value& recordIndex) {
  return table_.RenderSectionLines(result_, sectionKey, entries, y_, z_, frame_, context_, recordIndex);
}

Value TableRecordLoop::Partition(std::string_view sectionKey, const Value& recordIndex) {
  return table_.PartitionSectionLines(sections_, sectionKey, context_, recordIndex);
}

Value TableRecordLoop::Visible(std::string_view sectionKey, const Value& recordIndex) {
  // Item(1) is the visible half of the {visible, hidden} pair that PartitionSectionLines returns.
  return Partition(sectionKey, recordIndex).Item(1);
}

// Puts the footer so that it ends at the bottom of the table's box, but never above the box's top.
// With nTop 10, nHeight 45 and an 8 mm footer, this gives 47.
Value TableRecordLoop::FooterTop(const Value& footer) const {
  const Value room = TableMath::Sub(ValorANumero(table_.nHeight), TTable::SectionLinesHeight(footer));
  return TableMath::Add(ValorANumero(table_.nTop), TableMath::Max(Value::Int(0), room));
}

double TableRecordLoop::ContentLimit(const Value& footer) const {
  // On continuous paper the table grows with its lines. On a page of fixed height it stops where
  // a fixed table whose box reached the bottom of the page would, and goes on on the next page.
  const double pageHeight = D(HGet(TTable::RuntimeOptions(context_), TContextoEjecucion::kAltoPaginaFijaRuntime));
  // With no fixed page height (missing, zero, negative or not a number), the limit is effectively
  // unbounded.
  if (!(pageHeight > 0)) return 1000000000.0;
  const double top = D(ValorANumero(table_.nTop));
  // For example, with a 297 mm page, an 8 mm footer and a top of 20, the footer top is 289; the
  // limit is then never above bodyStart_.
  const double footerTop = std::max(top, pageHeight - D(TTable::SectionLinesHeight(footer)));
  return std::max(bodyStart_, footerTop);
}

Value TableRecordLoop::Run() {
  startMs_ = TableMath::NowMs();
  const Value options = TTable::RuntimeOptions(context_);
  const bool global = HGet(options, "lRegistrosDetalleGlobalRuntime").IsTrue();
  const Value base = HGet(options, "nRegistroBase");
  // In global mode, the source lists every record, so the loop starts at the base. Otherwise the
  // source already starts at the base, so the loop starts at 0.
  first_ = global && base.IsNumber() ? std::max<int64_t>(0, ValueInt(base)) : 0;
  progress_ = ctx_ != nullptr && ctx_->TieneProgreso().IsTrue();
  table_.hCellRenderCache = Value::NewHash();
  table_.hPerformanceDiagnostics = InitialDiagnostics();
  // A hidden table still returns with its caches and counters reset, so its diagnostics read zero.
  if (!ValorALogico(table_.EsVisibleEnEjecucion(context_))) return Value();

  // The digest watches the context before Setup, so warnings given there are folded too.
  table_.digest_.Watch(ctx_);
  Setup();
  table_.hPerformanceDiagnostics.Set("nSetupMs", Ms(TableMath::NowMs() - startMs_));

  const double loopStart = TableMath::NowMs();
  // The loop makes at least one pass, so a window at or below its first record still shows that
  // record; but without records, or with the first record past the end, there is nothing to show
  // (an empty record would show the connector's first record through its variables). A designer
  // always has records: the samples.
  const int64_t last = first_ < count_ ? std::max(first_ + 1, end_) : first_;
  Step step = Step::Next;
  for (int64_t i = first_; i < last && step == Step::Next; ++i) {
    step = Record(i);
    // Repeated notices of this record are folded before the next record starts.
    table_.digest_.Collapse();
  }
  table_.hPerformanceDiagnostics.Set("nRecordLoopMs", Ms(TableMath::NowMs() - loopStart));
  if (step == Step::Cancel) {
    // A cancelled run has no page to show: the caller ends it without a result.
    table_.hCellRenderCache = Value::NewHash();
    return Value();
  }
  Finish();
  table_.digest_.Collapse();
  return result_;
}

// The order matters. The frame goes first, so it stays Item(1) of result_ for Finish to resize.
// The header is drawn at nTop, and its bottom becomes the start of the body.
void TableRecordLoop::Setup() {
  frame_ = table_.TRectangle::GenerarRenderizable(context_);
  if (frame_.IsHash()) result_.Append(frame_);
  // Lines sit just above the table's own layer, so they draw over the frame.
  z_ = TableMath::Add(ValorANumero(table_.nZIndex), Value(0.01));
  // The sections normalized by the last Load are reused; normalization runs here only when that
  // cache is empty.
  if (!table_.hNormalizedSectionsCache.IsHash()) table_.hNormalizedSectionsCache = table_.NormalizeSections();
  sections_ = table_.hNormalizedSectionsCache;
  table_.ResolveContinuationKey(context_);
  // Accumulators start from their reset values before any line, the header included, is drawn.
  table_.ResetAcumuladores(context_);

  const Value header = Visible("header", Value());
  const Value footer = Visible("footer", Value());
  const double footerTop = D(FooterTop(footer));
  y_ = ValorANumero(table_.nTop);
  y_ = Render("header", header, Value());
  bodyStartValue_ = y_;
  bodyStart_ = Y();
  content_ = table_.cHeightMode == "content";
  // In fixed mode, the body ends where the footer starts, but never above the body's start. For
  // example, with nTop 10, nHeight 45, the header ending at 18 and an 8 mm footer, the limit is
  // 47.
  limit_ = content_ ? ContentLimit(footer) : std::max(bodyStart_, footerTop);

  records_ = table_.RecordSource(context_, TTable::RecordWindow::Run);
  count_ = records_->Count();
  const Value window = HGet(TTable::RuntimeOptions(context_), "nRegistroFinRuntime");
  const int64_t windowEnd = window.IsNumber() ? ValueInt(window) : count_;
  // end_ is held between first_ and count_. For example, with count 10, first 3 and window 2, end_
  // is 3.
  end_ = std::min(count_, std::max(first_, windowEnd));

  breakExpression_ = Value(AllTrim(ValueString(HGet(table_.hGroup, "cBreakExpression"))));
  groupExpressions_ = table_.GroupExpressions(sections_, breakExpression_);
  designer_ = TTable::IsDesignerMode(context_);
  const bool groupSections = SectionHasLines(sections_, "groupHeader") || SectionHasLines(sections_, "groupFooter");
  // A designer shows group sections that have lines even when no break expression is set.
  grouping_ = groupExpressions_.Len() > 0 || (designer_ && groupSections);
  skipEmpty_ = HGet(table_.hGroup, "lSkipEmptyValues").IsTrue();
  // A group whose values are empty may still close with its footer.
  footerOnEmpty_ = SectionFlag(sections_, "groupFooter", "lAlsoOnEmptyGroup");
}

// Results are memoized in a small ring keyed by global index. A record's signature is asked for as
// its own, as the next of the record before and as the previous of the record after, so each one
// is evaluated once across those calls.
const std::pair<std::string, bool>& TableRecordLoop::Signature(int64_t g, const Value& record) {
  for (const Memo& m : memo_) {
    if (m.global == g) return m.value;
  }
  Memo& slot = memo_[memoNext_];
  memoNext_ = (memoNext_ + 1) % memo_.size();
  slot.global = g;
  slot.value = {table_.GroupSignature(groupExpressions_, record, context_),
                table_.GroupSignatureIsEmpty(groupExpressions_, record, context_)};
  return slot.value;
}

// active: the record shows group lines. This is always so in the designer; otherwise it is so
// unless empty values are skipped and its signature is empty. eligible also admits the footer of
// an empty group.
TableRecordLoop::GroupFacts TableRecordLoop::AnalyseGroup(int64_t i, const Value& record) {
  GroupFacts facts;
  if (!grouping_) return facts;
  facts.previous = table_.AdjacentRuntimeRecord(context_, *records_, i, -1);
  facts.next = table_.AdjacentRuntimeRecord(context_, *records_, i, +1);
  const int64_t g = table_.GlobalRecordIndex(context_, i);
  const auto own = Signature(g, record);
  facts.signature = own.first;
  facts.active = designer_ || !skipEmpty_ || !own.second;
  facts.eligible = facts.active || footerOnEmpty_;
  // The neighbours are looked up at global indexes g - 1 and g + 1, so they share memo slots with
  // their own records.
  if (facts.previous.IsHash()) facts.previousSignature = Signature(g - 1, facts.previous).first;
  if (facts.next.IsHash()) {
    const auto next = Signature(g + 1, facts.next);
    facts.nextSignature = next.first;
    const bool nextActive = designer_ || !skipEmpty_ || !next.second;
    facts.nextEligible = nextActive || footerOnEmpty_;
  }
  return facts;
}

void TableRecordLoop::KeepAccumulators() {
  if (ctx_ == nullptr || !snapshot_.accumulators.IsNil()) return;
  snapshot_.accumulators = ctx_->hAcumuladores.IsHash() ? ctx_->hAcumuladores.Clone() : Value::NewHash();
}

// The result is cut back to its size at the record's start. The border index describes the list
// that was cut, so it is cleared.
void TableRecordLoop::Rollback() {
  Array& all = result_.AsArray();
  if (all.size() > snapshot_.resultSize) {
    all.resize(snapshot_.resultSize);
    table_.borderIndex_.Clear();
  }
  y_ = snapshot_.y;
  groupOpen_ = snapshot_.groupOpen;
  repeated_ = snapshot_.repeated;
  firstDetailY_ = snapshot_.firstDetailY;
  if (ctx_ != nullptr && snapshot_.accumulators.IsHash()) {
    // The values are restored into the context's own hash: a host may hold it.
    if (ctx_->hAcumuladores.IsHash()) {
      // Copying into the existing hash keeps the context's hash object in place for anyone holding
      // it.
      ctx_->hAcumuladores.AsHash() = snapshot_.accumulators.AsHash();
    } else {
      ctx_->hAcumuladores = snapshot_.accumulators;
    }
    // Variables are invalidated so that formulas re-read the restored accumulators.
    ctx_->InvalidarVariables();
  }
}

TableRecordLoop::Step TableRecordLoop::StopRecord(int64_t i, int64_t placedLines) {
  if (placedLines > 0) {
    // The detail is drawn and accumulated; only the group footer is left for the next run.
    table_.SetDetailContinuation(context_, i, placedLines);
  } else {
    Rollback();
  }
  table_.PopRecordVariables(context_);
  return Step::Stop;
}

// Draws the lines that fit and records offset plus their count as the continuation. For example,
// with offset 2 and three fitting lines, the next run skips 5.
TableRecordLoop::Step TableRecordLoop::CutDetail(int64_t i, const Value& fitting, int64_t offset) {
  if (firstDetailY_.IsNil()) firstDetailY_ = y_;
  Render("detail", fitting, Value::Int(i));
  table_.SetDetailContinuation(context_, i, offset + static_cast<int64_t>(fitting.Len()));
  table_.PopRecordVariables(context_);
  return Step::Stop;
}

TableRecordLoop::Step TableRecordLoop::Record(int64_t i) {
  Value& diagnostics = table_.hPerformanceDiagnostics;
  diagnostics.Set("nRecordsExamined", Value::Int(ValueInt(HGet(diagnostics, "nRecordsExamined")) + 1));
  // A progress callback that answers false cancels the whole run.
  if (progress_ && ctx_->InformarRegistroExaminado(Value::Int(i + 1)).IsFalse()) return Step::Cancel;
  // Render objects kept by one record's emptiness tests never serve another record.
  table_.hCellRenderCache = Value::NewHash();

  // A position past the end (a window beyond the data) is an empty record, never record 1 again.
  const Value record = i < count_ ? records_->At(i) : Value::NewHash();
  if (!table_.PushRecordVariables(context_, record, i, count_, *records_)) return Step::Stop;
  const Value index = Value::Int(i);

  // The state is taken before anything of this record is drawn; its accumulators stay nil until
  // KeepAccumulators.
  snapshot_ = Snapshot{result_.Len(), y_, Value(), groupOpen_, repeated_, firstDetailY_};
  // A record at the start of the body is placed even when it overflows; stopping it would repeat
  // on every page and the run would never end.
  forced_ = AtBodyStart();
  // Where a warning of this record says it happened; built only when one is given.
  auto where = [this, i] {
    return " en " + ValueString(table_.cId) + " (registro " + std::to_string(table_.GlobalRecordIndex(context_, i) + 1) +
           ")";
  };

  bool concatenated = false;
  const GroupFacts group = AnalyseGroup(i, record);
  const int64_t offset = table_.DetailContinuationOffset(context_, i);
  // A record continues its group when an earlier run left it a detail offset, or when the previous
  // record has the same signature.
  const bool continues = offset > 0 || (group.eligible && group.previous.IsHash() &&
                                        group.previousSignature == group.signature);
  const bool opens = group.eligible && !continues;
  // A group closes at the last record, before an ineligible record, or where the signature
  // changes.
  const bool closes = group.eligible && (!group.next.IsHash() || !group.nextEligible ||
                                         group.nextSignature != group.signature);

  // The table's page-break formula stops the record unless it already starts the body.
  if (!AtBodyStart() && table_.TableRequestsPageBreakBefore(context_)) return StopRecord(i, 0);

  if (opens) {
    const Value entries = group.active ? table_.GroupBoundaryLines(Visible("groupHeader", index), record,
                                                                    group.previous, breakExpression_, context_)
                                       : Value::NewArray();
    const double height = D(TTable::SectionLinesHeight(entries));
    double nextData = 0;
    // The header must fit together with the first data: the whole detail block when it keeps
    // together, else its first line (8 mm by default).
    if (SectionFlag(sections_, "groupHeader", "lConcatNextDataLine") && entries.Len() > 0) {
      const Value detail = Visible("detail", index);
      if (detail.Len() > 0) {
        nextData = TTable::SectionKeepsTogether(detail)
                       ? D(TTable::SectionLinesHeight(detail))
                       : std::max(0.0, D(ValorANumero(HGet(HGet(detail.Item(1), "line"), "nHeight", Value::Int(8)))));
        if (TTable::SectionRequestsPageBreakBefore(detail, "detail", context_) && !forced_) return StopRecord(i, 0);
        concatenated = true;
      }
    }
    if (TTable::SectionRequestsPageBreakBefore(entries, "groupHeader", context_) && !forced_) return StopRecord(i, 0);
    if (!Fits(Y() + height)) {
      if (!forced_) return StopRecord(i, 0);
      Warn("Cabecera de grupo mas alta que el espacio de la tabla" + where() + ": se coloca igualmente");
    }
    // The header fits alone, but not with the data it is concatenated to; it is moved to the next
    // run rather than left alone at the bottom.
    if (nextData > 0 && !Fits(Y() + height + nextData) && !forced_) return StopRecord(i, 0);
    KeepAccumulators();
    table_.ResetLineAcumuladores(entries, context_);
    y_ = Render("groupHeader", entries, index);
    groupOpen_ = true;
  } else if (group.eligible && !groupOpen_) {
    groupOpen_ = true;
  }

  // On a new page, the group header of a continuing group is repeated at most once per run.
  if (group.active && continues && !repeated_ && AtBodyStart()) {
    const Value entries = Visible("groupHeader", index);
    if (TTable::SectionRepeatAsHeader(entries)) {
      if (Fits(Y() + D(TTable::SectionLinesHeight(entries)))) {
        y_ = Render("groupHeaderRepeat", entries, index);
        repeated_ = true;
      } else {
        // Drawn, it would leave no room for the record it announces: the run would never end.
        Warn("Cabecera de grupo repetida mas alta que el espacio de la tabla" + where() + ": no se repite");
      }
    }
  }

  const Value partition = Partition("detail", index);
  const Value hidden = partition.Item(2);
  Value footer = Value::NewArray();
  if (closes) {
    footer = table_.GroupBoundaryLines(Visible("groupFooter", index), record, group.next, breakExpression_, context_);
  }
  // Lines drawn by earlier runs are dropped.
  const Value detail = offset > 0 ? DropLeading(partition.Item(1), offset) : partition.Item(1);
  const double detailHeight = D(TTable::SectionLinesHeight(detail));
  const bool footerKeeps = TTable::SectionKeepWithPrevious(footer, "groupFooter");
  // A footer that keeps with the detail has its height reserved below it, so the last detail lines
  // never end a page without their footer.
  const bool footerKept = closes && groupOpen_ && footerKeeps;
  const bool footerBreaks = closes && TTable::SectionRequestsPageBreakBefore(footer, "groupFooter", context_);
  if (footerBreaks && footerKept && !forced_) return StopRecord(i, 0);
  const double reserved = footerKept ? D(TTable::SectionLinesHeight(footer)) : 0.0;

  int64_t placed = 0;  // detail lines of this record drawn in this run, counted from its first
  if (detailHeight > 0) {
    if (TTable::SectionRequestsPageBreakBefore(detail, "detail", context_) && !concatenated && !forced_) {
      return StopRecord(i, 0);
    }
    // For example, with limit 200, Y 180 and 10 mm reserved, 10 mm are available.
    const double available = std::max(0.0, limit_ - Y() - reserved);
    if (!TTable::SectionKeepsTogether(detail)) {
      const Value fitting = TTable::FittingSectionLines(detail, available, AtBodyStart() || forced_);
      if (fitting.Len() < detail.Len()) {
        // No line fits, so the whole record moves to the next run.
        if (fitting.Len() == 0) return StopRecord(i, 0);
        return CutDetail(i, fitting, offset);
      }
    }
    if (!Fits(Y() + detailHeight + reserved)) {
      if (!forced_) return StopRecord(i, 0);
      // A forced block is cut with its first line always placed.
      const Value fitting = TTable::FittingSectionLines(detail, available, true);
      if (fitting.Len() < detail.Len()) {
        Warn("Bloque de detalle mas alto que el espacio de la tabla" + where() + ": se divide");
        return CutDetail(i, fitting, offset);
      }
      Warn("Bloque de detalle mas alto que el espacio de la tabla" + where() + ": se coloca igualmente");
    }
    if (firstDetailY_.IsNil()) firstDetailY_ = y_;
    y_ = Render("detail", detail, index);
    table_.ClearDetailContinuation(context_);
    KeepAccumulators();
    table_.AcumularDetalle(context_);
    // placed counts from the record's first detail line, including lines drawn by earlier runs.
    placed = offset + static_cast<int64_t>(detail.Len());
    // A page break after the detail is taken only when a block follows it, and not when a closing
    // footer keeps with it.
    if (TTable::SectionRequestsPageBreakAfter(detail) &&
        TTable::HasNextLogicalBlockAfterDetail(i, count_, closes, footer) && (!closes || !footerKeeps)) {
      // A group footer still to come is drawn first on the next run, not lost.
      if (closes && footer.Len() > 0) return StopRecord(i, placed);
      table_.MarkRecordConsumed(context_, i);
      table_.PopRecordVariables(context_);
      return Step::Stop;
    }
  } else if (offset == 0 && TTable::SectionForcesAccumulators(hidden)) {
    // With an offset the record's lines were drawn and accumulated by an earlier run.
    KeepAccumulators();
    table_.AcumularDetalle(context_);
  }

  if (closes) {
    if (TTable::SectionRequestsPageBreakBefore(footer, "groupFooter", context_) && !footerKeeps && !forced_) {
      return StopRecord(i, placed);
    }
    if (!Fits(Y() + D(TTable::SectionLinesHeight(footer)))) {
      if (!forced_) return StopRecord(i, placed);
      Warn("Pie de grupo mas alto que el espacio de la tabla" + where() + ": se coloca igualmente");
    }
    // Cached render objects of the detail's emptiness tests are dropped before the footer renders.
    table_.hCellRenderCache = Value::NewHash();
    y_ = Render("groupFooter", footer, index);
    KeepAccumulators();
    table_.ResetLineAcumuladores(footer, context_);
    groupOpen_ = false;
    // A page break after the footer is taken only when another record follows.
    if (TTable::SectionRequestsPageBreakAfter(footer) && i < count_ - 1) {
      if (offset > 0) table_.ClearDetailContinuation(context_);
      table_.MarkRecordConsumed(context_, i);
      table_.PopRecordVariables(context_);
      return Step::Stop;
    }
  }

  // The record is fully drawn, so its continuation offset no longer applies.
  if (offset > 0) table_.ClearDetailContinuation(context_);
  table_.MarkRecordConsumed(context_, i);
  table_.PopRecordVariables(context_);
  return Step::Next;
}

void TableRecordLoop::Finish() {
  const double finishStart = TableMath::NowMs();
  table_.hCellRenderCache = Value::NewHash();
  const Value footer = Visible("footer", Value());
  const Value footerTop = FooterTop(footer);
  Value footerY;
  // In content mode, the footer follows the last line; with lFooterOnBottom, it sits at the box's
  // bottom. Otherwise it follows the last line, unless the lines went past the footer top. For
  // example, with a footer top of 47, y 40 gives 40 and y 50 gives 47.
  if (content_) {
    footerY = y_;
  } else if (table_.lFooterOnBottom) {
    footerY = footerTop;
  } else {
    footerY = Y() <= D(footerTop) ? y_ : footerTop;
  }
  // The rules start at the first detail line drawn, or at the body's start when no detail was
  // drawn.
  const Value separatorsFrom = firstDetailY_.IsNil() ? bodyStartValue_ : firstDetailY_;
  table_.RenderFixedSeparators(result_, sections_, separatorsFrom, footerY, z_, frame_, context_);
  y_ = footerY;
  const Value bottom = Render("footer", footer, Value());
  // In content mode, the frame's height becomes the footer's bottom minus nTop, at least 0.1 mm.
  if (content_ && frame_.IsHash() && result_.Len() > 0) {
    Value first = result_.Item(1);
    first.Set("alto", TableMath::Max(Value(0.1), TableMath::Sub(bottom, ValorANumero(table_.nTop))));
    first.Set("modoAlto", Value("content"));
  }
  const double now = TableMath::NowMs();
  table_.hPerformanceDiagnostics.Set("nFinishMs", Ms(now - finishStart));
  table_.hPerformanceDiagnostics.Set("nTotalMs", Ms(now - startMs_));
}

}  // namespace nv
