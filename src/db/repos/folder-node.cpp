// Definitions for folder-node.hpp: `CorvantisFolder` nodes, their settings, and the tree order.

#include "db/repos/folder-node.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/slug.hpp"
#include "common/unique-number.hpp"

namespace corvantis::db::repos {
namespace {

// The value when it is one of its enumeration's values (exact, case-sensitive), else NOT_SET.
template <class E>
E ValidOrNotSet(const E& value) {
  return value.IsValid() ? value : E(E::NOT_SET);
}

// `get` of the node and of each ancestor, from the top folder down, joined by `separator`.
std::string JoinUpwards(const types::XFolder& node, std::string (types::XFolder::*get)() const,
                        std::string_view separator) {
  std::vector<std::string> parts{(node.*get)()};
  for (types::XFolder::Ref up = node.Parent(); up != nullptr; up = up->Parent()) parts.push_back((*up.*get)());
  std::string joined;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (part != parts.rbegin()) joined += separator;
    joined += *part;
  }
  return joined;
}

// The order of two top folders or of two siblings: by sort number when either is above 0, else by
// name in byte order. A strict weak ordering: every node numbered 0 or below comes first, by name,
// then the others by number.
bool SiblingLess(const types::XFolder& a, const types::XFolder& b) {
  const std::int64_t a_number = a.SortNumber();
  const std::int64_t b_number = b.SortNumber();
  if (a_number > 0 || b_number > 0) return a_number < b_number;
  return a.Name() < b.Name();
}

// What the tree order needs of one node, worked out once per sort: its level, the class of its
// slug path (equal classes, equal paths) and that of its parent (0 for a top folder).
struct NodePlace {
  int level = 0;
  std::size_t path = 0;
  std::size_t parent_path = 0;
};

// The places of the nodes a sort meets and of their ancestors, each node and each distinct slug
// path handled once, so that a deep chain costs its length, not its length squared.
class NodePlaces {
 public:
  const NodePlace& Of(const types::XFolder::Ref& node) {
    chain_.clear();
    types::XFolder::Ref up = node;
    while (up != nullptr && places_.find(up.get()) == places_.end()) {
      chain_.push_back(up);
      up = up->Parent();
    }
    NodePlace above;  // a top folder's parent: level 0, path class 0
    if (up != nullptr) above = places_.at(up.get());
    for (auto at = chain_.rbegin(); at != chain_.rend(); ++at) {
      NodePlace place{above.level + 1, Intern(above.path, (*at)->Slug()), above.path};
      places_.emplace(at->get(), place);
      above = place;
    }
    return places_.at(node.get());
  }

 private:
  struct Step {
    std::size_t parent_path;
    std::string slug;
    bool operator==(const Step&) const = default;
  };
  struct StepHash {
    std::size_t operator()(const Step& step) const {
      return std::hash<std::string>()(step.slug) ^ (step.parent_path * 0x9e3779b97f4a7c15ULL);
    }
  };

  std::size_t Intern(std::size_t parent_path, std::string slug) {
    return paths_.try_emplace(Step{parent_path, std::move(slug)}, paths_.size() + 1).first->second;
  }

  std::unordered_map<const types::XFolder*, NodePlace> places_;
  std::unordered_map<Step, std::size_t, StepHash> paths_;
  std::vector<types::XFolder::Ref> chain_;
};

}  // namespace

CorvantisFolder::CorvantisFolder(Private, types::ID unique_id, std::string name)
    : unique_id_(std::move(unique_id)), name_(std::move(name)), slug_(common::Slug(name_)) {}

CorvantisFolder::~CorvantisFolder() {
  // Freeing the parent here would free its parent inside that, and so on down the whole chain.
  // Instead each parent this node alone keeps alive is detached from its own parent first.
  Ref next = std::move(parent_);
  while (next != nullptr && next.use_count() == 1) {
    auto* folder = dynamic_cast<CorvantisFolder*>(next.get());
    if (folder == nullptr) break;
    Ref after = std::move(folder->parent_);
    next = std::move(after);
  }
}

