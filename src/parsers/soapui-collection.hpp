// The SoapUI project reader: recognises a SoapUI project file by its raw bytes and reads its REST
// part into the format-neutral request model (parsers/parsed-http-request.hpp): a tree of folders
// (project, interface, resource, method) and one request per REST request, with its address,
// query parameters, headers, body and authorization.
//
// Only the REST part is read: SOAP interfaces give their folder and nothing below it, test suites
// and mock services are not read. Resources nested in resources are read to any depth the XML
// converter accepts; their paths extend the enclosing resource's. The reader keeps no state between calls,
// does no input or output and never logs.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "common/ulid.hpp"
#include "parsers/parsed-http-request.hpp"

namespace corvantis::parsers {

// The failure of a text that is no SoapUI project: "invalid SoapUI collection file". A plain
// failure, not a structured error. Made before `main`; not to be used by other static initialisers.
extern const common::Failure ErrInvalidSoapUIFile;

// What a SoapUI project holds.
struct ParsedSoapUICollection {
  // The project folder, then for each interface its folder and, for each of its resources, the
  // resource folder followed by its method folders and then by each nested resource in the same
  // way, depth first. Every `Parent` of a folder or a request points into this list.
  std::vector<std::shared_ptr<ParsedFolder>> Folders;
  // Every REST request in document order (interface, resource, nested resources, method, request).
  // A deque: a request is large, and a project may hold very many, so they are neither moved nor
  // held twice while the list grows.
  std::deque<ParsedHTTPRequest> Requests;
  // The XML text handed to the reader.
  std::string Raw;
};

// True when `bytes` look like a SoapUI project (byte comparisons, case-sensitive): not empty,
// beginning with "<?xml" once trimmed of white space (so a byte-order mark before it fails),
// containing "<con:soapui-project" and the binding of the prefix `con` to the SoapUI configuration
// namespace, xmlns:con="http://eviware.com/soapui/config".
bool IsSoapUICollectionFileBytes(std::string_view bytes);
// The same test on a text's bytes.
bool IsSoapUICollectionFile(std::string_view text);

// Reads the project `xml`. A text that fails the recognition test gives `ErrInvalidSoapUIFile`;
// XML the converter rejects gives the converter's failure unchanged ("unable to parse XML: ...").
// Nothing else fails: missing values read as empty and missing levels give fewer folders and
// requests. Elements without an `id` attribute get a new ULID from `ids` after their prefix
// ("request-01HZ..."), and elements without a `name` attribute are named by their whole ID.
[[nodiscard]] common::Result<ParsedSoapUICollection> NewParsedSoapUICollection(std::string xml,
                                                                               const common::UlidGenerator& ids);
// As above, drawing ULIDs from `common::SystemUlidGenerator()`.
[[nodiscard]] common::Result<ParsedSoapUICollection> NewParsedSoapUICollection(std::string xml);

}  // namespace corvantis::parsers
