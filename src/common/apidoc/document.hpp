// An OpenAPI 3 or Swagger 2 description read into one shared, immutable tree of ordered JSON values.
//
// JSON and YAML text both become the same tree (`Value`, which keeps every mapping in document
// order), so the model builders and the readers above them never see which syntax was used. The
// tree is bounded by what a text expands to, never by its size: nesting past `kMaxNesting` levels,
// aliases that add more than `MaxAliasNodes` nodes and aliases that copy more than
// `kMaxAliasBytes` of text are refused while the text is read, so no later walk can recurse
// without limit, and a tree costs what reading its text costs, give or take the bounded copies.
// Local references ("#/components/schemas/Pet") are followed inside this tree without copying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "common/apidoc/key-index.hpp"
#include "common/failure.hpp"
#include "common/result.hpp"

namespace corvantis::common::apidoc {

// A node of the document tree: mappings keep their keys in document order.
using Value = nlohmann::ordered_json;

// Deepest nesting of mappings and lists accepted (the top-level mapping is level 1). Below the
// general `kMaxJsonNesting` because JSON and YAML build the one tree, and one bound holds for both
// syntaxes: real descriptions stay far below it.
inline constexpr std::size_t kMaxNesting = 512;
// The nodes YAML aliases may add to a document tree, counted at each use with every node the alias
// copies (an alias as a key counts one): a fixed allowance, and one more per byte of the text. The
// nodes written in the text never count, however many a large description holds. A description
// writes one node per some thirty bytes, so its aliases may repeat it many times over, while what
// they copy stays within the nodes a text of dense JSON of that size would hold: linear in the
// size of the text, as reading it is. JSON has no aliases: a JSON text never meets it.
inline constexpr std::size_t kAliasNodeAllowance = 2'000'000;
constexpr std::size_t MaxAliasNodes(std::size_t text_bytes) {
  return text_bytes > SIZE_MAX - kAliasNodeAllowance ? SIZE_MAX : kAliasNodeAllowance + text_bytes;
}
// Most text (keys and scalars, in bytes) that YAML aliases may copy into one tree, counted at each
// use: 16 MiB, four times the largest real description in the corpus we convert (3.8 MB), so only
// alias bombs meet it, and their copies stay bounded before any is made.
inline constexpr std::size_t kMaxAliasBytes = 16 * 1024 * 1024;

// A node reached by following a reference, with the JSON pointer text ("#/a/b") naming it.
struct Located {
  const Value* Node = nullptr;
  std::string Pointer;
};

// The tree of one description, made by `LoadDocument` (or, in tests, from a ready tree); shared by
// every model and schema made from it, which keep it alive. Never changes after loading, so it may be read from any thread.
class Document {
 public:
  // Takes the finished tree; indexes its large mappings so member look-ups stay fast.
  explicit Document(Value root);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  // The top-level mapping.
  const Value& Root() const { return root_; }

  // The member `key` of `object`, or null when `object` is not a mapping or has no such key.
  // `object` must be a node of this document.
  const Value* Member(const Value& object, std::string_view key) const;

  // The node a local reference names, without following further references: "#" is the top
  // level, "#/a/b~1c/0" the member "b/c" (or index 0) below "a". The fragment is percent-decoded,
  // then "~1" reads "/" and "~0" reads "~". Null when the reference is not local (a file or an
  // address, which is never opened) or names nothing.
  const Value* Pointer(std::string_view ref) const;

  // Follows `node` through its chain of references: while the node is a mapping with a "$ref"
  // key, the reference is resolved (keys beside "$ref" are ignored). Gives the first node that is
  // not a reference, named by its pointer (`pointer` names `node` itself when it is no reference).
  // Fails with "reference "X" does not resolve" (X the dangling or non-local reference of the
  // chain), "a reference holding a number does not resolve" (a "$ref" that is not a text) or
  // "reference "X" is circular" (X written at `node`; the chain comes back to a node it passed).
  Result<Located> Follow(const Value& node, const std::string& pointer) const;

  // Where `Follow` ends, without copying the pointer: the first node that is not a reference, and
  // the "$ref" text of the document that named it (null when `node` is no reference). Each
  // reference of the document is resolved once, at its first use; later uses, and chains that
  // pass through it, take that result. So however many uses and however long the chains, a
  // document's references cost one hop each in all, at most one per node of the tree.
  struct Target {
    const Value* Node = nullptr;
    const std::string* Ref = nullptr;
  };
  Result<Target> Resolve(const Value& node) const;
  // The hops `Resolve` has taken so far on this document.
  std::size_t HopsTaken() const;

