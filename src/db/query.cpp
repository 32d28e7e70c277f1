// The query builder's statement parts: conditions, WHERE and SET clauses, select lists, relations.

#include "db/query.hpp"

#include <cctype>

#include <nlohmann/json.hpp>

namespace corvantis::db::query_internal {

using common::Failure;
using common::Result;

// The number is the count after the append, so the first value becomes $1 and the third $3. Clause
// builders that share one `Statement` therefore number on from each other, as when `Update` builds
// SET and then WHERE. Values must only be appended: removing or reordering one would break
// placeholders already in the text.
std::string Statement::Bind(pg::Value value) {
  values.push_back(std::move(value));
  return "$" + std::to_string(values.size());
}

std::string Quote(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // An embedded double quote is doubled, as SQL wants inside a quoted identifier: a"b becomes
    // "a""b". Left single, it would end the identifier early.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

Result<const Column*> StoredColumn(const Table& table, std::string_view column) {
  const Column* described = table.FindColumn(column);
  // A field that is described but not stored is refused like an unknown name, so it never reaches
  // the SQL text.
  if (described == nullptr || !described->IsStored()) {
    return Failure::New("pg: model=" + std::string(table.Record) + " has no column=" + std::string(column));
  }
  return described;
}

namespace {

// Recurses through the groups and binds values in the order they appear in the text. On table t,
// And of Eq a and Or of IsNull b, Eq c gives ("t"."a" = $1 AND ("t"."b" IS NULL OR "t"."c" = $2)).
// After a failure `st` may already hold values of earlier parts, so the caller has to drop it.
Result<std::string> Condition(const Table& table, const Cond& cond, Statement& st) {
  if (cond.kind() == Cond::Kind::kAnd || cond.kind() == Cond::Kind::kOr) {
    // Empty parentheses would be a syntax error. `IDIs` relies on the FALSE of an empty OR to
    // match no row for an identifier that can be no key.
    if (cond.parts().empty()) return std::string(cond.kind() == Cond::Kind::kAnd ? "TRUE" : "FALSE");
    std::string out = "(";
    for (std::size_t i = 0; i < cond.parts().size(); ++i) {
      auto part = Condition(table, cond.parts()[i], st);
      if (!part) return part;
      if (i > 0) out += cond.kind() == Cond::Kind::kAnd ? " AND " : " OR ";
      out += *part;
    }
    return out + ")";
  }
  auto column = StoredColumn(table, cond.column());
  if (!column) return column.error();
  // The table name is needed where a statement has a second source with the same column names,
  // such as "v" in `UpdateMany`; a bare name would be ambiguous there.
  const std::string name = Quote(table.Name) + "." + Quote(cond.column());
  switch (cond.kind()) {
    case Cond::Kind::kEq:
      return name + " = " + st.Bind(cond.value());
    case Cond::Kind::kAny:
      // The text is the same for any number of keys, and an empty array matches no row, which is
      // what `IDIn` gives when no identifier can be a key.
      return name + " = ANY(" + st.Bind(cond.value()) + ")";
    case Cond::Kind::kOverlaps:
      return name + " && " + st.Bind(cond.value());
    case Cond::Kind::kIsNull:
      return name + " IS NULL";
    case Cond::Kind::kNotNull:
      return name + " IS NOT NULL";
    case Cond::Kind::kEmptyArray:
      // A NULL column does not match, since comparing NULL with '{}' gives NULL, not true.
      return name + " = '{}'";
    case Cond::Kind::kJsonContains:
      return name + " @> " + st.Bind(cond.value()) + "::jsonb";
    default:
      return Failure::New("pg: unknown condition");
  }
}

}  // namespace

// The result is empty text when nothing restricts the rows, and `UpdateMany` tests for that to
// choose between WHERE and AND for its join.
Result<std::string> WhereClause(const Table& table, const std::vector<Cond>& conds, bool with_deleted, Statement& st) {
  std::vector<std::string> parts;
  for (const Cond& cond : conds) {
    auto part = Condition(table, cond, st);
    if (!part) return part;
    parts.push_back(std::move(*part));
  }
  const Column* soft = table.SoftDeleteColumn();
  // The filter binds no parameter. It holds for the whole of a caller's OR because `Condition`
  // puts groups in parentheses; without them AND would bind tighter, and deleted rows matching the
  // first alternative would come through.
  if (soft != nullptr && !with_deleted) parts.push_back(Quote(table.Name) + "." + Quote(soft->Name) + " IS NULL");
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? " WHERE " : " AND ") + parts[i];
  return out;
}

// The assigned column stands bare because PostgreSQL takes no table name on the left of SET. The
// current value on the right is qualified, since in an upsert a bare name could mean either the
// stored row or EXCLUDED. An empty list gives empty text, so callers deal with that case before
// they write SET.
Result<std::string> SetClause(const Table& table, const std::vector<Set>& sets, Statement& st) {
  std::string out;
  for (const Set& set : sets) {
    auto column = StoredColumn(table, set.column());
    if (!column) return column.error();
    const std::string name = Quote(set.column());
    const std::string current = Quote(table.Name) + "." + name;
    std::string value;
    switch (set.kind()) {
      case Set::Kind::kValue:
        value = st.Bind(set.value());
        break;
      case Set::Kind::kNull:
        value = "NULL";
        break;
      case Set::Kind::kExcluded:
        value = "EXCLUDED." + name;
        break;
      case Set::Kind::kJsonMerge:
        // NULL || document would be NULL, hence the COALESCE. Only top-level keys are joined:
        // {"a":1,"b":2} with {"b":3} gives {"a":1,"b":3}, and a nested object is replaced whole.
        value = "COALESCE(" + current + ", '{}'::jsonb) || " + st.Bind(set.value()) + "::jsonb";
        break;
      case Set::Kind::kNow:
        value = "now()";
        break;
      case Set::Kind::kIncrement:
        // A NULL counter counts as 0, so adding 2 stores 2; without COALESCE it would stay NULL.
        value = "COALESCE(" + current + ", 0) + " + st.Bind(set.value());
        break;
    }
    out += (out.empty() ? "" : ", ") + name + " = " + value;
  }
  return out;
}

Result<std::string> SelectList(const Table& table, const std::vector<std::string_view>& columns) {
  if (columns.empty()) return ColumnList(table, table.Name);
  std::string out;
  for (std::string_view name : columns) {
    auto column = StoredColumn(table, name);
    if (!column) return column.error();
    out += (out.empty() ? "" : ", ") + Quote(table.Name) + "." + Quote(name);
  }
  return out;
}

std::string ColumnList(const Table& table, std::string_view qualifier) {
  const std::string prefix = qualifier.empty() ? std::string() : Quote(qualifier) + ".";
  std::string out;
  for (std::string_view name : table.ColumnNames()) out += (out.empty() ? "" : ", ") + prefix + Quote(name);
  return out;
}

std::string ReturningAll(const Table& table) { return " RETURNING " + ColumnList(table, table.Name); }

// The column list comes from the first row alone, so every row must have the same columns in the
// same order, as `Cells` gives for rows of one record type. Numbering restarts at $1 in each
// statement. With 10 bound cells a row, 6553 rows fit (65530 parameters) and the 6554th opens the
// next statement. No rows give no statements.
std::vector<Statement> ValuesInserts(const Table& table, const std::vector<std::vector<Cell>>& rows,
                                     std::string_view tail) {
  std::vector<Statement> statements;
  std::string head;
  std::string values;
  // Writes the finished text into the last statement, and does nothing before the first one
  // exists. It must run before a new statement is appended and before `values` is cleared, or the
  // text would be lost or land in the wrong statement.
  const auto close = [&] {
    if (!statements.empty()) statements.back().sql = head + values + std::string(tail);
  };
  for (const std::vector<Cell>& cells : rows) {
    if (head.empty()) {
      std::string columns;
      for (const Cell& cell : cells) columns += (columns.empty() ? "" : ", ") + Quote(cell.column->Name);
      head = "INSERT INTO " + Quote(table.Name) + " (" + columns + ") VALUES ";
    }
    std::size_t bound = 0;
    // The row's parameters are counted before any is bound, so a row is never split across two
    // statements; a DEFAULT cell costs none.
    for (const Cell& cell : cells) bound += cell.ByDefault() ? 0 : 1;
    if (statements.empty() || statements.back().values.size() + bound > kMaxParameters) {
      close();
      statements.emplace_back();
      values.clear();
    }
    Statement& st = statements.back();
    values += values.empty() ? "(" : ", (";
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) values += ", ";
      values += cells[c].ByDefault() ? std::string("DEFAULT") : st.Bind(cells[c].encoded.value);
    }
    values += ")";
  }
  close();
  return statements;
}

