#include "db/repos/importers/folder-importer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/validators.hpp"
#include "db/db-content.hpp"
#include "db/query.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/folder-node-fixtures.hpp"
#include "support/fake-belongs-to.hpp"
#include "support/pg.hpp"
#include "support/recording-logger.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db::repos {
namespace {

using types::XFolder;

// A folder input named `name` with the file identifiers given; an empty text leaves one absent.
std::shared_ptr<types::FolderInput> Input(const std::string& name, const std::string& id, const std::string& parent) {
  auto input = std::make_shared<types::FolderInput>();
  input->Name = name;
  if (!id.empty()) input->ExternalID = id;
  if (!parent.empty()) input->ExternalParentID = parent;
  return input;
}

std::shared_ptr<FolderImporter> TheFolderImporter() {
  return NewFolderImporter(db::Handle(), nullptr, nullptr, core::logger::NoOpLoggerFactory());
}

TEST(FolderImporter, FolderInputsToXFoldersLinksByExternalIdentifiers) {
  struct Folder {
    std::string name, id, parent;
  };
  struct Case {
    std::vector<Folder> folders;
    // Each node's `String()`, in input order.
    std::vector<std::string> want;
    std::string_view why;
  };
  const Case kCases[] = {
      {{{"B", "b", "a"}, {"A", "a", ""}}, {"A.B", "A"}, "a parent later in the list"},
      {{{"A", "a", "a"}}, {"A"}, "a self-parent stays a top folder"},
      {{{"A", "a", "b"}, {"B", "b", "a"}}, {"B.A", "B"}, "a mutual pair: the second stays on top"},
      {{{"A", "a", "zz"}}, {"A"}, "an unknown parent"},
      {{{"A1", "a", ""}, {"A2", "a", ""}, {"C", "c", "a"}}, {"A1", "A2", "A1.C"}, "duplicate ids: the first wins"},
      {{{"A", "a", "c"}, {"B", "b", "a"}, {"C", "c", "b"}}, {"C.A", "C.A.B", "C"}, "a three-cycle leaves one top"},
      {{{"A", "", ""}, {"B", "b", ""}}, {"A", "B"}, "no identifiers"},
      {{{"A", "a", ""}, {"B", "b", "a"}, {"C", "c", "b"}, {"D", "d", "c"}}, {"A", "A.B", "A.B.C", "A.B.C.D"},
       "a chain in order"},
  };
  const auto importer = TheFolderImporter();
  for (const Case& c : kCases) {
    std::vector<std::shared_ptr<types::FolderInput>> inputs;
    for (const Folder& folder : c.folders) inputs.push_back(Input(folder.name, folder.id, folder.parent));
    const std::vector<XFolder::Ref> nodes = importer->FolderInputsToXFolders(inputs);
    EXPECT_EQ(Strings(nodes), c.want) << c.why;
    // Taking the inputs gives the same nodes and lets go of every input that only the list held.
    const std::vector<std::weak_ptr<types::FolderInput>> held(inputs.begin(), inputs.end());
    const std::vector<XFolder::Ref> taken = importer->TakeFolderInputsToXFolders(std::move(inputs));
    EXPECT_EQ(Strings(taken), c.want) << c.why;
    EXPECT_TRUE(inputs.empty()) << c.why;
    for (const auto& input : held) EXPECT_TRUE(input.expired()) << c.why;
  }
}

// Drawing the inputs one at a time gives the nodes of the whole list, and no input drawn earlier is
// still held when the next is drawn, however many there are.
TEST(FolderImporter, DrawnInputsAreHeldOneAtATime) {
  for (const std::size_t count : {std::size_t{3}, std::size_t{2000}}) {
    std::vector<std::weak_ptr<types::FolderInput>> drawn;
    std::size_t most_held = 0;
    const std::vector<XFolder::Ref> nodes =
        TheFolderImporter()->DrawnFolderInputsToXFolders(count, [&](std::size_t idx) {
          const auto held = static_cast<std::size_t>(
              std::count_if(drawn.begin(), drawn.end(), [](const auto& input) { return !input.expired(); }));
          most_held = std::max(most_held, held);
          // Each folder names the next one as its parent; the last is the top.
          auto input = Input("F" + std::to_string(idx), std::to_string(idx),
                             idx + 1 < count ? std::to_string(idx + 1) : "");
          drawn.push_back(input);
          return input;
        });
    EXPECT_EQ(most_held, 0u) << count;
    ASSERT_EQ(nodes.size(), count);
    EXPECT_EQ(nodes.front()->Level(), static_cast<int>(count)) << count;
    EXPECT_EQ(nodes.back()->Parent(), nullptr);
  }
}

TEST(FolderImporter, FolderInputsToXFoldersKeepsTheInputsAndTheirCount) {
  auto input = Input("Users", "u", "");
  input->SortNumber = 4;
  input->BeforeScript = "before";
  const std::vector<XFolder::Ref> nodes = TheFolderImporter()->FolderInputsToXFolders({input, nullptr});
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->Name(), "Users");
  EXPECT_EQ(nodes[0]->SortNumber(), 4);
  EXPECT_EQ(nodes[0]->BeforeScript(), "before");
  EXPECT_EQ(nodes[0]->ExternalID(), "u");
  // A null input still takes its place, as a node of an empty input.
  EXPECT_EQ(nodes[1]->Name(), "");
  EXPECT_EQ(nodes[1]->Parent(), nullptr);
  EXPECT_TRUE(TheFolderImporter()->FolderInputsToXFolders({}).empty());
}

