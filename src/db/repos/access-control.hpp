// The folder access control: decides in memory, without any store, which folders of a list a
// user may see. It has no state; the wiring makes one as an empty value.
//
// Its operations come with the folder grants they read.
#pragma once

namespace corvantis::db::repos {

class XAccessControlRepo {
 public:
  virtual ~XAccessControlRepo() = default;
};

// A record without fields.
class AccessControlRepo final : public XAccessControlRepo {};

}  // namespace corvantis::db::repos