// An empty optional is no failure: it tells `InsertStatements` to fall back to `ValuesInserts`. A
// failure comes back only when the column types cannot be read.
Result<std::optional<std::vector<Statement>>> ArrayInserts(pg::Executor& exec, pg::Database* database,
                                                           const Table& table,
                                                           const std::vector<std::vector<Cell>>& rows,
                                                           std::string_view tail) {
  using Arrays = std::optional<std::vector<Statement>>;
  if (database == nullptr || rows.size() < 2) return Arrays();
  const std::vector<Cell>& first = rows.front();
  std::vector<std::size_t> written;
  for (std::size_t c = 0; c < first.size(); ++c) {
    if (!first[c].ByDefault()) written.push_back(c);
  }
  // The product is the number of parameters the VALUES form would bind: 3 written columns and 10
  // rows make 30.
  if (written.empty() || written.size() * rows.size() <= pg::kMaxKeptParameters) return Arrays();
  for (const std::vector<Cell>& cells : rows) {
    if (cells.size() != first.size()) return Arrays();
    for (std::size_t c = 0; c < cells.size(); ++c) {
      // An array element cannot say DEFAULT, and a NULL element would store NULL instead of the
      // default. A column must therefore be written in every row or in none; one written in none
      // is left out of the column list and so gets its default.
      if (cells[c].column != first[c].column || cells[c].ByDefault() != first[c].ByDefault()) return Arrays();
    }
  }
  auto types = database->TypesOfColumns(exec, Quote(table.Name));
  if (!types) return types.error();
  std::string columns;
  std::string arrays;
  for (std::size_t k = 0; k < written.size(); ++k) {
    const std::string_view name = first[written[k]].column->Name;
    const auto type = (*types)->find(name);
    // unnest flattens nested arrays down to single elements, so the values of an array column
    // could not be put back together.
    if (type == (*types)->end() || !type->second.scalar) return Arrays();
    columns += (k > 0 ? ", " : "") + Quote(name);
    // An array of the column's type, never evaluated (the server folds it away), gives the
    // parameter its type; it reads no row, so the insert asks no privilege a list of values does not.
    arrays += std::string(k > 0 ? ", " : "") + "COALESCE($" + std::to_string(k + 1) + ", ARRAY[(NULL::" +
              Quote(table.Name) + ")." + Quote(name) + "])";
  }
  // unnest over several arrays pairs their elements by position, so the arrays must follow the
  // column list's order and have equal lengths. The text does not depend on the rows and serves
  // every statement of the split.
  const std::string sql = "INSERT INTO " + Quote(table.Name) + " (" + columns + ") SELECT * FROM unnest(" + arrays +
                          ")" + std::string(tail);
  // With 3 written columns this is 65535 / 3 = 21845 rows, so 50,000 rows go as 21845, 21845 and
  // 6310, though each statement binds only 3 parameters.
  const std::size_t rows_a_statement = kMaxParameters / written.size();
  std::vector<Statement> statements;
  for (std::size_t start = 0; start < rows.size(); start += rows_a_statement) {
    const std::size_t end = std::min(rows.size(), start + rows_a_statement);
    std::vector<std::string> literals(written.size(), "{");
    for (std::size_t r = start; r < end; ++r) {
      for (std::size_t k = 0; k < written.size(); ++k) {
        // The test is against `start`, not 0, because every statement begins its own array
        // literals.
        if (r > start) literals[k] += ',';
        pg::AppendArrayElement(literals[k], rows[r][written[k]].encoded.value);
      }
    }
    Statement& st = statements.emplace_back();
    st.sql = sql;
    st.values.reserve(literals.size());
    for (std::string& literal : literals) st.values.push_back(pg::Value::Text(std::move(literal += '}')));
  }
  return Arrays(std::move(statements));
}

