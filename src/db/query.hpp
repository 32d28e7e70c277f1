// The query builder over the row records: statements on a row record's table made from its
// description (db/columns.hpp) and its fields (db/row-fields.hpp), run on a transaction or on the
// package-wide database. `ToModel(tx)` (db/db.hpp) starts one:
//
//   auto values = ToModel(tx).Of<GlobalValue>()
//                     .Where(Cond::In("environment_id", pg::Value::IDArray(ids)))
//                     .Select();
//
// Table and column names come only from the code and are double-quoted; every value is a bound
// parameter. A column the table's description does not hold fails the statement before it runs.
// Reads, updates and deletes leave out soft-deleted rows unless `WithDeleted` is asked for.
//
// Writing a row: a zero field (empty text, 0, false, zero time, no identifier, absent value or
// list) is written as no value (the column's default on insert, NULL on update) unless its
// column is marked written even when zero. Reading a row: every statement names the columns it
// reads back (the record's stored columns unless chosen), never `*`, so a column added to the
// table later changes neither what a statement gives nor the result type of a statement the
// server keeps prepared. Result columns are matched to fields by name; a column of an in-memory
// field fills it; a column without a field is skipped; NULL leaves a field empty. A column the
// record reads that the table lacks fails the statement with an error naming both. The record's
// hooks (`AfterSelect`, `AfterInsert`) run after every read or insert of a row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/json-writer.hpp"
#include "common/result.hpp"
#include "db/columns.hpp"
#include "db/db-content.hpp"
#include "db/db.hpp"
#include "db/row-fields.hpp"
#include "platform/pg/database.hpp"
#include "platform/pg/value.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/time.hpp"

namespace corvantis::db {

namespace pg = platform::pg;

// A condition on the rows of a statement.
class Cond {
 public:
  enum class Kind { kEq, kAny, kOverlaps, kIsNull, kNotNull, kEmptyArray, kJsonContains, kAnd, kOr };

  // "column" = $n.
  static Cond Eq(std::string_view column, pg::Value value) { return Cond(Kind::kEq, column, std::move(value)); }
  // "column" = ANY($n): the column's value is one of the array's (the IN list of one parameter).
  static Cond In(std::string_view column, pg::Value array) { return Cond(Kind::kAny, column, std::move(array)); }
  // "column" && $n: the array column shares an element with the array.
  static Cond Overlaps(std::string_view column, pg::Value array) {
    return Cond(Kind::kOverlaps, column, std::move(array));
  }
  static Cond IsNull(std::string_view column) { return Cond(Kind::kIsNull, column, {}); }
  static Cond NotNull(std::string_view column) { return Cond(Kind::kNotNull, column, {}); }
  // "column" = '{}': the array column is empty.
  static Cond IsEmptyArray(std::string_view column) { return Cond(Kind::kEmptyArray, column, {}); }
  // "column" @> $n::jsonb: the JSON column contains the document.
  static Cond JsonContains(std::string_view column, pg::Value json) {
    return Cond(Kind::kJsonContains, column, std::move(json));
  }
  // The conditions in parentheses, joined by AND (OR); an empty group is true (false).
  static Cond And(std::vector<Cond> parts) { return Cond(Kind::kAnd, std::move(parts)); }
  static Cond Or(std::vector<Cond> parts) { return Cond(Kind::kOr, std::move(parts)); }

  Kind kind() const { return kind_; }
  std::string_view column() const { return column_; }
  const pg::Value& value() const { return value_; }
  const std::vector<Cond>& parts() const { return parts_; }

 private:
  Cond(Kind kind, std::string_view column, pg::Value value) : kind_(kind), column_(column), value_(std::move(value)) {}
  Cond(Kind kind, std::vector<Cond> parts) : kind_(kind), parts_(std::move(parts)) {}

  Kind kind_;
  std::string_view column_;
  pg::Value value_;
  std::vector<Cond> parts_;
};

// One assignment of an UPDATE, or of the update of an upsert.
class Set {
 public:
  enum class Kind { kValue, kNull, kExcluded, kJsonMerge, kNow, kIncrement };

  // "column" = $n.
  static Set Value(std::string_view column, pg::Value value) { return Set(Kind::kValue, column, std::move(value)); }
  static Set Null(std::string_view column) { return Set(Kind::kNull, column, {}); }
  // In an upsert: the column takes the value the conflicting insert proposed.
  static Set Excluded(std::string_view column) { return Set(Kind::kExcluded, column, {}); }
  // "column" = COALESCE("column", '{}'::jsonb) || $n::jsonb: the stored object (none counts as
  // empty) joined with the given one, whose keys win.
  static Set JsonMerge(std::string_view column, pg::Value json) {
    return Set(Kind::kJsonMerge, column, std::move(json));
  }
  // "column" = now().
  static Set Now(std::string_view column) { return Set(Kind::kNow, column, {}); }
  // "column" = COALESCE("column", 0) + $n.
  static Set Increment(std::string_view column, std::int64_t by) {
    return Set(Kind::kIncrement, column, pg::Value::Int(by));
  }

  Kind kind() const { return kind_; }
  std::string_view column() const { return column_; }
  const pg::Value& value() const { return value_; }