TEST(FolderImporter, ALongChainInReverseOrderLinksWithoutRecursion) {
  // The last node is the top; each earlier node names the next one as parent.
  constexpr int kDepth = 3000;
  std::vector<std::shared_ptr<types::FolderInput>> inputs;
  for (int idx = 0; idx < kDepth; ++idx) {
    inputs.push_back(Input("F" + std::to_string(idx), std::to_string(idx),
                           idx + 1 < kDepth ? std::to_string(idx + 1) : std::to_string(0)));
  }
  const std::vector<XFolder::Ref> nodes = TheFolderImporter()->FolderInputsToXFolders(inputs);
  // The loop back to node 0 is cut at the last node.
  EXPECT_EQ(nodes.back()->Parent(), nullptr);
  EXPECT_EQ(nodes.front()->Level(), kDepth);
}

TEST(FolderImporter, FindByExternalID) {
  const auto importer = TheFolderImporter();
  const std::vector<XFolder::Ref> nodes = importer->FolderInputsToXFolders(
      {Input("A", "a", ""), Input("B", "", ""), Input("C", "a", ""), Input("D", "", "")});
  const std::vector<XFolder::Ref> with_null{nullptr, nodes[0]};
  EXPECT_EQ(importer->FindByExternalID(nodes, "a"), nodes[0]);
  EXPECT_EQ(importer->FindByExternalID(nodes, ""), nodes[1]);
  EXPECT_EQ(importer->FindByExternalID(nodes, "A"), nullptr);
  EXPECT_EQ(importer->FindByExternalID(with_null, "a"), nodes[0]);
  EXPECT_EQ(importer->FindByExternalID({}, ""), nullptr);
}

// The table finds what the scan finds, for lists with repeated, empty and missing identifiers and
// with nulls, short and long enough for its probes to run into each other.
TEST(FolderImporter, FirstByExternalIDFindsWhatTheScanFinds) {
  const auto importer = TheFolderImporter();
  std::mt19937 random(7);
  for (const std::size_t count : {0, 1, 2, 7, 8, 9, 300, 5000}) {
    std::vector<std::shared_ptr<types::FolderInput>> inputs;
    for (std::size_t idx = 0; idx < count; ++idx) {
      // Few distinct identifiers, so that most repeat; some nodes have none.
      const unsigned pick = random() % (count / 2 + 2);
      inputs.push_back(Input("F" + std::to_string(idx), pick == 0 ? "" : "id-" + std::to_string(pick), ""));
    }
    std::vector<XFolder::Ref> nodes = importer->FolderInputsToXFolders(inputs);
    for (std::size_t idx = 0; idx < nodes.size(); idx += 5) nodes[idx] = nullptr;
    const FirstByExternalID table(nodes);
    for (unsigned pick = 0; pick < count / 2 + 4; ++pick) {
      const std::string id = pick == 0 ? "" : "id-" + std::to_string(pick);
      const XFolder::Ref want = importer->FindByExternalID(nodes, id);
      const std::size_t at = table.Find(id);
      ASSERT_EQ(at == FirstByExternalID::kNone ? nullptr : nodes[at], want) << count << " nodes, id " << id;
    }
  }
}