// The names are left unqualified because the column list of ON CONFLICT, one of the uses, takes no
// table name.
Result<std::string> QuotedColumns(const Table& table, const std::vector<std::string_view>& columns) {
  std::string quoted;
  for (std::string_view column : columns) {
    auto described = StoredColumn(table, column);
    if (!described) return described.error();
    quoted += (quoted.empty() ? "" : ", ") + Quote(column);
  }
  return quoted;
}

// The one maker of statements that show the types of the columns they write, for the statements
// this file builds so.
class ShownTypesMaker {
 public:
  static pg::ShownTypesStatement Make(std::string text, std::vector<pg::ShownTypesStatement::Column> written) {
    return pg::ShownTypesStatement(std::move(text), std::move(written));
  }
};

// The placeholders in `children.values` must continue those of `parent_sql`, which holds because
// `ChildRowsOf` binds into the parent's `Statement`. `ParentAndChildIDs` relies on the layout: row
// 0 is the parent, put there by NULLS FIRST, and the child identifier sits in the column right
// after the returned ones.
pg::ShownTypesStatement WithChildrenSql(const std::string& parent_sql, const Table& parent_table,
                                        const std::vector<std::string_view>& parent_bound, const Table& child_table,
                                        const ChildRows& children, const std::string& returned,
                                        std::size_t returned_count) {
  std::string nulls;
  // Both sides of UNION ALL need the same number of columns. With 2 returned and 3 shown columns,
  // the parent side has 2 + 1 + 3 = 6, and the child side has 2 NULLs, "id" and 3 NULLs.
  for (std::size_t i = 0; i < returned_count; ++i) nulls += "NULL, ";
  // The type of every column a parameter goes into, so that the statement may be kept prepared:
  // the parameters take their types from those columns. Only those are shown: each widens every
  // row of the result, and all 27 columns of a scenario and its step cost its insert about 50 us
  // more than the 15 its parameters go into.
  static const std::string kShownAs = " AS " + Quote(pg::kColumnTypeShown);
  std::string shown;
  std::string shown_nulls;
  std::vector<pg::ShownTypesStatement::Column> written;
  written.reserve(parent_bound.size() + children.bound.size());
  for (const auto& [table, bound] :
       {std::pair{&parent_table, &parent_bound}, std::pair{&child_table, &children.bound}}) {
    const std::string quoted_table = Quote(table->Name);
    const std::string row = ", (NULL::" + quoted_table + ").";
    for (std::string_view column : *bound) {
      shown += row;
      shown += Quote(column);
      shown += kShownAs;
      shown_nulls += ", NULL";
      // Filled in the same pass as `shown`, so entry i describes the i-th shown column, the
      // parent's before the child's. A name bound in both tables appears once for each.
      written.push_back({quoted_table, std::string(column)});
    }
  }
  return ShownTypesMaker::Make("WITH " + Quote("parent") + " AS (" + parent_sql + "), " + Quote("children") + " AS (INSERT INTO " +
         Quote(child_table.Name) + " (" + children.head + ") VALUES " + children.values + " RETURNING " +
         Quote("id") + ") SELECT " + returned + ", NULL::bigint AS " + Quote("child_id") + shown + " FROM " +
         Quote("parent") + " UNION ALL SELECT " + nulls + Quote("id") + shown_nulls + " FROM " + Quote("children") +
         " ORDER BY " + Quote("child_id") + " NULLS FIRST",
      std::move(written));
}

