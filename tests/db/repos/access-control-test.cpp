// The folder access control on small folder lists.
#include "db/repos/access-control.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvantis::db::repos {
namespace {

using types::GrantScope;
using types::ID;

std::shared_ptr<types::Grant> Grant(types::GrantScope scope, const char* id) {
  auto grant = std::make_shared<types::Grant>();
  grant->Scope = scope;
  grant->ID = ID(id);
  return grant;
}

// A folder; an empty parent text makes a root.
std::shared_ptr<types::Folder> Folder(const std::string& id, const std::string& parent, GrantList grants = {}) {
  auto folder = std::make_shared<types::Folder>();
  folder->ID = ID(id);
  // Without a parent text ParentID stays unset, and the walks toward the root treat such a folder
  // as a root; a parent that is named but not in the list is a different case.
  if (!parent.empty()) folder->ParentID = ID(parent);
  if (!grants.empty()) folder->Grants = std::move(grants);
  return folder;
}

// The list holds shared pointers, so the parameters refer to the same records as the caller's
// list. That lets a test read the Granted marks from its own list after the call.
FilterOutFoldersParams ForUser(const char* user, FolderList folders) {
  FilterOutFoldersParams params;
  params.UserID = ID(user);
  params.Folders = std::move(folders);
  return params;
}

std::vector<std::string> IDs(const FolderList& folders) {
  std::vector<std::string> out;
  for (const auto& folder : folders) out.push_back(folder->ID.Raw());
  return out;
}

// Reads the mark and not mere presence: a folder can be in a result only as the ancestor of a
// visible one, and then it is unmarked.
std::vector<std::string> Marked(const FolderList& folders) {
  std::vector<std::string> out;
  for (const auto& folder : folders) {
    if (folder->Granted) out.push_back(folder->ID.Raw());
  }
  return out;
}

// The folder of a chain at `level` below its root ("0" would be no identifier).
std::string AtLevel(int level) { return std::to_string(level + 1); }

// The root at level 0 with `root_grants`, then one folder per level below it, `count` in all.
FolderList Chain(int count, GrantList root_grants) {
  // The root comes first, so an index into the list equals the level: chain[48] is level 48 and
  // has the identifier "49".
  FolderList out{Folder(AtLevel(0), "", std::move(root_grants))};
  for (int level = 1; level < count; ++level) out.push_back(Folder(AtLevel(level), AtLevel(level - 1)));
  return out;
}

// Both ends are included, so Levels(0, 48) gives 49 identifiers, "1" to "49".
std::vector<std::string> Levels(int from, int to) {
  std::vector<std::string> out;
  for (int level = from; level <= to; ++level) out.push_back(AtLevel(level));
  return out;
}

AccessControlRepo repo;

TEST(AccessControl, FoldersAreRuledByTheirNearestGrants) {
  struct Case {
    const char* reason;
    FolderList folders;
    const char* user;
    std::vector<ID> roles;
    std::vector<ID> teams;
    std::vector<std::string> want;
    std::vector<std::string> want_marked;
  };
  // Each call builds new records. FilteroutFolders marks the records it is given, so cases sharing
  // them could see marks left by an earlier user.
  auto user_four = [] { return FolderList{Folder("1", "", {Grant(GrantScope::USER, "4")}), Folder("2", "1")}; };
  auto role_under_workspace = [] {
    return FolderList{Folder("1", "", {Grant(GrantScope::WORKSPACE, "77")}),
                      Folder("2", "1", {Grant(GrantScope::ROLE, "9")})};
  };
  // Grants on a folder replace those further up instead of adding to them: without role 9, folder
  // 2 stays hidden although its parent is open to the workspace. A folder without grants takes
  // those of its parent, as folder 2 does for user 4.
  const Case kCases[] = {
      {"user 4 sees the folder granted to it and the child without grants", user_four(), "4", {}, {}, {"1", "2"},
       {"1", "2"}},
      {"user 5 sees neither", user_four(), "5", {}, {}, {}, {}},
      {"with role 9 the child is visible", role_under_workspace(), "5", {ID("9")}, {}, {"1", "2"}, {"1", "2"}},
      {"without role 9 only the workspace-granted parent", role_under_workspace(), "5", {ID("8")}, {}, {"1"}, {"1"}},
      {"a team grant", FolderList{Folder("1", "", {Grant(GrantScope::TEAM, "3")})}, "5", {}, {ID("3")}, {"1"}, {"1"}},
      {"folders without any grants are open", FolderList{Folder("1", ""), Folder("2", "1")}, "5", {}, {}, {"1", "2"},
       {"1", "2"}},
  };
  for (const Case& c : kCases) {
    FilterOutFoldersParams params = ForUser(c.user, c.folders);
    params.RoleIDs = c.roles;
    params.TeamIDs = c.teams;
    FolderList got = repo.FilteroutFolders(params);
    EXPECT_EQ(IDs(got), c.want) << c.reason;
    // Checks the list passed in, not the result, so a mark on a folder that was filtered out would
    // show as well.
    EXPECT_EQ(Marked(c.folders), c.want_marked) << c.reason;
  }
}

TEST(AccessControl, AVisibleChildBringsItsHiddenParentOnce) {
  FolderList folders{Folder("c1", "p", {Grant(GrantScope::WORKSPACE, "1")}),
                     Folder("c2", "p", {Grant(GrantScope::WORKSPACE, "1")}),
                     Folder("p", "", {Grant(GrantScope::USER, "4")})};
  FolderList got = repo.FilteroutFolders(ForUser("5", folders));
  // The hidden parent follows the first child that needs it, ahead of c2, although it is last in
  // the input. The second child does not add it again.
  EXPECT_EQ(IDs(got), (std::vector<std::string>{"c1", "p", "c2"}));
  EXPECT_EQ(Marked(folders), (std::vector<std::string>{"c1", "c2"}));
}

// A walk that ends without meeting grants or a root hides the folder: a grant further up might
// have hidden it.
TEST(AccessControl, UnresolvedWalksHideFolders) {
  struct Case {
    const char* reason;
    FolderList folders;
    std::vector<std::string> want;
  };
  // In the ungranted chain, level 48 reaches the root in 48 steps, while level 49 would need 49
  // and is cut off. In the granted chain the same cut hides levels 49 to 59, and the grant to user
  // 4 hides the rest.
  const Case kCases[] = {
      {"a parent missing from the list", {Folder("1", "99"), Folder("2", "")}, {"2"}},
      {"a parent loop without grants", {Folder("1", "2"), Folder("2", "1")}, {}},
      {"a chain of 60 whose root is granted to another user",
       Chain(60, {Grant(GrantScope::USER, "4")}),
       {}},
      {"a chain of 60 without grants: the 49 nearest the root", Chain(60, {}), Levels(0, 48)},
  };
  for (const Case& c : kCases) {
    FolderList got = repo.FilteroutFolders(ForUser("5", c.folders));
    EXPECT_EQ(IDs(got), c.want) << c.reason;
    EXPECT_EQ(Marked(c.folders), c.want) << c.reason;
  }
  // With CollectionsViewAll the missing parent no longer matters: the same kind of folder that the
  // first case hides is returned.
  FilterOutFoldersParams view_all = ForUser("5", {Folder("1", "99")});
  view_all.CollectionsViewAll = true;
  EXPECT_EQ(IDs(repo.FilteroutFolders(view_all)), std::vector<std::string>{"1"});
}

TEST(AccessControl, WalksStopAtTheDepthLimit) {
  FolderList chain = Chain(60, {Grant(GrantScope::USER, "4")});
  // The two sides of the limit: from level 48 the walk still finds the root's single grant, from
  // level 49 it gives up and returns nothing.
  EXPECT_EQ(repo.FolderGrants(*chain[48], chain).size(), 1u);
  EXPECT_TRUE(repo.FolderGrants(*chain[49], chain).empty());

  FolderList ancestry = repo.FolderAncestry(chain[59], chain);
  // The ancestry has a wider limit than the grant walk: the folder itself and 50 ancestors, from
  // level 59 down to level 9, which makes 51.
  ASSERT_EQ(ancestry.size(), 51u);
  EXPECT_EQ(ancestry.front()->ID.Raw(), AtLevel(59));
  EXPECT_EQ(ancestry.back()->ID.Raw(), AtLevel(9));

  FolderList loop{Folder("1", "2"), Folder("2", "1")};
  // A loop ends the ancestry before a folder would be listed a second time.
  EXPECT_EQ(IDs(repo.FolderAncestry(loop[0], loop)), (std::vector<std::string>{"1", "2"}));
}

TEST(AccessControl, DedupeKeepsPositionsAndPrefersGrantedDuplicates) {
  auto first = Folder("1", "");
  auto granted = Folder("1", "");
  granted->Granted = true;
  auto ungranted = Folder("1", "");
  auto other = Folder("2", "");
  // The lists compare by pointer, which shows which of the records sharing identifier "1" was
  // kept. The granted one takes the first position, so the order of identifiers does not change;
  // an ungranted one displaces nothing.
  EXPECT_EQ(repo.DedupeFolders({first, other, granted}), (FolderList{granted, other}));
  EXPECT_EQ(repo.DedupeFolders({first, other, ungranted}), (FolderList{first, other}));
  EXPECT_TRUE(repo.DedupeFolders({}).empty());
}

// The earlier record is only an ancestor; the later one is visible itself.
TEST(AccessControl, AVisibleDuplicateTakesTheAncestorsPlace) {
  FolderList folders{Folder("c", "p", {Grant(GrantScope::WORKSPACE, "1")}),
                     Folder("p", "", {Grant(GrantScope::USER, "4")}), Folder("p", "")};
  FolderList got = repo.FilteroutFolders(ForUser("5", folders));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], folders[0]);
  // Both parents have the identifier "p", so only the pointer tells that the ungranted, visible
  // record was kept.
  EXPECT_EQ(got[1], folders[2]);
}

