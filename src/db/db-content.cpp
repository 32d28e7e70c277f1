#include "db/db-content.hpp"

namespace corvantis::db {
namespace {

constexpr Column kTemplateColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "Type", .Name = "type"},
    {.Field = "Name", .Name = "name"},
    {.Field = "Settings", .Name = "settings", .Json = true},
    {.Field = "CreatedAt", .Name = "created_at"},
    {.Field = "DeletedAt", .Name = "deleted_at", .SoftDelete = true},
    {.Field = "References", .NotAColumn = true},
};

}  // namespace

const Table& Template::Describe() {
  static constexpr Table kTable{
      .Record = "Template", .Name = "templates", .Alias = "template", .Columns = kTemplateColumns};
  return kTable;
}

}  // namespace corvantis::db
