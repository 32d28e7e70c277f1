// The Postman collection reader: requests into scenario inputs, folder items into folder nodes.

#include "db/repos/importers/postman.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "common/bound.hpp"
#include "common/failure.hpp"
#include "common/unicode.hpp"
#include "db/repos/folder-node.hpp"
#include "types/authentication.hpp"
#include "types/enums.hpp"
#include "types/folder-input.hpp"

namespace corvantis::db::repos {

namespace {

// The failure of a collection whose folders nest past `kPostmanMaxFolderDepth`, named by `step`.
common::Failure FoldersTooDeep(std::string_view step) {
  // Both walks build their depth failure here, so the limit reads the same whichever of them gives
  // up. Only the first text carries `step`, the name of the walk that stopped; the second is the
  // same for both.
  return common::BoundFailure(
      common::Sprintf("%s: folders are nested deeper than %d levels", step, kPostmanMaxFolderDepth),
      common::Sprintf("Postman folders nested deeper than %d levels", kPostmanMaxFolderDepth));
}

using common::Failure;
using common::JsonKind;
using common::JsonValue;
using common::Result;
using types::AuthenticationInput;
using types::AuthenticationType;
using types::HTTPRequestMethod;
using types::HTTPRequestType;
using types::XFolder;

constexpr std::string_view kInvalidInput = "toScenarioInputs: the provided input does not look a valid input";

using Settings = std::map<std::string, std::string>;
using Variables = types::List<std::shared_ptr<types::VariableInput>>;

// The two script texts of one node, each made of its lines joined by newlines. Both stay empty
// when the node has no usable event.
struct Scripts {
  std::string before;
  std::string after;
};

// The entry `key` of a settings map; the empty text when the map has none.
std::string Entry(const Settings& settings, const std::string& key) {
  // Looks up with `find` because the map is const and must not gain a blank entry. An absent key
  // and a key with an empty value look alike here; a caller that has to tell them apart asks
  // `HasEntry`.
  auto found = settings.find(key);
  return found == settings.end() ? std::string() : found->second;
}

// One row of a table from a word of the document to a value of an enumeration.
template <class E>
struct WordTo {
  // A view, so a row must name text that outlives the table; the tables below use string literals.
  // The word must be written in the case the caller folds its input to: lower case for
  // authentication kinds and grant types, upper case for signature methods.
  std::string_view word;
  typename E::Const value;
};

// The value of the row whose word equals `word` exactly, or `otherwise`.
template <class E, std::size_t N>
E Lookup(const WordTo<E> (&table)[N], std::string_view word, typename E::Const otherwise) {
  // Compares case by case and takes the first match. A word without a row gives `otherwise`
  // silently, so a new word in the documents shows up as the default value and not as a failure.
  for (const WordTo<E>& row : table) {
    if (row.word == word) return row.value;
  }
  return otherwise;
}

bool HasEntry(const Settings& settings, const std::string& key) { return settings.count(key) > 0; }

// `disabled` read as the negation of an inclusion flag: only a boolean counts.
bool IncludedUnlessDisabled(const JsonValue& item) {
  // A missing `disabled`, a null, the number 1 and the string "true" all leave the item included;
  // only the JSON literal true excludes it.
  return item.Get("disabled").Kind() != JsonKind::kTrue;
}

// The reader's operations over one logger and the system's base URL. Every lookup goes through the
// JSON path reader on the raw text of the node at hand.
class Reader {
 public:
  // Keeps a reference to the logger and a view of the base URL, not copies, so both must outlive
  // the reader. `PostmanRepo` meets this by making a fresh reader for each call and dropping it
  // when the call ends.
  Reader(const core::logger::Logger& logger, std::string_view base_url) : logger_(logger), base_url_(base_url) {}

  // ---- The item walk ----

  PostmanNodeType ToNodeType(const JsonValue& node) const {
    // The order of the tests decides: a node with both an `item` array and a `request` object is a
    // folder, and its request is not read. An empty `item` array still makes a folder, and a
    // `request` that is not an object makes the node Unknown.
    if (node.Get("item").IsArray()) return PostmanNodeType::Folder;
    if (node.Get("request").IsObject()) return PostmanNodeType::Request;
    return PostmanNodeType::Unknown;
  }

  static std::vector<JsonValue> ToItems(const JsonValue& node) { return node.Get("item").Elements(); }

  // Walks the item tree from `document` with an explicit stack, so that the depth of the input
  // costs no call stack; children are pushed in reverse so they come off in document order, which
  // gives the inputs depth first and the folders in pre-order. With `take`, each input goes to it
  // as soon as it is read instead of into the walk's list.
  Result<PostmanWalk> ToScenarioInputs(const JsonValue& document, const PostmanInputSink* take = nullptr) const {
    // A node still to be visited. Its parent folder is already built when the entry is pushed, so
    // the folder can be linked to it and a request can ask it for its path at once. A null parent
    // marks the document itself.
    struct Pending {
      JsonValue node;
      XFolder::Ref parent;
      int depth;
    };
    PostmanWalk walk;
    // The document is visited like any other node, at depth 1: a collection becomes the first
    // folder of the walk and the ancestor of all the others. A document that is itself a request
    // gives one input without a parent.
    std::vector<Pending> stack{{document, nullptr, 1}};
    while (!stack.empty()) {
      // The entry is moved out and popped before its children are pushed, because a push can
      // reallocate the vector and would leave a reference to its last element dangling.
      Pending at = std::move(stack.back());
      stack.pop_back();
      switch (ToNodeType(at.node)) {
        case PostmanNodeType::Request: {
          // A request that cannot be read does not stop the walk. It takes its place in the order
          // as an input that carries its text and the error, so one bad request does not cost the
          // rest of the collection.
          auto input = ToScenarioInput(at.node, at.parent);
          std::shared_ptr<types::ScenarioInput> made = input ? *input : ToInvalidScenarioInput(at.node, input.error());
          // With a sink, `walk.Inputs` stays empty while the folders are still gathered and
          // returned. Inputs already handed over are not called back when a later node fails the
          // walk, so the caller has to discard them itself.
          if (take != nullptr) {
            (*take)(std::move(made));
          } else {
            walk.Inputs.push_back(std::move(made));
          }
          break;
        }
        case PostmanNodeType::Folder: {
          // The root counts as level 1, and a folder exactly at the limit passes. With a limit of
          // 3, a folder at depth 4 fails the walk, while a request at depth 4, directly inside the
          // deepest folder allowed, is read, since only folders are checked.
          if (at.depth > kPostmanMaxFolderDepth) {
            return FoldersTooDeep("toScenarioInputs");
          }
          XFolder::Ref folder = ToFolder(at.node, at.parent);
          walk.Folders.push_back(folder);
          std::vector<JsonValue> items = ToItems(at.node);
          // Take items A and B, where A is a folder holding A1. B is pushed, then A; A comes off
          // and puts A1 on top of B, so the visit runs A, A1, B.
          for (auto item = items.rbegin(); item != items.rend(); ++item) {
            stack.push_back({*item, folder, at.depth + 1});
          }
          break;
        }
        case PostmanNodeType::Unknown:
          // Unlike an unreadable request, a node that is neither folder nor request fails the
          // whole walk, wherever in the tree it stands, and the inputs and folders listed so far
          // are lost with it.
          return Failure::New(std::string(kInvalidInput));
      }
    }
    return walk;
  }