 private:
  Set(Kind kind, std::string_view column, pg::Value value) : kind_(kind), column_(column), value_(std::move(value)) {}
  Kind kind_;
  std::string_view column_;
  pg::Value value_;
};

// What a writing statement gives back: the rows it changed, read back, and how many it changed.
template <class T>
struct Changed {
  T Rows;
  std::int64_t Count = 0;
};

// The row of a select-or-insert and whether it was inserted.
template <class Row>
struct SelectedOrInserted {
  Row Record;
  bool Inserted = false;
};

namespace query_internal {

// The most parameters PostgreSQL binds to one statement (its wire protocol counts them in 16 bits).
inline constexpr std::size_t kMaxParameters = 65535;

// A statement being built: its text and the values of its parameters.
struct Statement {
  std::string sql;
  pg::Values values;
  // Appends `value` as the next parameter and returns its placeholder ("$3").
  std::string Bind(pg::Value value);
};

// The double-quoted identifier.
std::string Quote(std::string_view name);
// The column's description, or a failure naming the table and column.
common::Result<const Column*> StoredColumn(const Table& table, std::string_view column);
// " WHERE ..." for the conditions and the soft-delete filter; empty when there is neither.
common::Result<std::string> WhereClause(const Table& table, const std::vector<Cond>& conds, bool with_deleted,
                                        Statement& st);
// "a" = ..., "b" = ... of the assignments (`excluded_allowed` in an upsert).
common::Result<std::string> SetClause(const Table& table, const std::vector<Set>& sets, Statement& st);
// "t"."a", "t"."b", ... of the chosen columns, or of every stored column when none is chosen.
common::Result<std::string> SelectList(const Table& table, const std::vector<std::string_view>& columns);
// "q"."a", "q"."b", ... of every stored column of the table in field order, each qualified by
// `qualifier` (the table or its alias in the statement), or bare when `qualifier` is empty.
std::string ColumnList(const Table& table, std::string_view qualifier);
// " RETURNING ..." of every stored column of the table, qualified by the table's name.
std::string ReturningAll(const Table& table);
// "a", "b", ... of the columns in their order, or a failure naming the first one the table does
// not store.
common::Result<std::string> QuotedColumns(const Table& table, const std::vector<std::string_view>& columns);
// The column list and the VALUES rows of the children of an insert with children.
struct ChildRows {
  std::string head;
  std::string values;
  // The columns a parameter goes into in some row, in the columns' order.
  std::vector<std::string_view> bound;
};
// One statement of the insert `parent_sql` into `parent_table` (which returns `returned`,
// `returned_count` columns, and "id"; `parent_bound` are the columns its parameters go into) and
// of `children` into `child_table`. It gives one row for the parent (the child column NULL), then
// one per child in the order the identity column gave them out, which is the order of the VALUES
// list. Its result also shows the type of every column a parameter goes into
// (`pg::kColumnTypeShown`), so that it may be kept prepared.
pg::ShownTypesStatement WithChildrenSql(const std::string& parent_sql, const Table& parent_table,
                            const std::vector<std::string_view>& parent_bound, const Table& child_table,
                            const ChildRows& children, const std::string& returned, std::size_t returned_count);
// `failure` of a statement on the rows of `table`, named clearly when the server refused a column
// (undefined column, 42703) that the table lacks although the record reads it: "pg: table=folders
// has no column=note, which model=Folder reads". `catalog` looks up the table's columns; it must
// not be the statement's transaction, which refuses every statement after a failure. Any other
// failure, or one where the table has every column of the record, is given back as it is.
common::Failure NameMissingColumns(pg::Executor* catalog, const Table& table, common::Failure failure);
// The column named by the snake-case rule after an in-memory field ("References" gives
// "references", "TraceId" gives "trace_id").
std::string ColumnNameOf(std::string_view field);
common::Failure CannotDecode(const Table& table, std::string_view column, const common::Failure& cause);
// The JSON text of `text` as a JSON string (for the rows of a many-row update).
common::Result<std::string> JsonString(std::string_view text);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Inner = T;
};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
  using Inner = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using Inner = T;
};

// An optional value that is no list.
template <class T>
struct IsOptionalScalar : std::false_type {};
template <class T>
struct IsOptionalScalar<std::optional<T>> : std::bool_constant<!IsVector<T>::value> {};

template <class T>
concept TextLike = std::is_base_of_v<types::TextType<T>, T>;

template <class T>
concept HasRowFields = requires(T& row) { VisitRowFields(row, [](std::string_view, auto&) {}); };

// A field's value as a parameter; `zero` says the value is the type's zero.
struct Encoded {
  pg::Value value;
  bool zero = false;
};

template <class T>
bool IsZeroJson(const T& value) {
  if constexpr (IsSharedPtr<T>::value) {
    return value == nullptr;
  } else if constexpr (IsOptional<T>::value) {
    return !value.has_value();
  } else if constexpr (std::is_same_v<T, common::JsonAny>) {
    return value.is_null();
  } else {
    return false;
  }
}

// The value as the document of a JSON column; an absent value is zero, written as no value.
template <class T>
common::Result<Encoded> EncodeJson(const T& value) {
  if (IsZeroJson(value)) return Encoded{pg::Value::Null(), true};
  auto json = ToColumnJson(value);
  if (!json) return json.error();
  return Encoded{pg::Value::Json(std::move(*json)), false};
}

// A list as an array parameter; an absent list is zero.
template <class T>
Encoded EncodeArray(const types::List<T>& value) {
  if (!value) return Encoded{pg::Value::Null(), true};
  if constexpr (std::is_same_v<T, std::string>) {
    return Encoded{pg::Value::TextArray(*value), false};
  } else if constexpr (std::is_same_v<T, types::ID>) {
    return Encoded{pg::Value::IDArray(*value), false};
  } else {
    return Encoded{pg::Value::IntArray(*value), false};
  }
}

template <class T>
common::Result<Encoded> EncodeValue(const Column& column, const T& value) {
  if constexpr (std::is_same_v<T, common::JsonAny>) {
    if (value.is_null()) return Encoded{pg::Value::Null(), true};
    auto json = common::ToJson(value, common::JsonWriterOptions{.indent = 0, .escape_html = true});
    if (!json) return json.error();
    return Encoded{pg::Value::Json(std::move(*json)), false};
  } else if constexpr (IsOptionalScalar<T>::value) {
    if (column.Json) return EncodeJson(value);
    // An optional scalar: absent is zero, a present value is written as it is.
    if (!value) return Encoded{pg::Value::Null(), true};
    auto inner = EncodeValue(column, *value);
    if (!inner) return inner;
    inner->zero = false;
    return inner;
  } else if constexpr (std::is_same_v<T, types::ID>) {
    return Encoded{pg::Value::ID(value), value.IsZero()};
  } else if constexpr (std::is_same_v<T, std::string>) {
    return Encoded{pg::Value::Text(value), value.empty()};
  } else if constexpr (std::is_same_v<T, bool>) {
    return Encoded{pg::Value::Bool(value), !value};
  } else if constexpr (std::is_integral_v<T>) {
    return Encoded{pg::Value::Int(static_cast<std::int64_t>(value)), value == 0};
  } else if constexpr (std::is_floating_point_v<T>) {
    return Encoded{pg::Value::Float(static_cast<double>(value)), value == 0};
  } else if constexpr (std::is_same_v<T, types::Time>) {
    return Encoded{pg::Value::Time(value), value.IsZero()};
  } else if constexpr (TextLike<T>) {
    return Encoded{pg::Value::Text(value.String()), value.String().empty()};
  } else if constexpr (std::is_same_v<T, types::List<std::string>> || std::is_same_v<T, types::List<std::int64_t>>) {
    if (column.Json) return EncodeJson(value);
    return EncodeArray(value);
  } else if constexpr (std::is_same_v<T, types::List<types::ID>>) {
    // Unlike the other lists, identifiers go as an array whatever the column says.
    return EncodeArray(value);
  } else {
    // A record, list or map kept as JSON.
    return EncodeJson(value);
  }
}

template <class T>
common::Failure DecodeList(std::string_view text, std::vector<T>& out) {
  auto items = pg::ParseArray(text);
  if (!items) return items.error();
  out.clear();
  for (auto& item : *items) {
    if constexpr (std::is_same_v<T, std::string>) {
      out.push_back(item.value_or(""));
    } else if constexpr (std::is_same_v<T, types::ID>) {
      out.emplace_back(item.value_or(""));
    } else {
      auto n = pg::ParseInt(item.value_or("0"));
      if (!n) return n.error();
      out.push_back(*n);
    }
  }
  return {};
}

