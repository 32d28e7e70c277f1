// The XML-to-JSON converter the XML readers read their documents through: the XML text becomes
// JSON text that the JSON path reader (common/json-path.hpp) then reads by paths.
//
// The document becomes one object keyed by the root element's local name. Inside an element,
// child elements stand under their local names and attributes under "-" followed by their local
// names (namespace prefixes dropped, "xmlns:con" giving "-con"); a name that occurs several times
// among an element's children gives a list in document order, and the members keep the order of
// each name's first occurrence. An element with neither attributes nor child elements gives its
// text as a string (the empty string when it has none); any other element gives an object with
// its text, when not empty, under "#text". An element's text is its character data and CDATA
// sections joined, trimmed at both ends of tabs, carriage returns, backspaces, line feeds and
// blanks. Attribute values are kept as written (after the XML standard's normalisation). Every
// value is a string: nothing becomes a number or a boolean.
//
// The XML is parsed without DTD processing: a document type declaration is skipped, no entity it
// declares is expanded (a reference to one stays in the text as written) and nothing outside the
// text is ever read. Only the five predefined entities and character references are replaced.
//
// Use it for XML inputs (the SoapUI reader): read the converted text with common/json-path.hpp
// like any other outside document.
#pragma once

#include <string>
#include <string_view>

#include "common/json-writer.hpp"
#include "common/result.hpp"

namespace corvantis::parsers {

// Objects and lists nest at most this deep in the converted document: the JSON nesting bound of
// the project's JSON writer.
inline constexpr int kMaxXMLToJSONDepth = common::JsonWriter::kMaxDepth;

// The compact JSON text of `xml` by the rules above. Fails, with a text that begins with
// "unable to parse XML: ", on malformed XML ("... Start-end tags mismatch at offset 42"), on a
// document without an element or with more than one root element, and on nesting deeper than
// `kMaxXMLToJSONDepth`. Never throws; its stack use does not grow with the input beyond that bound.
[[nodiscard]] common::Result<std::string> ConvertXMLToJSON(std::string_view xml);

}  // namespace corvantis::parsers