  // The folder-only walk: as above, passing over every item that is not a folder.
  Result<std::vector<XFolder::Ref>> ToFolders(const JsonValue& document) const {
    // An absent document is a failure, but one that exists without an `item` array gives an empty
    // list. `ToScenarioInputs` is stricter: it fails on a document that is neither folder nor
    // request.
    if (!document.Exists()) return Failure::New("toFolders: provided node is nil.");
    std::vector<XFolder::Ref> folders;
    if (ToNodeType(document) != PostmanNodeType::Folder) return folders;
    struct Pending {
      JsonValue node;
      XFolder::Ref parent;
      int depth;
    };
    // Holds folders only: the document was tested above and children are tested before they are
    // pushed. That is why the loop can call `ToFolder` without looking at the type again.
    std::vector<Pending> stack{{document, nullptr, 1}};
    while (!stack.empty()) {
      Pending at = std::move(stack.back());
      stack.pop_back();
      if (at.depth > kPostmanMaxFolderDepth) {
        return FoldersTooDeep("toFolders");
      }
      XFolder::Ref folder = ToFolder(at.node, at.parent);
      folders.push_back(folder);
      std::vector<JsonValue> items = ToItems(at.node);
      for (auto item = items.rbegin(); item != items.rend(); ++item) {
        // Requests and unknown items are left out alike, so this walk can succeed on a collection
        // that `ToScenarioInputs` refuses for an unknown item.
        if (ToNodeType(*item) == PostmanNodeType::Folder) stack.push_back({*item, folder, at.depth + 1});
      }
    }
    return folders;
  }

  // Builds the folder of one node and cannot fail: whatever is missing or malformed is warned
  // about and replaced by a default, so that the walk can go on to the children. A parent must
  // already be complete when it is passed in.
  XFolder::Ref ToFolder(const JsonValue& node, const XFolder::Ref& parent) const {
    std::string name;
    // The node's own `name` comes first, then `info.name`, where a collection keeps the name of
    // its root. Existence decides, not content: an empty `name` is passed on as it is and
    // `info.name` is not tried.
    if (JsonValue own = node.Get("name"); own.Exists()) {
      name = own.Text();
    } else if (JsonValue info_name = node.Get("info.name"); info_name.Exists()) {
      name = info_name.Text();
    } else {
      Warn("toFolder: could not resolve folder name via `info.name` or `name` fields.");
      name = "Untitled Folder";
    }
    XFolder::Ref folder = NewCorvantisFolder(std::move(name));
    if (parent != nullptr) folder->WithParent(parent);
    // Without this test every folder would get an authentication record of type NOT_SET, since
    // `ToRequestAuthentication` returns a record even when the node has no `auth`. This way a
    // folder without the member is given none.
    if (node.Get("auth").Exists()) folder->WithAuth(ToRequestAuthentication(node));
    auto variables = ToNodeVariables(node);
    if (variables) {
      folder->WithVariables(std::move(*variables));
    } else {
      // One bad variable value costs the folder all its variables, because the failure carries no
      // partial list. The folder itself and its children are kept.
      Warn("toFolder: unable to resolve variables. error was: %s", variables.error().Text());
    }
    Scripts scripts = ToBeforeAfterScript(node);
    folder->WithBeforeScript(std::move(scripts.before));
    folder->WithAfterScript(std::move(scripts.after));
    return folder;
  }

  // Reads the variables of a folder or collection. The one thing it fails on is a value that is
  // present but not a string; an absent member, one of another type and an empty array all give a
  // default-made list.
  Result<Variables> ToNodeVariables(const JsonValue& node) const {
    JsonValue variable = node.Get("variable");
    if (!variable.Exists()) return Variables();
    if (!variable.IsArray()) {
      Warn("toNodeVariables: expected variables field to have '%s' type but got '%s'", "Array", variable.KindName());
      return Variables();
    }
    std::vector<JsonValue> elements = variable.Elements();
    if (elements.empty()) return Variables();
    std::vector<std::shared_ptr<types::VariableInput>> list;
    for (std::size_t index = 0; index < elements.size(); ++index) {
      const JsonValue& element = elements[index];
      if (!element.IsObject()) {
        Warn("toNodeVariables: expected the variable at index '%d' with data type of '%s' field but got '%s'", index,
             "Object", element.KindName());
        // A skipped element leaves a gap in the numbering: `index` counts positions in the
        // document, so the indexes in later warnings still point at the right element.
        continue;
      }
      JsonValue key = element.Get("key");
      if (!key.Exists()) {
        // A missing or non-string key is only warned about. The variable is still added, named by
        // whatever text the reader gives for that key.
        Warn("toNodeVariables: missing field `key` at index %d", index);
      } else if (!key.IsString()) {
        Warn("toNodeVariables: expected '%s' as the data type for `key` field at index %d, but got '%s'", "String",
             index, key.KindName());
      }
      JsonValue value = element.Get("value");
      if (!value.Exists()) {
        Warn("toNodeVariables: missing field `value` at index %d", index);
      } else if (!value.IsString()) {
        // An absent value passes with a warning, but a value of another type, such as the number
        // 5, ends the method and drops the variables read before it. `ToFolder` turns this failure
        // into a warning.
        return common::Errorf(
            "toNodeVariables: expected '%s' as the data type for `value` field at index %d, but got '%s'", "String",
            index, value.KindName());
      }
      auto input = std::make_shared<types::VariableInput>();
      input->Name = key.Text();
      input->Value = value.Text();
      input->Scope = types::VariableScope::WORKSPACE;
      // A disabled variable stays in the list and is marked EXCLUDED, so it is not lost. As with
      // `IncludedUnlessDisabled`, only the literal true counts.
      input->State = element.Get("disabled").Kind() == JsonKind::kTrue ? types::VariableState::EXCLUDED
                                                                         : types::VariableState::INCLUDED;
      list.push_back(std::move(input));
    }
    return Variables(std::move(list));
  }

