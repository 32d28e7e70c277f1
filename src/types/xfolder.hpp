// `XFolder`: a node of the in-memory folder tree that readers and importers build before any
// folder becomes a model record.
//
// A node knows its name and slug, its parent node, its identifiers and the request settings it
// passes on to its scenarios. From the parent links it works out its depth, its slug path, its
// dotted name, whether two nodes stand for the same folder (equal slug paths) and the tree order
// folders are listed in. The one implementation is `db::repos::CorvantisFolder`.
//
// Every `With…` operation changes the node in place and returns that same node, so calls chain.
// Lists and referenced inputs are held, not copied: the elements are shared with whoever handed
// them in. Parent links must never form a loop (no node is its own ancestor); the upward walks
// rely on it and, being loops, handle any depth.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "types/enums.hpp"
#include "types/folder-input.hpp"
#include "types/id.hpp"
#include "types/list.hpp"

namespace corvantis::types {

struct AuthenticationInput;
struct ProxyInput;

class XFolder {
 public:
  using Ref = std::shared_ptr<XFolder>;

  virtual ~XFolder() = default;

  virtual std::string AfterScript() const = 0;
  virtual std::int64_t AllocatedMemory() const = 0;
  // May be null.
  virtual std::shared_ptr<AuthenticationInput> Auth() const = 0;
  virtual std::string BeforeScript() const = 0;
  virtual double Delay() const = 0;
  // The folder's identifier in the source file; empty when none.
  virtual std::string ExternalID() const = 0;
  // The source file's identifier of the parent folder; empty when none.
  virtual std::string ExternalParentID() const = 0;
  // The position of the first element this node `Is`, scanning from the front; -1 when none.
  virtual long long FindIndex(const std::vector<Ref>& list) const = 0;
  // The stored value when FOLLOW, DO_NOT_FOLLOW or NOT_SET, else NOT_SET.
  virtual types::FollowRedirects FollowRedirects() const = 0;
  virtual const List<std::shared_ptr<HeaderInput>>& Headers() const = 0;
  // The stored value when STORE, DO_NOT_STORE, STORE_SESSION or NOT_SET, else NOT_SET.
  virtual HistoryBehaviour History() const = 0;
  // The workspace's folder ID; empty until known.
  virtual types::ID ID() const = 0;
  // True when both nodes stand for the same folder: same level and the same slug at every level
  // up to the top. False for a null `other`. Names, identifiers and settings play no part.
  virtual bool Is(const Ref& other) const = 0;
  // True while the node is not known to match an existing folder.
  virtual bool IsNew() const = 0;
  // True when `child` has a parent and that parent `Is` this node.
  virtual bool IsParentOf(const Ref& child) const = 0;
  // The tree order: true when this node is `other`'s parent or stands at a lower level; for two
  // top folders or two siblings, by sort number when either is above 0, else by name in byte
  // order; false otherwise (nodes of one level under different parents are unordered). Not a
  // strict weak ordering: sort with `db::repos::XFolderByParent`.
  virtual bool Less(const Ref& other) const = 0;
  // 1 for a top folder, else the parent's level plus 1.
  virtual int Level() const = 0;
  // `Path()` equals `path` byte for byte.
  virtual bool Match(std::string_view path) const = 0;
  virtual std::int64_t MaxRedirects() const = 0;
  virtual std::string Name() const = 0;
  // The names from the top folder down to this node.
  virtual std::vector<std::string> Names() const = 0;
  // Null for a top folder.
  virtual Ref Parent() const = 0;
  // The slugs from the top folder down, joined by "→" (U+2192).
  virtual std::string Path() const = 0;
  // May be null.
  virtual std::shared_ptr<ProxyInput> Proxy() const = 0;
  virtual const List<std::shared_ptr<QueryParamInput>>& QueryParams() const = 0;
  // The folder's identifier in the system's own export document.
  virtual types::ID RefID() const = 0;
  // The stored value when VERIFY, DO_NOT_VERIFY or NOT_SET, else NOT_SET.
  virtual types::SSLVerification SSLVerification() const = 0;
  // Marks the node as matching an existing folder; it never becomes new again.
  virtual void SetExisting() = 0;
  virtual std::string Slug() const = 0;
  // Position among siblings; 0 for none.
  virtual std::int64_t SortNumber() const = 0;
  // The names from the top folder down, joined by ".".
  virtual std::string String() const = 0;
  // 0 for not set.
  virtual double Timeout() const = 0;
  // Made with the node; stands for the folder while it has no workspace ID.
  virtual types::ID UniqueID() const = 0;
  virtual const List<std::shared_ptr<VariableInput>>& Variables() const = 0;

  virtual Ref WithAfterScript(std::string script) = 0;
  virtual Ref WithAllocatedMemory(std::int64_t memory) = 0;
  virtual Ref WithAuth(std::shared_ptr<AuthenticationInput> auth) = 0;
  virtual Ref WithBeforeScript(std::string script) = 0;
  virtual Ref WithDelay(double delay) = 0;
  virtual Ref WithExternalID(std::string id) = 0;
  virtual Ref WithExternalParentID(std::string id) = 0;
  // Stores the value when FOLLOW, DO_NOT_FOLLOW or NOT_SET, else NOT_SET.
  virtual Ref WithFollowRedirects(types::FollowRedirects follow) = 0;
  virtual Ref WithHeaders(List<std::shared_ptr<HeaderInput>> headers) = 0;
  // Stores the value when STORE, DO_NOT_STORE, STORE_SESSION or NOT_SET, else NOT_SET.
  virtual Ref WithHistory(HistoryBehaviour history) = 0;
  virtual Ref WithID(types::ID id) = 0;
  // Stores the value, a negative one as 0.
  virtual Ref WithMaxRedirects(std::int64_t max_redirects) = 0;
  // `parent` must not be this node nor one of its descendants.
  virtual Ref WithParent(Ref parent) = 0;
  virtual Ref WithProxy(std::shared_ptr<ProxyInput> proxy) = 0;
  virtual Ref WithQueryParams(List<std::shared_ptr<QueryParamInput>> params) = 0;
  virtual Ref WithRefID(types::ID id) = 0;
  // Stores the value when VERIFY, DO_NOT_VERIFY or NOT_SET, else NOT_SET.
  virtual Ref WithSSLVerification(types::SSLVerification verification) = 0;
  // Stores the value, negative numbers too.
  virtual Ref WithSortNumber(std::int64_t sort_number) = 0;
  virtual Ref WithTimeout(double timeout) = 0;
  virtual Ref WithUniqueID(types::ID id) = 0;
  virtual Ref WithVariables(List<std::shared_ptr<VariableInput>> variables) = 0;
};

}  // namespace corvantis::types
