// Folder nodes and their tree order: `CorvantisFolder`, the one implementation of `XFolder`, its
// two constructors, and `XFolderByParent`, the list that sorts nodes parents first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types/folder-input.hpp"
#include "types/xfolder.hpp"

namespace corvantis::db::repos {

// The bounds new nodes draw their unique IDs from; scenario records draw from the same range, so
// that no record of a run takes another's number.
inline constexpr std::int64_t kUniqueIDMin = 1;
inline constexpr std::int64_t kUniqueIDMax = 1000000;

class CorvantisFolder final : public types::XFolder, public std::enable_shared_from_this<CorvantisFolder> {
  struct Private {};

 public:
  // Use `NewCorvantisFolder`: `With…` hands out the node itself, so it must be owned by a
  // `std::shared_ptr`.
  CorvantisFolder(Private, types::ID unique_id, std::string name);
  friend std::shared_ptr<CorvantisFolder> NewCorvantisFolder(std::string name);
  // Releases a long chain of parents one at a time instead of one inside the other, so that no
  // depth of chain can exhaust the stack.
  ~CorvantisFolder() override;

  CorvantisFolder(const CorvantisFolder&) = delete;
  CorvantisFolder& operator=(const CorvantisFolder&) = delete;

  // types::XFolder
  std::string AfterScript() const override { return settings_ ? settings_->after_script : std::string(); }
  std::int64_t AllocatedMemory() const override { return settings_ ? settings_->allocated_memory : 0; }
  std::shared_ptr<types::AuthenticationInput> Auth() const override { return settings_ ? settings_->auth : nullptr; }
  std::string BeforeScript() const override { return settings_ ? settings_->before_script : std::string(); }
  double Delay() const override { return settings_ ? settings_->delay : 0; }
  std::string ExternalID() const override { return external_id_; }
  std::string ExternalParentID() const override { return external_parent_id_; }
  long long FindIndex(const std::vector<Ref>& list) const override;
  types::FollowRedirects FollowRedirects() const override;
  const types::List<std::shared_ptr<types::HeaderInput>>& Headers() const override;
  types::HistoryBehaviour History() const override;
  types::ID ID() const override { return id_; }
  bool Is(const Ref& other) const override;
  bool IsNew() const override { return new_; }
  bool IsParentOf(const Ref& child) const override;
  bool Less(const Ref& other) const override;
  int Level() const override;
  bool Match(std::string_view path) const override;
  std::int64_t MaxRedirects() const override { return settings_ ? settings_->max_redirects : 0; }
  std::string Name() const override { return name_; }
  std::vector<std::string> Names() const override;
  Ref Parent() const override { return parent_; }
  std::string Path() const override;
  std::shared_ptr<types::ProxyInput> Proxy() const override { return settings_ ? settings_->proxy : nullptr; }
  const types::List<std::shared_ptr<types::QueryParamInput>>& QueryParams() const override;
  types::ID RefID() const override { return settings_ ? settings_->ref_id : types::ID(); }
  types::SSLVerification SSLVerification() const override;
  void SetExisting() override { new_ = false; }
  std::string Slug() const override { return slug_; }
  std::int64_t SortNumber() const override { return sort_number_; }
  std::string String() const override;
  double Timeout() const override { return settings_ ? settings_->timeout : 0; }
  types::ID UniqueID() const override { return unique_id_; }
  const types::List<std::shared_ptr<types::VariableInput>>& Variables() const override;

  Ref WithAfterScript(std::string script) override;
  Ref WithAllocatedMemory(std::int64_t memory) override;
  Ref WithAuth(std::shared_ptr<types::AuthenticationInput> auth) override;
  Ref WithBeforeScript(std::string script) override;
  Ref WithDelay(double delay) override;
  Ref WithExternalID(std::string id) override;
  Ref WithExternalParentID(std::string id) override;
  Ref WithFollowRedirects(types::FollowRedirects follow) override;
  Ref WithHeaders(types::List<std::shared_ptr<types::HeaderInput>> headers) override;
  Ref WithHistory(types::HistoryBehaviour history) override;
  Ref WithID(types::ID id) override;
  Ref WithMaxRedirects(std::int64_t max_redirects) override;
  Ref WithParent(Ref parent) override;
  Ref WithProxy(std::shared_ptr<types::ProxyInput> proxy) override;
  Ref WithQueryParams(types::List<std::shared_ptr<types::QueryParamInput>> params) override;
  Ref WithRefID(types::ID id) override;
  Ref WithSSLVerification(types::SSLVerification verification) override;
  Ref WithSortNumber(std::int64_t sort_number) override;
  Ref WithTimeout(double timeout) override;
  Ref WithUniqueID(types::ID id) override;
  Ref WithVariables(types::List<std::shared_ptr<types::VariableInput>> variables) override;

