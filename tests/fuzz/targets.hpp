// The fuzz targets: one plain function per reader over the bytes of one input, shared by the
// libFuzzer entries (fuzz preset) and the replay test of the normal suite.
//
// A target returns the empty text when every check of its oracle held, and otherwise says what
// broke. It catches nothing and never stops the program itself: an exception that escapes it, an
// exit, a sanitizer report, a hang or runaway memory is a finding the caller sees as such.
#pragma once

#include <string>
#include <string_view>

namespace corvantis::fuzz {

// What broke for one input; empty when nothing did.
using Verdict = std::string;
using TargetFunction = Verdict (*)(std::string_view bytes);

// The JSON path reader over an exactly sized copy of the bytes: every view of every value, and
// lookups by paths made from the document's own keys, indexes and "#".
Verdict FuzzJsonPath(std::string_view bytes);
// The XML-to-JSON converter; text it gives must parse as JSON.
Verdict FuzzXMLToJSON(std::string_view bytes);
// The API-description document and its OpenAPI 3 or Swagger 2 model; every reference followed.
Verdict FuzzAPIDoc(std::string_view bytes);
// The parse entries of the readers, each with the checks on the records it gives.
Verdict FuzzPostman(std::string_view bytes);
Verdict FuzzPostmanDump(std::string_view bytes);
Verdict FuzzPostmanEnvironment(std::string_view bytes);
Verdict FuzzPostmanGlobals(std::string_view bytes);
Verdict FuzzInsomnia(std::string_view bytes);
Verdict FuzzSoapUI(std::string_view bytes);
Verdict FuzzOpenAPI3(std::string_view bytes);
Verdict FuzzSwagger2(std::string_view bytes);
Verdict FuzzCorvantis(std::string_view bytes);
// The import facade: the first byte picks the file name's extension, the rest is the file.
Verdict FuzzFacade(std::string_view bytes);

struct Target {
  std::string_view name;  // as in tests/fuzz/seeds.txt, the dictionaries and build/fuzz/
  TargetFunction run;
};

inline constexpr Target kTargets[] = {
    {"json-path", FuzzJsonPath},
    {"xml-to-json", FuzzXMLToJSON},
    {"apidoc", FuzzAPIDoc},
    {"postman", FuzzPostman},
    {"postman-dump", FuzzPostmanDump},
    {"postman-environment", FuzzPostmanEnvironment},
    {"postman-globals", FuzzPostmanGlobals},
    {"insomnia", FuzzInsomnia},
    {"soapui", FuzzSoapUI},
    {"openapi3", FuzzOpenAPI3},
    {"swagger2", FuzzSwagger2},
    {"corvantis", FuzzCorvantis},
    {"facade", FuzzFacade},
};

// The target called `name`, or null.
const Target* FindTarget(std::string_view name);

}  // namespace corvantis::fuzz
