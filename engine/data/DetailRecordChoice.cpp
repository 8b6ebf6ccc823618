/*
 * Decides where a run's detail records come from. Of first asks DetailRecordView for the first
 * "DetalleVar" block that yields a record. Only when there is none does it use AlternativeList,
 * which walks the fixed key list in order and stops as the rule says.
 */
#include "data/DetailRecordChoice.h"

#include "Accessors.h"
#include "data/ArrayRecordSequence.h"
#include "data/DetailRecordView.h"

namespace nv {

namespace {

constexpr std::string_view kAlternativeKeys[] = {"lineasTabla", "LINEAS_TABLA", "detalleTabla", "DETALLE_TABLA",
                                                 "detalle",     "DETALLE",      "registros",    "REGISTROS"};

// True as soon as one element is a hash; an empty array gives false, so FirstWithRecords passes
// over it to the next key.
bool HoldsAHash(const Array& list) {
  for (const Value& entry : list) {
    if (entry.IsHash()) return true;
  }
  return false;
}

}  // namespace

std::span<const std::string_view> DetailRecordChoice::AlternativeKeys() { return kAlternativeKeys; }

bool DetailRecordChoice::IsAlternativeKey(std::string_view key) {
  for (std::string_view alternative : kAlternativeKeys) {
    if (key == alternative) return true;
  }
  return false;
}

Value DetailRecordChoice::AlternativeList(const Value& data, Alternatives rule) {
  for (std::string_view key : kAlternativeKeys) {
    Value list = HGet(data, key);
    if (!list.IsArray()) continue;
    if (rule == Alternatives::FirstArray || HoldsAHash(list.AsArray())) return list;
  }
  return Value();
}

std::shared_ptr<RecordSequence> DetailRecordChoice::Of(const Value& data, Alternatives rule) {
  if (std::shared_ptr<DetailRecordView> records = DetailRecordView::OfFirstBlock(data)) return records;
  Value hashes = Value::NewArray();
  const Value list = AlternativeList(data, rule);
  if (list.IsArray()) {
    for (const Value& entry : list.AsArray()) {
      // Non-hash elements are dropped here, so the sequence may be empty but always exists.
      if (entry.IsHash()) hashes.Append(entry);
    }
  }
  return std::make_shared<ArrayRecordSequence>(hashes);
}

}  // namespace nv