  // Stands in for a request that could not be read. Only the node's text and the error are set;
  // title, parent, reference and steps keep their defaults, so a consumer has to look at `Error`
  // before it uses them.
  static std::shared_ptr<types::ScenarioInput> ToInvalidScenarioInput(const JsonValue& node, Failure error) {
    auto input = std::make_shared<types::ScenarioInput>();
    input->Raw = node.Text();
    input->Error = std::move(error);
    return input;
  }

  // ---- One request ----

  Result<std::shared_ptr<types::ScenarioInput>> ToScenarioInput(const JsonValue& node,
                                                                const XFolder::Ref& parent) const {
    // Two nodes are read here: URL, method, headers, parameters, body and authentication lie under
    // `request`, while the name and the scripts lie on the item around it. Passing the wrong one
    // finds nothing and mostly yields defaults without a failure.
    JsonValue request = node.Get("request");
    std::string url = ToNodeUrl(request);
    HTTPRequestMethod method = ToNodeMethod(request);
    // The title may fall back to method and URL, so both have to be worked out before it.
    std::string title = ToNodeName(node, method, url);
    auto headers = ToNodeHeaders(request);
    auto params = ToNodeQueryParams(request);
    // `ToRequestBody` works out the type again from the same members, so the type stored in the
    // step and the body field that gets filled agree. These two calls are the only ones here that
    // can fail the request.
    auto type = ToNodeRequestType(request);
    if (!type) return type.error();
    auto body = ToRequestBody(request);
    if (!body) return body.error();
    // Unlike a folder, a request is always given a record, of type NOT_SET when it has no `auth`.
    std::shared_ptr<AuthenticationInput> auth = ToRequestAuthentication(request);
    Scripts scripts = ToBeforeAfterScript(node);

    auto step = std::make_shared<types::HTTPRequestInput>();
    step->Index = 0;
    step->Title = title;
    step->URL = url;
    step->Method = method;
    step->Headers = std::move(headers);
    step->Params = std::move(params);
    step->Type = *type;
    step->Body = std::move(*body);
    step->Authentication = std::move(auth);
    step->BeforeScript = std::move(scripts.before);
    step->AfterScript = std::move(scripts.after);

    // The reference joins folder path, method and URL with colons: path `p`, GET and URL `u` give
    // `p:GET:u`, and a request without a folder gives `:GET:u`. Two requests in one folder with
    // the same method and URL therefore share a reference.
    auto input = std::make_shared<types::ScenarioInput>();
    // The title can be moved only now, because the step above took its own copy.
    input->Title = std::move(title);
    // A request at the top level has no folder above it: its path is the empty text.
    input->RefID = (parent != nullptr ? parent->Path() : std::string()) + ":" + method.String() + ":" + url;
    input->Parent = parent;
    input->Steps = std::vector<std::shared_ptr<types::HTTPRequestInput>>{std::move(step)};
    return input;
  }

  // A URL given as text is used whole, with any query in it. One given as an object is put
  // together from its parts: host `["a","b"]`, port `"80"` and path `["v1","x"]` give
  // `a.b:80/v1/x`. Its query is left out here because `ToNodeQueryParams` delivers it separately;
  // `raw` is not read.
  static std::string ToNodeUrl(const JsonValue& request) {
    JsonValue url = request.Get("url");
    if (!url.Exists()) return std::string();
    if (!url.IsObject()) return url.Text();
    std::string out;
    if (JsonValue protocol = url.Get("protocol"); protocol.Exists()) {
      std::string text = protocol.Text();
      // An empty protocol or port is treated as absent, so that no lone "://" or ":" ends up in
      // the URL.
      if (!text.empty()) out += text + "://";
    }
    if (JsonValue host = url.Get("host"); host.Exists()) {
      if (host.IsArray()) {
        std::vector<JsonValue> parts = host.Elements();
        for (std::size_t part_idx = 0; part_idx < parts.size(); ++part_idx) {
          if (part_idx > 0) out += ".";
          out += parts[part_idx].Text();
        }
      } else {
        out += host.Text();
      }
    }
    if (JsonValue port = url.Get("port"); port.Exists()) {
      std::string text = port.Text();
      if (!text.empty()) out += ":" + text;
    }
    if (JsonValue path = url.Get("path"); path.Exists()) {
      if (path.IsArray()) {
        // Each segment brings its own slash, an empty one too: `["v1",""]` gives `/v1/`, which
        // keeps a trailing slash of the request.
        for (const JsonValue& segment : path.Elements()) out += "/" + segment.Text();
      } else {
        std::string text = path.Text();
        // The emptiness test has to come first, since `front` on an empty string is undefined.
        // Both `v1` and `/v1` become `/v1`.
        if (!text.empty()) out += text.front() == '/' ? text : "/" + text;
      }
    }
    return out;
  }

  // Upper-cases first, so "post" is read as POST. An absent method, one that is not a string and a
  // verb outside the enumeration all become GET, without a warning.
  static HTTPRequestMethod ToNodeMethod(const JsonValue& request) {
    JsonValue method = request.Get("method");
    if (!method.IsString()) return HTTPRequestMethod::GET;
    HTTPRequestMethod upper(common::ToUpper(method.Text()));
    return upper.IsValid() ? upper : HTTPRequestMethod(HTTPRequestMethod::GET);
  }

  static std::string ToNodeName(const JsonValue& node, const HTTPRequestMethod& method, const std::string& url) {
    JsonValue name = node.Get("name");
    // Only a string that is not empty counts as a name; otherwise the title is made from method
    // and URL, such as "GET u" for the URL `u`.
    if (name.IsString()) {
      std::string text = name.Text();
      if (!text.empty()) return text;
    }
    return common::Sprintf("%s %s", method.String(), url);
  }

  // Returns no list when `header` is absent or not an array, but an empty list when the array is
  // empty or holds no object. Nothing here fails the request; every oddity is only a warning.
  types::List<std::shared_ptr<types::HTTPRequestHeaderInput>> ToNodeHeaders(const JsonValue& request) const {
    JsonValue header = request.Get("header");
    if (!header.Exists()) {
      Warn("toNodeHeaders: missing `header` field");
      return std::nullopt;
    }
    if (!header.IsArray()) {
      Warn("toNodeHeaders: the `header` field is not an array, but '%s'", header.KindName());
      return std::nullopt;
    }
    std::vector<std::shared_ptr<types::HTTPRequestHeaderInput>> list;
    std::vector<JsonValue> elements = header.Elements();
    for (std::size_t index = 0; index < elements.size(); ++index) {
      const JsonValue& element = elements[index];
      if (!element.IsObject()) {
        Warn("toNodeHeaders: expected the header at index '%d' with data type of '%s' field but got '%s'", index,
             "Object", element.KindName());
        continue;
      }
      auto input = std::make_shared<types::HTTPRequestHeaderInput>();
      // A header whose key or value is missing is kept, with the gap reported by
      // `CheckedPairText`; only elements that are not objects are dropped.
      input->Name = CheckedPairText("toNodeHeaders", element, "key", index, false);
      input->Value = CheckedPairText("toNodeHeaders", element, "value", index, false);
      input->Included = IncludedUnlessDisabled(element);
      list.push_back(std::move(input));
    }
    return list;
  }

