// The XML-to-JSON converter: elements, attributes and texts grouped by local name into JSON text.

#include "parsers/xml-to-json.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "common/bound.hpp"
#include "common/json-writer.hpp"
#include "common/string.hpp"

namespace corvantis::parsers {
namespace {

constexpr std::string_view kTrimmed = "\t\r\b\n ";
constexpr std::string_view kTextKey = "#text";

std::string_view LocalName(const char* name) {
  std::string_view view(name);
  const std::size_t colon = view.find(':');
  return colon == std::string_view::npos ? view : view.substr(colon + 1);
}

std::string_view TrimText(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(kTrimmed);
  if (begin == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(kTrimmed);
  return text.substr(begin, end - begin + 1);
}

// The character data and CDATA sections directly inside `element`, joined and trimmed. Most
// elements hold one piece of text or none, which is looked at where it lies.
std::string ElementText(const pugi::xml_node& element) {
  pugi::xml_node only;
  bool several = false;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) continue;
    if (only) {
      several = true;
      break;
    }
    only = child;
  }
  if (!only) return {};
  if (!several) return std::string(TrimText(only.value()));
  std::string text;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  return std::string(TrimText(text));
}

bool HasChildElement(const pugi::xml_node& element) {
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) return true;
  }
  return false;
}

// One attribute or child element of an element.
struct Member {
  pugi::xml_attribute attribute;
  pugi::xml_node element;
};

// The members of an element that share one key, in document order: the attributes of one local
// name (key "-" and the name) or the child elements of one (key the name). No element name begins
// with "-", so the two kinds never share a key. The name is the document's own text.
struct Group {
  bool attribute = false;
  std::string_view name;
  std::vector<Member> members;
};

// Up to this many groups an element's members are matched to their group by a look along the
// groups; an element with more (a project's list of resources) indexes them.
constexpr std::size_t kScannedGroups = 16;

class Converter {
 public:
  explicit Converter(common::JsonWriter& writer) : w_(writer) {}

  bool failed() const { return !failure_.IsNone(); }
  common::Failure failure() const { return failure_; }

  // Writes the value of `element`; `depth` counts the objects and lists it lies in.
  void Element(const pugi::xml_node& element, int depth) {
    if (failed()) return;
    if (!element.first_attribute() && !HasChildElement(element)) {
      w_.String(ElementText(element));
      return;
    }
    if (!Open(depth)) return;
    std::vector<Group> groups = Groups(element);
    w_.BeginObject();
    std::string attribute_key;
    for (const Group& group : groups) {
      if (group.attribute) {
        attribute_key.assign(1, '-').append(group.name);
        w_.Key(attribute_key);
      } else {
        w_.Key(group.name);
      }
      if (group.members.size() == 1) {
        Value(group.members.front(), depth + 1);
        continue;
      }
      if (!Open(depth + 1)) return;
      w_.BeginArray();
      for (const Member& member : group.members) Value(member, depth + 2);
      w_.EndArray();
    }
    const std::string text = ElementText(element);
    if (!text.empty()) {
      w_.Key(kTextKey);
      w_.String(text);
    }
    w_.EndObject();
  }

 private:
  // False (and the conversion fails) when one more object or list inside `depth` would pass the
  // bound.
  bool Open(int depth) {
    if (depth + 1 <= kMaxXMLToJSONDepth) return true;
    failure_ = common::BoundFailure(
        common::Sprintf("unable to parse XML: nesting deeper than %d levels", kMaxXMLToJSONDepth),
        common::Sprintf("XML nesting deeper than %d levels", kMaxXMLToJSONDepth));
    return false;
  }

  void Value(const Member& member, int depth) {
    if (member.attribute) {
      w_.String(member.attribute.value());
      return;
    }
    Element(member.element, depth);
  }

  static std::vector<Group> Groups(const pugi::xml_node& element) {
    std::vector<Group> groups;
    // Filled once there are more than kScannedGroups groups, by key: "-" and the name for an
    // attribute's group.
    std::unordered_map<std::string, std::size_t> index;
    std::string key;
    auto add = [&](bool attribute, std::string_view name, Member member) {
      std::size_t at = groups.size();
      if (index.empty()) {
        for (std::size_t idx = 0; idx < groups.size(); ++idx) {
          if (groups[idx].attribute == attribute && groups[idx].name == name) {
            at = idx;
            break;
          }
        }
      } else {
        key.assign(attribute ? "-" : "").append(name);
        at = index.emplace(key, groups.size()).first->second;
      }
      if (at == groups.size()) {
        groups.push_back(Group{attribute, name, {}});
        if (groups.size() == kScannedGroups + 1) {
          for (std::size_t idx = 0; idx < groups.size(); ++idx) {
            index.emplace((groups[idx].attribute ? "-" : "") + std::string(groups[idx].name), idx);
          }
        }
      }
      groups[at].members.push_back(member);
    };
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
      add(true, LocalName(attribute.name()), Member{attribute, {}});
    }
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
      if (child.type() == pugi::node_element) add(false, LocalName(child.name()), Member{{}, child});
    }
    return groups;
  }

  common::JsonWriter& w_;
  common::Failure failure_;
};

}  // namespace

common::Result<std::string> ConvertXMLToJSON(std::string_view xml) {
  pugi::xml_document document;
  // The default options read no DTD and expand no entity beyond the predefined ones; whitespace
  // between parts of mixed content is kept so that joined text keeps its blanks.
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  if (!parsed) {
    // The offset is what pugixml gives; the line for the entry point names the place as an editor does.
    const auto [line, column] = common::LineColumn(xml, static_cast<std::size_t>(parsed.offset));
    return common::BoundFailure(
        common::Sprintf("unable to parse XML: %s at offset %d", parsed.description(), static_cast<std::int64_t>(parsed.offset)),
        common::Sprintf("invalid xml at line %d, column %d: %s", line, column, parsed.description()));
  }
  pugi::xml_node root;
  for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (root) return common::Failure::New("unable to parse XML: more than one root element");
    root = child;
  }
  if (!root) return common::Failure::New("unable to parse XML: no root element");

  common::JsonWriter writer(common::JsonWriterOptions{.indent = 0, .escape_html = false});
  Converter converter(writer);
  writer.BeginObject();
  writer.Key(LocalName(root.name()));
  converter.Element(root, 1);
  if (converter.failed()) return converter.failure();
  writer.EndObject();
  return writer.Finish();
}

}  // namespace corvantis::parsers
