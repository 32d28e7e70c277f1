// The benchmark's floor: the least any converter of a JSON file has to do, that is read the file,
// parse it into a generic value tree with nlohmann::json and write that tree back with the
// project's JSON writer (two-space indent, HTML escapes), to "<input>_floor.json".
//
//   corvantis_floor <file>
//
// Exit 0 on success; 2 with one line "floor: <message>" on standard error otherwise.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/json-writer.hpp"

namespace {

namespace common = corvantis::common;

int Fail(std::string_view message) {
  std::fprintf(stderr, "floor: %.*s\n", static_cast<int>(message.size()), message.data());
  return 2;
}

int Run(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("unable to open '" + path + "'");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail("unable to read '" + path + "'");

  // Deep nesting needs no check first: nlohmann's parser and destructor keep their own stacks, and
  // the writer stops descending (and fails) past its depth limit.
  common::JsonAny document;
  try {
    document = common::JsonAny::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Fail(e.what());
  }
  common::Result<std::string> written = common::ToJson(document);
  if (!written) return Fail(written.error().Text());

  const std::string out_path = path + "_floor.json";
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out << *written;
  out.close();
  if (!out) return Fail("unable to write '" + out_path + "'");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: corvantis_floor <file>");
  try {
    return Run(argv[1]);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