// The links of the folder inputs as they were made before: a scan for the parent's identifier and
// a walk up the parent's chain for a loop. Gives each node's parent as a list position, -1 for none.
std::vector<long long> OldLinks(const std::vector<std::shared_ptr<types::FolderInput>>& inputs) {
  std::vector<long long> parent(inputs.size(), -1);
  for (std::size_t idx = 0; idx < inputs.size(); ++idx) {
    const std::string wanted = inputs[idx]->ExternalParentID.value_or("");
    if (wanted.empty()) continue;
    long long found = -1;
    for (std::size_t at = 0; at < inputs.size() && found < 0; ++at) {
      if (inputs[at]->ExternalID.value_or("") == wanted) found = static_cast<long long>(at);
    }
    if (found < 0 || found == static_cast<long long>(idx)) continue;
    bool closes_loop = false;
    for (long long up = parent[found]; up >= 0 && !closes_loop; up = parent[up]) {
      closes_loop = up == static_cast<long long>(idx);
    }
    if (!closes_loop) parent[idx] = found;
  }
  return parent;
}

TEST(FolderImporter, LinksAsTheScanDidOnRandomInputs) {
  std::mt19937 random(31);
  const auto importer = TheFolderImporter();
  for (int round = 0; round < 300; ++round) {
    const std::size_t size = 1 + random() % 40;
    std::vector<std::shared_ptr<types::FolderInput>> inputs;
    for (std::size_t idx = 0; idx < size; ++idx) {
      // Few identifiers, so that duplicates, self-parents and loops of every length come up.
      const auto id = [&] { return random() % 5 == 0 ? std::string() : std::to_string(random() % (size + 2)); };
      inputs.push_back(Input("F" + std::to_string(idx), id(), id()));
    }
    const std::vector<XFolder::Ref> nodes = importer->FolderInputsToXFolders(inputs);
    std::vector<long long> got;
    for (const XFolder::Ref& node : nodes) {
      const auto at = std::find(nodes.begin(), nodes.end(), node->Parent());
      got.push_back(node->Parent() == nullptr ? -1 : static_cast<long long>(at - nodes.begin()));
    }
    ASSERT_EQ(got, OldLinks(inputs)) << "round " << round;
  }
}


// The importer on the real folder store and a database of its own; the ownership checker faked.
class FolderImportTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    WithTestScrambler::SetUp();
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    auto folders = NewFolderRepo(test_db_->Handle(), std::make_shared<common::Validator>(), belongs_to_, nullptr,
                                 loggers_, AuthenticationRepo(), std::make_shared<ProxyRepo>(),
                                 std::make_shared<common::FixedClock>(types::Time::FromUnix(1767225600, 0)));
    importer_ = NewFolderImporter(db::Handle{}, folders, belongs_to_, loggers_);
  }

  types::ID Stored(const char* name, const types::ID& parent = types::ID(), const char* workspace = "1") {
    db::Folder row;
    row.Name = name;
    row.WorkspaceID = types::ID(workspace);
    row.ParentID = parent;
    row.Type = types::FolderType::WORKSPACE_REQUEST;
    auto inserted = db::ToModel(test_db_->Handle()).Of<db::Folder>().Insert(row);
    EXPECT_TRUE(inserted) << inserted.error().Text();
    return inserted ? inserted->ID : types::ID();
  }
  // Every live folder as "name<parent name" ("-" for none), sorted.
  std::string Tree() const {
    auto rows = db::ToModel(test_db_->Handle()).Of<db::Folder>().OrderBy("name").Select();
    EXPECT_TRUE(rows) << rows.error().Text();
    if (!rows) return "?";
    std::map<std::string, std::string> names;
    for (const db::Folder& row : *rows) names[row.ID.Raw()] = row.Name;
    std::vector<std::string> entries;
    for (const db::Folder& row : *rows) {
      entries.push_back(row.Name + "<" + (row.ParentID.IsZero() ? "-" : names[row.ParentID.Raw()]));
    }
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const std::string& entry : entries) out += (out.empty() ? "" : " ") + entry;
    return out;
  }
  common::Result<std::vector<XFolder::Ref>> Import(std::vector<XFolder::Ref> nodes, const types::ID& parent) {
    FolderImportParams params;
    params.WorkspaceID = types::ID("1");
    params.Folders = std::move(nodes);
    params.ParentFolderID = parent;
    return importer_->Import(params);
  }

  std::shared_ptr<testing::FakeBelongsToRepo> belongs_to_ = std::make_shared<testing::FakeBelongsToRepo>();
  testing::RecordingLoggerFactory loggers_;
  std::unique_ptr<testing::TestDatabase> test_db_;
  std::shared_ptr<FolderImporter> importer_;
};