// Reads a cell into a field; a NULL cell (`text` absent) leaves the field empty.
template <class T>
common::Failure DecodeValue(const Column& column, const std::optional<std::string>& text, T& out) {
  if (!text) {
    out = T{};
    return {};
  }
  if constexpr (std::is_same_v<T, common::JsonAny>) {
    return FromColumnJson(*text, out);
  } else if constexpr (IsOptionalScalar<T>::value) {
    if (column.Json) return FromColumnJson(*text, out);
    out.emplace();
    return DecodeValue(column, text, *out);
  } else if constexpr (std::is_same_v<T, types::ID>) {
    out = types::ID(*text);
    return {};
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = *text;
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    auto v = pg::ParseBool(*text);
    if (!v) return v.error();
    out = *v;
    return {};
  } else if constexpr (std::is_integral_v<T>) {
    auto v = pg::ParseInt(*text);
    if (!v) return v.error();
    out = static_cast<T>(*v);
    return {};
  } else if constexpr (std::is_floating_point_v<T>) {
    auto v = pg::ParseFloat(*text);
    if (!v) return v.error();
    out = static_cast<T>(*v);
    return {};
  } else if constexpr (std::is_same_v<T, types::Time>) {
    auto v = pg::ParseTimestamp(*text);
    if (!v) return v.error();
    out = *v;
    return {};
  } else if constexpr (TextLike<T>) {
    out = T(*text);
    return {};
  } else if constexpr (std::is_same_v<T, types::List<std::string>> || std::is_same_v<T, types::List<types::ID>> ||
                       std::is_same_v<T, types::List<std::int64_t>>) {
    if (column.Json) return FromColumnJson(*text, out);
    out.emplace();
    return DecodeList(*text, *out);
  } else {
    return FromColumnJson(*text, out);
  }
}

template <class T>
constexpr bool IsRelationType() {
  if constexpr (IsSharedPtr<T>::value) {
    return HasRowFields<typename IsSharedPtr<T>::Inner>;
  } else if constexpr (IsOptional<T>::value) {
    using Inner = typename IsOptional<T>::Inner;
    if constexpr (IsVector<Inner>::value) {
      using Element = typename IsVector<Inner>::Inner;
      if constexpr (IsSharedPtr<Element>::value) return HasRowFields<typename IsSharedPtr<Element>::Inner>;
    }
    return false;
  } else {
    return false;
  }
}

// The value of the field stored in `column` as raw text (identifiers raw, numbers in decimal);
// empty for a zero value.
template <class Row>
std::string KeyOf(Row& row, const Table& table, std::string_view column) {
  const Column* described = table.FindColumn(column);
  std::string key;
  if (described == nullptr) return key;
  VisitRowFields(row, [&](std::string_view field, auto& member) {
    using T = std::decay_t<decltype(member)>;
    if (field != described->Field) return;
    if constexpr (std::is_same_v<T, types::ID>) {
      if (!member.IsZero()) key = member.Raw();
    } else if constexpr (std::is_same_v<T, std::optional<types::ID>>) {
      if (member && !member->IsZero()) key = member->Raw();
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      if (member != 0) key = std::to_string(member);
    }
  });
  return key;
}

// Runs the record's read hook.
template <class Row>
common::Failure AfterSelect(Row& row) {
  if constexpr (requires { row.AfterSelect(); }) {
    return row.AfterSelect();
  } else {
    return {};
  }
}

template <class Row>
common::Failure AfterInsert(Row& row) {
  if constexpr (requires { row.AfterInsert(); }) {
    return row.AfterInsert();
  } else {
    return {};
  }
}

// Reads every row of `rows` into records of `Row`, without running hooks. With `bases` (one per
// row) each record starts as its base and takes only the result's columns from the row.
template <class Row>
common::Result<std::vector<Row>> Scan(const pg::Rows& rows, const std::vector<const Row*>* bases = nullptr) {
  const Table& table = TableOf<Row>();
  // For each result column, the field it fills; null for an ignored column.
  std::vector<const Column*> fields(rows.Columns().size(), nullptr);
  std::vector<Column> in_memory;  // descriptions of in-memory fields met by name
  in_memory.reserve(rows.Columns().size());
  for (std::size_t c = 0; c < rows.Columns().size(); ++c) {
    const std::string& name = rows.Columns()[c];
    const Column* column = table.FindColumn(name);
    if (column == nullptr) {
      for (const Column& candidate : table.Columns) {
        if (candidate.NotAColumn && ColumnNameOf(candidate.Field) == name) {
          in_memory.push_back(candidate);
          column = &in_memory.back();
          break;
        }
      }
    }
    // A column the record does not know (one added to the table after the record was written,
    // or one a hand-written statement computes for itself) is skipped.
    fields[c] = column;
  }
  std::vector<Row> out;
  out.reserve(rows.Size());
  for (std::size_t r = 0; r < rows.Size(); ++r) {
    Row& row = bases != nullptr && r < bases->size() ? out.emplace_back(*(*bases)[r]) : out.emplace_back();
    common::Failure failure;
    VisitRowFields(row, [&](std::string_view field, auto& member) {
      using T = std::decay_t<decltype(member)>;
      if constexpr (!IsRelationType<T>()) {
        for (std::size_t c = 0; c < fields.size() && !failure; ++c) {
          if (fields[c] == nullptr || fields[c]->Field != field) continue;
          if (common::Failure f = DecodeValue(*fields[c], rows.At(r, c), member)) {
            failure = CannotDecode(table, rows.Columns()[c], f);
          }
        }
      }
    });
    if (failure) return failure;
  }
  return out;
}

// Runs a statement on the rows of `Row`'s table; a column of the record that the table lacks is
// named (`NameMissingColumns`, looked up on `catalog`).
template <class Row, class Sql>
common::Result<pg::Rows> Send(pg::Executor& exec, pg::Executor* catalog, const Sql& sql, const pg::Values& values) {
  auto rows = exec.Query(sql, values);
  if (!rows) return NameMissingColumns(catalog, TableOf<Row>(), rows.error());
  return rows;
}

// The cells of the stored columns of a row, in description order.
struct Cell {
  const Column* column;
  Encoded encoded;
  // A zero value of a column that is not written when zero: the insert gives it the column's
  // default.
  bool ByDefault() const { return encoded.zero && !column->WrittenEvenWhenZero; }
};

// The multi-row insert of `rows` (the cells of each, in the columns' order) into `table`: as many
// rows a statement as its parameter limit takes, the rows in order, a cell by default as DEFAULT;
// each text ends with `tail`.
std::vector<Statement> ValuesInserts(const Table& table, const std::vector<std::vector<Cell>>& rows,
                                     std::string_view tail);