types::XFolder::Ref CorvantisFolder::Self() { return shared_from_this(); }

long long CorvantisFolder::FindIndex(const std::vector<Ref>& list) const {
  for (std::size_t idx = 0; idx < list.size(); ++idx) {
    if (Is(list[idx])) return static_cast<long long>(idx);
  }
  return -1;
}

types::FollowRedirects CorvantisFolder::FollowRedirects() const {
  return ValidOrNotSet(settings_ ? settings_->follow_redirects : types::FollowRedirects());
}

types::HistoryBehaviour CorvantisFolder::History() const {
  return ValidOrNotSet(settings_ ? settings_->history : types::HistoryBehaviour());
}

types::SSLVerification CorvantisFolder::SSLVerification() const {
  return ValidOrNotSet(settings_ ? settings_->ssl_verification : types::SSLVerification());
}

namespace {

// What a node without settings gives for its lists: none.
template <class T>
const types::List<T>& NoList() {
  static const types::List<T> none;
  return none;
}

// A double that reads as 0 and is written as 0 (not -0).
bool IsPlainZero(double value) { return value == 0 && !std::signbit(value); }

}  // namespace

const types::List<std::shared_ptr<types::HeaderInput>>& CorvantisFolder::Headers() const {
  return settings_ ? settings_->headers : NoList<std::shared_ptr<types::HeaderInput>>();
}

const types::List<std::shared_ptr<types::QueryParamInput>>& CorvantisFolder::QueryParams() const {
  return settings_ ? settings_->params : NoList<std::shared_ptr<types::QueryParamInput>>();
}

const types::List<std::shared_ptr<types::VariableInput>>& CorvantisFolder::Variables() const {
  return settings_ ? settings_->variables : NoList<std::shared_ptr<types::VariableInput>>();
}

CorvantisFolder::Settings& CorvantisFolder::OwnSettings() {
  if (settings_ == nullptr) settings_ = std::make_unique<Settings>();
  return *settings_;
}

bool CorvantisFolder::Is(const Ref& other) const {
  if (other == nullptr || slug_ != other->Slug()) return false;
  // One walk up both chains compares the slug of every level above and, by reaching the top
  // folders together or not, the levels; it stops at the shorter chain.
  Ref mine = parent_;
  Ref theirs = other->Parent();
  while (mine != nullptr && theirs != nullptr) {
    if (mine->Slug() != theirs->Slug()) return false;
    mine = mine->Parent();
    theirs = theirs->Parent();
  }
  return mine == nullptr && theirs == nullptr;
}

bool CorvantisFolder::IsParentOf(const Ref& child) const {
  if (child == nullptr) return false;
  const Ref parent = child->Parent();
  if (parent == nullptr) return false;
  return parent->Is(std::const_pointer_cast<CorvantisFolder>(shared_from_this()));
}

bool CorvantisFolder::Less(const Ref& other) const {
  if (other == nullptr) return false;
  // A parent stands one level above its children, so the level test covers `IsParentOf`; the
  // levels are compared by one walk up both chains, which stops at the shorter one.
  Ref mine = parent_;
  Ref theirs = other->Parent();
  while (mine != nullptr && theirs != nullptr) {
    mine = mine->Parent();
    theirs = theirs->Parent();
  }
  if (theirs != nullptr) return true;   // this node stands at a lower level
  if (mine != nullptr) return false;    // a higher one
  const Ref other_parent = other->Parent();
  const bool tops = parent_ == nullptr && other_parent == nullptr;
  const bool siblings = parent_ != nullptr && other_parent != nullptr && parent_->Is(other_parent);
  if (!tops && !siblings) return false;
  return SiblingLess(*this, *other);
}

int CorvantisFolder::Level() const {
  int level = 1;
  for (Ref up = parent_; up != nullptr; up = up->Parent()) ++level;
  return level;
}

bool CorvantisFolder::Match(std::string_view path) const { return Path() == path; }

std::vector<std::string> CorvantisFolder::Names() const {
  std::vector<std::string> names{name_};
  for (Ref up = parent_; up != nullptr; up = up->Parent()) names.push_back(up->Name());
  std::reverse(names.begin(), names.end());
  return names;
}

