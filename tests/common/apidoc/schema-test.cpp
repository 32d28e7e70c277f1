/*
 * Checks how a reference to a schema is turned into a schema, and how the place of a node is
 * spelled as a JSON pointer. A SchemaRef is made from a document, a node and that node's pointer;
 * Resolve then gives the schema or null, while Build gives the reason for a failure. Subschemas
 * stay references until they are resolved in turn, which is what lets a schema contain itself. The
 * fixture's document holds sound and faulty schemas side by side, because faults in a schema come
 * to light when it is built, not when the document is loaded.
 */
#include "common/apidoc/schema.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/apidoc/document.hpp"

namespace corvantis::common::apidoc {
namespace {

// gtest makes a new fixture object for each test, so the document is loaded afresh every time and
// tests share no state.
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto document = LoadDocument(R"(
openapi: 3.1.0
components:
  schemas:
    Node:
      type: object
      properties:
        zeta: {type: string}
        parent: {$ref: '#/components/schemas/Node'}
        alpha: {type: [integer, "null"]}
    Full:
      type: array
      allOf:
        - $ref: '#/components/schemas/Node'
        - {type: object, x-skipped: 1}
      items: {$ref: '#/components/schemas/Node'}
      example: [1, 2]
      default: {a: 1}
      examples: [x, y]
      enum: [b, a]
    NullExample: {type: string, example: null, default: null}
    OpenItems: {type: array, items: true}
    NoItems: {type: array}
    Alias: {$ref: '#/components/schemas/Node', description: ignored}
    Loop: {$ref: '#/components/schemas/Loop'}
    BadType: {type: 5}
    BadProperties: {properties: [a]}
    BadItems: {items: 1}
    BadEnum: {enum: a}
    NamedExamples: {type: object, properties: {a: {}}, examples: {one: {value: {a: 1}}}, $schema: 7, const: {}}
    NotAMapping: [1]
)");
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use
    // document_ without checking it.
    ASSERT_TRUE(document) << document.error().Text();
    document_ = *document;
  }

  // The name goes into the pointer unescaped, so it must not contain "~" or "/". The pointer is
  // passed along with the node because error texts and the built schema's Pointer are taken from
  // it.
  SchemaRef Named(const std::string& name) const {
    const std::string pointer = "#/components/schemas/" + name;
    return SchemaRef(document_, document_->Pointer(pointer), pointer);
  }

  DocumentPtr document_;
};

TEST_F(SchemaTest, ReadsEveryPartInDocumentOrder) {
  auto schema = Named("Full").Resolve();
  ASSERT_TRUE(schema);
  // A single type written as a text is read as a list of one, so callers handle one form only.
  EXPECT_EQ(schema->Type, std::vector<std::string>{"array"});
  ASSERT_EQ(schema->AllOf.size(), 2u);
  EXPECT_EQ(schema->AllOf[0].Ref(), "#/components/schemas/Node");
  // An empty Ref marks a schema written in place. Its Pointer still tells where it stands, here by
  // its index in `allOf`.
  EXPECT_EQ(schema->AllOf[1].Ref(), "");
  EXPECT_EQ(schema->AllOf[1].Pointer(), "#/components/schemas/Full/allOf/1");
  // Items.Schema has a meaning only in this form, hence the assertion before it is read.
  ASSERT_EQ(schema->Items.Kind, SchemaItems::Form::kSchema);
  EXPECT_EQ(schema->Items.Schema.Ref(), "#/components/schemas/Node");
  EXPECT_EQ(schema->Example, Value::parse("[1, 2]"));
  EXPECT_EQ(schema->Default, Value::parse(R"({"a": 1})"));
  ASSERT_TRUE(schema->Examples);
  EXPECT_EQ(*schema->Examples, (std::vector<Value>{"x", "y"}));
  // The values are written "b", "a" and must not come back sorted.
  EXPECT_EQ(schema->Enum, (std::vector<Value>{"b", "a"}));
  EXPECT_TRUE(HasType(*schema, "array"));
  EXPECT_FALSE(HasType(*schema, "object"));

  auto node = Named("Node").Resolve();
  ASSERT_TRUE(node);
  std::vector<std::string> names;
  for (const auto& [name, property] : node->Properties) names.push_back(name);
  // A sorted map would put "alpha" first; the order has to be the one in the document.
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "parent", "alpha"}));
  auto alpha = FindByName(node->Properties, "alpha")->Resolve();
  ASSERT_TRUE(alpha);
  // The fixture quotes "null" so that YAML reads the name of a type and not a null value.
  EXPECT_EQ(alpha->Type, (std::vector<std::string>{"integer", "null"}));
  EXPECT_FALSE(node->Example);
  EXPECT_FALSE(node->Examples);
  EXPECT_TRUE(node->Enum.empty());
  EXPECT_EQ(node->Items.Kind, SchemaItems::Form::kNone);
}