  types::List<std::shared_ptr<types::HTTPQueryParamInput>> ToNodeQueryParams(const JsonValue& request) const {
    // An absent query is ordinary and gives no warning, unlike an absent `header`. A URL given as
    // plain text has no such member and so gives no parameter list; its query stays inside the URL
    // text.
    JsonValue query = request.Get("url.query");
    if (!query.Exists()) return std::nullopt;
    if (!query.IsArray()) {
      Warn("toNodeQueryParams: expected '%s' as data type for `url.query` field but got '%s'", "Array",
           query.KindName());
      return std::nullopt;
    }
    std::vector<std::shared_ptr<types::HTTPQueryParamInput>> list;
    std::vector<JsonValue> elements = query.Elements();
    for (std::size_t index = 0; index < elements.size(); ++index) {
      const JsonValue& element = elements[index];
      if (!element.IsObject()) {
        Warn("toNodeQueryParams: expected the query param at index '%d' with data type of '%s' field but got '%s'",
             index, "Object", element.KindName());
        continue;
      }
      auto input = std::make_shared<types::HTTPQueryParamInput>();
      input->Name = CheckedPairText("toNodeQueryParams", element, "key", index, true);
      input->Value = CheckedPairText("toNodeQueryParams", element, "value", index, true);
      input->Included = IncludedUnlessDisabled(element);
      list.push_back(std::move(input));
    }
    return list;
  }

  // The text of the member `field` of a header or query parameter, with the warnings both lists
  // give for a missing member or one that is not a string; query parameters let null pass.
  std::string CheckedPairText(std::string_view operation, const JsonValue& element, std::string_view field,
                              std::size_t index, bool null_passes) const {
    JsonValue value = element.Get(field);
    if (!value.Exists()) {
      // The format is filled in two passes. The first puts in operation and field and turns `%%d`
      // into `%d`, giving "toNodeHeaders: missing `key` field at index %d"; `Warn` then fills the
      // index. Operation and field must therefore contain no percent sign.
      Warn(common::Sprintf("%s: missing `%s` field at index %%d", operation, field), index);
    } else if (!value.IsString() && !(null_passes && value.Kind() == JsonKind::kNull)) {
      Warn(common::Sprintf("%s: expected the `%s` field at index '%%d' with data type of '%%s' field but got '%%s'",
                           operation, field),
           index, "String", value.KindName());
    }
    return value.Text();
  }

  // Decides the body type from `body.mode` and, for raw bodies, from the language, both without
  // regard to case. No mode means no body. Its failures turn the request into an invalid input.
  static Result<HTTPRequestType> ToNodeRequestType(const JsonValue& request) {
    JsonValue mode = request.Get("body.mode");
    if (!mode.Exists()) return HTTPRequestType(HTTPRequestType::NONE);
    if (!mode.IsString()) {
      return common::Errorf("toNodeRequestType: expected '%s' as data type for `body.mode` field but got '%s'",
                            "String", mode.KindName());
    }
    std::string lower = common::ToLower(mode.Text());
    if (lower == "raw") {
      JsonValue language = request.Get("body.options.raw.language");
      // A raw body that names no language is taken as JSON, while one that names a language not
      // listed below is given type NONE.
      if (!language.Exists()) return HTTPRequestType(HTTPRequestType::JSON);
      if (!language.IsString()) {
        return common::Errorf(
            "toNodeRequestType: expected '%s' as data type for `body.options.raw.language` field but got '%s'",
            "String", language.KindName());
      }
      std::string lang = common::ToLower(language.Text());
      if (lang == "json") return HTTPRequestType(HTTPRequestType::JSON);
      if (lang == "xml") return HTTPRequestType(HTTPRequestType::XML);
      if (lang == "html") return HTTPRequestType(HTTPRequestType::HTML);
      if (lang == "text") return HTTPRequestType(HTTPRequestType::TEXT);
      if (lang == "javascript") return HTTPRequestType(HTTPRequestType::JAVASCRIPT);
      return HTTPRequestType(HTTPRequestType::NONE);
    }
    if (lower == "formdata") return HTTPRequestType(HTTPRequestType::FORMDATA);
    if (lower == "urlencoded") return HTTPRequestType(HTTPRequestType::XWWWFORMURLENCODED);
    if (lower == "graphql") return HTTPRequestType(HTTPRequestType::GRAPHQL);
    // A file body refers to a file on the exporting machine, which the collection does not carry.
    if (lower == "file") return HTTPRequestType(HTTPRequestType::NONE);
    // A mode outside the list fails the request instead of passing as NONE, so the request is kept
    // as its text with this error. The message shows the mode in lower case, not as the document
    // wrote it.
    return common::Errorf("toNodeRequestType: provided mode value '%s' is not currently supported", lower);
  }

  // Fills the one body field, or the pair for GraphQL, that belongs to the request type. For NONE
  // it returns a body object with nothing set, not a null pointer.
  static Result<std::shared_ptr<types::HTTPRequestBodyInput>> ToRequestBody(const JsonValue& request) {
    auto type = ToNodeRequestType(request);
    if (!type) return type.error();
    auto body = std::make_shared<types::HTTPRequestBodyInput>();
    const HTTPRequestType& kind = *type;
    if (kind == HTTPRequestType::JSON || kind == HTTPRequestType::XML || kind == HTTPRequestType::HTML ||
        kind == HTTPRequestType::TEXT || kind == HTTPRequestType::JAVASCRIPT) {
      JsonValue raw = request.Get("body.raw");
      if (!raw.Exists()) return Failure::New("missing `body.raw` field.");
      if (!raw.IsString()) {
        return common::Errorf("expected '%s' as data type for `body.raw` field but got '%s'", "String", raw.KindName());
      }
      // Chooses the member that takes the text, with JSON as the starting choice. A new textual
      // type needs both a place in the condition above and a line here; with only the first, its
      // text would land in `JSON`.
      std::optional<std::string>* field = &body->JSON;
      if (kind == HTTPRequestType::XML) field = &body->XML;
      if (kind == HTTPRequestType::HTML) field = &body->HTML;
      if (kind == HTTPRequestType::TEXT) field = &body->Text;
      if (kind == HTTPRequestType::JAVASCRIPT) field = &body->Javascript;
      *field = raw.Text();
    } else if (kind == HTTPRequestType::FORMDATA) {
      // Form data and URL-encoded bodies share `body->Form`; the step's `Type` is what tells them
      // apart later. The operation name serves the error messages only, while the member name
      // picks the array to read.
      auto form = ToFormBody(request, "toRequestFormDataBody", "formdata");
      if (!form) return form.error();
      body->Form = std::move(*form);
    } else if (kind == HTTPRequestType::XWWWFORMURLENCODED) {
      auto form = ToFormBody(request, "toRequestXWWWBody", "urlencoded");
      if (!form) return form.error();
      body->Form = std::move(*form);
    } else if (kind == HTTPRequestType::GRAPHQL) {
      auto query = GraphQLText(request, "query");
      if (!query) return query.error();
      // The variables are as mandatory as the query: a GraphQL body without them, or with an
      // object in place of a string, fails the request.
      auto variables = GraphQLText(request, "variables");
      if (!variables) return variables.error();
      body->GraphqlQuery = std::move(*query);
      body->GraphqlVariables = std::move(*variables);
    }
    return body;
  }