TEST_F(FolderImportTest, UnderAParentFolderOnlyItsChildrenCountAsTopFolders) {
  const types::ID parent = Stored("P");
  const types::ID child = Stored("A", parent);
  const types::ID elsewhere = Stored("B");
  const XFolder::Ref a = Node("A");
  const XFolder::Ref sub = Node("C", a);
  const XFolder::Ref b = Node("B");

  auto imported = Import({a, sub, b}, parent);
  ASSERT_TRUE(imported) << imported.error().Text();

  EXPECT_EQ(imported->size(), 3u);
  EXPECT_EQ(a->ID(), child);
  EXPECT_FALSE(a->IsNew());
  EXPECT_TRUE(b->IsNew());
  EXPECT_NE(b->ID(), elsewhere);
  EXPECT_FALSE(sub->ID().IsZero());
  EXPECT_EQ(Tree(), "A<P B<- B<P C<A P<-");
  EXPECT_EQ(belongs_to_->Checks(), std::vector<std::string>{"FoldersBelongsToWorkspace"});

  // Without a parent folder the same top node matches the workspace's own top folder.
  const XFolder::Ref again = Node("B");
  ASSERT_TRUE(Import({again}, types::ID("0")));
  EXPECT_EQ(again->ID(), elsewhere);
  EXPECT_FALSE(again->IsNew());
}

TEST_F(FolderImportTest, ANewChildBeforeItsNewParentIsAddedAtTheTop) {
  const XFolder::Ref parent = Node("N");
  const XFolder::Ref child = Node("K", parent);

  auto imported = Import({child, parent}, types::ID());
  ASSERT_TRUE(imported) << imported.error().Text();

  EXPECT_EQ(Tree(), "K<- N<-");
  const std::vector<testing::RecordedEvent> events = loggers_.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, core::logger::Level::kError);
  EXPECT_EQ(events[0].message, "missing id for folder with parent");
  EXPECT_EQ(events[0].fields, (core::logger::Fields{{"workspaceId", "1"}, {"parent", "n"}, {"folder", "n\u2192k"}}));
}

TEST_F(FolderImportTest, AParentFolderOfAnotherWorkspaceStopsBeforeAnythingIsWritten) {
  const types::ID foreign = Stored("F", types::ID(), "2");
  belongs_to_->Fail("FoldersBelongsToWorkspace", std::make_shared<BelongsToError>("not yours", std::vector{foreign}));

  auto imported = Import({Node("X")}, foreign);
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().Text(), "not yours");
  EXPECT_EQ(Tree(), "F<-");
}

TEST_F(FolderImportTest, AFailingAddReturnsItsErrorAndKeepsTheFoldersAddedBefore) {
  const XFolder::Ref kept = Node("Kept");
  auto imported = Import({kept, Node(std::string(1001, 'x'))}, types::ID());
  ASSERT_FALSE(imported);
  EXPECT_EQ(Tree(), "Kept<-");
}

}  // namespace
}  // namespace corvantis::db::repos