// The same insert with one array parameter per column, unnested in the rows' order, split where
// `ValuesInserts` splits. Its text does not grow with the rows, so the server parses and plans a
// 10,000-row insert as cheaply as a 10-row one. Each array's type is left to the server, which
// gives it that of an array of its column as the column is when the statement is parsed: a value
// the column cannot hold as given is refused as in a list of values, whatever type the column had
// before. Nothing for a few values (at most `pg::kMaxKeptParameters`, as many as a statement kept
// prepared may bind), when the rows differ in which columns take their default, or when a written column is of an
// array type or one the catalog does not know (`database` reads which on `exec` once: a column
// whose type changes to an array since is refused, in both forms).
common::Result<std::optional<std::vector<Statement>>> ArrayInserts(pg::Executor& exec, pg::Database* database,
                                                                   const Table& table,
                                                                   const std::vector<std::vector<Cell>>& rows,
                                                                   std::string_view tail);

template <class Row>
common::Result<std::vector<Cell>> Cells(const Row& row) {
  const Table& table = TableOf<Row>();
  std::vector<Cell> cells;
  common::Failure failure;
  VisitRowFields(const_cast<Row&>(row), [&](std::string_view field, auto& member) {
    using T = std::decay_t<decltype(member)>;
    if constexpr (!IsRelationType<T>()) {
      if (failure) return;
      const Column* column = table.Find(field);
      if (column == nullptr || !column->IsStored()) return;
      auto encoded = EncodeValue(*column, member);
      if (!encoded) {
        failure = encoded.error();
        return;
      }
      cells.push_back(Cell{column, std::move(*encoded)});
    }
  });
  if (failure) return failure;
  return cells;
}

// The `ChildRows` of `children`, their parameters bound after those of `st`; the column `link`
// takes the identifier of the statement's "parent" row. Nothing when the parameters would pass
// the limit of one statement (the children after that point are not looked at).
template <class Child>
common::Result<std::optional<ChildRows>> ChildRowsOf(const std::vector<Child>& children, const Column* link,
                                                     Statement& st) {
  ChildRows rows;
  for (const Child& child : children) {
    auto cells = Cells(child);
    if (!cells) return cells.error();
    if (rows.head.empty()) {
      for (const Cell& cell : *cells) rows.head += (rows.head.empty() ? "" : ", ") + Quote(cell.column->Name);
    }
    rows.values += rows.values.empty() ? "(" : ", (";
    for (std::size_t c = 0; c < cells->size(); ++c) {
      const Cell& cell = (*cells)[c];
      if (c > 0) rows.values += ", ";
      if (cell.column == link) {
        rows.values += "(SELECT " + Quote("id") + " FROM " + Quote("parent") + ")";
      } else if (cell.ByDefault()) {
        rows.values += "DEFAULT";
      } else {
        if (st.values.size() == kMaxParameters) return std::optional<ChildRows>();
        rows.values += st.Bind(cell.encoded.value);
        if (std::find(rows.bound.begin(), rows.bound.end(), cell.column->Name) == rows.bound.end()) {
          rows.bound.push_back(cell.column->Name);
        }
      }
    }
    rows.values += ")";
  }
  return std::optional<ChildRows>(std::move(rows));
}

// A path of relations to load, as a tree ("GlobalValues.Global" gives GlobalValues -> Global).
struct RelationNode {
  std::string field;
  std::vector<RelationNode> children;
};
void AddRelationPath(std::vector<RelationNode>& tree, std::string_view path);

template <class Row>
common::Failure LoadRelations(pg::Executor& exec, pg::Executor* catalog, std::vector<Row>& rows,
                              const std::vector<RelationNode>& tree);

// Selects the live rows of `Row` whose `column` is one of `keys`, with their relations.
template <class Row>
common::Result<std::vector<Row>> SelectByKeys(pg::Executor& exec, pg::Executor* catalog, std::string_view column,
                                              const std::vector<std::string>& keys,
                                              const std::vector<RelationNode>& children) {
  const Table& table = TableOf<Row>();
  Statement st;
  auto list = SelectList(table, {});
  if (!list) return list.error();
  std::vector<Cond> conds{Cond::In(column, pg::Value::TextArray(keys))};
  auto where = WhereClause(table, conds, false, st);
  if (!where) return where.error();
  st.sql = "SELECT " + *list + " FROM " + Quote(table.Name) + *where;
  auto result = Send<Row>(exec, catalog, st.sql, st.values);
  if (!result) return result.error();
  auto found = Scan<Row>(*result);
  if (!found) return found;
  if (common::Failure f = LoadRelations(exec, catalog, *found, children)) return f;
  for (Row& row : *found) {
    if (common::Failure f = AfterSelect(row)) return f;
  }
  return found;
}

// The non-empty values of `column` over the rows, in row order.
template <class Row>
std::vector<std::string> KeysOf(std::vector<Row>& rows, const Table& table, std::string_view column) {
  std::vector<std::string> keys;
  for (Row& row : rows) {
    std::string key = KeyOf(row, table, column);
    if (!key.empty()) keys.push_back(std::move(key));
  }
  return keys;
}

// Calls `load` with the member of `row` of type `T` that holds the relation `field`.
template <class T, class Row, class Load>
void WithRelationMember(Row& row, std::string_view field, Load load) {
  VisitRowFields(row, [&](std::string_view f, auto& m) {
    if constexpr (std::is_same_v<std::decay_t<decltype(m)>, T>) {
      if (f == field) load(m);
    }
  });
}

// Has-one: gives each row the related row whose id is this row's join column.
template <class T, class Row>
common::Failure LoadHasOne(pg::Executor& exec, pg::Executor* catalog, std::vector<Row>& rows, const Column& relation,
                           const RelationNode& node) {
  using Related = typename IsSharedPtr<T>::Inner;
  const Table& table = TableOf<Row>();
  std::vector<std::string> keys = KeysOf(rows, table, relation.JoinColumn);
  if (keys.empty()) return {};
  auto related = SelectByKeys<Related>(exec, catalog, "id", keys, node.children);
  if (!related) return related.error();
  for (Row& row : rows) {
    const std::string key = KeyOf(row, table, relation.JoinColumn);
    WithRelationMember<T>(row, node.field, [&](T& member) {
      for (Related& candidate : *related) {
        if (!key.empty() && KeyOf(candidate, TableOf<Related>(), "id") == key) {
          member = std::make_shared<Related>(candidate);
          break;
        }
      }
    });
  }
  return {};
}

