// The kept-statement budget: which texts a connection keeps prepared, and the server memory they
// hold kept within its bound.

#include "platform/pg/connection.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace corvantis::platform::pg {

using common::Failure;

namespace {

// Whether the text casts each of its parameters where it stands ($1::bigint), so that the server
// infers none of their types from the tables (see `Connection::PreparedName`). A text that only
// seems to leave one to the server ("$1" in a literal) is just not kept.
bool TypesItsParameters(std::string_view sql) {
  for (std::size_t at = sql.find('$'); at != std::string_view::npos; at = sql.find('$', at)) {
    std::size_t end = at + 1;
    while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9') ++end;
    if (end > at + 1 && sql.substr(end, 2) != "::") return false;
    at = end;
  }
  return true;
}

}  // namespace

const std::string& Connection::PreparedName(std::string_view sql, std::size_t parameters, Placement placement,
                                            bool shows_types) {
  static const std::string kUnprepared;
  last_run_ = nullptr;
  last_infers_ = false;
  const bool in_transaction = placement != Placement::kOwn;
  const bool large = parameters > kMaxKeptParameters || sql.size() > kMaxKeptText;
  if (transient_ && (!large || sql != transient_text_)) DropTransient();
  if (!large) last_large_ = 0;
  if (large && !in_transaction) return kUnprepared;
  if (large) {
    if (!transient_) {
      // A collision of the hashes only costs a statement prepared and dropped.
      const std::size_t hash = std::hash<std::string_view>()(sql);
      const bool again = std::exchange(last_large_, hash) == hash;
      if (parameters < kTransientAtFirst && !again) return kUnprepared;
      transient_text_ = std::string(sql);
      conn_.prepare(kTransientName, transient_text_);
      transient_ = true;
    }
    return kTransientName;
  }
  if (!measurable_) return kUnprepared;
  const bool infers = !TypesItsParameters(sql);
  if (infers && (placement == Placement::kInTransaction || !shows_types)) return kUnprepared;
  auto found = texts_.find(sql);
  if (found == texts_.end()) {
    if (texts_.size() < kMaxTexts) texts_.emplace(std::string(sql), Text{std::string(), 1, 0, 0, {}});
    return kUnprepared;
  }
  Text& text = found->second;
  text.last_use = ++uses_;
  if (text.name.empty()) {
    if (++text.sends < 2) return kUnprepared;
    text.name = "corvantis_" + std::to_string(++last_name_);
    conn_.prepare(text.name, found->first);
    text.runs = 0;
    ++kept_;
  }
  last_run_ = &found->second;
  last_infers_ = infers;
  return text.name;
}

Connection::Verdict Connection::Judge(const Failure& failure) const {
  const std::string state = SqlState(failure);
  if (state == "0A000") return Verdict::kStale;
  if (!last_infers_) return Verdict::kValue;
  const bool refused = state.rfind("22", 0) == 0 || state == "42804" || state == "42846" || state == "42883";
  return refused ? Verdict::kStaleIfChanged : Verdict::kValue;
}

void Connection::NoteShownTypes(const pqxx::result& result) {
  if (last_run_ == nullptr || !last_run_->shown_types.empty()) return;
  pqxx::row_size_type first = result.columns();
  while (first > 0 && std::string_view(result.column_name(first - 1)) == kColumnTypeShown) --first;
  for (pqxx::row_size_type c = first; c < result.columns(); ++c) last_run_->shown_types.push_back(result.column_type(c));
}

bool Connection::WrittenTypesChanged(const ShownTypesStatement& shown, Connection& on) const {
  const std::vector<ShownTypesStatement::Column>& written = shown.Written();
  if (last_run_ == nullptr || last_run_->shown_types.size() != written.size()) return true;
  std::vector<std::string> tables;
  std::vector<std::string> columns;
  for (const ShownTypesStatement::Column& column : written) {
    tables.push_back(column.table);
    columns.push_back(column.name);
  }
  try {
    pqxx::result now;
    on.Bounded([&] {
      pqxx::nontransaction tx(on.Raw());
      now = tx.exec_params(
          "SELECT a.atttypid FROM unnest($1::text[], $2::text[]) WITH ORDINALITY AS w(t, c, n) LEFT JOIN "
          "pg_catalog.pg_attribute a ON a.attrelid = to_regclass(w.t) AND a.attname = w.c AND NOT a.attisdropped "
          "ORDER BY w.n",
          Value::TextArray(tables).Text(), Value::TextArray(columns).Text());
    });
    if (now.size() != written.size()) return true;
    for (std::size_t i = 0; i < written.size(); ++i) {
      const pqxx::field type = now[static_cast<pqxx::result::size_type>(i)][0];
      if (type.is_null() || type.as<pqxx::oid>() != last_run_->shown_types[i]) return true;
    }
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

Failure Connection::KeepWithinBound() {
  Text* ran = std::exchange(last_run_, nullptr);
  if (ran == nullptr || ran->name.empty()) return {};
  ++ran->runs;
  const bool due = ran->runs == 1 || ran->runs == kGenericPlanRun || ++kept_runs_ % kMeasureEvery == 0;
  if (!due) return {};
  try {
    while (KeptPlanBytes() > kMaxKeptBytes && kept_ > 0) {
      Text* oldest = nullptr;
      for (auto& entry : texts_) {
        if (!entry.second.name.empty() && (oldest == nullptr || entry.second.last_use < oldest->last_use)) {
          oldest = &entry.second;
        }
      }
      Bounded([&] { conn_.unprepare(oldest->name); });
      oldest->name.clear();
      oldest->sends = 0;
      oldest->shown_types.clear();
      --kept_;
    }
  } catch (const std::exception& e) {
    unusable_ = true;
    return FromDriver(e);
  }
  return {};
}

void Connection::DropTransient() {
  if (!transient_) return;
  transient_ = false;
  transient_text_.clear();
  Bounded([&] { conn_.unprepare(kTransientName); });
}

void Connection::DropStale() {
  DropTransient();
  for (auto& text : texts_) {
    std::string& name = text.second.name;
    if (name.empty()) continue;
    Bounded([&] { conn_.unprepare(name); });
    name.clear();
    text.second.sends = 0;
    text.second.shown_types.clear();
  }
  kept_ = 0;
  last_run_ = nullptr;
  stale_ = false;
}

std::int64_t Connection::KeptPlanBytes() {
  std::int64_t bytes = 0;
  Bounded([&] {
    pqxx::nontransaction tx(conn_);
    const pqxx::result result = tx.exec(
        "SELECT coalesce(sum(total_bytes), 0) FROM pg_catalog.pg_backend_memory_contexts "
        "WHERE name IN ('CachedPlanSource', 'CachedPlanQuery', 'CachedPlan')");
    bytes = result[0][0].as<std::int64_t>();
  });
  return bytes;
}

}  // namespace corvantis::platform::pg