  // The text of `body.graphql.<field>`, which must be a string.
  static Result<std::string> GraphQLText(const JsonValue& request, std::string_view field) {
    JsonValue value = request.Get(common::Sprintf("body.graphql.%s", field));
    if (!value.Exists()) return common::Errorf("toRequestGraphQLBody: missing `body.graphql.%s` field.", field);
    if (!value.IsString()) {
      // The inner call puts in the field name and leaves `%%s` as `%s` for the outer one, which
      // fills in the expected and the actual type.
      return common::Errorf(
          common::Sprintf("toRequestGraphQLBody: expected '%%s' as data type for `body.graphql.%s` field but got '%%s'",
                          field),
          "String", value.KindName());
    }
    return value.Text();
  }

  // The fields of `body.<member>` (form data or URL-encoded), which must be an array.
  static Result<std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>>> ToFormBody(
      const JsonValue& request, std::string_view operation, std::string_view member) {
    JsonValue list = request.Get(common::Sprintf("body.%s", member));
    if (!list.Exists()) return common::Errorf("%s: missing `body.%s` field.", operation, member);
    if (!list.IsArray()) {
      return common::Errorf(
          common::Sprintf("%s: expected '%%s' as data type for `body.%s` field but got '%%s'", operation, member),
          "Array", list.KindName());
    }
    return ToRequestFormFields(list);
  }

  // Stricter than the header and query lists: an element that is not an object, or has no key,
  // fails the whole body and with it the request. An empty array gives an empty list.
  static Result<std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>>> ToRequestFormFields(
      const JsonValue& list) {
    std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>> fields;
    std::vector<JsonValue> elements = list.Elements();
    for (std::size_t index = 0; index < elements.size(); ++index) {
      const JsonValue& element = elements[index];
      if (!element.IsObject()) {
        return common::Errorf("toRequestFormFields: expected '%s' as data type for value at index '%d' but got '%s'",
                              "Object", index, element.KindName());
      }
      JsonValue key = element.Get("key");
      if (!key.Exists()) return common::Errorf("toRequestFormFields: missing 'key' field at index '%d'.", index);
      auto field = std::make_shared<types::HTTPRequestFormFieldInput>();
      JsonValue disabled = element.Get("disabled");
      field->Included = !(disabled.Kind() == JsonKind::kTrue);
      field->Name = key.Text();
      JsonValue type = element.Get("type");
      // The comparison is exact. Without a type, or with "text", the field takes `value`; any
      // other type, "Text" included, makes it a file field that takes the text of `src`. That text
      // is only recorded here and no file is opened.
      if (!type.Exists() || type.Text() == "text") {
        field->Value = element.Get("value").Text();
        field->Type = types::HTTPRequestFormFieldType::TEXT;
      } else {
        field->Value = element.Get("src").Text();
        field->Type = types::HTTPRequestFormFieldType::FILE;
      }
      fields.push_back(std::move(field));
    }
    return fields;
  }

  // Reads the events of a folder or item node. Events of other kinds, or whose `exec` is not an
  // array, are passed over. When a node has several events of one kind, the last usable one
  // replaces those before it.
  static Scripts ToBeforeAfterScript(const JsonValue& node) {
    Scripts scripts;
    JsonValue events = node.Get("event");
    events.ForEachElement([&scripts](const JsonValue& event) {
      if (!event.IsObject()) return true;
      JsonValue listen = event.Get("listen");
      if (!listen.IsString()) return true;
      std::string kind = listen.Text();
      if (kind != "prerequest" && kind != "test") return true;
      JsonValue exec = event.Get("script.exec");
      if (!exec.IsArray()) return true;
      std::string text;
      // A flag and not a test for empty text, so that empty leading lines survive: `["","x"]`
      // gives a newline followed by `x`.
      bool first = true;
      exec.ForEachElement([&text, &first](const JsonValue& line) {
        if (!first) text += "\n";
        first = false;
        text += line.Text();
        return true;
      });
      (kind == "prerequest" ? scripts.before : scripts.after) = std::move(text);
      return true;
    });
    return scripts;
  }

  // ---- Authentication ----

  std::shared_ptr<AuthenticationInput> ToRequestAuthentication(const JsonValue& node) const {
    // Expects the node that directly holds `auth`: the `request` object for a request, the node
    // itself for a folder. The type picks a builder, which reads its settings from the member of
    // the same `auth`. The result is never null.
    AuthenticationType type = ToAuthType(node);
    if (type == AuthenticationType::BASIC_AUTH) return ToBasicAuth(node);
    if (type == AuthenticationType::BEARER_TOKEN) return ToBearerTokenAuthentication(node);
    if (type == AuthenticationType::API_KEY) return ToAPIKeyAuthentication(node);
    if (type == AuthenticationType::AWS_SIGNATURE) return ToAwsSignatureAuthentication(node);
    if (type == AuthenticationType::NTLM) return ToNTLMAuthentication(node);
    if (type == AuthenticationType::AKAMAI_EDGEGRID) return ToAkamaiEdgeGridAuthentication(node);
    if (type == AuthenticationType::OAUTH1) return ToOAuth1Authentication(node);
    if (type == AuthenticationType::OAUTH2) return ToAuth2Authentication(node);
    return Kind(type);  // NO_AUTH and NOT_SET carry no settings
  }

