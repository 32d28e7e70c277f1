/*
 * Checks folder nodes, meaning their settings, slug paths, sameness and order, and the sort that
 * brings a list of them into tree order. Nodes refer upwards to their parents through shared
 * references, so trees are built from the top down and a leaf keeps its whole chain alive. The
 * order between nodes is only partial, so several tests pin down exactly what happens to unordered
 * pairs and to nulls. The last part keeps plain versions of the level, sameness and order rules
 * with an insertion sort, and requires the real methods and sort to agree with them on seeded
 * random forests.
 */
#include "db/repos/folder-node.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/common.hpp"
#include "common/unique-number.hpp"
#include "db/repos/folder-node-fixtures.hpp"
#include "support/unique-id-range.hpp"
#include "types/authentication.hpp"
#include "types/proxy.hpp"

namespace corvantis::db::repos {
namespace {

using types::XFolder;

TEST(CorvantisFolder, ANewNodeHasOnlyItsNameSlugAndUniqueID) {
  const std::shared_ptr<CorvantisFolder> node = NewCorvantisFolder("Users & Admins");
  EXPECT_EQ(node->Name(), "Users & Admins");
  // The slug is lower case, with "&" spelled out as "and" and blanks turned into dashes.
  EXPECT_EQ(node->Slug(), "users-and-admins");
  EXPECT_TRUE(node->IsNew());
  EXPECT_EQ(node->SSLVerification(), types::SSLVerification::NOT_SET);
  EXPECT_EQ(node->FollowRedirects(), types::FollowRedirects::NOT_SET);
  EXPECT_EQ(node->History(), types::HistoryBehaviour::NOT_SET);
  EXPECT_EQ(node->MaxRedirects(), 0);
  EXPECT_EQ(node->SortNumber(), 0);
  EXPECT_EQ(node->AllocatedMemory(), 0);
  EXPECT_EQ(node->Timeout(), 0);
  EXPECT_EQ(node->Delay(), 0);
  EXPECT_EQ(node->Parent(), nullptr);
  EXPECT_EQ(node->Auth(), nullptr);
  EXPECT_EQ(node->Proxy(), nullptr);
  // Lists are optional: no list and an empty list are different states.
  EXPECT_FALSE(node->Variables().has_value());
  EXPECT_FALSE(node->Headers().has_value());
  EXPECT_FALSE(node->QueryParams().has_value());
  EXPECT_EQ(node->ID().Raw(), "");
  EXPECT_EQ(node->RefID().Raw(), "");
  EXPECT_EQ(node->ExternalID(), "");
  EXPECT_EQ(node->ExternalParentID(), "");
  EXPECT_EQ(node->BeforeScript(), "");
  EXPECT_EQ(node->AfterScript(), "");

  const std::string unique_id = node->UniqueID().Raw();
  ASSERT_FALSE(unique_id.empty());
  // Digits are checked separately because stoll stops at the first other character and would read
  // "12x" as 12.
  EXPECT_EQ(unique_id.find_first_not_of("0123456789"), std::string::npos) << unique_id;
  const long long number = std::stoll(unique_id);
  EXPECT_GE(number, 1);
  EXPECT_LE(number, 1000000);

  node->SetExisting();
  EXPECT_FALSE(node->IsNew());
}

// A node keeps no settings until one is given a value other than its blank one; whatever is given
// after that, blank or not, reads back as given, alone and beside the others.
TEST(CorvantisFolder, SettingsReadBackAsGivenWhetherBlankOrNot) {
  // True if the settings listed here read as on a fresh node. The sign bit is tested because -0.0
  // == 0 holds, so a plain comparison would take negative zero for blank.
  const auto blank_reads = [](const XFolder& node) {
    return node.Timeout() == 0 && !std::signbit(node.Timeout()) && node.Delay() == 0 && !std::signbit(node.Delay()) &&
           node.BeforeScript().empty() && node.AfterScript().empty() && node.MaxRedirects() == 0 &&
           node.AllocatedMemory() == 0 && node.Auth() == nullptr && node.Proxy() == nullptr &&
           !node.Headers().has_value() && !node.QueryParams().has_value() && !node.Variables().has_value() &&
           node.RefID().Raw().empty() && node.SSLVerification() == types::SSLVerification::NOT_SET &&
           node.FollowRedirects() == types::FollowRedirects::NOT_SET &&
           node.History() == types::HistoryBehaviour::NOT_SET;
  };
  const std::shared_ptr<CorvantisFolder> blank = NewCorvantisFolder("n");
  // A limit of -2 is stored as 0, so it counts as blank like the other values here.
  blank->WithTimeout(0)->WithDelay(0)->WithBeforeScript("")->WithMaxRedirects(-2)->WithHeaders(std::nullopt);
  EXPECT_TRUE(blank_reads(*blank));

  const std::shared_ptr<CorvantisFolder> negative_zero = NewCorvantisFolder("n");
  // Negative zero equals 0 but is not the blank value; a blank test by == alone would drop the
  // sign.
  negative_zero->WithTimeout(-0.0)->WithDelay(-0.0);
  EXPECT_TRUE(std::signbit(negative_zero->Timeout()));
  EXPECT_TRUE(std::signbit(negative_zero->Delay()));

  const std::shared_ptr<CorvantisFolder> empty_lists = NewCorvantisFolder("n");
  // An empty list is a given value and must not collapse into "no list".
  empty_lists->WithHeaders(std::vector<std::shared_ptr<types::HeaderInput>>{})
      ->WithQueryParams(std::vector<std::shared_ptr<types::QueryParamInput>>{})
      ->WithVariables(std::vector<std::shared_ptr<types::VariableInput>>{});
  EXPECT_TRUE(empty_lists->Headers().has_value() && empty_lists->Headers()->empty());
  EXPECT_TRUE(empty_lists->QueryParams().has_value() && empty_lists->Variables().has_value());

  const std::shared_ptr<CorvantisFolder> back = NewCorvantisFolder("n");
  back->WithBeforeScript("b")->WithTimeout(2)->WithHistory(types::HistoryBehaviour::STORE_SESSION);
  EXPECT_FALSE(blank_reads(*back));
  EXPECT_EQ(back->Timeout(), 2);
  EXPECT_EQ(back->Delay(), 0);  // the settings made, the others still blank
  // Blank values must overwrite earlier ones: a setter that skipped them would leave the timeout
  // at 2.
  back->WithBeforeScript("")->WithTimeout(0)->WithHistory(types::HistoryBehaviour::NOT_SET);
  EXPECT_TRUE(blank_reads(*back));
}

TEST(CorvantisFolder, SettersChainAndKeepOnlyValidSettings) {
  const std::shared_ptr<CorvantisFolder> node = NewCorvantisFolder("n");
  // Values outside the known ones fall back to NOT_SET, and a negative redirect limit to 0. The
  // setters return the node itself, so a chain works on one object.
  const XFolder::Ref same = node->WithSSLVerification(types::SSLVerification("verify"))
                                ->WithFollowRedirects(types::FollowRedirects("follow"))
                                ->WithHistory(types::HistoryBehaviour("STORE "))
                                ->WithMaxRedirects(-3)
                                ->WithSortNumber(-4);
  EXPECT_EQ(same.get(), node.get());
  EXPECT_EQ(node->SSLVerification(), types::SSLVerification::NOT_SET);  // case matters
  EXPECT_EQ(node->FollowRedirects(), types::FollowRedirects::NOT_SET);
  EXPECT_EQ(node->History(), types::HistoryBehaviour::NOT_SET);  // no trimming
  EXPECT_EQ(node->MaxRedirects(), 0);
  EXPECT_EQ(node->SortNumber(), -4);  // negative sort numbers are kept

  node->WithSSLVerification(types::SSLVerification::DO_NOT_VERIFY)
      ->WithFollowRedirects(types::FollowRedirects::FOLLOW)
      ->WithHistory(types::HistoryBehaviour::STORE_SESSION)
      ->WithMaxRedirects(7)
      ->WithID(types::ID("12"))
      ->WithUniqueID(types::ID("34"))
      ->WithRefID(types::ID("ref"))
      ->WithTimeout(1.5)
      ->WithDelay(0.25)
      ->WithAllocatedMemory(-1)
      ->WithBeforeScript("b")
      ->WithAfterScript("a")
      ->WithExternalID("x")
      ->WithExternalParentID("y");
  EXPECT_EQ(node->SSLVerification(), types::SSLVerification::DO_NOT_VERIFY);
  EXPECT_EQ(node->FollowRedirects(), types::FollowRedirects::FOLLOW);
  EXPECT_EQ(node->History(), types::HistoryBehaviour::STORE_SESSION);
  EXPECT_EQ(node->MaxRedirects(), 7);
  EXPECT_EQ(node->ID().Raw(), "12");
  EXPECT_EQ(node->UniqueID().Raw(), "34");
  EXPECT_EQ(node->RefID().Raw(), "ref");
  EXPECT_EQ(node->Timeout(), 1.5);
  EXPECT_EQ(node->Delay(), 0.25);
  // A negative memory size is kept as given, unlike a negative redirect limit.
  EXPECT_EQ(node->AllocatedMemory(), -1);
  EXPECT_EQ(node->BeforeScript(), "b");
  EXPECT_EQ(node->AfterScript(), "a");
  EXPECT_EQ(node->ExternalID(), "x");
  EXPECT_EQ(node->ExternalParentID(), "y");
}

TEST(CorvantisFolder, FromFolderInputSharesListsAndNormalisesSettings) {
  types::FolderInput input;
  input.Name = "Orders";
  input.Authentication = std::make_shared<types::AuthenticationInput>();
  input.Proxy = std::make_shared<types::ProxyInput>();
  input.Variables = {{std::make_shared<types::VariableInput>(types::VariableInput{"host", "h", {}, {}})}};
  input.Headers = {{std::make_shared<types::HeaderInput>(types::HeaderInput{"X", "1", types::HeaderStatus::INCLUDED})}};
  input.Params = {{std::make_shared<types::QueryParamInput>(types::QueryParamInput{"q", "1", {}, {}})}};
  input.ExternalID = "e1";
  input.ExternalParentID = "e0";
  input.BeforeScript = "before();";
  input.AfterScript = "after();";
  input.SortNumber = 3;
  input.SSLVerification = types::SSLVerification::VERIFY;
  // The trailing blank makes this an unknown value, so the node ends up with NOT_SET.
  input.FollowRedirects = types::FollowRedirects("DO_NOT_FOLLOW ");
  input.History = types::HistoryBehaviour::DO_NOT_STORE;
  input.MaxRedirects = 4;
  input.AllocatedMemory = 64;
  input.Timeout = 9;  // not read
  input.Delay = 2;    // not read
  // An ID alone gives no parent node: Parent() stays null below.
  input.ParentFolderID = types::ID("5");

  const XFolder::Ref node = NewCorvantisFolderFromFolderInput(input);
  EXPECT_EQ(node->Name(), "Orders");
  EXPECT_EQ(node->Slug(), "orders");
  EXPECT_TRUE(node->IsNew());
  EXPECT_EQ(node->Parent(), nullptr);
  // Comparing shared pointers compares addresses, so this proves that the node shares the input's
  // object.
  EXPECT_EQ(node->Auth(), input.Authentication);
  EXPECT_EQ(node->Proxy(), input.Proxy);
  ASSERT_TRUE(node->Variables() && node->Headers() && node->QueryParams());
  EXPECT_EQ(node->Variables()->at(0), input.Variables->at(0));  // the same element, not a copy
  EXPECT_EQ(node->Headers()->at(0), input.Headers->at(0));
  EXPECT_EQ(node->QueryParams()->at(0), input.Params->at(0));
  EXPECT_EQ(node->ExternalID(), "e1");
  EXPECT_EQ(node->ExternalParentID(), "e0");
  EXPECT_EQ(node->BeforeScript(), "before();");
  EXPECT_EQ(node->AfterScript(), "after();");
  EXPECT_EQ(node->SortNumber(), 3);
  EXPECT_EQ(node->SSLVerification(), types::SSLVerification::VERIFY);
  EXPECT_EQ(node->FollowRedirects(), types::FollowRedirects::NOT_SET);
  EXPECT_EQ(node->History(), types::HistoryBehaviour::DO_NOT_STORE);
  EXPECT_EQ(node->MaxRedirects(), 4);
  EXPECT_EQ(node->AllocatedMemory(), 64);
  EXPECT_EQ(node->Timeout(), 0);
  EXPECT_EQ(node->Delay(), 0);
  EXPECT_EQ(node->ID().Raw(), "");

  // Zero and negative limits both give 0, as with the setter.
  for (const std::int64_t limit : {0, -2}) {
    input.MaxRedirects = limit;
    EXPECT_EQ(NewCorvantisFolderFromFolderInput(input)->MaxRedirects(), 0) << limit;
  }
}

TEST(CorvantisFolder, FromAnEmptyFolderInputEverythingIsEmpty) {
  const XFolder::Ref node = NewCorvantisFolderFromFolderInput(types::FolderInput{});
  EXPECT_EQ(node->Name(), "");
  EXPECT_EQ(node->Slug(), "");
  EXPECT_FALSE(node->Variables().has_value());
  EXPECT_EQ(node->SortNumber(), 0);
  EXPECT_EQ(node->SSLVerification(), types::SSLVerification::NOT_SET);
  EXPECT_EQ(node->FollowRedirects(), types::FollowRedirects::NOT_SET);
  EXPECT_EQ(node->History(), types::HistoryBehaviour::NOT_SET);
  EXPECT_EQ(node->MaxRedirects(), 0);
  EXPECT_EQ(node->AllocatedMemory(), 0);
}

// Path joins the slugs from the top down with an arrow, String joins the raw names with dots, and
// Level counts from 1 at the top.
TEST(CorvantisFolder, PathNamesStringAndLevelFollowTheParents) {
  const XFolder::Ref top = Node("Top");
  const XFolder::Ref sub = Node("Sub Folder", top);
  EXPECT_EQ(sub->Path(), "top\u2192sub-folder");
  EXPECT_EQ(sub->Names(), (std::vector<std::string>{"Top", "Sub Folder"}));
  EXPECT_EQ(sub->String(), "Top.Sub Folder");
  EXPECT_EQ(sub->Level(), 2);
  EXPECT_EQ(top->Path(), "top");
  EXPECT_EQ(top->Names(), (std::vector<std::string>{"Top"}));
  EXPECT_EQ(top->String(), "Top");
  EXPECT_EQ(top->Level(), 1);
  EXPECT_TRUE(top->IsParentOf(sub));
  EXPECT_FALSE(sub->IsParentOf(top));
  EXPECT_FALSE(top->IsParentOf(nullptr));
}

// Two nodes are the same when the slugs match at every step up to the top; names and object
// identity play no part. "A B" and "a-b" share the slug "a-b", while "!!" has an empty one.
TEST(CorvantisFolder, SamenessIsEqualSlugPaths) {
  const XFolder::Ref ab = Node("A B");
  const XFolder::Ref ab_dashed = Node("a-b");
  const XFolder::Ref x = Node("X");
  const XFolder::Ref y = Node("Y");
  const XFolder::Ref ab_under_x = Node("A B", x);
  const XFolder::Ref ab_under_y = Node("a-b", y);
  const XFolder::Ref ab_under_x_again = Node("a b", Node("x"));
  const XFolder::Ref unnamed = Node("!!");

  struct Case {
    XFolder::Ref a;
    XFolder::Ref b;
    bool same;
  };
  const Case kCases[] = {
      {ab, ab_dashed, true},                // different names, one slug
      {ab_under_x, ab_under_y, false},      // same slug under parents of different slugs
      {ab_under_x, ab_under_x_again, true}, // equal slug paths, distinct nodes
      {ab, ab_under_x, false},              // different levels
      {ab, nullptr, false},
      {ab, x, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.a->Is(c.b), c.same) << c.a->String();
    // Sameness must hold in both directions, but a null cannot be the one asked.
    if (c.b != nullptr) {
      EXPECT_EQ(c.b->Is(c.a), c.same) << c.a->String();
    }
  }

  EXPECT_EQ(ab->FindIndex({}), -1);
  // The first match wins: ab_under_x is on another level, and ab_dashed at index 2 comes before ab
  // itself at 3.
  EXPECT_EQ(ab->FindIndex({x, ab_under_x, ab_dashed, ab}), 2);
  EXPECT_EQ(ab_under_y->FindIndex({ab_under_x, ab}), -1);
  // Match compares the whole slug path as text, so a node under a parent does not match on its own
  // slug alone.
  EXPECT_TRUE(ab->Match("a-b"));
  EXPECT_TRUE(ab_dashed->Match(ab->Path()));
  EXPECT_FALSE(ab_under_x->Match(ab_under_y->Path()));
  EXPECT_TRUE(unnamed->Match(""));
  EXPECT_FALSE(ab->Match(""));
}

TEST(CorvantisFolder, LessOrdersTopFoldersAndSiblings) {
  const XFolder::Ref parent = Node("P");
  const XFolder::Ref other_parent = Node("Q");
  struct Case {
    XFolder::Ref a;
    XFolder::Ref b;
    bool less;
    bool greater;
  };
  // Siblings and top folders go by sort number as soon as either number is above 0, so 0 comes
  // before 5 whatever the names are. Two equal numbers such as 2 and 2 are unordered, since the
  // name is then not consulted.
  const Case kCases[] = {
      {Node("B"), Node("a"), true, false},  // byte order: upper case first
      {Node("z", nullptr, 0), Node("a", nullptr, 5), true, false},
      {Node("a", nullptr, -1), Node("b", nullptr, -2), true, false},  // neither above 0: by name
      {Node("b", nullptr, 2), Node("a", nullptr, 2), false, false},
      {Node("b", parent, 1), Node("a", parent, 3), true, false},
      {Node("a", parent), Node("b", other_parent), false, false},  // different parents: unordered
      {parent, Node("c", parent), true, false},                      // a parent first
      {Node("Z"), Node("a", other_parent), true, false},             // a lower level first
      {Node("x", nullptr), nullptr, false, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.a->Less(c.b), c.less) << c.a->String();
    if (c.b != nullptr) {
      EXPECT_EQ(c.b->Less(c.a), c.greater) << c.a->String();
    }
  }
}

TEST(XFolderByParent, SortsTopFoldersByNameAndSortNumber) {
  std::vector<XFolder::Ref> nodes{Node("a"), Node("numbered", nullptr, 5), Node("B"), Node("c", nullptr, -1),
                                  Node("first", nullptr, 1)};
  XFolderByParent(nodes).Sort();
  // B, a and c have no number above 0 and go by name in byte order; "first" with 1 and "numbered"
  // with 5 follow by number.
  EXPECT_EQ(Strings(nodes), (std::vector<std::string>{"B", "a", "c", "first", "numbered"}));
}

TEST(XFolderByParent, EmptyAndNullListsDoNotFail) {
  std::vector<XFolder::Ref> none;
  XFolderByParent(none).Sort();
  EXPECT_TRUE(none.empty());
  std::vector<XFolder::Ref> with_null{Node("b"), nullptr, Node("a")};
  XFolderByParent by_parent(with_null);
  // Len counts the null entry too.
  EXPECT_EQ(by_parent.Len(), 3u);
  by_parent.Sort();
  EXPECT_EQ(with_null[1], nullptr);  // null is unordered against every node
}

TEST(XFolderByParent, AGivenOrderReplacesTheNodesOwnAndSkipsNulls) {
  // Sort number only, names ignored: equal numbers keep their input order, null stays put.
  std::vector<XFolder::Ref> nodes{Node("b", nullptr, 2), Node("z"), nullptr, Node("a"), Node("c", nullptr, 1)};
  // Only the order of siblings is replaced. The comparator dereferences both arguments, so a null
  // reaching it would crash the test.
  XFolderByParent(nodes, [](const XFolder::Ref& a, const XFolder::Ref& b) {
    return a->SortNumber() < b->SortNumber();
  }).Sort();
  EXPECT_EQ(nodes[2], nullptr);
  // Strings dereferences every node, so the null has to go first.
  nodes.erase(nodes.begin() + 2);
  // The null splits the list into two runs sorted apart: 2, 0 becomes z, b, and 0, 1 stays a, c.
  // That is why c with 1 ends up behind b with 2.
  EXPECT_EQ(Strings(nodes), (std::vector<std::string>{"z", "b", "a", "c"}));
}

// The tree: tops A and B; A holds a1 and a2, B holds b1; a1 holds x, b1 holds y. The pairs (a2, b1)
// and (b1, a1) are unordered while a1 comes before a2: a non-transitive triple.
struct Tree {
  // Members are initialised in the order of declaration, so a parent has to stand above its
  // children.
  XFolder::Ref A = Node("A");
  XFolder::Ref B = Node("B");
  XFolder::Ref a1 = Node("a1", A);
  XFolder::Ref a2 = Node("a2", A);
  XFolder::Ref b1 = Node("b1", B);
  XFolder::Ref x = Node("x", a1);
  XFolder::Ref y = Node("y", b1);

