// The permission catalogue: the live permission rows, and the check that role codes are known.

#include "db/repos/permission.hpp"

#include <algorithm>

#include "common/error.hpp"
#include "common/string.hpp"
#include "db/query.hpp"

namespace corvantis::db::repos {
namespace {

// "[a b c]".
std::string BracketList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t idx = 0; idx < items.size(); ++idx) {
    // The separator is added before every item except the first, so {"a", "b"} gives "[a b]"
    // without a trailing blank, and an empty list gives "[]".
    if (idx > 0) out += " ";
    out += items[idx];
  }
  return out + "]";
}

}  // namespace

PermissionRepo::PermissionRepo(db::Handle db, const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory)
    : db_(std::move(db)), logger_(logger_factory ? logger_factory->Create("PermissionRepo") : core::logger::Logger()) {}

common::Result<std::vector<types::Permission2>> PermissionRepo::GetAll() const {
  auto rows = ToModel(db_).Of<types::Permission2>().Select();
  if (!rows) {
    // The database's own text goes to the log only; the caller gets a general message without it.
    logger_.Error(common::Sprintf("failed to fetch all permissions due to a postgres error: %s", rows.error()));
    return common::NewInternalError("unable to fetch permissions");
  }
  return rows;
}

common::Failure PermissionRepo::ValidatePermissionCodes(const std::vector<std::string>& permission_codes) const {
  if (permission_codes.empty()) return {};
  // Duplicates are dropped before the query and not after it, so the same short list serves as the
  // query's parameter and as the list walked below; that is why a repeated unknown code is
  // reported once.
  const std::vector<std::string> codes = common::DeduplicateStrings(permission_codes);
  auto rows = ToModel(db_).Of<types::Permission2>().Where(Cond::In("code", pg::Value::TextArray(codes))).Select();
  if (!rows) {
    logger_.Error("validate permissions: failed to fetch permissions due to a postgres error",
                  {core::logger::Err(rows.error())});
    return common::NewError("unable to validate permissions");
  }
  std::vector<std::string> unknown;
  // Walks the requested codes and not the rows, because an unknown code is one that has no row.
  // With {"x", "a", "y"} and a row only for "a", `unknown` becomes {"x", "y"}, in request order.
  for (const std::string& code : codes) {
    const bool known = std::any_of(rows->begin(), rows->end(),
                                   [&](const types::Permission2& permission) { return permission.Code == code; });
    if (!known) unknown.push_back(code);
  }
  if (unknown.empty()) return {};
  // Marked exposed because `RoleRepo::Update` passes only exposed failures on unchanged; without
  // the mark its caller would not see the codes listed here.
  return common::NewError(
      {.scope = common::ErrorScopeValidation, .type = common::ErrorTypeOperationNotAllowed, .exposed = true},
      "invalid permissions found: %s", BracketList(unknown));
}

std::shared_ptr<PermissionRepo> NewPermissionRepo(db::Handle db,
                                                  const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory) {
  return std::make_shared<PermissionRepo>(std::move(db), logger_factory);
}

}  // namespace corvantis::db::repos