TEST_F(SchemaTest, SelfReferenceResolvesOneLevelAtATime) {
  auto node = Named("Node").Resolve();
  ASSERT_TRUE(node);
  // Each walk down "parent" makes one more schema of the same node; nothing is expanded ahead.
  for (int level = 0; level < 5; ++level) {
    // The pointer leads into the properties of the current node, so it is looked up again on each
    // pass after `node` has been replaced.
    const SchemaRef* parent = FindByName(node->Properties, "parent");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->Ref(), "#/components/schemas/Node");
    auto next = parent->Resolve();
    ASSERT_TRUE(next);
    // The pointer is that of the target and does not grow with the walk: after five levels it is
    // still Node's own, with no "/properties/parent" added.
    EXPECT_EQ(next->Pointer, "#/components/schemas/Node");
    node = next;
  }
}

// Ref keeps what was written while the resolved schema carries the place it was found at. The
// `description` next to Alias's reference plays no part in the outcome.
TEST_F(SchemaTest, FollowsReferencesAndKeepsTheirText) {
  SchemaRef alias = Named("Alias");
  EXPECT_EQ(alias.Ref(), "#/components/schemas/Node");
  auto schema = alias.Resolve();
  ASSERT_TRUE(schema);
  EXPECT_EQ(schema->Pointer, "#/components/schemas/Node");
  EXPECT_EQ(schema->Properties.size(), 3u);
  EXPECT_EQ(Named("Node").Ref(), "");  // inline
}

// `items: true` and a missing `items` are told apart by Kind, so Boolean is to be read only for
// kBoolean.
TEST_F(SchemaTest, ItemsFormsAndNullValues) {
  auto open = Named("OpenItems").Resolve();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->Items.Kind, SchemaItems::Form::kBoolean);
  EXPECT_TRUE(open->Items.Boolean);
  auto none = Named("NoItems").Resolve();
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Items.Kind, SchemaItems::Form::kNone);
  auto nulls = Named("NullExample").Resolve();
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->Example);  // a null example carries no example
  EXPECT_FALSE(nulls->Default);
}

TEST_F(SchemaTest, WrongKindsAndBrokenReferencesDoNotResolve) {
  struct Case {
    std::string name;
    std::string error;
  };
  // A wrong kind is reported at the faulty key, as in ".../BadType/type", but a loop at the schema
  // that holds the reference.
  const Case kCases[] = {
      {"Loop", "#/components/schemas/Loop: reference \"#/components/schemas/Loop\" is circular"},
      {"BadType", "#/components/schemas/BadType/type: expected a text or a list of texts, found a number"},
      {"BadProperties", "#/components/schemas/BadProperties/properties: expected a mapping, found a list"},
      {"BadItems", "#/components/schemas/BadItems/items: expected a mapping or a boolean, found a number"},
      {"BadEnum", "#/components/schemas/BadEnum/enum: expected a list, found a text"},
      {"NotAMapping", "#/components/schemas/NotAMapping: expected a mapping, found a list"},
  };
  for (const auto& c : kCases) {
    SchemaRef ref = Named(c.name);
    // Resolve hides the reason behind a null; Build on the same reference still gives it
    // afterwards.
    EXPECT_EQ(ref.Resolve(), nullptr) << c.name;
    auto built = ref.Build();
    ASSERT_FALSE(built) << c.name;
    EXPECT_EQ(built.error().Text(), c.error);
  }
  // A default-made reference has no place in a document, so its error text carries no pointer.
  SchemaRef none;
  EXPECT_TRUE(none.IsNone());
  EXPECT_EQ(none.Resolve(), nullptr);
  EXPECT_EQ(none.Build().error().Text(), "no schema");
}