// Has-many: gives each row the related rows whose join column is this row's id.
template <class T, class Row>
common::Failure LoadHasMany(pg::Executor& exec, pg::Executor* catalog, std::vector<Row>& rows, const Column& relation,
                            const RelationNode& node) {
  using Related = typename IsSharedPtr<typename IsVector<typename IsOptional<T>::Inner>::Inner>::Inner;
  const Table& table = TableOf<Row>();
  std::vector<std::string> keys = KeysOf(rows, table, "id");
  if (keys.empty()) return {};
  auto related = SelectByKeys<Related>(exec, catalog, relation.JoinColumn, keys, node.children);
  if (!related) return related.error();
  for (Row& row : rows) {
    const std::string key = KeyOf(row, table, "id");
    WithRelationMember<T>(row, node.field, [&](T& member) {
      member.emplace();
      for (Related& candidate : *related) {
        if (KeyOf(candidate, TableOf<Related>(), relation.JoinColumn) == key) {
          member->push_back(std::make_shared<Related>(candidate));
        }
      }
    });
  }
  return {};
}

template <class Row>
common::Failure LoadRelations(pg::Executor& exec, pg::Executor* catalog, std::vector<Row>& rows,
                              const std::vector<RelationNode>& tree) {
  const Table& table = TableOf<Row>();
  for (const RelationNode& node : tree) {
    const Column* relation = table.Find(node.field);
    if (relation == nullptr || relation->Relation == RelationKind::kNone || relation->JoinColumn.empty()) {
      return common::Failure::New("pg: model=" + std::string(table.Record) + " has no relation=" + node.field);
    }
    if (rows.empty()) continue;
    common::Failure failure;
    VisitRowFields(rows.front(), [&](std::string_view field, auto& member) {
      using T = std::decay_t<decltype(member)>;
      if (field != node.field || failure) return;
      if constexpr (IsRelationType<T>()) {
        if constexpr (IsSharedPtr<T>::value) {
          failure = LoadHasOne<T>(exec, catalog, rows, *relation, node);
        } else {
          failure = LoadHasMany<T>(exec, catalog, rows, *relation, node);
        }
      }
    });
    if (failure) return failure;
  }
  return {};
}

}  // namespace query_internal

// A statement on the table of `Row`, built step by step and run by one of its last calls.
template <class Row>
class Query {
 public:
  // `exec` null: every run gives the "no database connection" error.
  Query(pg::Executor* exec, std::shared_ptr<pg::Database> keep_alive)
      : exec_(exec), keep_alive_(std::move(keep_alive)) {}

  // Adds a condition, joined with the others by AND.
  Query& Where(Cond cond) {
    conds_.push_back(std::move(cond));
    return *this;
  }
  // Soft-deleted rows count too.
  Query& WithDeleted() {
    with_deleted_ = true;
    return *this;
  }
  // Reads only these columns (every stored column when none is chosen).
  Query& Columns(std::vector<std::string_view> columns) {
    columns_ = std::move(columns);
    return *this;
  }
  // Loads a relation with the rows read, e.g. "GlobalValues" or "GlobalValues.Global".
  Query& Relation(std::string_view path) {
    query_internal::AddRelationPath(relations_, path);
    return *this;
  }
  Query& OrderBy(std::string_view column, bool descending = false) {
    order_.emplace_back(column, descending);
    return *this;
  }
  Query& Limit(std::int64_t limit) {
    limit_ = limit;
    return *this;
  }

  // The matching rows.
  common::Result<std::vector<Row>> Select();
  // The first matching row; `pg::ErrNoRows()` when there is none.
  common::Result<Row> SelectOne();
  // The number of matching rows.
  common::Result<std::int64_t> Count();

  // Inserts the row and reads every column back (the identifier and defaults included).
  common::Result<Row> Insert(const Row& row);
  // Inserts the row and reads back only the stored columns `returning` (e.g. the identifier):
  // the record given back is `row` with those columns as stored, the others as given.
  common::Result<Row> Insert(const Row& row, const std::vector<std::string_view>& returning);
  // Inserts the rows and reads them back in order; an empty list fails. Rows whose values pass
  // PostgreSQL's limit of parameters for one statement go in as many statements as they need, in
  // the transaction of the query (or, on the database, in one of their own).
  common::Result<std::vector<Row>> InsertMany(const std::vector<Row>& rows);
  // As above, reading back only the stored columns `returning` (none chosen: every column), each
  // record given back being its row with those columns as stored.
  common::Result<std::vector<Row>> InsertMany(const std::vector<Row>& rows,
                                              const std::vector<std::string_view>& returning);
  // Inserts the row and, in the same statement, `children` (rows of another table), each with its
  // column `link` holding the new row's identifier; the statement stands or falls as a whole. Gives
  // the row as `Insert(row, returning)` gives it and the children's new identifiers in their order.
  // Gives nothing, and sends nothing, when `children` is empty, when the values would pass the
  // parameter limit of one statement or when one of them would be refused before it is sent:
  // the caller then stores them one table after the other.
  template <class Child>
  common::Result<std::optional<std::pair<Row, std::vector<std::string>>>> InsertWithChildren(
      const Row& row, const std::vector<std::string_view>& returning, const std::vector<Child>& children,
      std::string_view link);
  // Inserts the row; on a conflict on `target` (the columns of a unique key) applies `sets` to
  // the existing row instead. Reads the inserted or updated row back.
  common::Result<Row> Upsert(const Row& row, const std::vector<std::string_view>& target, const std::vector<Set>& sets);
  // Selects the first row of the conditions; when there is none inserts `row` (a concurrent
  // insert that wins a unique key makes it select again).
  common::Result<SelectedOrInserted<Row>> SelectOrInsert(const Row& row);

  // Writes the chosen columns of `row` (and the assignments `sets`) to the matching rows, or to
  // the row with `row`'s identifier when no condition was given; reads the changed rows back.
  common::Result<Changed<std::vector<Row>>> Update(const Row& row, const std::vector<std::string_view>& columns,
                                                   const std::vector<Set>& sets = {});
  // Only the assignments, on the matching rows (a condition is required).
  common::Result<Changed<std::vector<Row>>> UpdateSet(const std::vector<Set>& sets);
  // Writes the chosen columns of every row to the row with its identifier, in one statement.
  common::Result<Changed<std::vector<Row>>> UpdateMany(const std::vector<Row>& rows,
                                                       const std::vector<std::string_view>& columns);
  // Sets the deletion time of the matching rows (removes them when the table has no soft
  // delete); reads them back. A condition is required.
  common::Result<Changed<std::vector<Row>>> Delete();