TEST(AccessControl, WorkspaceGrantsCountOnlyForFolders) {
  const GrantList workspace{Grant(GrantScope::WORKSPACE, "1")};
  HasAccessParams params;
  params.UserID = ID("4");
  EXPECT_FALSE(repo.HasAccess(params, workspace));
  // An empty grant list is open to everybody, while a list holding just a workspace grant is
  // refused unless ViewAll is set.
  EXPECT_TRUE(repo.HasAccess(params, {}));
  EXPECT_TRUE(repo.HasAccess(params, {Grant(GrantScope::USER, "4")}));
  params.ViewAll = true;
  EXPECT_TRUE(repo.HasAccess(params, workspace));
  EXPECT_TRUE(repo.HasFolderAccess(ForUser("4", {}), workspace));
  EXPECT_FALSE(repo.HasFolderAccess(ForUser("4", {}), {Grant(GrantScope::USER, "5")}));
}

TEST(AccessControl, ViewAllGivesTheListItselfMarked) {
  auto hidden = Folder("1", "", {Grant(GrantScope::USER, "4")});
  // The same record is listed twice, and its grant names another user. Both entries must come
  // back, which shows that neither the duplicates nor the grants are looked at on this path.
  FilterOutFoldersParams params = ForUser("5", {hidden, Folder("2", "1"), hidden});
  params.CollectionsViewAll = true;
  FolderList got = repo.FilteroutFolders(params);
  EXPECT_EQ(got, params.Folders);
  EXPECT_EQ(Marked(got), (std::vector<std::string>{"1", "2", "1"}));
}

}  // namespace
}  // namespace corvantis::db::repos