 private:
  // What the chain of references from one node comes to.
  struct Outcome {
    enum class Kind : std::uint8_t { kTarget, kNotText, kDangling, kCircular };
    Kind kind = Kind::kTarget;
    const Value* node = nullptr;       // kTarget: the end; kNotText: the "$ref" value
    const std::string* ref = nullptr;  // kTarget: the text that named the end; kDangling: the text
  };

  Value root_;
  // Mappings with many keys: key to position, so `Member` is not a linear scan.
  std::unordered_map<const Value*, KeyIndex> index_;
  // What `Resolve` found, by reference node, filled as the document is read; the lock lets
  // several threads read one document.
  mutable std::mutex mutex_;
  mutable std::unordered_map<const Value*, Outcome> resolved_;
  mutable std::size_t hops_ = 0;
};

using DocumentPtr = std::shared_ptr<const Document>;

// Reads `bytes` into a document. Text whose first character other than blanks and line breaks
// (after a UTF-8 byte order mark) is "{" is read as JSON, anything else as YAML 1.2 (first document
// only, later ones valid YAML too; core schema; scalar keys by their text; "<<" merges). A key
// given twice keeps its first place and takes the later value. The top level must
// be a mapping holding "openapi" or "swagger" (their values are not checked).
// Fails, with texts such as these, on:
//   empty text (blanks and comments only)  "the document is empty"
//   a JSON syntax error                     "invalid json at line 2, column 11: syntax error while ..."
//   a YAML syntax error, invalid UTF-8, a non-scalar key, a bad merge value
//                                           "invalid yaml at line 2, column 1: invalid value after mapping"
//   nesting past `kMaxNesting`              "invalid json: nesting deeper than 512 levels",
//                                           "invalid yaml at line 1, column 521: nesting deeper than 512 levels"
//   aliases adding over `MaxAliasNodes`     "the aliases of the document add more than 2000601 nodes (at line 8,
//                                           column 10)"
//   aliases copying over `kMaxAliasBytes`   "invalid yaml at line 6, column 12: the aliases of the document copy more
//                                           than 16777216 bytes"
//   another top level                       "the top level is a list, not a mapping",
//                                           "the top level holds neither "openapi" nor "swagger""
// Nothing is thrown but std::bad_alloc (memory out in any reader); nothing outside `bytes` is read.
Result<DocumentPtr> LoadDocument(std::string_view bytes);

// The two YAML readers behind `LoadDocument`, apart so that tests can compare them. The line
// scanner is a single pass over the lines of block-style YAML (block mappings and lists, plain,
// quoted and "|" or ">" block scalars, comments, one-line flow collections); it gives nothing for
// every text whose tree it cannot be certain to give exactly as the reference reader (libfyaml)
// does, and for every refusal of a bound. `LoadDocument` then reads the text with the reference
// reader, which alone words the failures. The line scanner takes no aliases, so it meets no bound
// of what a text expands to.
std::optional<Value> ReadYamlBlockStyle(std::string_view text);
Result<Value> ReadYamlReference(std::string_view text);

// The same for JSON text: a hand-written reader of strict JSON, and nlohmann's parser behind it.
// A bound costs one reading: where the builder refuses a node (nesting too deep), the fast reader
// gives nothing and, where `refusal` is given, nlohmann's failure for it, so that `LoadDocument`
// does not read the text again.
std::optional<Value> ReadJsonFast(std::string_view text, Failure* refusal = nullptr);
Result<Value> ReadJsonReference(std::string_view text);

// Whether `text` is one JSON text, as the readers above read it: empty when it is, else a refusal
// (see common/bound.hpp) worded as `ReadJsonReference` words a syntax error, "invalid json at line
// 2, column 11: syntax error while ...". Invalid UTF-8 in a quoted text, a "\u" surrogate that is
// not one of a pair and a number past double range are refused, as there; nesting is not bounded.
// A UTF-8 byte order mark in front is passed over. A text whose `JsonValue::WholeText()` holds
// is one already.
Failure CheckJsonText(std::string_view text);

// The JSON pointer text of `key` below `pointer`: "~" becomes "~0" and "/" becomes "~1".
std::string ChildPointer(const std::string& pointer, std::string_view key);

// How a message names the kind of `value`: "a mapping", "a list", "a text", "a number",
// "a boolean" or "null".
std::string KindName(const Value& value);

}  // namespace corvantis::common::apidoc