// A wrong kind is not always an error: `examples` as a mapping leaves Examples unset and the
// schema still resolves, whereas `properties` as a list makes the whole schema fail.
TEST_F(SchemaTest, KeysTheFormatsDoNotDefineAreSkippedWhateverTheirValue) {
  // "examples" is taken only as a list; named examples, "$schema" and "const" are not read.
  auto schema = Named("NamedExamples").Resolve();
  ASSERT_TRUE(schema);
  EXPECT_EQ(schema->Type, std::vector<std::string>{"object"});
  EXPECT_EQ(schema->Properties.size(), 1u);
  EXPECT_FALSE(schema->Examples);
  EXPECT_FALSE(schema->Example);
}

TEST_F(SchemaTest, ReferencesToOtherFilesDoNotResolve) {
  auto document = LoadDocument(R"({"swagger": "2.0", "definitions": {
      "File": {"$ref": "definitions.json#/Pet"},
      "Url": {"$ref": "http://127.0.0.1:1/api.json#/definitions/Pet"},
      "Dangling": {"$ref": "#/definitions/Pet"}}})");
  ASSERT_TRUE(document);
  struct Case {
    std::string name;
    std::string error;
  };
  // A file, a URL and a missing key all end in the same wording. The pointer before the colon is
  // the place that refers, and the reference is quoted as written.
  const Case kCases[] = {
      {"File", "#/definitions/File: reference \"definitions.json#/Pet\" does not resolve"},
      {"Url", "#/definitions/Url: reference \"http://127.0.0.1:1/api.json#/definitions/Pet\" does not resolve"},
      {"Dangling", "#/definitions/Dangling: reference \"#/definitions/Pet\" does not resolve"},
  };
  for (const auto& c : kCases) {
    const std::string pointer = "#/definitions/" + c.name;
    // The fixture's Named is bound to "#/components/schemas/" in document_, so the reference into
    // this document's `definitions` is made by hand.
    SchemaRef ref(*document, (*document)->Pointer(pointer), pointer);
    auto built = ref.Build();
    ASSERT_FALSE(built) << c.name;
    EXPECT_EQ(built.error().Text(), c.error);
  }
}

TEST(PointerText, SpellsEveryStepOutEscaped) {
  const PointerText root(std::string("#/components/schemas"));
  struct Case {
    std::string_view reason;
    PointerText text;
    std::string want;
  };
  // "~" has to be escaped before "/": "a~b/c" gives "a~0b~1c", while the other order would turn
  // the new "~1" into "~01".
  const Case kCases[] = {
      {"the empty text", PointerText(), ""},
      {"a whole text", root, "#/components/schemas"},
      {"a key below it", root.Child("Pet"), "#/components/schemas/Pet"},
      {"\"~\" and \"/\" escaped", root.Child("a~b/c"), "#/components/schemas/a~0b~1c"},
      {"a list index, then a key", root.Child("P").Child("allOf").Child(std::size_t{12}).Child("x"),
       "#/components/schemas/P/allOf/12/x"},
      {"a key below the empty text", PointerText().Child("k"), "/k"},
  };
  // The texts in the middle of a chain such as root.Child("P").Child("allOf") are gone by now, so
  // a child must itself keep the steps above it.
  for (const auto& c : kCases) EXPECT_EQ(c.text.Text(), c.want) << c.reason;

  // Copies keep the identity; a text made apart has its own, even when it spells the same.
  const PointerText child = root.Child("Pet");
  const PointerText copy = child;
  EXPECT_EQ(copy.Identity(), child.Identity());
  // Both texts are alive during the comparison, so equal spelling is all they could share.
  EXPECT_NE(root.Child("Pet").Identity(), child.Identity());
  EXPECT_EQ(PointerText().Identity(), nullptr);
}

}  // namespace
}  // namespace corvantis::common::apidoc