 private:
  common::Result<std::vector<Row>> Finish(const pg::Rows& rows, bool inserted,
                                          const std::vector<const Row*>* bases = nullptr);
  common::Result<Changed<std::vector<Row>>> RunChange(query_internal::Statement& st);
  // The parent row and the children's identifiers from the result of an insert with children
  // (`WithChildrenSql`), whose first `returned_count` columns are the parent's; `row` gives the
  // parent's other fields.
  common::Result<std::pair<Row, std::vector<std::string>>> ParentAndChildIDs(const Row& row, const pg::Rows& result,
                                                                            std::size_t returned_count);
  // Runs the statement on the query's executor (`query_internal::Send`).
  common::Result<pg::Rows> Send(const query_internal::Statement& st) {
    return query_internal::Send<Row>(*exec_, keep_alive_.get(), st.sql, st.values);
  }
  // The insert of `rows`, split into statements within the parameter limit, rows in order; each
  // text ends with `tail`. `in_arrays`: as `query_internal::ArrayInserts` where it can.
  common::Result<std::vector<query_internal::Statement>> InsertStatements(const std::vector<const Row*>& rows,
                                                                          std::string_view tail, bool in_arrays);
  common::Result<query_internal::Statement> InsertOne(const Row& row, std::string_view tail);

  pg::Executor* exec_;
  std::shared_ptr<pg::Database> keep_alive_;
  std::vector<Cond> conds_;
  bool with_deleted_ = false;
  std::vector<std::string_view> columns_;
  std::vector<query_internal::RelationNode> relations_;
  std::vector<std::pair<std::string_view, bool>> order_;
  std::optional<std::int64_t> limit_;
};

// Reads the rows of a raw statement into records (by column name, hooks run).
template <class Row>
common::Result<std::vector<Row>> ScanRows(const pg::Rows& rows) {
  auto out = query_internal::Scan<Row>(rows);
  if (!out) return out;
  for (Row& row : *out) {
    if (common::Failure f = query_internal::AfterSelect(row)) return f;
  }
  return out;
}

template <class Row>
common::Result<std::vector<Row>> Query<Row>::Finish(const pg::Rows& rows, bool inserted,
                                                    const std::vector<const Row*>* bases) {
  auto out = query_internal::Scan<Row>(rows, bases);
  if (!out) return out;
  if (!inserted) {
    if (common::Failure f = query_internal::LoadRelations(*exec_, keep_alive_.get(), *out, relations_)) return f;
  }
  for (Row& row : *out) {
    if (common::Failure f = inserted ? query_internal::AfterInsert(row) : query_internal::AfterSelect(row)) return f;
  }
  return out;
}

template <class Row>
common::Result<std::vector<Row>> Query<Row>::Select() {
  using namespace query_internal;
  if (exec_ == nullptr) return NoConnectionError();
  const Table& table = TableOf<Row>();
  Statement st;
  auto list = SelectList(table, columns_);
  if (!list) return list.error();
  auto where = WhereClause(table, conds_, with_deleted_, st);
  if (!where) return where.error();
  st.sql = "SELECT " + *list + " FROM " + Quote(table.Name) + *where;
  for (std::size_t i = 0; i < order_.size(); ++i) {
    auto column = StoredColumn(table, order_[i].first);
    if (!column) return column.error();
    st.sql += (i == 0 ? " ORDER BY " : ", ") + Quote(table.Name) + "." + Quote(order_[i].first) +
              (order_[i].second ? " DESC" : "");
  }
  if (limit_) st.sql += " LIMIT " + st.Bind(pg::Value::Int(*limit_));
  auto rows = Send(st);
  if (!rows) return rows.error();
  return Finish(*rows, false);
}

template <class Row>
common::Result<Row> Query<Row>::SelectOne() {
  if (!limit_) limit_ = 1;
  auto rows = Select();
  if (!rows) return rows.error();
  if (rows->empty()) return pg::ErrNoRows();
  return std::move(rows->front());
}

template <class Row>
common::Result<std::int64_t> Query<Row>::Count() {
  using namespace query_internal;
  if (exec_ == nullptr) return NoConnectionError();
  const Table& table = TableOf<Row>();
  Statement st;
  auto where = WhereClause(table, conds_, with_deleted_, st);
  if (!where) return where.error();
  st.sql = "SELECT count(*) FROM " + Quote(table.Name) + *where;
  auto rows = Send(st);
  if (!rows) return rows.error();
  if (rows->Empty()) return pg::ErrNoRows();
  return pg::ParseInt(rows->At(0, 0).value_or("0"));
}

template <class Row>
common::Result<std::vector<query_internal::Statement>> Query<Row>::InsertStatements(const std::vector<const Row*>& rows,
                                                                                  std::string_view tail,
                                                                                  bool in_arrays) {
  using namespace query_internal;
  std::vector<std::vector<Cell>> cells;
  cells.reserve(rows.size());
  for (const Row* row : rows) {
    auto row_cells = Cells(*row);
    if (!row_cells) return row_cells.error();
    cells.push_back(std::move(*row_cells));
  }
  if (in_arrays) {
    auto arrays = ArrayInserts(*exec_, keep_alive_.get(), TableOf<Row>(), cells, tail);
    if (!arrays) return arrays.error();
    if (*arrays) return std::move(**arrays);
  }
  return ValuesInserts(TableOf<Row>(), cells, tail);
}

template <class Row>
common::Result<query_internal::Statement> Query<Row>::InsertOne(const Row& row, std::string_view tail) {
  auto statements = InsertStatements({&row}, tail, false);
  if (!statements) return statements.error();
  return std::move(statements->front());
}

template <class Row>
common::Result<Row> Query<Row>::Insert(const Row& row) {
  auto rows = InsertMany({row});
  if (!rows) return rows.error();
  return std::move(rows->front());
}

template <class Row>
common::Result<Row> Query<Row>::Insert(const Row& row, const std::vector<std::string_view>& returning) {
  auto rows = InsertMany({row}, returning);
  if (!rows) return rows.error();
  return std::move(rows->front());
}

template <class Row>
common::Result<std::vector<Row>> Query<Row>::InsertMany(const std::vector<Row>& rows) {
  return InsertMany(rows, {});
}

template <class Row>
common::Result<std::vector<Row>> Query<Row>::InsertMany(const std::vector<Row>& rows,
                                                        const std::vector<std::string_view>& returning) {
  using namespace query_internal;
  if (exec_ == nullptr) return NoConnectionError();
  if (rows.empty()) return common::Failure::New("pg: an insert needs at least one row");
  std::vector<const Row*> pointers;
  pointers.reserve(rows.size());
  for (const Row& row : rows) pointers.push_back(&row);
  std::string tail = query_internal::ReturningAll(TableOf<Row>());
  if (!returning.empty()) {
    auto returned = QuotedColumns(TableOf<Row>(), returning);
    if (!returned) return returned.error();
    tail = " RETURNING " + *returned;
  }
  auto statements = InsertStatements(pointers, tail, true);
  if (!statements) return statements.error();
  // A value refused before it is sent must not leave the earlier statements' rows behind.
  for (const Statement& st : *statements) {
    if (common::Failure refused = pg::RefuseNul(st.values)) return refused;
  }
  std::vector<Row> out;
  out.reserve(rows.size());
  const auto run = [&](pg::Executor& exec) -> common::Failure {
    for (const Statement& st : *statements) {
      auto result = query_internal::Send<Row>(exec, keep_alive_.get(), st.sql, st.values);
      if (!result) return result.error();
      // The rows of this statement follow those read back before it.
      const std::vector<const Row*> bases(pointers.begin() + static_cast<std::ptrdiff_t>(std::min(out.size(), pointers.size())),
                                          pointers.end());
      auto inserted = Finish(*result, true, returning.empty() ? nullptr : &bases);
      if (!inserted) return inserted.error();
      for (Row& row : *inserted) out.push_back(std::move(row));
    }
    return {};
  };
  // Rows past the parameter limit of one statement go in further statements, which stand or fall
  // together with the first.
  common::Failure failure = statements->size() == 1 ? run(*exec_) : exec_->Atomically(run);
  if (failure) return failure;
  return out;
}

