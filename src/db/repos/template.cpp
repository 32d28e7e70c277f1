// The PostgreSQL template store, and the names of string transformations and random kinds mapped.

#include "db/repos/template.hpp"

#include <string>

#include "common/err.hpp"
#include "common/string.hpp"
#include "common/unicode.hpp"
#include "db/db-content.hpp"
#include "db/id-conds.hpp"
#include "db/query.hpp"

namespace corvantis::db::repos {

// Selects template rows through the query builder and maps loosely written names to random-number
// and string-transformer types. Both mappings compare by `MappingKey`, so case and outer blanks do
// not matter, and neither touches `db_`, which only `ByParams` needs.
const common::Failure ErrXTemplateRepoByWorkspaceID = common::Failure::New("ErrXTemplateRepoByWorkspaceID");

namespace {

// The text as the mappings compare it.
std::string MappingKey(std::string_view text) { return std::string(common::TrimBlanks(common::ToLower(text))); }

}  // namespace

common::Result<std::vector<db::Template>> PostgresTemplateRepo::ByParams(const TemplatesByParams* params) const {
  common::Err::Ref failed = common::E(ErrXTemplateRepoByWorkspaceID);
  if (params == nullptr) return failed->NilPointer("input");
  auto query = db::ToModel(db_).Of<db::Template>();
  // A caller that leaves the ID unset gets unfiltered rows, not an error.
  if (!params->WorkspaceID.IsZero()) {
    query.Where(db::IDIs("workspace_id", params->WorkspaceID));
  }
  auto rows = query.Select();
  if (!rows) return failed->UnexpectedError()->Postgres(rows.error());
  return rows;
}

types::RandomNumberType PostgresTemplateRepo::ToRandomNumberType(std::string_view text) const {
  const std::string key = MappingKey(text);
  // Blank text defaults to an integer: "  " trims to an empty key and gives INT, just as " Int "
  // does.
  if (key.empty() || key == "int") return types::RandomNumberType::INT;
  if (key == "float") return types::RandomNumberType::FLOAT;
  // Passes the text as given, not the key, so " Foo " keeps its blanks and capital.
  return types::RandomNumberType(text);
}

// Empty text has no default here, unlike in `ToRandomNumberType`: it matches no name and reaches
// the final constructor call.
types::StringTransformer PostgresTemplateRepo::ToStringTransformer(std::string_view text) const {
  const std::string key = MappingKey(text);
  if (key == "lowercase") return types::StringTransformer::LOWERCASE;
  if (key == "uppercase" || key == "capitalise") return types::StringTransformer::UPPERCASE;
  if (key == "trim") return types::StringTransformer::TRIM;
  return types::StringTransformer(text);
}

std::shared_ptr<PostgresTemplateRepo> NewTemplateRepo(db::Handle db) {
  return std::make_shared<PostgresTemplateRepo>(std::move(db));
}

}  // namespace corvantis::db::repos