Failure NameMissingColumns(pg::Executor* catalog, const Table& table, Failure failure) {
  // The server's message names the column too, but in its own words and language, and for a
  // hand-written statement it may name the column of another table: the catalog says which of the
  // record's columns this table lacks.
  static constexpr std::string_view kUndefinedColumn = "42703";
  if (catalog == nullptr || pg::SqlState(failure) != kUndefinedColumn) return failure;
  // to_regclass gives NULL for a table it cannot find, so the result is then empty. The name is
  // passed quoted because an unquoted one would be folded to lower case. Positive numbers leave
  // out system columns, and dropped columns have to be excluded because they keep their catalog
  // entry.
  auto present = catalog->Query(
      "SELECT \"attname\" FROM \"pg_catalog\".\"pg_attribute\" WHERE \"attrelid\" = to_regclass($1) AND "
      "\"attnum\" > 0 AND NOT \"attisdropped\"",
      {pg::Value::Text(Quote(table.Name))});
  // A failed lookup is not reported itself; the caller gets the statement's own failure.
  if (!present || present->Empty()) return failure;
  std::string missing;
  for (std::string_view name : table.ColumnNames()) {
    bool found = false;
    for (std::size_t r = 0; r < present->Size() && !found; ++r) found = present->At(r, 0) == name;
    if (!found) missing += (missing.empty() ? "" : ",") + std::string(name);
  }
  if (missing.empty()) return failure;
  return Failure::New("pg: table=" + std::string(table.Name) + " has no column=" + missing + ", which model=" +
                      std::string(table.Record) + " reads");
}