template <class Row>
template <class Child>
common::Result<std::optional<std::pair<Row, std::vector<std::string>>>> Query<Row>::InsertWithChildren(
    const Row& row, const std::vector<std::string_view>& returning, const std::vector<Child>& children,
    std::string_view link) {
  using namespace query_internal;
  using Stored = std::optional<std::pair<Row, std::vector<std::string>>>;
  if (exec_ == nullptr) return NoConnectionError();
  if (children.empty() || returning.empty()) return Stored();
  const Table& child_table = TableOf<Child>();
  auto link_column = StoredColumn(child_table, link);
  if (!link_column) return link_column.error();
  auto returned = QuotedColumns(TableOf<Row>(), returning);
  if (!returned) return returned.error();
  // The children name the new row through the statement's own identifier column.
  std::string parent_returning = *returned;
  if (std::find(returning.begin(), returning.end(), std::string_view("id")) == returning.end()) {
    parent_returning += ", " + Quote("id");
  }
  auto cells = Cells(row);
  if (!cells) return cells.error();
  std::vector<std::string_view> parent_bound;
  for (const Cell& cell : *cells) {
    if (!cell.ByDefault()) parent_bound.push_back(cell.column->Name);
  }
  std::vector<Statement> parent =
      ValuesInserts(TableOf<Row>(), {std::move(*cells)}, " RETURNING " + parent_returning);
  Statement& st = parent.front();
  auto child_rows = ChildRowsOf(children, *link_column, st);
  if (!child_rows) return child_rows.error();
  if (!*child_rows || pg::RefuseNul(st.values)) return Stored();
  const pg::ShownTypesStatement statement =
      WithChildrenSql(st.sql, TableOf<Row>(), parent_bound, child_table, **child_rows, *returned, returning.size());
  auto result = query_internal::Send<Row>(*exec_, keep_alive_.get(), statement, st.values);
  if (!result) return NameMissingColumns(keep_alive_.get(), child_table, result.error());
  if (result->Size() != children.size() + 1) {
    return common::Failure::New("pg: an insert with its children gave back " + std::to_string(result->Size()) +
                                " rows for " + std::to_string(children.size() + 1));
  }
  auto inserted = ParentAndChildIDs(row, *result, returning.size());
  if (!inserted) return inserted.error();
  return Stored(std::move(*inserted));
}

template <class Row>
common::Result<std::pair<Row, std::vector<std::string>>> Query<Row>::ParentAndChildIDs(const Row& row,
                                                                                      const pg::Rows& result,
                                                                                      std::size_t returned_count) {
  std::vector<std::string> columns(result.Columns().begin(), result.Columns().begin() + returned_count);
  std::vector<std::vector<std::optional<std::string>>> parent_cells(1);
  for (std::size_t c = 0; c < returned_count; ++c) parent_cells[0].push_back(result.At(0, c));
  const std::vector<const Row*> bases{&row};
  auto inserted = Finish(pg::Rows(std::move(columns), std::move(parent_cells), 1), true, &bases);
  if (!inserted) return inserted.error();
  // The child identifiers sit in the column after the parent's.
  std::vector<std::string> child_ids;
  child_ids.reserve(result.Size() - 1);
  for (std::size_t r = 1; r < result.Size(); ++r) child_ids.push_back(result.At(r, returned_count).value_or("0"));
  return std::pair<Row, std::vector<std::string>>(std::move(inserted->front()), std::move(child_ids));
}

template <class Row>
common::Result<Row> Query<Row>::Upsert(const Row& row, const std::vector<std::string_view>& target,
                                       const std::vector<Set>& sets) {
  using namespace query_internal;
  if (exec_ == nullptr) return NoConnectionError();
  const Table& table = TableOf<Row>();
  auto statement = InsertOne(row, "");
  if (!statement) return statement.error();
  Statement& st = *statement;
  auto conflict = QuotedColumns(table, target);
  if (!conflict) return conflict.error();
  st.sql += " ON CONFLICT (" + *conflict + ")";
  if (sets.empty()) {
    st.sql += " DO NOTHING";
  } else {
    auto set = SetClause(table, sets, st);
    if (!set) return set.error();
    st.sql += " DO UPDATE SET " + *set;
  }
  st.sql += ReturningAll(table);
  auto result = Send(st);
  if (!result) return result.error();
  auto rows = Finish(*result, true);
  if (!rows) return rows.error();
  if (rows->empty()) return pg::ErrNoRows();
  return std::move(rows->front());
}

template <class Row>
common::Result<SelectedOrInserted<Row>> Query<Row>::SelectOrInsert(const Row& row) {
  using namespace query_internal;
  if (exec_ == nullptr) return NoConnectionError();
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto found = SelectOne();
    if (found) return SelectedOrInserted<Row>{std::move(*found), false};
    if (!found.error().Is(pg::ErrNoRows())) return found.error();
    auto st = InsertOne(row, " ON CONFLICT DO NOTHING" + ReturningAll(TableOf<Row>()));
    if (!st) return st.error();
    auto result = Send(*st);
    if (!result) return result.error();
    auto inserted = Finish(*result, true);
    if (!inserted) return inserted.error();
    if (!inserted->empty()) return SelectedOrInserted<Row>{std::move(inserted->front()), true};
  }
  return common::Failure::New("pg: select-or-insert of " + std::string(TableOf<Row>().Record) +
                              " found no row and could not insert one");
}

template <class Row>
common::Result<Changed<std::vector<Row>>> Query<Row>::RunChange(query_internal::Statement& st) {
  auto result = Send(st);
  if (!result) return result.error();
  auto rows = Finish(*result, false);
  if (!rows) return rows.error();
  return Changed<std::vector<Row>>{std::move(*rows), result->Affected()};
}

