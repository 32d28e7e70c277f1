// `TextTemplate`: the parse of `{{.Field}}` placeholders, their filling, and HTML escaping.

#include "msg/emails/text-template.hpp"

#include <algorithm>

#include "common/failure.hpp"

namespace corvantis::msg::emails {
namespace {

// Splits a text once into literal and field pieces, then fills those pieces from named values as
// often as needed. Parse checks syntax only and records whether values are to be escaped; a field
// without a value shows up later, in Execute. Execute changes nothing in the template and passes
// values, but not literal text, through EscapeHTML when escaping is on.
bool IsFieldChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view TrimSpaces(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

int LineAt(std::string_view text, std::size_t pos) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

}  // namespace

common::Result<TextTemplate> TextTemplate::Parse(std::string name, std::string_view text, bool escape_html) {
  TextTemplate parsed;
  parsed.name_ = std::move(name);
  parsed.escape_html_ = escape_html;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find("{{", pos);
    if (open == std::string_view::npos) {
      parsed.pieces_.push_back({false, std::string(text.substr(pos))});
      break;
    }
    // Adjacent placeholders have no text between them and get no empty piece.
    if (open > pos) parsed.pieces_.push_back({false, std::string(text.substr(pos, open - pos))});
    const std::size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) {
      return common::Errorf("template: %s:%d: unclosed action", parsed.name_, LineAt(text, open));
    }
    const std::string_view action = TrimSpaces(text.substr(open + 2, close - open - 2));
    const bool comment = action.size() >= 4 && action.substr(0, 2) == "/*" && action.substr(action.size() - 2) == "*/";
    if (!comment) {
      // Taking substr(1) of an empty view would throw, hence the guard for "{{}}".
      const std::string_view field = action.empty() ? action : action.substr(1);
      if (action.empty() || action.front() != '.' || field.empty() ||
          !std::all_of(field.begin(), field.end(), IsFieldChar)) {
        return common::Errorf("template: %s:%d: unsupported action \"%s\"", parsed.name_, LineAt(text, open), action);
      }
      parsed.pieces_.push_back({true, std::string(field)});
    }
    // A comment arrives here without having added a piece, so it leaves no trace in the output.
    pos = close + 2;
  }
  return parsed;
}

common::Result<std::string> TextTemplate::Execute(const Data& data) const {
  std::string out;
  for (const Piece& piece : pieces_) {
    if (!piece.is_field) {
      out += piece.text;
      continue;
    }
    auto it = data.find(piece.text);
    // One missing field fails the whole fill and drops the partial text; a field present with an
    // empty value is fine.
    if (it == data.end()) return common::Errorf("template: %s: no value for field \"%s\"", name_, piece.text);
    out += escape_html_ ? EscapeHTML(it->second) : it->second;
  }
  return out;
}

std::string EscapeHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each input character is looked at once, so the "&" of an added reference is not escaped again:
  // "a<b" gives "a&lt;b". Input that already holds "&lt;" becomes "&amp;lt;".
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace corvantis::msg::emails