// An underscore goes before a capital that follows a lower-case letter or precedes one, which
// keeps runs of capitals together: "UserID" gives "user_id", "HTTPServer" gives "http_server" and
// "ID" gives "id".
std::string ColumnNameOf(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // bytes above 127.
    const unsigned char c = static_cast<unsigned char>(field[i]);
    if (std::isupper(c) && i > 0) {
      const bool after_lower = std::islower(static_cast<unsigned char>(field[i - 1]));
      const bool before_lower = i + 1 < field.size() && std::islower(static_cast<unsigned char>(field[i + 1]));
      if (after_lower || before_lower) out += '_';
    }
    out += static_cast<char>(std::tolower(c));
  }
  return out;
}

Failure CannotDecode(const Table& table, std::string_view column, const Failure& cause) {
  return common::Errorf("pg: reading column=%s of model=%s: %w", std::string(column), std::string(table.Record),
                        cause);
}

Result<std::string> JsonString(std::string_view text) {
  try {
    // dump adds the surrounding quotes and the escapes, and throws on text that is not valid
    // UTF-8; the catch turns that into a failure.
    return nlohmann::json(std::string(text)).dump();
  } catch (const std::exception&) {
    return Failure::New("pg: a value is not valid UTF-8");
  }
}

// Paths with the same head share one node: "A.B" followed by "A.C" gives A with children B and C,
// so A is loaded once. Adding "A" after them changes nothing.
void AddRelationPath(std::vector<RelationNode>& tree, std::string_view path) {
  const std::size_t dot = path.find('.');
  const std::string_view head = path.substr(0, dot);
  RelationNode* node = nullptr;
  for (RelationNode& existing : tree) {
    if (existing.field == head) node = &existing;
  }
  // The pointer into `tree` stays valid because the recursion below grows only the node's own
  // children, not `tree`.
  if (node == nullptr) node = &tree.emplace_back(RelationNode{std::string(head), {}});
  if (dot != std::string_view::npos) AddRelationPath(node->children, path.substr(dot + 1));
}

}  // namespace corvantis::db::query_internal