  // An absent type and an unknown word give NOT_SET silently; a type that is not a string gives it
  // with a warning. NO_AUTH comes only from an explicit "noauth", so the two stay distinguishable.
  AuthenticationType ToAuthType(const JsonValue& node) const {
    JsonValue type = node.Get("auth.type");
    if (!type.Exists()) return AuthenticationType::NOT_SET;
    if (!type.IsString()) {
      Warn("toAuthType: expected the `auth.type` field with data type of '%s' field but got '%s'", "String",
           type.KindName());
      return AuthenticationType::NOT_SET;
    }
    static constexpr WordTo<AuthenticationType> kKinds[] = {
        {"noauth", AuthenticationType::NO_AUTH},      {"basic", AuthenticationType::BASIC_AUTH},
        {"bearer", AuthenticationType::BEARER_TOKEN}, {"apikey", AuthenticationType::API_KEY},
        {"awsv4", AuthenticationType::AWS_SIGNATURE}, {"ntlm", AuthenticationType::NTLM},
        {"edgegrid", AuthenticationType::AKAMAI_EDGEGRID}, {"oauth1", AuthenticationType::OAUTH1},
        {"oauth2", AuthenticationType::OAUTH2},
    };
    // The lower-cased text is a temporary that `Lookup` sees as a view; it lives until the call is
    // done, and the result holds an enumeration value and not the view.
    return Lookup(kKinds, common::ToLower(type.Text()), AuthenticationType::NOT_SET);
  }

  // Makes a record with its type alone. Each builder below then adds the one settings object that
  // matches the type and leaves the others unset.
  static std::shared_ptr<AuthenticationInput> Kind(AuthenticationType type) {
    auto auth = std::make_shared<AuthenticationInput>();
    auth->Type = std::move(type);
    return auth;
  }

  // The settings map of `auth.<member>`, or none, with the kind's warning, when it is absent or
  // neither an array nor an object; the caller then gives the kind's blank record.
  std::optional<Settings> KindSettings(const JsonValue& node, std::string_view operation, std::string_view member,
                                       std::string_view shape) const {
    // No map and an empty map mean different things to the builders. Without a map they return at
    // once with their presets; with an empty one, as from `{}`, they go on and assign empty texts
    // and fallbacks.
    JsonValue value = node.Get(common::Sprintf("auth.%s", member));
    if (!value.Exists()) {
      Warn(common::Sprintf("%s: missing `auth.%s` field.", operation, member));
      return std::nullopt;
    }
    if (!value.IsArray() && !value.IsObject()) {
      Warn(common::Sprintf("%s: expected '%%s' as data type for `auth.%s` field but got '%%s'", operation, member),
           shape, value.KindName());
      return std::nullopt;
    }
    auto settings = ToMap(value);
    if (!settings) return std::nullopt;  // unreachable: the shape was checked above
    return std::move(*settings);
  }

  // Brings both shapes of settings to one map: `{"token":"t"}` and `[{"key":"token","value":"t"}]`
  // both give `token` the value `t`. Values are kept as text whatever their JSON type, which is
  // why the builders compare flags with "true" and "false".
  Result<Settings> ToMap(const JsonValue& value) const {
    Settings settings;
    if (value.IsObject()) {
      value.ForEachMember([&settings](std::string_view name, const JsonValue& member) {
        settings[std::string(name)] = member.Text();
        return true;
      });
      return settings;
    }
    if (!value.IsArray()) {
      return common::Errorf("toMap: expected '%s' as data type for `slice` input but got '%s'", "Array or Object",
                            value.KindName());
    }
    std::vector<JsonValue> elements = value.Elements();
    for (std::size_t index = 0; index < elements.size(); ++index) {
      const JsonValue& element = elements[index];
      if (!element.IsObject()) {
        Warn("toMap: expected item at index '%d' to have '%s' as the type but got '%s'", index, "Object",
             element.KindName());
        continue;
      }
      JsonValue key = element.Get("key");
      if (!key.Exists()) {
        Warn("toMap: missing field `key` at index '%d'", index);
        // An entry without a key has nothing to be stored under and is skipped. A key that is not
        // a string is only warned about and used through its text, and a missing value is stored
        // as well.
        continue;
      }
      if (!key.IsString()) {
        Warn("toMap: expected the `key` field at index '%d' to have '%s' as the type but got '%s'", index, "String",
             key.KindName());
      }
      JsonValue entry = element.Get("value");
      if (!entry.Exists()) Warn("toMap: missing field `value` at index '%d'", index);
      std::string name = key.Text();
      // Has to be asked before the assignment below, which creates the entry. For a repeated key
      // the later value wins.
      if (HasEntry(settings, name)) {
        Warn("toMap: duplicate value was identified for the key '%s'. overwriting the value.", name);
      }
      settings[name] = entry.Text();
    }
    return settings;
  }

  std::shared_ptr<AuthenticationInput> ToBasicAuth(const JsonValue& node) const {
    auto auth = Kind(AuthenticationType::BASIC_AUTH);
    auth->Basic = std::make_shared<types::BasicAuthenticationSettingsInput>();
    // Set before the settings are read, so that the record returned early for unusable settings
    // has them too. The other builders place their presets in the same way.
    auth->Basic->Prefix = "Basic";
    auth->Basic->Bearer = "Authorization";
    auto settings = KindSettings(node, "toBasicAuth", "basic", "Array or Object");
    if (!settings) return auth;
    if (!HasEntry(*settings, "username")) Warn("toBasicAuth: missing `username` field");
    if (!HasEntry(*settings, "password")) Warn("toBasicAuth: missing `password` field.");
    auth->Basic->Username = Entry(*settings, "username");
    auth->Basic->Password = Entry(*settings, "password");
    return auth;
  }

  std::shared_ptr<AuthenticationInput> ToBearerTokenAuthentication(const JsonValue& node) const {
    auto auth = Kind(AuthenticationType::BEARER_TOKEN);
    auth->BearerToken = std::make_shared<types::BearerTokenAuthenticationSettingsInput>();
    auth->BearerToken->Prefix = "Bearer";
    auth->BearerToken->Bearer = "Authorization";
    auto settings = KindSettings(node, "toBearerTokenAuthentication", "bearer", "Array or Object");
    if (!settings) return auth;
    if (!HasEntry(*settings, "token")) Warn("toBearerTokenAuthentication: missing `token` field");
    auth->BearerToken->Token = Entry(*settings, "token");
    return auth;
  }

