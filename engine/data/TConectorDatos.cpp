/*
 * Holds one run's data hash and works out variables and detail records from it on each query. Data
 * comes in three ways: Create loads and normalises the whole JSON file, while
 * TomarRegistrosDelArchivo and TomarRegistros keep the detail records in an outside sequence and
 * store only the rest in hDatos. GetVariables, GetRegistrosDetalle and GetSecuenciaRegistros look
 * at that sequence first. Otherwise they walk hDatos in a fixed precedence: the first "DetalleVar"
 * block yielding a record, then the first alternative key holding an array. Masks in
 * "OMEM_PICTURES" are rewritten into "@E" notation every time data is taken in.
 */
#include "data/TConectorDatos.h"

#include "Accessors.h"
#include "Hash.h"
#include "Json.h"
#include "Runtime.h"
#include "data/DetailRecordChoice.h"
#include "data/DetailRecordConverter.h"
#include "data/DetailRecordView.h"

namespace nv {

bool TConectorDatos::RespondsTo(std::string_view name) const {
  return NameIn(name, {"hDatos", "cRuta", "New", "Init", "Create", "SetRuta", "GetVariables", "GetData",
                       "NormalizarDatosRuntime", "GetRegistrosDetalle"}) ||
         Object::RespondsTo(name);
}

std::shared_ptr<TConectorDatos> TConectorDatos::New(const Value& path) {
  auto connector = std::make_shared<TConectorDatos>();
  connector->Init(path);
  return connector;
}

std::shared_ptr<TConectorDatos> TConectorDatos::Init(const Value& path) {
  cRuta = path.IsString() ? path.AsString() : "";
  hDatos = Value::NewHash();
  return std::static_pointer_cast<TConectorDatos>(shared_from_this());
}

// An empty path skips the file check entirely; CargarJson also turns every load failure into an
// empty hash, so hDatos is always a hash afterwards.
void TConectorDatos::CargarDatos() { hDatos = cRuta.empty() ? Value::NewHash() : CargarJson(Value(cRuta)); }

std::shared_ptr<TConectorDatos> TConectorDatos::Create() {
  CargarDatos();
  return std::static_pointer_cast<TConectorDatos>(shared_from_this());
}

Value TConectorDatos::End() {
  // The outside sequence and the first record drawn from it are dropped too, so later queries walk
  // hDatos again.
  hDatos = Value::NewHash();
  registrosExternos_.reset();
  primerRegistroExterno_ = Value();
  cRuta.clear();
  return Value();
}

std::shared_ptr<TConectorDatos> TConectorDatos::SetRuta(const Value& path) {
  cRuta = path.IsString() ? path.AsString() : "";
  return std::static_pointer_cast<TConectorDatos>(shared_from_this());
}

Value TConectorDatos::GetVariables() {
  Value variables = Value::NewHash();
  // Each merge overwrites equal keys, which sets the precedence: with DataVar {"CLI": {"NOM":
  // "A"}} and a first record {"CLI.NOM": "B"}, the result holds CLI.NOM = "B".
  variables = HashMergeLocal(variables, VariablesDataVar(hDatos));
  // Records from a source are not in the data: their first one stands for them, as a data file's does.
  variables = HashMergeLocal(variables, primerRegistroExterno_.IsHash() ? primerRegistroExterno_
                                                                         : PrimerRegistroDetalleVar(hDatos));
  variables = HashMergeLocal(variables, VariablesUserVar(hDatos));
  variables = HashMergeLocal(variables, VariablesAcumVar(hDatos));
  return variables;
}

Value TConectorDatos::GetData() { return hDatos; }

Value TConectorDatos::GetRegistrosDetalle() {
  // Without an outside sequence the records are rebuilt from hDatos on each call. With one, every
  // record is read back through At, so a file-backed sequence is read in full here.
  if (!registrosExternos_) return RegistrosDetalle(hDatos);
  Value all = Value::NewArray();
  // Count is taken once for the reserve so the array is not regrown while records are appended.
  all.AsArray().reserve(static_cast<size_t>(registrosExternos_->Count()));
  for (int64_t i = 0; i < registrosExternos_->Count(); ++i) all.Append(registrosExternos_->At(i));
  return all;
}

std::shared_ptr<RecordSequence> TConectorDatos::GetSecuenciaRegistros() {
  if (registrosExternos_) return registrosExternos_;
  // "DetalleVar" lines are converted as the run reaches them, not all at once.
  if (std::shared_ptr<DetailRecordView> lines = DetailRecordView::OfFirstBlock(hDatos)) return lines;
  return FuenteRegistros::GetSecuenciaRegistros();
}

bool TConectorDatos::LeerRegistrosDelArchivo(const std::string& path, int64_t registrosMinimos) {
  return TomarRegistrosDelArchivo(DataFileRecords::Open(path), path, registrosMinimos);
}

bool TConectorDatos::TomarRegistrosDelArchivo(std::shared_ptr<DataFileRecords> records, const std::string& path,
                                              int64_t registrosMinimos) {
  // A null sequence (Open refused the file) or too few records leaves every member as it was, so
  // the caller can load the file whole. A registrosMinimos of 0 accepts any opened file, even one
  // with no records.
  if (!records || records->Count() < registrosMinimos) return false;
  hDatos = NormalizarDatosRuntime(records->Data());
  cRuta = path;
  registrosExternos_ = std::move(records);
  // Cleared because the kept first record sits in hDatos, where PrimerRegistroDetalleVar finds it
  // for GetVariables.
  primerRegistroExterno_ = Value();
  return true;
}

void TConectorDatos::TomarRegistros(const Value& datos, std::shared_ptr<RecordSequence> registros) {
  hDatos = NormalizarDatosRuntime(datos.IsHash() ? datos : Value::NewHash());
  registrosExternos_ = std::move(registros);
  // Here the data carry no records, so the first one is read once now and stands in for them in
  // GetVariables. A null or empty sequence leaves it nil, and GetVariables then falls back to
  // hDatos.
  primerRegistroExterno_ = registrosExternos_ && registrosExternos_->Count() > 0 ? registrosExternos_->At(0) : Value();
}

std::shared_ptr<RecordSequence> TConectorDatos::GetRegistrosExternos() const { return registrosExternos_; }

// 0 without an outside sequence, since records held in hDatos are never read back.
int64_t TConectorDatos::RegistrosIlegibles() const { return registrosExternos_ ? registrosExternos_->FailedReads() : 0; }

int64_t TConectorDatos::PrimerRegistroIlegible() const {
  return registrosExternos_ ? registrosExternos_->FirstFailedRecord() : 0;
}

std::string TConectorDatos::ResolverRuta(const Value& path) {
  std::string text = ValueString(path);
  // An empty path and a path to no existing file both give "", which CargarJson treats as no file.
  if (text.empty() || !FileExists(text)) return "";
  return text;
}

Value TConectorDatos::CargarJson(const Value& path) {
  std::string resolved = ResolverRuta(path);
  if (resolved.empty()) return Value::NewHash();
  Value data = ReadJsonFile(resolved);
  // A file whose top level is not an object (an array, say) is treated like a missing one.
  if (!data.IsHash()) return Value::NewHash();
  return NormalizarDatosRuntime(data);
}

Value TConectorDatos::NormalizarDatosRuntime(const Value& data) {
  if (!data.IsHash()) return Value::NewHash();
  Value pictures = HGet(HGet(data, "DataVar"), "OMEM_PICTURES");
  // Only a hash block is rewritten. Each entry is replaced through the iterator, so the caller's
  // hash itself changes and the same hash is returned.
  if (const HashPtr* block = pictures.HashRef()) {
    for (auto it = (*block)->begin(); it != (*block)->end(); ++it) {
      it.value() = NormalizarValorDato(it->second);
    }
  }
  return data;
}

Value TConectorDatos::NormalizarValorDato(const Value& value) {
  // A typed value keeps its other keys, such as "tipo"; only its "valor" is rewritten.
  if (value.IsHash() && value.Has("valor")) {
    value.Set("valor", NormalizarMascaraVb12(value["valor"]));
    return value;
  }
  return NormalizarMascaraVb12(value);
}

bool TConectorDatos::EsMascaraNumericaVb12(const Value& value) {
  std::string text = AllTrim(ValueString(value));
  // A mask that was already rewritten starts with "@E ", so it fails here and normalising twice
  // changes nothing.
  if (text.empty() || text[0] == '@') return false;
  bool placeholder = false;
  for (char c : text) {
    switch (c) {
      case '&':
      case '#':
      case '9': placeholder = true; break;
      // "0" (a digit shown even when zero) is accepted besides the other five characters:
      // without it the everyday mask ###,##0.00 would never be recognised.
      case '0':
      case '-':
      case ',':
      case '.': break;
      default: return false;
    }
  }
  // Separators alone, such as "0.00" or ",.", are not a mask: at least one of "&", "#" and "9" is
  // needed.
  return placeholder;
}

Value TConectorDatos::NormalizarMascaraVb12(const Value& value) {
  if (!value.IsString() || !EsMascaraNumericaVb12(value)) return value;
  const std::string& source = value.AsString();
  // Worked example: "###,##0.00" has a point and gives "@E 999,999.99", while "#,###" has none and
  // gives "@E 9999".
  const bool hasPoint = source.find('.') != std::string::npos;
  std::string mask = "@E ";
  mask.reserve(source.size() + 3);
  for (char c : source) {
    if (c == ',') {
      // Without decimals a thousands separator has nothing to separate from in the target
      // notation, so it is dropped.
      if (hasPoint) mask += ',';
    } else if (c == '.') {
      mask += '.';
    } else {
      mask += '9';
    }
  }
  return Value(std::move(mask));
}

Value TConectorDatos::ValorVariableTipada(const Value& value) {
  if (const HashPtr* h = value.HashRef()) {
    // A hash without "valor" is returned whole, not unwrapped.
    if (const Value* inner = (*h)->Find("valor")) return *inner;
  }
  return value;
}

Value TConectorDatos::VariablesDataVar(const Value& data) {
  Value variables = Value::NewHash();
  Value blocks = HGet(data, "DataVar");
  const HashPtr* b = blocks.HashRef();
  if (b == nullptr) return variables;
  Hash& target = variables.AsHash();
  for (const auto& block : **b) {
    const HashPtr* fields = block.second.HashRef();
    // Blocks with an empty name or a non-hash value, and fields with an empty name, give no
    // variable, so every key has a non-empty BLOCK and FIELD.
    if (block.first.empty() || fields == nullptr) continue;
    for (const auto& field : **fields) {
      if (field.first.empty()) continue;
      target.Put(block.first + "." + field.first, ValorVariableTipada(field.second));
    }
  }
  return variables;
}

namespace {

// Walks the records of the first "DetalleVar" block that yields any, calling take(record); take
// returns false to stop early. Returns true when some block yielded a record.
template <typename Take>
bool WalkDetalleVarRecords(const Value& data, Take take) {
  const std::optional<DetailRecordView::Block> block = DetailRecordView::FirstBlock(data);
  if (!block) return false;
  // The prefix is the block name plus ".", so field NOM of block CLI becomes key CLI.NOM.
  DetailRecordConverter converter(block->name + ".");
  for (const Value& line : block->lines.AsArray()) {
    Value record;
    // Lines that do not convert are skipped without ending the walk; the loop stops only when take
    // returns false.
    if (converter.Convert(line, record) && !take(std::move(record))) break;
  }
  // True even when take stopped at the first record, so once a block is found the caller never
  // falls through to the alternative keys.
  return true;
}

// Walks the detail sources in their order of precedence. For every record of the source that
// wins, calls take(record); take returns false to stop early.
template <typename Take>
void WalkDetailRecords(const Value& data, Take take) {
  if (WalkDetalleVarRecords(data, take)) return;
  // Under FirstArray, with "lineasTabla": [1, 2] and "registros": [{...}], the first array wins
  // and the walk yields no record at all.
  const Value records = DetailRecordChoice::AlternativeList(data, DetailRecordChoice::Alternatives::FirstArray);
  if (!records.IsArray()) return;
  for (const Value& record : records.AsArray()) {
    // Non-hash elements are skipped without stopping the walk.
    if (record.IsHash() && !take(Value(record))) return;
  }
}

}  // namespace

Value TConectorDatos::RegistrosDetalle(const Value& data) {
  Value result = Value::NewArray();
  Array& out = result.AsArray();
  WalkDetailRecords(data, [&out](Value record) {
    out.push_back(std::move(record));
    return true;
  });
  // The records come from the same walk as PrimerRegistroDetalleVar, so the first variable record
  // is always the first element here.
  return result;
}

Value TConectorDatos::RegistrosDetalleVar(const Value& data) {
  Value result = Value::NewArray();
  Array& out = result.AsArray();
  // Unlike RegistrosDetalle, never looks at the alternative keys: data with only "registros" gives
  // an empty array.
  WalkDetalleVarRecords(data, [&out](Value record) {
    out.push_back(std::move(record));
    return true;
  });
  return result;
}

Value TConectorDatos::PrimerRegistroDetalleVar(const Value& data) {
  // Only the first record is needed, so the walk stops there instead of converting every record.
  Value first = Value::NewHash();
  WalkDetailRecords(data, [&first](Value record) {
    first = std::move(record);
    return false;
  });
  // Stays an empty hash when no source has a record, so GetVariables merges nothing from it.
  return first;
}

namespace {

Value FormulaVariables(const Value& data, std::string_view key, const std::string& prefix) {
  Value variables = Value::NewHash();
  Value definitions = HGet(data, key);
  if (const HashPtr* defs = definitions.HashRef()) {
    Hash& target = variables.AsHash();
    for (const auto& entry : **defs) {
      if (entry.first.empty()) continue;
      // A definition that is not a hash, or that lacks "formula", still gives its variable, with
      // an empty text. For example, "UserVar" {"TOTAL": {"formula": "A+B"}} gives VAR.TOTAL =
      // "A+B".
      std::string formula = entry.second.IsHash() ? ValueString(HGet(entry.second, "formula", Value(""))) : "";
      target.Put(prefix + entry.first, Value(std::move(formula)));
    }
  }
  return variables;
}

}  // namespace

Value TConectorDatos::VariablesUserVar(const Value& data) { return FormulaVariables(data, "UserVar", "VAR."); }

Value TConectorDatos::VariablesAcumVar(const Value& data) { return FormulaVariables(data, "AcumVar", "SUM."); }

Value TConectorDatos::HashMergeLocal(Value target, const Value& source) {
  // Put replaces a key that is already there, which is what lets later merges in GetVariables win.
  if (!target.IsHash()) target = Value::NewHash();
  if (const HashPtr* s = source.HashRef()) {
    Hash& t = target.AsHash();
    for (const auto& entry : **s) t.Put(entry.first, entry.second);
  }
  return target;
}

}  // namespace nv
