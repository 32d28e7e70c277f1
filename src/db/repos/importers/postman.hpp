// The Postman collection reader: recognises a collection of format 2.0.0 or 2.1.0 and turns it
// into scenario inputs (one per request, each with one request step) and folder nodes (one for the
// collection itself and one per folder item).
//
// The reader works on a document already parsed with the JSON path reader and reads no files.
// What it cannot read cleanly it logs as a warning and goes on; a request whose body cannot be
// read becomes an input that carries the error and the item's raw JSON; only an item tree it does
// not understand (an item that is neither a folder nor a request, or folders nested deeper than
// `kPostmanMaxFolderDepth`) fails the whole walk.
//
//   repos::PostmanRepo reader = repos::NewPostmanRepo(logger_factory, config.AppBaseURL);
//   if (reader.IsPostmanCollectionFile(doc)) {
//     auto walk = reader.ToScenarioInputs(doc);
//     if (!walk) return walk.error();
//   }
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/json-path.hpp"
#include "common/result.hpp"
#include "core/logger/logger.hpp"
#include "types/scenario-input.hpp"
#include "types/xfolder.hpp"

namespace corvantis::db::repos {

// The schema identifiers of the two collection versions the reader takes.
inline constexpr std::string_view kPostmanCollectionSchemaV200 =
    "https://schema.getpostman.com/json/collection/v2.0.0/collection.json";
inline constexpr std::string_view kPostmanCollectionSchemaV210 =
    "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";

// The deepest folder nesting the walk follows, the collection's own level counted as 1. Each level
// is looked up in the raw text of its item, so an unbounded depth would cost time quadratic in the
// document's size; real collections stay far below this.
inline constexpr int kPostmanMaxFolderDepth = 100;

// The kind of an item of a collection's tree.
enum class PostmanNodeType : int { Folder = 0, Request = 1, Unknown = -1 };

// "Folder", "Request", and "Unknown" for every other value.
std::string_view PostmanNodeTypeString(PostmanNodeType type);
// True for `Folder` and `Request`.
bool IsValidPostmanNodeType(PostmanNodeType type);
// True for every value that is neither `Folder` nor `Request`. This is the kind's "not set" test:
// `Folder`, whose number is 0, is not unknown.
bool IsUnknownPostmanNodeType(PostmanNodeType type);

// What a walk over a collection yields: the inputs in document order, depth first, and the folder
// nodes in pre-order, the collection's own node first.
struct PostmanWalk {
  std::vector<std::shared_ptr<types::ScenarioInput>> Inputs;
  std::vector<types::XFolder::Ref> Folders;
};

// Takes the inputs of a walk one at a time, in the walk's order.
using PostmanInputSink = std::function<void(std::shared_ptr<types::ScenarioInput> input)>;

// The reader as the scenario importer holds it.
class XPostmanRepo {
 public:
  virtual ~XPostmanRepo() = default;
  // True when `document` is an object whose `info.schema` is a string equal, exactly, to one of the
  // two schema identifiers above. An absent document gives false. Logs nothing.
  virtual bool IsPostmanCollectionFile(const common::JsonValue& document) const = 0;
  // The walk from the top level of `document`, which is taken as a folder when it has an `item`
  // array. A top-level `request` object without an `item` array gives that one input, with no
  // parent (its reference ID starts with the empty path), and no folder. Fails, with no lists,
  // with "toScenarioInputs: the provided input does not look a valid input" when any item (the top
  // level included) is neither a folder nor a request, or with "toScenarioInputs: folders are
  // nested deeper than %d levels" (`kPostmanMaxFolderDepth`).
  virtual common::Result<PostmanWalk> ToScenarioInputs(const common::JsonValue& document) const = 0;
  // The same walk, handing each input to `take` as soon as it is read, so that the inputs need
  // not all be held; `Inputs` stays empty. A failure can come after inputs were handed over.
  virtual common::Result<PostmanWalk> ToScenarioInputs(const common::JsonValue& document,
                                                       const PostmanInputSink& take) const = 0;
};

class PostmanRepo final : public XPostmanRepo {
 public:
  PostmanRepo(core::logger::Logger logger, std::string base_url)
      : logger_(std::move(logger)), base_url_(std::move(base_url)) {}

  // XPostmanRepo
  bool IsPostmanCollectionFile(const common::JsonValue& document) const override;
  common::Result<PostmanWalk> ToScenarioInputs(const common::JsonValue& document) const override;
  common::Result<PostmanWalk> ToScenarioInputs(const common::JsonValue& document,
                                               const PostmanInputSink& take) const override;

  // The folder nodes alone, made anew, in the order `ToScenarioInputs` gives them, without reading
  // requests; folder items below non-folder items are not visited. A top level that is not a
  // folder gives no folders. Fails with "toFolders: provided node is nil." for an absent document
  // and with "toFolders: folders are nested deeper than %d levels" (`kPostmanMaxFolderDepth`).
  common::Result<std::vector<types::XFolder::Ref>> ToFolders(const common::JsonValue& document) const;

 private:
  core::logger::Logger logger_;
  std::string base_url_;
};

// A reader whose warnings go to a logger from `factory`. `base_url` is the setting BASE_URL, as
// bound (empty when it is set to the empty text): every OAuth 2 setting read gets the callback
// "<base_url>/oauth2/callback".
PostmanRepo NewPostmanRepo(const core::logger::XLoggerFactory& factory, std::string base_url);

}  // namespace corvantis::db::repos