  std::shared_ptr<AuthenticationInput> ToAPIKeyAuthentication(const JsonValue& node) const {
    auto auth = Kind(AuthenticationType::API_KEY);
    auth->APIKey = std::make_shared<types::APIKeyAuthenticationSettingsInput>();
    auth->APIKey->Destination = types::AuthenticationTokenSegment::QUERY_STRING;
    auto settings = KindSettings(node, "toAPIKeyAuthentication", "apikey", "Array or Object");
    if (!settings) return auth;
    if (!HasEntry(*settings, "value")) Warn("toAPIKeyAuthentication: missing `value` field.");
    // The names cross over here: the document's `value` becomes `APIKey` and its `key` becomes
    // `Bearer`.
    auth->APIKey->APIKey = Entry(*settings, "value");
    if (HasEntry(*settings, "key")) {
      auth->APIKey->Bearer = Entry(*settings, "key");
    } else {
      Warn("toAPIKeyAuthentication: missing `key` field.");
      // Stands in only when the settings lack a `key`; one that is present but empty is kept
      // empty.
      auth->APIKey->Bearer = "api_key";
    }
    if (!HasEntry(*settings, "in")) Warn("toAPIKeyAuthentication: missing `in` field.");
    // "header" in any case selects the header. Everything else, an absent `in` included, leaves
    // the query string set above.
    if (common::ToLower(Entry(*settings, "in")) == "header") {
      auth->APIKey->Destination = types::AuthenticationTokenSegment::HEADER;
    }
    return auth;
  }

  std::shared_ptr<AuthenticationInput> ToAwsSignatureAuthentication(const JsonValue& node) const {
    auto auth = Kind(AuthenticationType::AWS_SIGNATURE);
    auth->AwsSignature = std::make_shared<types::AWSSignatureAuthenticationSettingsInput>();
    auth->AwsSignature->Destination = types::AuthenticationTokenSegment::HEADER;
    auto settings = KindSettings(node, "toAwsSignatureAuthentication", "awsv4", "Array or Object");
    if (!settings) return auth;
    types::AWSSignatureAuthenticationSettingsInput& aws = *auth->AwsSignature;
    aws.AccessKeyID = Entry(*settings, "accessKey");
    aws.SecretAccessKey = Entry(*settings, "secretKey");
    aws.Region = Entry(*settings, "region");
    aws.Service = Entry(*settings, "service");
    aws.SessionToken = Entry(*settings, "sessionToken");
    // Compared exactly, so only the text "true" moves the signature to the query string; an absent
    // flag keeps the header.
    if (Entry(*settings, "addAuthDataToQuery") == "true") {
      aws.Destination = types::AuthenticationTokenSegment::QUERY_STRING;
    }
    return auth;
  }

  std::shared_ptr<AuthenticationInput> ToNTLMAuthentication(const JsonValue& node) const {
    auto auth = Kind(AuthenticationType::NTLM);
    auth->Ntlm = std::make_shared<types::NTLMSettingsInput>();
    auto settings = KindSettings(node, "toNTLMAuthentication", "ntlm", "Object or Array");
    if (!settings) return auth;
    types::NTLMSettingsInput& ntlm = *auth->Ntlm;
    ntlm.Username = Entry(*settings, "username");
    ntlm.Password = Entry(*settings, "password");
    ntlm.Domain = Entry(*settings, "domain");
    ntlm.Workstation = Entry(*settings, "workstation");
    // Fixed here and not taken from the document.
    ntlm.NtlmProtocolVersion = 1;
    // The document's flag disables and this field enables, so the test is inverted: an absent flag
    // gives true and "true" gives false. A record returned early above keeps the type's own
    // default instead.
    ntlm.RetryRequest = Entry(*settings, "disableRetryRequest") != "true";
    return auth;
  }

  std::shared_ptr<AuthenticationInput> ToAkamaiEdgeGridAuthentication(const JsonValue& node) const {
    auto auth = Kind(AuthenticationType::AKAMAI_EDGEGRID);
    auth->AkamaiEdgeGrid = std::make_shared<types::AkamaiEdgeGridAuthenticationSettingsInput>();
    auto settings = KindSettings(node, "toAkamaiEdgeGridAuthentication", "edgegrid", "Object or Array");
    if (!settings) return auth;
    types::AkamaiEdgeGridAuthenticationSettingsInput& edge = *auth->AkamaiEdgeGrid;
    edge.AccessToken = Entry(*settings, "accessToken");
    edge.ClientToken = Entry(*settings, "clientToken");
    edge.ClientSecret = Entry(*settings, "clientSecret");
    edge.Nonce = Entry(*settings, "nonce");
    edge.Timestamp = Entry(*settings, "timestamp");
    edge.BaseURL = Entry(*settings, "baseURL");
    edge.HeadersToSign = Entry(*settings, "headersToSign");
    // Stays text like the other settings of this kind; nothing here checks that it is a number.
    edge.MaxBodySize = Entry(*settings, "maxBodySize");
    return auth;
  }

  static types::OAuth1SignatureMethod ToOAuth1SignatureMethod(const std::string& text) {
    using Method = types::OAuth1SignatureMethod;
    static constexpr WordTo<Method> kMethods[] = {
        {"HMAC-SHA1", Method::HMAC_SHA1}, {"HMAC-SHA256", Method::HMAC_SHA256}, {"HMAC-SHA512", Method::HMAC_SHA512},
        {"RSA-SHA1", Method::RSA_SHA1},   {"RSA-SHA256", Method::RSA_SHA256},   {"RSA-SHA512", Method::RSA_SHA512},
    };
    // Folded to upper case to match the table, so "hmac-sha1" is found. An empty or unknown method
    // becomes PLAINTEXT, which is also the preset used when there are no settings.
    return Lookup(kMethods, common::ToUpper(text), Method::PLAINTEXT);
  }

