#include "db/repos/template.hpp"

#include "common/err.hpp"
#include "db/db-content.hpp"
#include "db/query.hpp"

namespace corvantis::db::repos {

const common::Failure& ErrXTemplateRepoByWorkspaceID() {
  static const common::Failure marker = common::Failure::New("ErrXTemplateRepoByWorkspaceID");
  return marker;
}

common::Result<std::vector<db::Template>> PostgresTemplateRepo::ByParams(const TemplatesByParams* input) {
  const common::Err::Ref err = common::E(ErrXTemplateRepoByWorkspaceID());
  if (input == nullptr) return common::Failure(err->NilPointer("input"));
  auto query = db::ToModel(db_).Of<db::Template>();
  if (!input->WorkspaceID.IsZero()) query.Where(Cond::Eq("workspace_id", pg::Value::ID(input->WorkspaceID)));
  auto rows = query.Select();
  if (!rows) return common::Failure(err->UnexpectedError()->Postgres(rows.error()));
  return rows;
}

std::shared_ptr<PostgresTemplateRepo> NewTemplateRepo(db::Handle db) {
  return std::make_shared<PostgresTemplateRepo>(std::move(db));
}

}  // namespace corvantis::db::repos