  std::vector<XFolder::Ref> All() const { return {A, B, a1, a2, b1, x, y}; }
};

TEST(XFolderByParent, ParentsComeFirstAndNodesUnderDifferentParentsKeepInputOrder) {
  const Tree t;
  std::vector<XFolder::Ref> nodes{t.y, t.a2, t.b1, t.x, t.B, t.a1, t.A};
  XFolderByParent(nodes).Sort();
  // a1 stays behind its sibling a2 although its name is smaller: b1 stands between them, is
  // unordered against a1, and stops it from moving up. In the same way y stays before x.
  EXPECT_EQ(Strings(nodes), (std::vector<std::string>{"A", "B", "A.a2", "B.b1", "A.a1", "B.b1.y", "A.a1.x"}));
}

TEST(XFolderByParent, EveryShuffleGivesATreeOrder) {
  const Tree t;
  std::vector<XFolder::Ref> nodes = t.All();
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 generator(7);
  for (int round = 0; round < 200; ++round) {
    std::shuffle(nodes.begin(), nodes.end(), generator);
    // Positions are kept by address, so nodes are told apart by identity and not by path.
    std::map<const XFolder*, std::size_t> input_position;
    for (std::size_t idx = 0; idx < nodes.size(); ++idx) input_position[nodes[idx].get()] = idx;
    std::vector<XFolder::Ref> sorted = nodes;
    XFolderByParent(sorted).Sort();

    std::map<const XFolder*, std::size_t> position;
    for (std::size_t idx = 0; idx < sorted.size(); ++idx) position[sorted[idx].get()] = idx;
    // The level may never fall along the list.
    for (std::size_t idx = 1; idx < sorted.size(); ++idx) {
      EXPECT_LE(sorted[idx - 1]->Level(), sorted[idx]->Level()) << round;
    }
    for (const XFolder::Ref& node : sorted) {
      if (node->Parent() != nullptr) {
        EXPECT_LT(position[node->Parent().get()], position[node.get()]) << round;
      }
    }
    // Both tops have sort number 0, so the names decide in every round.
    EXPECT_LT(position[t.A.get()], position[t.B.get()]) << round;
    // Nodes of one level under different parents are never reordered against each other.
    for (const XFolder::Ref& a : sorted) {
      for (const XFolder::Ref& b : sorted) {
        // Leaves only pairs on one level below the top with different parents. The order of a1 and
        // a2 is not checked, because b1 between them can keep either order.
        if (a->Level() != b->Level() || a->Level() == 1 || a->Parent() == b->Parent()) continue;
        EXPECT_EQ(input_position[a.get()] < input_position[b.get()], position[a.get()] < position[b.get()])
            << round << " " << a->String() << " " << b->String();
      }
    }
  }
}

// Walks up the parent links must be loops and the release of a chain must not nest: a file can
// nest folders as deep as it likes.
TEST(CorvantisFolder, AHundredThousandDeepChainWorksAndIsFreed) {
  constexpr int kDepth = 100000;
  XFolder::Ref top = Node("level");
  // Watches the top without owning it, to show when the chain is really freed.
  std::weak_ptr<XFolder> watch_top = top;
  XFolder::Ref leaf = top;
  // Each new node takes over the only reference to the one before, so `leaf` ends up holding the
  // whole chain.
  for (int level = 2; level <= kDepth; ++level) leaf = Node("level", leaf);
  // The second chain differs in its names but not in its slugs, so the two are the same by path at
  // every level.
  XFolder::Ref twin = Node("Level");
  for (int level = 2; level <= kDepth; ++level) twin = Node("Level", twin);

  EXPECT_EQ(leaf->Level(), kDepth);
  const std::string path = leaf->Path();
  // That is 500000 bytes of slugs and 299997 bytes of arrows, 799997 in all.
  EXPECT_EQ(path.size(), kDepth * 5 + (kDepth - 1) * 3);  // "level" and a three-byte arrow
  EXPECT_EQ(leaf->Names().size(), static_cast<std::size_t>(kDepth));
  // Five letters and a dot per level, less the dot after the last: 599999.
  EXPECT_EQ(leaf->String().size(), kDepth * 6 - 1);
  EXPECT_TRUE(leaf->Is(twin));
  EXPECT_TRUE(leaf->Match(twin->Path()));
  // Both parents sit on level 99999, so neither can be the parent of the other.
  EXPECT_FALSE(leaf->Parent()->IsParentOf(twin->Parent()));
  EXPECT_TRUE(twin->Parent()->IsParentOf(twin));
  // Their parents have equal paths, so the two count as siblings and go by name; "level" sorts
  // after "Level" in byte order.
  EXPECT_FALSE(leaf->Less(twin));

  top.reset();
  EXPECT_FALSE(watch_top.expired());  // the chain still holds its top
  // Dropping the leaf releases all 100000 nodes of the first chain; nested destructor calls could
  // exhaust the stack at this depth.
  leaf.reset();
  twin.reset();
  EXPECT_TRUE(watch_top.expired());
}

TEST(CorvantisFolder, SeededNodesGetDistinctIDsInRange) {
  common::SeedRandomForTesting(22);
  std::set<std::string> ids;
  // Independent draws would repeat about 50 times here, as 10000 nodes form some 50 million pairs
  // over 1000000 numbers. No repeat at all means that numbers already given out are avoided.
  for (int idx = 0; idx < 10000; ++idx) {
    const std::string id = NewCorvantisFolder("n")->UniqueID().Raw();
    const long long number = std::stoll(id);
    ASSERT_GE(number, 1);
    ASSERT_LE(number, 1000000);
    EXPECT_TRUE(ids.insert(id).second) << id;
  }
}

TEST(CorvantisFolder, AUsedUpRangeCountsAnOverflowAndStillGivesANumber) {
  common::SeedRandomForTesting(5);
  // Three numbers are available, so three nodes use up the range.
  const testing::ScopedUniqueIDRange range(1, 3);
  // The counter belongs to the process and may already have been raised, so only its growth is
  // checked.
  const std::uint64_t before = common::UniqueRandomOverflows();
  std::set<std::string> ids;
  for (int idx = 0; idx < 3; ++idx) ids.insert(NewCorvantisFolder("n")->UniqueID().Raw());
  EXPECT_EQ(ids, (std::set<std::string>{"1", "2", "3"}));
  EXPECT_EQ(common::UniqueRandomOverflows(), before);

  // With nothing left, the fourth node still gets a number from the range, which has to repeat one
  // of the three, and the overflow is counted once.
  const std::string extra = NewCorvantisFolder("n")->UniqueID().Raw();
  EXPECT_TRUE(ids.count(extra) == 1) << extra;
  EXPECT_EQ(common::UniqueRandomOverflows(), before + 1);
  // The node is thrown away; making it is enough to draw a number and count another overflow.
  NewCorvantisFolder("n");
  EXPECT_EQ(common::UniqueRandomOverflows(), before + 2);
}

// ---- The tree orders as the insertion sort computed them before, kept to compare with ----

// The level, slug-path equality and tree order exactly as nodes once computed them, walking the
// parent chain at every call.
int OldLevel(const XFolder& node) {
  int level = 1;
  for (XFolder::Ref up = node.Parent(); up != nullptr; up = up->Parent()) ++level;
  return level;
}

// Compares levels first, which settles most unlike pairs and makes both parent chains equally long
// for the walk below.
bool OldIs(const XFolder& node, const XFolder& other) {
  if (OldLevel(node) != OldLevel(other) || node.Slug() != other.Slug()) return false;
  XFolder::Ref mine = node.Parent();
  XFolder::Ref theirs = other.Parent();
  while (mine != nullptr && theirs != nullptr) {
    if (mine->Slug() != theirs->Slug()) return false;
    mine = mine->Parent();
    theirs = theirs->Parent();
  }
  return mine == nullptr && theirs == nullptr;
}

// The rules apply in turn: a null is never greater, a parent comes before its child, a lower level
// before a higher one, and then only tops or siblings are ordered at all.
bool OldLess(const XFolder::Ref& node, const XFolder::Ref& other) {
  if (other == nullptr) return false;
  if (other->Parent() != nullptr && OldIs(*other->Parent(), *node)) return true;
  if (OldLevel(*node) < OldLevel(*other)) return true;
  const XFolder::Ref parent = node->Parent();
  const XFolder::Ref other_parent = other->Parent();
  const bool tops = parent == nullptr && other_parent == nullptr;
  // Siblings here are nodes whose parents have equal slug paths, even if those parents are two
  // different objects.
  const bool siblings = parent != nullptr && other_parent != nullptr && OldIs(*parent, *other_parent);
  if (!tops && !siblings) return false;
  // One number above 0 is enough to decide by number, so 0 comes before 5. With -1 and -2 the
  // names decide, and 2 against 2 is unordered.
  if (node->SortNumber() > 0 || other->SortNumber() > 0) return node->SortNumber() < other->SortNumber();
  return node->Name() < other->Name();
}

// The export reader's order: siblings of one parent node by sort number, else lower levels first.
bool OldExportLess(const XFolder::Ref& a, const XFolder::Ref& b) {
  // Here the parents are compared by address, unlike in OldLess. Two top folders both have a null
  // parent and so count as siblings.
  if (a->Parent() == b->Parent()) return a->SortNumber() < b->SortNumber();
  return OldLevel(*a) < OldLevel(*b);
}

// The orders are not transitive, so the result depends on the exact swaps made. std::sort requires
// a strict weak ordering and could not stand in for this loop.
template <class Less>
void OldInsertionSort(std::vector<XFolder::Ref>& nodes, Less less) {
  for (std::size_t sorted = 1; sorted < nodes.size(); ++sorted) {
    // A null on either side stops the move, so nulls keep their index and split the list into runs
    // sorted apart. A node also stops at the first neighbour it is not less than, even if it is
    // less than one further up.
    for (std::size_t pos = sorted; pos > 0 && nodes[pos] != nullptr && nodes[pos - 1] != nullptr &&
                                   less(nodes[pos], nodes[pos - 1]);
         --pos) {
      std::swap(nodes[pos], nodes[pos - 1]);
    }
  }
}

// A seeded random forest in a random list: names that often share a slug ("a b", "A-B", "!" with
// an empty one), repeated sort numbers, chains (deep), many children of few nodes (wide), some
// ancestors left out of the list, a few nodes listed twice and a few nulls.
std::vector<XFolder::Ref> RandomForest(std::mt19937& random, std::size_t size, int depth_bias) {
  static const char* const kNames[] = {"a", "A", "a b", "A-B", "b", "B", "!", "c", "a\xc3\xa9"};
  static const std::int64_t kNumbers[] = {0, 0, 0, -1, 1, 2, 2, 3};
  std::vector<XFolder::Ref> all;
  for (std::size_t idx = 0; idx < size; ++idx) {
    XFolder::Ref parent;
    // The bands follow the bias: at 30, picks 0 to 29 deepen the chain, 30 to 69 widen the first
    // nodes, 70 to 89 take any node as parent, and 90 to 99 start a new top. From a bias of 60 on,
    // the first two bands cover everything, so only the first node is a top.
    const int pick = static_cast<int>(random() % 100);
    if (!all.empty() && pick < depth_bias) {
      parent = all.back();  // deepen the chain
    } else if (!all.empty() && pick < depth_bias + 40) {
      // The minimum keeps the index inside the list while fewer than four nodes exist.
      parent = all[random() % std::min<std::size_t>(all.size(), 4)];  // widen a few nodes
    } else if (!all.empty() && pick < 90) {
      parent = all[random() % all.size()];
    }
    all.push_back(Node(kNames[random() % std::size(kNames)], parent, kNumbers[random() % std::size(kNumbers)]));
  }
  std::vector<XFolder::Ref> list;
  for (const XFolder::Ref& node : all) {
    const int pick = static_cast<int>(random() % 100);
    // A node left out lives on through its children's parent references, so levels and paths below
    // it stay intact.
    if (pick < 5) continue;                      // an ancestor outside the list
    // Picks 5 to 7 pass this test and the next, giving the node twice with a null between; 8 and 9
    // give a null and the node once.
    if (pick < 8) list.push_back(node);          // listed twice
    if (pick < 10) list.push_back(nullptr);
    list.push_back(node);
  }
  std::shuffle(list.begin(), list.end(), random);
  return list;
}

TEST(XFolderByParent, SortsAsTheInsertionSortDidOnRandomTrees) {
  // A fixed seed, so a failing shape and round can be run again.
  std::mt19937 random(20261215);
  struct Shape {
    std::size_t size;
    int depth_bias;  // percent of nodes put under the node made just before
    int rounds;
  };
  // Small lists run often to hit odd combinations, large ones a few times, since the comparison
  // sort is quadratic and walks the parents at each comparison.
  const Shape kShapes[] = {{6, 30, 400}, {40, 10, 200}, {40, 70, 200}, {200, 0, 20}, {200, 85, 20}, {600, 40, 3}};
  for (const Shape& shape : kShapes) {
    for (int round = 0; round < shape.rounds; ++round) {
      const std::vector<XFolder::Ref> input = RandomForest(random, shape.size, shape.depth_bias);

      std::vector<XFolder::Ref> want = input;
      OldInsertionSort(want, OldLess);
      std::vector<XFolder::Ref> got = input;
      XFolderByParent(got).Sort();
      // The lists are compared by address, so even two nodes with equal paths in swapped places
      // would fail.
      ASSERT_EQ(got, want) << "own order, size " << shape.size << " bias " << shape.depth_bias << " round " << round;

      std::vector<XFolder::Ref> want_export = input;
      OldInsertionSort(want_export, OldExportLess);
      std::vector<XFolder::Ref> got_export = input;
      // The given order covers siblings only; the levels that OldExportLess also compares have to
      // come from the sort itself.
      XFolderByParent(got_export, [](const XFolder::Ref& a, const XFolder::Ref& b) {
        return a->SortNumber() < b->SortNumber();
      }).Sort();
      ASSERT_EQ(got_export, want_export) << "given order, size " << shape.size << " round " << round;
    }
  }
}

// Tests every ordered pair of non-null nodes, a node against itself included, so a rule that holds
// in one direction only would show up.
TEST(CorvantisFolder, IsAndLessAgreeWithTheFullWalkOnRandomTrees) {
  std::mt19937 random(77);
  for (int round = 0; round < 50; ++round) {
    const std::vector<XFolder::Ref> nodes = RandomForest(random, 30, 50);
    for (const XFolder::Ref& a : nodes) {
      if (a == nullptr) continue;
      for (const XFolder::Ref& b : nodes) {
        if (b == nullptr) continue;
        ASSERT_EQ(a->Is(b), OldIs(*a, *b)) << a->String() << " " << b->String();
        ASSERT_EQ(a->Less(b), OldLess(a, b)) << a->String() << " " << b->String();
      }
    }
  }
}

}  // namespace
}  // namespace corvantis::db::repos
