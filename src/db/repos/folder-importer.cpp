/*
 * Implements the folder tree used during an import: nodes that point up to their parent, the rules
 * for comparing and ordering them, and the step that turns a flat list of folder inputs into
 * linked nodes. A node holds no list of children, so level, path and equality are worked out by
 * walking upwards each time. Those walks end only if the parent links form no loop, which the code
 * that links nodes has to ensure. Two nodes count as the same folder when their slug paths agree,
 * not their IDs. FolderImporter first creates the nodes and then links them by external ID.
 */
#include "db/repos/folder-importer.hpp"

#include <algorithm>
#include <utility>

#include "common/slug.hpp"
#include "common/unique-number.hpp"

namespace corvantis::db::repos {
namespace {

// The value when it is one of its enumeration's values (exact, case-sensitive), else NOT_SET.
template <class E>
E ValidOrNotSet(const E& value) {
  // Applied both when a setting is stored and when it is read, so a getter gives a usable value
  // even for a field that no setter has touched.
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

}  // namespace

// The slug is taken from the member name_, since the parameter has already been moved from.
// Members are initialised in the order of their declaration, so name_ has to be declared before
// slug_.
CorvantisFolder::CorvantisFolder(Private, types::ID unique_id, std::string name)
    : unique_id_(std::move(unique_id)), name_(std::move(name)), slug_(common::Slug(name_)) {}

CorvantisFolder::~CorvantisFolder() {
  // Freeing the parent here would free its parent inside that, and so on down the whole chain.
  // Instead each parent this node alone keeps alive is detached from its own parent first.
  Ref next = std::move(parent_);
  // A count of 1 means that `next` is the only owner, so letting go of it would destroy that
  // folder. A parent that is also held elsewhere survives, and its own chain must be left alone,
  // so the loop stops there.
  while (next != nullptr && next.use_count() == 1) {
    auto* folder = dynamic_cast<CorvantisFolder*>(next.get());
    // Another implementation of XFolder has no parent_ to detach; it is released in the ordinary
    // way when `next` goes out of scope.
    if (folder == nullptr) break;
    Ref after = std::move(folder->parent_);
    // This assignment destroys the folder, whose parent_ is empty by now, so its destructor
    // returns at once. A chain of 10000 folders is thus freed one by one at constant stack depth.
    next = std::move(after);
  }
}

// Lets the setters be chained. It needs a node owned by a shared_ptr: on another node, or inside
// the constructor, shared_from_this throws.
types::XFolder::Ref CorvantisFolder::Self() { return shared_from_this(); }

// Looks for the same slug path, so the index may belong to a different object than this one. Null
// entries never match, and -1 means that nothing did.
long long CorvantisFolder::FindIndex(const std::vector<Ref>& list) const {
  for (std::size_t idx = 0; idx < list.size(); ++idx) {
    if (Is(list[idx])) return static_cast<long long>(idx);
  }
  return -1;
}

types::FollowRedirects CorvantisFolder::FollowRedirects() const { return ValidOrNotSet(follow_redirects_); }

types::HistoryBehaviour CorvantisFolder::History() const { return ValidOrNotSet(history_); }

types::SSLVerification CorvantisFolder::SSLVerification() const { return ValidOrNotSet(ssl_verification_); }

// The name itself, settings and IDs play no part: two nodes built separately are equal if their
// slugs agree at each level up to the top.
bool CorvantisFolder::Is(const Ref& other) const {
  if (other == nullptr || Level() != other->Level() || slug_ != other->Slug()) return false;
  // Equal levels: both chains reach their top folders together, so one walk compares the slug of
  // every level above.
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
  // A node is accepted as the parent if it has the same path as the child's actual parent, even if
  // it is another object. The cast is needed because a const method gets a pointer to const, while
  // Is takes a Ref.
  return parent->Is(std::const_pointer_cast<CorvantisFolder>(shared_from_this()));
}

// Orders parents before children and lower levels before higher ones. On one level, only top
// folders or siblings are compared; for other pairs neither is less. That makes "neither is less"
// non-transitive: two siblings can be ordered while both tie with a cousin. The relation is
// therefore unfit for std::sort, which needs a strict weak ordering.
bool CorvantisFolder::Less(const Ref& other) const {
  if (other == nullptr) return false;
  if (IsParentOf(other)) return true;
  if (Level() < other->Level()) return true;
  const Ref other_parent = other->Parent();
  const bool tops = parent_ == nullptr && other_parent == nullptr;
  const bool siblings = parent_ != nullptr && other_parent != nullptr && parent_->Is(other_parent);
  if (!tops && !siblings) return false;
  const std::int64_t other_sort_number = other->SortNumber();
  // Numbers decide as soon as one of them is above 0, so a folder numbered 0 comes before one
  // numbered 2. With 0 and 0, or -1 and 0, the names decide instead.
  if (sort_number_ > 0 || other_sort_number > 0) return sort_number_ < other_sort_number;
  return name_ < other->Name();
}

// Counts from 1 for a top folder, so a folder two steps below it has level 3.
int CorvantisFolder::Level() const {
  int level = 1;
  for (Ref up = parent_; up != nullptr; up = up->Parent()) ++level;
  return level;
}

// The whole path from the top has to agree exactly: for slugs "api" and "users" that is
// "api→users", and "users" alone does not match.
bool CorvantisFolder::Match(std::string_view path) const { return Path() == path; }

std::vector<std::string> CorvantisFolder::Names() const {
  std::vector<std::string> names{name_};
  for (Ref up = parent_; up != nullptr; up = up->Parent()) names.push_back(up->Name());
  // Names are gathered from this node upwards and then turned round, so the top folder comes
  // first.
  std::reverse(names.begin(), names.end());
  return names;
}

std::string CorvantisFolder::Path() const { return JoinUpwards(*this, &types::XFolder::Slug, "\u2192"); }

std::string CorvantisFolder::String() const { return JoinUpwards(*this, &types::XFolder::Name, "."); }

types::XFolder::Ref CorvantisFolder::WithAfterScript(std::string script) {
  after_script_ = std::move(script);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithAllocatedMemory(std::int64_t memory) {
  allocated_memory_ = memory;
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithAuth(std::shared_ptr<types::AuthenticationInput> auth) {
  auth_ = std::move(auth);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithBeforeScript(std::string script) {
  before_script_ = std::move(script);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithDelay(double delay) {
  delay_ = delay;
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
  follow_redirects_ = ValidOrNotSet(follow);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithHeaders(types::List<std::shared_ptr<types::HeaderInput>> headers) {
  headers_ = std::move(headers);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithHistory(types::HistoryBehaviour history) {
  history_ = ValidOrNotSet(history);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithID(types::ID id) {
  id_ = std::move(id);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithMaxRedirects(std::int64_t max_redirects) {
  // Negative limits are stored as 0, so the field never holds a value below 0.
  max_redirects_ = std::max<std::int64_t>(max_redirects, 0);
  return Self();
}

// Makes no test for loops. The caller must make sure that this node is not the new parent or above
// it, as a loop would keep Level, Names and Path from ending.
types::XFolder::Ref CorvantisFolder::WithParent(Ref parent) {
  parent_ = std::move(parent);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithProxy(std::shared_ptr<types::ProxyInput> proxy) {
  proxy_ = std::move(proxy);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithQueryParams(types::List<std::shared_ptr<types::QueryParamInput>> params) {
  params_ = std::move(params);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithRefID(types::ID id) {
  ref_id_ = std::move(id);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithSSLVerification(types::SSLVerification verification) {
  ssl_verification_ = ValidOrNotSet(verification);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithSortNumber(std::int64_t sort_number) {
  sort_number_ = sort_number;
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithTimeout(double timeout) {
  timeout_ = timeout;
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithUniqueID(types::ID id) {
  unique_id_ = std::move(id);
  return Self();
}

types::XFolder::Ref CorvantisFolder::WithVariables(types::List<std::shared_ptr<types::VariableInput>> variables) {
  variables_ = std::move(variables);
  return Self();
}

// Returns a reference to the one range shared by the whole process, so a change made through it
// applies to nodes created afterwards.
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

// Absent optional settings become blanks, zeros or NOT_SET. The external IDs are only stored here;
// finding and linking the parent takes the full list and is left to FolderInputsToXFolders.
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
  // A null entry is less than nothing and nothing is less than it, so during Sort it stays where
  // it is and no node moves past it.
  if (nodes_[i] == nullptr || nodes_[j] == nullptr) return false;
  // A given order_ takes the place of the nodes' own Less.
  return order_ ? order_(nodes_[i], nodes_[j]) : nodes_[i]->Less(nodes_[j]);
}

// An insertion sort that compares neighbours only. For sort numbers 3, 1, 2 it first moves 1 in
// front of 3, then moves 2 past 3 and stops at 1. Ties do not swap, so equal nodes keep their
// order, and lists of 0 or 1 entries skip the loop.
void XFolderByParent::Sort() {
  for (std::size_t sorted = 1; sorted < Len(); ++sorted) {
    for (std::size_t pos = sorted; pos > 0 && Less(pos, pos - 1); --pos) Swap(pos, pos - 1);
  }
}

// Returns the first match in list order, or null. An empty external_id would match the first node
// that has none, so callers should rule it out beforehand.
types::XFolder::Ref FolderImporter::FindByExternalID(const std::vector<types::XFolder::Ref>& nodes,
                                                     std::string_view external_id) const {
  for (const types::XFolder::Ref& node : nodes) {
    if (node != nullptr && node->ExternalID() == external_id) return node;
  }
  return nullptr;
}

std::vector<types::XFolder::Ref> FolderImporter::FolderInputsToXFolders(
    const std::vector<std::shared_ptr<types::FolderInput>>& inputs) const {
  std::vector<types::XFolder::Ref> nodes;
  nodes.reserve(inputs.size());
  const types::FolderInput empty;
  for (const std::shared_ptr<types::FolderInput>& input : inputs) {
    // A null input still gives a node, with blank settings, so that the result has one node per
    // input.
    nodes.push_back(NewCorvantisFolderFromFolderInput(input != nullptr ? *input : empty));
  }
  for (const types::XFolder::Ref& node : nodes) {
    // Linking waits until all nodes exist, because a parent may be listed after its child. Folders
    // without an external parent ID remain top folders.
    if (node->Parent() != nullptr || node->ExternalParentID().empty()) continue;
    const types::XFolder::Ref parent = FindByExternalID(nodes, node->ExternalParentID());
    // An unknown parent, or a folder that names itself, leaves the node at the top without an
    // error.
    if (parent == nullptr || parent == node) continue;
    // Links made so far never form a loop, so this walk ends at a top folder.
    bool closes_loop = false;
    for (types::XFolder::Ref up = parent->Parent(); up != nullptr && !closes_loop; up = up->Parent()) {
      // If A names B and B names A, A is linked under B first. For B the walk then starts above A,
      // meets B itself, and the second link is dropped, leaving B as the top folder.
      closes_loop = up == node;
    }
    if (!closes_loop) node->WithParent(parent);
  }
  return nodes;
}

std::shared_ptr<FolderImporter> NewFolderImporter(db::Handle db, std::shared_ptr<XFolderRepo> folder_repo,
                                                  std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                                  const core::logger::XLoggerFactory& logger_factory) {
  return std::make_shared<FolderImporter>(std::move(db), std::move(folder_repo), std::move(belongs_to_repo),
                                          logger_factory.Create("FolderImporter"));
}

}  // namespace corvantis::db::repos