 private:
  Ref Self();

  // What a folder may carry beyond its place in the tree. Most folders of a long import carry none
  // of it, so it is made only when a setting other than its blank value is given: a node of a
  // hundred thousand is then less than half the size.
  struct Settings {
    std::shared_ptr<types::AuthenticationInput> auth;
    std::shared_ptr<types::ProxyInput> proxy;
    types::List<std::shared_ptr<types::VariableInput>> variables;
    types::List<std::shared_ptr<types::HeaderInput>> headers;
    types::List<std::shared_ptr<types::QueryParamInput>> params;
    types::ID ref_id;
    std::string before_script;
    std::string after_script;
    double timeout = 0;
    double delay = 0;
    std::int64_t allocated_memory = 0;
    types::SSLVerification ssl_verification;
    types::FollowRedirects follow_redirects;
    std::int64_t max_redirects = 0;
    types::HistoryBehaviour history;
  };
  // The settings, made blank when there are none yet.
  Settings& OwnSettings();

  types::ID unique_id_;
  types::ID id_;
  std::string name_;
  std::string slug_;
  Ref parent_;
  bool new_ = true;
  std::int64_t sort_number_ = 0;
  std::string external_id_;
  std::string external_parent_id_;
  std::unique_ptr<Settings> settings_;
};

// A new top folder named `name`, its slug made from the name, marked new. Its unique ID is the
// decimal text of a number from `kUniqueIDMin` to `kUniqueIDMax` that no other record of the
// process took; when that range is used up, a plain draw that may repeat one, counted by
// `common::UniqueRandomOverflows`. Every other field is empty, zero or none, so the three settings
// read NOT_SET.
std::shared_ptr<CorvantisFolder> NewCorvantisFolder(std::string name);

// `NewCorvantisFolder(input.Name)` filled from `input`: its authentication, proxy, variable,
// header and parameter lists (shared), external and external parent identifiers, scripts and sort
// number (empty or 0 when absent); its certificate, redirect and history settings when valid, else
// NOT_SET; its redirect limit when above 0, else 0; its memory limit when present. Nothing else of
// the input is read, and the node has no parent.
types::XFolder::Ref NewCorvantisFolderFromFolderInput(const types::FolderInput& input);

// The bounds `NewCorvantisFolder` draws unique IDs from: `kUniqueIDMin` to `kUniqueIDMax`.
struct UniqueIDRange {
  std::int64_t min = kUniqueIDMin;
  std::int64_t max = kUniqueIDMax;
};
// Seam for tests (tests/support/unique-id-range.hpp narrows it for a scope): the bounds new nodes
// draw from. Nothing in the program changes them. Not for use from several threads.
UniqueIDRange& UniqueIDRangeSeam();

// A list of nodes that sorts into tree order: a view of the caller's list, which it sorts in place
// and must outlive it.
class XFolderByParent {
 public:
  // The order of two siblings (nodes with the same parent node, or two top folders) that replaces
  // the nodes' own: true when the first comes before the second. A strict weak ordering; neither
  // argument is null.
  using Order = std::function<bool(const types::XFolder::Ref&, const types::XFolder::Ref&)>;

  explicit XFolderByParent(std::vector<types::XFolder::Ref>& nodes) : nodes_(nodes) {}
  // Orders siblings by `order` instead of the nodes' own `Less` (a reader whose format fixes its
  // own order); siblings are then nodes with the very same parent node, not only parents of equal
  // slug paths.
  XFolderByParent(std::vector<types::XFolder::Ref>& nodes, Order order) : nodes_(nodes), order_(std::move(order)) {}

  std::size_t Len() const { return nodes_.size(); }
  // Exchanges nodes `i` and `j`; both below `Len()`.
  void Swap(std::size_t i, std::size_t j);
  // Whether node `i` comes before node `j`: the nodes' own `Less`, or with a given order `order`
  // for siblings and the lower level first otherwise; false when either is null. Both below
  // `Len()`.
  bool Less(std::size_t i, std::size_t j) const;

  // Sorts the list into the order an insertion sort by `Less` gives, stable: lower levels before
  // higher ones, so every parent before its children; within a level, each run of consecutive
  // siblings sorted, and nodes under different parents kept in input order against each other.
  // A null element stays where it is and splits the list in parts sorted on their own. The tree
  // order is not a strict weak ordering, which general sorts cannot take; this sort knows its
  // shape and takes O(n log n) comparisons, each node's level and slug path worked out once.
  void Sort();

 private:
  std::vector<types::XFolder::Ref>& nodes_;
  Order order_;
};

}  // namespace corvantis::db::repos
