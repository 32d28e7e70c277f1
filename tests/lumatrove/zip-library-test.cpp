/*
 * Checks that libzip is brought in on demand, that archives can be read through it once it is in,
 * and that a library lacking its functions yields an error text. Two step functions, ReadSteps and
 * StandInSteps, write what they observe into one string, which the tests compare whole. They run
 * in fresh processes because a library loaded by one test would still be there for the next, and
 * both tests depend on what was loaded before.
 */
#include "lumatrove/zip-library.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/fresh-process.hpp"

// This executable is built with the functions the Release converter calls libzip through, and
// without libzip itself (tests/CMakeLists.txt): every zip_* call below goes through them.

namespace corvantis::lumatrove {
namespace {

using testing::ExpectStepsInFreshProcess;

std::string Loaded() {
  // RTLD_NOLOAD makes dlopen answer for a library already in the process without loading it, so
  // the probe can't cause the state it reports.
  return dlopen(CORVANTIS_ZIP_SONAME, RTLD_NOW | RTLD_NOLOAD) != nullptr ? "loaded" : "not loaded";
}

std::string LoadText() {
  const common::Failure failure = LoadZipLibrary();
  return failure ? failure.Text() : "ok";
}

// Each entry of the archive in `bytes`: its name, sizes and the start of its content; or the error
// of opening the archive.
std::string Entries(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller: libzip reads straight from `bytes`, which must
  // outlive the archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (archive == nullptr) {
    // The message belongs to `error`, so it is copied before zip_error_fini. A failed open leaves
    // the source with the caller, who must free it; zip_source_free accepts null, which covers a
    // source that was never made.
    std::string text = zip_error_strerror(&error);
    zip_source_free(source);
    zip_error_fini(&error);
    return text + "\n";
  }
  zip_error_fini(&error);
  std::string out;
  for (zip_int64_t idx = 0; idx < zip_get_num_entries(archive, 0); ++idx) {
    const auto index = static_cast<zip_uint64_t>(idx);
    zip_stat_t info;
    zip_stat_init(&info);
    // A successful stat may still lack the size, so its valid bit is tested too.
    const bool sized = zip_stat_index(archive, index, 0, &info) == 0 && (info.valid & ZIP_STAT_SIZE) != 0;
    out += std::string(zip_get_name(archive, index, ZIP_FL_ENC_RAW)) + ": " +
           (sized ? std::to_string(info.size) : "?") + " bytes declared, ";
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr) {
      out += std::string(zip_strerror(archive)) + "\n";
      continue;
    }
    char buffer[100];
    zip_int64_t n = 0;
    std::string content;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(n));
    // The error text is taken before zip_fclose frees the file that holds it.
    if (n < 0) content = zip_file_strerror(file);
    zip_fclose(file);
    out += std::to_string(content.size()) + " read: " + content.substr(0, 20) + "\n";
  }
  // Closes the archive without writing anything and releases the source it took over when it was
  // opened.
  zip_discard(archive);
  return out;
}

std::string ReadSteps() {
  std::ifstream in(CORVANTIS_FIXTURES_DIR "/zip/stored-and-deflated.zip", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string steps = "before: " + Loaded() + "\n";
  steps += "load: " + LoadText() + "\n";
  steps += "after: " + Loaded() + "\n";
  steps += Entries(bytes);
  steps += Entries("this is not a zip archive");
  return steps;
}

TEST(ZipLibrary, LibzipIsOpenedAtTheFirstArchiveAndReadThroughTheSameFunctions) {
  ExpectStepsInFreshProcess(ReadSteps,
                            "before: not loaded\n"
                            "load: ok\n"
                            "after: loaded\n"
                            "stored.txt: 24 bytes declared, 24 read: the first entry, sto\n"
                            "docs/deflated.json: 903 bytes declared, 903 read: {\"values\": [0, 1, 2,\n"
                            "Not a zip archive\n");
}

// The stand-in is loaded first, so the reader finds it under libzip's name.
std::string StandInSteps() {
  if (dlopen(CORVANTIS_ZIP_STUB, RTLD_NOW | RTLD_LOCAL) == nullptr) return std::string("no stand-in: ") + dlerror();
  return "first: " + LoadText() + "\nsecond: " + LoadText() + "\n";
}

TEST(ZipLibrary, ALibzipWithoutItsFunctionsFailsEveryArchive) {
  const std::string want = "zip: the zip library can't be loaded: " CORVANTIS_ZIP_STUB ": undefined symbol: zip_discard";
  ExpectStepsInFreshProcess(StandInSteps, "first: " + want + "\nsecond: " + want + "\n");
}

}  // namespace
}  // namespace corvantis::lumatrove
