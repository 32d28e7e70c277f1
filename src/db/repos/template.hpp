// The template store: the named value generators of a workspace, kept in PostgreSQL.
//
// The converter builds it without a database handle; none of its operations runs there, and the
// ones that read templates come with the database rows.
#pragma once

#include <memory>

#include "db/db.hpp"

namespace corvantis::db::repos {

// How other stores reach the template store.
class XTemplateRepo {
 public:
  virtual ~XTemplateRepo() = default;
};

class PostgresTemplateRepo final : public XTemplateRepo {
 public:
  // Keeps the handle; an empty one is accepted.
  explicit PostgresTemplateRepo(db::Handle db) : db_(std::move(db)) {}

 private:
  db::Handle db_;
};

// A template store on `db`; no request, cannot fail.
std::shared_ptr<PostgresTemplateRepo> NewTemplateRepo(db::Handle db);

}  // namespace corvantis::db::repos
