// The template store: the named value generators of a workspace, read from the PostgreSQL table
// "templates", and the mapping of the names of string transformations and random-number kinds to
// their enumerations.
//
// The converter builds it without a database handle; none of its operations runs there.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "db/db.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"

// Row records (db/db-content.hpp); not included here, because its JSON reader clashes with the
// document reader some includers use.
namespace corvantis::db {
struct Template;
}  // namespace corvantis::db

namespace corvantis::db::repos {

// The marker of `ByParams`' collecting errors.
extern const common::Failure ErrXTemplateRepoByWorkspaceID;

// The query of `ByParams`.
struct TemplatesByParams {
  // "" or "0": every workspace.
  types::ID WorkspaceID;
};

// How other stores reach the template store.
class XTemplateRepo {
 public:
  virtual ~XTemplateRepo() = default;

  // The live templates of the workspace (of every workspace for "" or "0"), as stored, in the
  // database's order. A null query gives an `Err` holding `ErrXTemplateRepoByWorkspaceID`,
  // `ErrNilPointer` and the message naming "input"; a failed read an `Err` of level
  // UNEXPECTED_ERROR holding that marker, `ErrUnexpectedError`, `ErrPostgres` and the failure.
  virtual common::Result<std::vector<db::Template>> ByParams(const TemplatesByParams* params) const = 0;
  // "int" and the empty text give INT, "float" FLOAT, compared lower-cased without blanks at both
  // ends; any other text comes back exactly as given.
  virtual types::RandomNumberType ToRandomNumberType(std::string_view text) const = 0;
  // "lowercase" gives LOWERCASE, "uppercase" and "capitalise" UPPERCASE, "trim" TRIM, compared
  // lower-cased without blanks at both ends; any other text comes back exactly as given.
  virtual types::StringTransformer ToStringTransformer(std::string_view text) const = 0;
};

class PostgresTemplateRepo final : public XTemplateRepo {
 public:
  // Keeps the handle; an empty one is accepted.
  explicit PostgresTemplateRepo(db::Handle db) : db_(std::move(db)) {}

  // XTemplateRepo
  common::Result<std::vector<db::Template>> ByParams(const TemplatesByParams* params) const override;
  types::RandomNumberType ToRandomNumberType(std::string_view text) const override;
  types::StringTransformer ToStringTransformer(std::string_view text) const override;

 private:
  db::Handle db_;
};

// A template store on `db`; no request, cannot fail.
std::shared_ptr<PostgresTemplateRepo> NewTemplateRepo(db::Handle db);

}  // namespace corvantis::db::repos