std::string CorvantisFolder::Path() const { return JoinUpwards(*this, &types::XFolder::Slug, "\u2192"); }

std::string CorvantisFolder::String() const { return JoinUpwards(*this, &types::XFolder::Name, "."); }

// Each setter below makes the settings only for a value other than the blank one, which a node
// without settings gives already.

types::XFolder::Ref CorvantisFolder::WithAfterScript(std::string script) {
  if (settings_ != nullptr || !script.empty()) OwnSettings().after_script = std::move(script);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithAllocatedMemory(std::int64_t memory) {
  if (settings_ != nullptr || memory != 0) OwnSettings().allocated_memory = memory;
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithAuth(std::shared_ptr<types::AuthenticationInput> auth) {
  if (settings_ != nullptr || auth != nullptr) OwnSettings().auth = std::move(auth);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithBeforeScript(std::string script) {
  if (settings_ != nullptr || !script.empty()) OwnSettings().before_script = std::move(script);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithDelay(double delay) {
  if (settings_ != nullptr || !IsPlainZero(delay)) OwnSettings().delay = delay;
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithExternalID(std::string id) {
  external_id_ = std::move(id);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithExternalParentID(std::string id) {
  external_parent_id_ = std::move(id);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithFollowRedirects(types::FollowRedirects follow) {
  follow = ValidOrNotSet(follow);
  if (settings_ != nullptr || follow != types::FollowRedirects::NOT_SET) OwnSettings().follow_redirects = follow;
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithHeaders(types::List<std::shared_ptr<types::HeaderInput>> headers) {
  if (settings_ != nullptr || headers.has_value()) OwnSettings().headers = std::move(headers);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithHistory(types::HistoryBehaviour history) {
  history = ValidOrNotSet(history);
  if (settings_ != nullptr || history != types::HistoryBehaviour::NOT_SET) OwnSettings().history = history;
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithID(types::ID id) {
  id_ = std::move(id);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithMaxRedirects(std::int64_t max_redirects) {
  max_redirects = std::max<std::int64_t>(max_redirects, 0);
  if (settings_ != nullptr || max_redirects != 0) OwnSettings().max_redirects = max_redirects;
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithParent(Ref parent) {
  parent_ = std::move(parent);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithProxy(std::shared_ptr<types::ProxyInput> proxy) {
  if (settings_ != nullptr || proxy != nullptr) OwnSettings().proxy = std::move(proxy);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithQueryParams(types::List<std::shared_ptr<types::QueryParamInput>> params) {
  if (settings_ != nullptr || params.has_value()) OwnSettings().params = std::move(params);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithRefID(types::ID id) {
  if (settings_ != nullptr || !id.Raw().empty()) OwnSettings().ref_id = std::move(id);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithSSLVerification(types::SSLVerification verification) {
  verification = ValidOrNotSet(verification);
  if (settings_ != nullptr || verification != types::SSLVerification::NOT_SET) {
    OwnSettings().ssl_verification = verification;
  }
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithSortNumber(std::int64_t sort_number) {
  sort_number_ = sort_number;
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithTimeout(double timeout) {
  if (settings_ != nullptr || !IsPlainZero(timeout)) OwnSettings().timeout = timeout;
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithUniqueID(types::ID id) {
  unique_id_ = std::move(id);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithVariables(types::List<std::shared_ptr<types::VariableInput>> variables) {
  if (settings_ != nullptr || variables.has_value()) OwnSettings().variables = std::move(variables);
  return Self();
}

UniqueIDRange& UniqueIDRangeSeam() {
  static UniqueIDRange range;
  return range;
}

std::shared_ptr<CorvantisFolder> NewCorvantisFolder(std::string name) {
  const UniqueIDRange& range = UniqueIDRangeSeam();
  const std::int64_t number = common::UniqueRandomNumberOrCount(range.min, range.max);
  return std::make_shared<CorvantisFolder>(CorvantisFolder::Private{}, types::ID(std::to_string(number)),
                                           std::move(name));
}

types::XFolder::Ref NewCorvantisFolderFromFolderInput(const types::FolderInput& input) {
  std::shared_ptr<CorvantisFolder> node = NewCorvantisFolder(input.Name);
  node->WithAuth(input.Authentication);
  node->WithProxy(input.Proxy);
  node->WithVariables(input.Variables);
  node->WithHeaders(input.Headers);
  node->WithQueryParams(input.Params);
  node->WithExternalID(input.ExternalID.value_or(""));
  node->WithExternalParentID(input.ExternalParentID.value_or(""));
  node->WithBeforeScript(input.BeforeScript.value_or(""));
  node->WithAfterScript(input.AfterScript.value_or(""));
  node->WithSortNumber(input.SortNumber.value_or(0));
  node->WithSSLVerification(input.SSLVerification.value_or(types::SSLVerification::NOT_SET));
  node->WithFollowRedirects(input.FollowRedirects.value_or(types::FollowRedirects::NOT_SET));
  node->WithHistory(input.History.value_or(types::HistoryBehaviour::NOT_SET));
  node->WithMaxRedirects(input.MaxRedirects.value_or(0));
  if (input.AllocatedMemory) node->WithAllocatedMemory(*input.AllocatedMemory);
  return node;
}

void XFolderByParent::Swap(std::size_t i, std::size_t j) { std::swap(nodes_[i], nodes_[j]); }

bool XFolderByParent::Less(std::size_t i, std::size_t j) const {
  const types::XFolder::Ref& a = nodes_[i];
  const types::XFolder::Ref& b = nodes_[j];
  if (a == nullptr || b == nullptr) return false;
  if (!order_) return a->Less(b);
  if (a->Parent() == b->Parent()) return order_(a, b);
  return a->Level() < b->Level();
}

// The insertion sort by `Less` that this replaces put every node of the list as far front as the
// nodes before it let it pass. A node passes every node of a higher level and stops at one of a
// lower level, so the levels end up in ascending order, each keeping its nodes in list order
// among themselves except for siblings: within one level a node passes only the siblings right
// before it that it is less than, and stops at a node under another parent. So a level's nodes
// fall into runs of consecutive siblings (in list order), each run sorted stably, and no node
// crosses into another run. A null node passes nothing and nothing passes it. That result,
// computed here with one stable sort by level and one per run, is the same order in
// O(n log n) comparisons.
void XFolderByParent::Sort() {
  NodePlaces places;
  struct Item {
    types::XFolder::Ref node;
    int level;
    std::uintptr_t parent;  // the parent node itself (a given order) or its path class
  };
  std::vector<Item> items;
  const auto sibling_less = [this](const Item& a, const Item& b) {
    return order_ ? order_(a.node, b.node) : SiblingLess(*a.node, *b.node);
  };
  std::size_t begin = 0;
  while (begin < nodes_.size()) {
    if (nodes_[begin] == nullptr) {
      ++begin;
      continue;
    }
    std::size_t end = begin;
    items.clear();
    for (; end < nodes_.size() && nodes_[end] != nullptr; ++end) {
      const NodePlace& place = places.Of(nodes_[end]);
      const std::uintptr_t parent = order_ ? reinterpret_cast<std::uintptr_t>(nodes_[end]->Parent().get())
                                           : static_cast<std::uintptr_t>(place.parent_path);
      items.push_back(Item{std::move(nodes_[end]), place.level, parent});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.level < b.level; });
    for (std::size_t run = 0; run < items.size();) {
      std::size_t run_end = run + 1;
      while (run_end < items.size() && items[run_end].level == items[run].level &&
             items[run_end].parent == items[run].parent) {
        ++run_end;
      }
      std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(run),
                       items.begin() + static_cast<std::ptrdiff_t>(run_end), sibling_less);
      run = run_end;
    }
    for (std::size_t idx = 0; idx < items.size(); ++idx) nodes_[begin + idx] = std::move(items[idx].node);
    begin = end;
  }
}

}  // namespace corvantis::db::repos