  std::shared_ptr<AuthenticationInput> ToOAuth1Authentication(const JsonValue& node) const {
    auto auth = Kind(AuthenticationType::OAUTH1);
    auth->Oauth1 = std::make_shared<types::OAuth1SettingsInput>();
    types::OAuth1SettingsInput& oauth = *auth->Oauth1;
    // The flow is the same for every document; no setting is consulted for it.
    oauth.Flow = types::OAuth1Flow::TWO_LEGGED;
    oauth.SignatureMethod = types::OAuth1SignatureMethod::PLAINTEXT;
    auto settings = KindSettings(node, "toOAuth1Authentication", "oauth1", "Array or Object");
    if (!settings) return auth;
    const Settings& s = *settings;
    oauth.SignatureMethod = ToOAuth1SignatureMethod(Entry(s, "signatureMethod"));
    oauth.ConsumerKey = Entry(s, "consumerKey");
    oauth.ConsumerSecret = Entry(s, "consumerSecret");
    oauth.PrivateKey = Entry(s, "privateKey");
    // This file name, the three URLs and the two token methods below get fixed values, because the
    // settings are not asked for them.
    oauth.PrivateKeyFilename = "";
    oauth.AccessToken = Entry(s, "token");
    oauth.TokenSecret = Entry(s, "tokenSecret");
    oauth.RequestTokenURL = "";
    oauth.RequestTokenMethod = HTTPRequestMethod::POST;
    oauth.AuthoriseURL = "";
    oauth.AccessTokenURL = "";
    oauth.AccessTokenMethod = HTTPRequestMethod::POST;
    oauth.CallbackURL = Entry(s, "callback");
    oauth.Verifier = Entry(s, "verifier");
    oauth.Timestamp = Entry(s, "timestamp");
    oauth.Nonce = Entry(s, "nonce");
    oauth.NonceLength = 0;
    oauth.Version = Entry(s, "version");
    oauth.Realm = Entry(s, "realm");
    oauth.IncludeBodyHash = Entry(s, "includeBodyHash") == "true";
    oauth.EmptyParams = Entry(s, "addEmptyParamsToSign") == "true";
    oauth.EncodeParams = Entry(s, "disableHeaderEncoding") == "false";
    oauth.LastAmpersand = true;
    oauth.ParameterSeparator = "";
    // Only the exact text "false" moves the parameters to the body; an absent setting keeps them
    // in the header.
    oauth.Bearer = Entry(s, "addParamsToHeader") == "false" ? types::OAuth1Bearer(types::OAuth1Bearer::BODY)
                                                             : types::OAuth1Bearer(types::OAuth1Bearer::HEADER);
    return auth;
  }

  static types::OAuth2GrantType ToGrantType(const std::string& text) {
    using Grant = types::OAuth2GrantType;
    static constexpr WordTo<Grant> kGrants[] = {
        {"implicit", Grant::IMPLICIT},
        {"client_credentials", Grant::CLIENT_CREDENTIALS},
        {"password_credentials", Grant::RESOURCE_OWNER_PASSWORD},
        {"authorization_code_with_pkce", Grant::AUTHORIZATION_CODE_WITH_PKCE},
    };
    // "authorization_code" has no row of its own and is reached through the default, which also
    // takes in absent and unknown grant types.
    return Lookup(kGrants, common::ToLower(text), Grant::AUTHORIZATION_CODE);
  }

  std::shared_ptr<AuthenticationInput> ToAuth2Authentication(const JsonValue& node) const {
    auto auth = Kind(AuthenticationType::OAUTH2);
    auth->Oauth2 = std::make_shared<types::OAuth2SettingsInput>();
    types::OAuth2SettingsInput& oauth = *auth->Oauth2;
    // The callback is this system's own address, never one taken from the document.
    oauth.CallbackURL = common::Sprintf("%s/oauth2/callback", base_url_);
    // These presets make the blank record complete. When settings exist, the grant type is always
    // assigned again and the client authentication changes only for "body", while refresh policy
    // and challenge method keep the values given here.
    oauth.GrantType = types::OAuth2GrantType::AUTHORIZATION_CODE;
    oauth.RefreshPolicy = types::OAuth2TokenRefreshPolicy::REUSE_TILL_EXPIRES;
    oauth.ClientAuthenticationType = types::OAuth2ClientAuthenticationType::BASIC_AUTH_HEADER;
    oauth.CodeChallengeMethod = types::OAuth2CodeChallengeMethod::SHA_256;
    auto settings = KindSettings(node, "toAuth2Authentication", "oauth2", "Array or Object");
    if (!settings) return auth;
    const Settings& s = *settings;
    oauth.GrantType = ToGrantType(Entry(s, "grant_type"));
    oauth.AuthorizationURL = Entry(s, "authUrl");
    oauth.AccessTokenURL = Entry(s, "accessTokenUrl");
    oauth.ClientID = Entry(s, "clientId");
    oauth.ClientSecret = Entry(s, "clientSecret");
    oauth.Scope = Entry(s, "scope");
    oauth.State = Entry(s, "state");
    if (Entry(s, "client_authentication") == "body") {
      oauth.ClientAuthenticationType = types::OAuth2ClientAuthenticationType::BODY;
    }
    oauth.CodeVerifier = Entry(s, "code_verifier");
    oauth.Username = Entry(s, "username");
    oauth.Password = Entry(s, "password");
    return auth;
  }

 private:
  template <class... Args>
  void Warn(std::string_view format, const Args&... args) const {
    // Tested first so that no message is formatted when warnings are off. The arguments are still
    // evaluated by the caller, including a format that is itself built with `Sprintf`.
    if (!logger_.Enabled(core::logger::Level::kWarn)) return;
    logger_.Warn(common::Sprintf(format, args...));
  }

  const core::logger::Logger& logger_;
  std::string_view base_url_;
};

}  // namespace

std::string_view PostmanNodeTypeString(PostmanNodeType type) {
  switch (type) {
    case PostmanNodeType::Folder:
      return "Folder";
    case PostmanNodeType::Request:
      return "Request";
    // Catches Unknown as well as any number cast to the type that has no name. The two predicates
    // below compare this text, so a new node type counts as unknown until it gets a case here.
    default:
      return "Unknown";
  }
}

bool IsValidPostmanNodeType(PostmanNodeType type) { return PostmanNodeTypeString(type) != "Unknown"; }

bool IsUnknownPostmanNodeType(PostmanNodeType type) { return PostmanNodeTypeString(type) == "Unknown"; }

// Accepts exactly the two schema texts, with no folding of case or trimming. A document without
// `info.schema`, or with one that is not a string, is simply not a collection and no failure is
// raised.
bool PostmanRepo::IsPostmanCollectionFile(const common::JsonValue& document) const {
  common::JsonValue schema = document.Get("info.schema");
  if (!schema.IsString()) return false;
  std::string text = schema.Text();
  return text == kPostmanCollectionSchemaV200 || text == kPostmanCollectionSchemaV210;
}

common::Result<PostmanWalk> PostmanRepo::ToScenarioInputs(const common::JsonValue& document) const {
  return Reader(logger_, base_url_).ToScenarioInputs(document);
}

common::Result<PostmanWalk> PostmanRepo::ToScenarioInputs(const common::JsonValue& document,
                                                          const PostmanInputSink& take) const {
  // The pointer tells the walk to hand inputs over, and it is not null even for an empty sink, so
  // `take` has to be callable. It is used only during this call.
  return Reader(logger_, base_url_).ToScenarioInputs(document, &take);
}

common::Result<std::vector<types::XFolder::Ref>> PostmanRepo::ToFolders(const common::JsonValue& document) const {
  return Reader(logger_, base_url_).ToFolders(document);
}

PostmanRepo NewPostmanRepo(const core::logger::XLoggerFactory& factory, std::string base_url) {
  return PostmanRepo(factory.Create("PostmanRepo"), std::move(base_url));
}

}  // namespace corvantis::db::repos
