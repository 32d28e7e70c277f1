#include "support/zip.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>

namespace corvantis::testing {

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
              bool deflate) {
  if (entries.empty()) {
    // libzip removes an archive that would be left without entries, so write the record by hand.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string("PK\x05\x06", 4) << std::string(18, '\0');
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    return;
  }
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << "zip_open " << path << ": " << error;
  for (const auto& [name, content] : entries) {
    if (!name.empty() && name.back() == '/') {
      ASSERT_GE(zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8), 0) << zip_strerror(archive);
      continue;
    }
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    ASSERT_NE(source, nullptr) << zip_strerror(archive);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << zip_strerror(archive);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

}  // namespace corvantis::testing
