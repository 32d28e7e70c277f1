// A small text template: literal text with `{{.Field}}` placeholders filled from named values.
//
// Enough for the e-mail templates, no more: no conditions, loops or functions. A template parsed
// for HTML escapes every filled value, so user text never lands raw in a mail body.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace corvantis::msg::emails {

class TextTemplate {
 public:
  using Data = std::map<std::string, std::string, std::less<>>;

  // Parses `text`. Actions are `{{.Name}}` (blanks allowed inside the braces) and comments
  // `{{/* ... */}}`. Fails with "template: <name>:<line>: unclosed action" or
  // "template: <name>:<line>: unsupported action \"<action>\"".
  static common::Result<TextTemplate> Parse(std::string name, std::string_view text, bool escape_html);

  // The text with every placeholder filled from `data`; fails with
  // "template: <name>: no value for field \"<field>\"" when `data` lacks one.
  common::Result<std::string> Execute(const Data& data) const;

  const std::string& Name() const { return name_; }

 private:
  struct Piece {
    bool is_field = false;
    std::string text;  // literal text, or the field's name
  };

  std::string name_;
  bool escape_html_ = false;
  std::vector<Piece> pieces_;
};

// `text` with & < > " ' written as HTML character references.
std::string EscapeHTML(std::string_view text);

}  // namespace corvantis::msg::emails