template <class Row>
common::Result<Changed<std::vector<Row>>> Query<Row>::Update(const Row& row,
                                                             const std::vector<std::string_view>& columns,
                                                             const std::vector<Set>& sets) {
  using namespace query_internal;
  if (exec_ == nullptr) return NoConnectionError();
  const Table& table = TableOf<Row>();
  auto cells = Cells(row);
  if (!cells) return cells.error();
  std::vector<Set> all;
  for (std::string_view column : columns) {
    auto described = StoredColumn(table, column);
    if (!described) return described.error();
    for (const Cell& cell : *cells) {
      if (cell.column->Name != column) continue;
      all.push_back(cell.encoded.zero && !cell.column->WrittenEvenWhenZero ? Set::Null(column)
                                                                            : Set::Value(column, cell.encoded.value));
    }
  }
  all.insert(all.end(), sets.begin(), sets.end());
  if (all.empty()) return common::Failure::New("pg: an update needs at least one column");
  std::vector<Cond> conds = conds_;
  if (conds.empty()) {
    const std::string id = KeyOf(const_cast<Row&>(row), table, "id");
    if (id.empty()) return common::Failure::New("pg: an update needs a condition or the row's identifier");
    conds.push_back(Cond::Eq("id", pg::Value::Text(id)));
  }
  Statement st;
  auto set = SetClause(table, all, st);
  if (!set) return set.error();
  auto where = WhereClause(table, conds, with_deleted_, st);
  if (!where) return where.error();
  st.sql = "UPDATE " + Quote(table.Name) + " SET " + *set + *where + ReturningAll(table);
  return RunChange(st);
}

template <class Row>
common::Result<Changed<std::vector<Row>>> Query<Row>::UpdateSet(const std::vector<Set>& sets) {
  using namespace query_internal;
  if (exec_ == nullptr) return NoConnectionError();
  if (conds_.empty()) return common::Failure::New("pg: an update needs a condition");
  if (sets.empty()) return common::Failure::New("pg: an update needs at least one column");
  const Table& table = TableOf<Row>();
  Statement st;
  auto set = SetClause(table, sets, st);
  if (!set) return set.error();
  auto where = WhereClause(table, conds_, with_deleted_, st);
  if (!where) return where.error();
  st.sql = "UPDATE " + Quote(table.Name) + " SET " + *set + *where + ReturningAll(table);
  return RunChange(st);
}

template <class Row>
common::Result<Changed<std::vector<Row>>> Query<Row>::UpdateMany(const std::vector<Row>& rows,
                                                                 const std::vector<std::string_view>& columns) {
  using namespace query_internal;
  if (exec_ == nullptr) return NoConnectionError();
  if (rows.empty()) return common::Failure::New("pg: an update needs at least one row");
  if (columns.empty()) return common::Failure::New("pg: an update needs at least one column");
  const Table& table = TableOf<Row>();
  for (std::string_view column : columns) {
    auto described = StoredColumn(table, column);
    if (!described) return described.error();
  }
  // The new values travel as one JSON array of rows, typed by the table's own row type.
  std::string json = "[";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string id = KeyOf(const_cast<Row&>(rows[r]), table, "id");
    if (id.empty()) return common::Failure::New("pg: a many-row update needs every row's identifier");
    auto id_json = JsonString(id);
    if (!id_json) return id_json.error();
    json += (r == 0 ? "{" : ",{") + std::string("\"id\":") + *id_json;
    auto cells = Cells(rows[r]);
    if (!cells) return cells.error();
    for (const Cell& cell : *cells) {
      bool chosen = false;
      for (std::string_view column : columns) chosen = chosen || cell.column->Name == column;
      if (!chosen) continue;
      auto key = JsonString(cell.column->Name);
      if (!key) return key.error();
      json += "," + *key + ":";
      if (cell.ByDefault() || cell.encoded.value.IsNull()) {
        json += "null";
      } else if (cell.column->Json) {
        json += cell.encoded.value.Text();
      } else {
        auto text = JsonString(cell.encoded.value.Text());
        if (!text) return text.error();
        json += *text;
      }
    }
    json += "}";
  }
  json += "]";
  Statement st;
  const std::string param = st.Bind(pg::Value::Json(std::move(json)));
  std::string set;
  for (std::string_view column : columns) {
    set += (set.empty() ? "" : ", ") + Quote(column) + " = \"v\"." + Quote(column);
  }
  std::vector<Cond> conds = conds_;
  auto where = WhereClause(table, conds, with_deleted_, st);
  if (!where) return where.error();
  const std::string join = Quote(table.Name) + ".\"id\" = \"v\".\"id\"";
  st.sql = "UPDATE " + Quote(table.Name) + " SET " + set + " FROM jsonb_populate_recordset(NULL::" +
           Quote(table.Name) + ", " + param + "::jsonb) AS \"v\"" +
           (where->empty() ? " WHERE " + join : *where + " AND " + join) + ReturningAll(table);
  return RunChange(st);
}

template <class Row>
common::Result<Changed<std::vector<Row>>> Query<Row>::Delete() {
  using namespace query_internal;
  if (exec_ == nullptr) return NoConnectionError();
  if (conds_.empty()) return common::Failure::New("pg: a delete needs a condition");
  const Table& table = TableOf<Row>();
  Statement st;
  const Column* soft = table.SoftDeleteColumn();
  if (soft != nullptr) {
    auto where = WhereClause(table, conds_, with_deleted_, st);
    if (!where) return where.error();
    st.sql = "UPDATE " + Quote(table.Name) + " SET " + Quote(soft->Name) + " = now()" + *where + ReturningAll(table);
  } else {
    auto where = WhereClause(table, conds_, true, st);
    if (!where) return where.error();
    st.sql = "DELETE FROM " + Quote(table.Name) + *where + ReturningAll(table);
  }
  return RunChange(st);
}

// What `ToModel` starts: queries on one executor (a transaction or the package-wide database).
class Model {
 public:
  Model(pg::Executor* exec, std::shared_ptr<pg::Database> keep_alive)
      : exec_(exec), keep_alive_(std::move(keep_alive)) {}

  template <class Row>
  db::Query<Row> Of() const {
    return db::Query<Row>(exec_, keep_alive_);
  }
  // The executor for raw statements; null without a database.
  pg::Executor* Executor() const { return exec_; }
  // A raw statement with $n parameters read into records.
  template <class Row>
  common::Result<std::vector<Row>> Raw(std::string_view sql, const pg::Values& values) const {
    if (exec_ == nullptr) return NoConnectionError();
    auto rows = query_internal::Send<Row>(*exec_, keep_alive_.get(), sql, values);
    if (!rows) return rows.error();
    return ScanRows<Row>(*rows);
  }
  // Like `Raw`, for exactly one record: `pg::ErrNoRows()` when the statement gives none.
  template <class Row>
  common::Result<Row> RawOne(std::string_view sql, const pg::Values& values) const {
    auto rows = Raw<Row>(sql, values);
    if (!rows) return rows.error();
    if (rows->empty()) return pg::ErrNoRows();
    return std::move(rows->front());
  }

 private:
  pg::Executor* exec_;
  std::shared_ptr<pg::Database> keep_alive_;
};

}  // namespace corvantis::db
