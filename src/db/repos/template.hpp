// The template store: the named value generators of a workspace, kept in PostgreSQL.
//
// The converter builds it without a database handle; none of its operations runs there.
#pragma once

#include <memory>
#include <vector>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "db/db.hpp"
#include "types/id.hpp"

namespace corvantis::db {
struct Template;
}

namespace corvantis::db::repos {

// The query of `ByParams`.
struct TemplatesByParams {
  // Zero (empty or "0") for the templates of every workspace.
  types::ID WorkspaceID;
};

// The marker that leads the errors of `ByParams`; its text is its own name.
const common::Failure& ErrXTemplateRepoByWorkspaceID();

// How other stores reach the template store.
class XTemplateRepo {
 public:
  virtual ~XTemplateRepo() = default;
  // The live templates of the workspace, in the order the database gives them. Fails with an
  // `Err` led by `ErrXTemplateRepoByWorkspaceID`: `NilPointer("input")` for a missing query (level
  // ERROR), `UnexpectedError` and `Postgres` with the cause for a database failure.
  virtual common::Result<std::vector<db::Template>> ByParams(const TemplatesByParams* input) = 0;
};

class PostgresTemplateRepo final : public XTemplateRepo {
 public:
  // Keeps the handle; an empty one is accepted.
  explicit PostgresTemplateRepo(db::Handle db) : db_(std::move(db)) {}

  // XTemplateRepo
  common::Result<std::vector<db::Template>> ByParams(const TemplatesByParams* input) override;

 private:
  db::Handle db_;
};

// A template store on `db`; no request, cannot fail.
std::shared_ptr<PostgresTemplateRepo> NewTemplateRepo(db::Handle db);

}  // namespace corvantis::db::repos
