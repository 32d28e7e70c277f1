// JSON writers of `Folder` and its settings records; a blank parent folder's text is put again.

#include "types/folder.hpp"

#include <cmath>
#include <string_view>
#include <type_traits>

#include "common/record-json.hpp"
#include "types/authentication.hpp"
#include "types/proxy.hpp"

namespace corvantis::types {

void WriteJson(common::JsonWriter& writer, const Grant& grant) { common::WriteRecord(writer, grant); }

void WriteJson(common::JsonWriter& writer, const Header& header) { common::WriteRecord(writer, header); }

void WriteJson(common::JsonWriter& writer, const QueryParam& param) { common::WriteRecord(writer, param); }

void WriteJson(common::JsonWriter& writer, const Variable& variable) { common::WriteRecord(writer, variable); }

namespace {

// The members that tell one folder from another in a record that holds a folder by those alone:
// the parent of every folder record is such a one.
bool IsOwnMember(std::string_view key) { return key == "id" || key == "name"; }

// Whether a member holds what a folder made with nothing set holds, and so is written as that one.
bool IsBlank(const std::string& value) { return value.empty(); }
bool IsBlank(const ID& value) { return value.Raw().empty(); }
bool IsBlank(const common::Time& value) { return value.IsZero() && value.Offset() == 0; }
bool IsBlank(std::int64_t value) { return value == 0; }
bool IsBlank(double value) { return value == 0 && !std::signbit(value); }
template <class T>
  requires std::is_base_of_v<TextType<T>, T>
bool IsBlank(const T& value) {
  return value.String().empty();
}
template <class T>
bool IsBlank(const std::optional<T>& value) {
  return !value.has_value();
}
template <class T>
bool IsBlank(const std::shared_ptr<T>& value) {
  return value == nullptr;
}

// Walks a folder's members and tells whether its own ones come first, identifier then name, and
// all the others but its type are blank.
class BlankBeyondOwn {
 public:
  template <class T>
  BlankBeyondOwn& Field(std::string_view key, const T& value) {
    if (!blank_) return *this;
    if (place_ < 2) {
      blank_ = key == (place_ == 0 ? "id" : "name");
    } else if (key != "type") {
      blank_ = !IsOwnMember(key) && IsBlank(value);
    }
    ++place_;
    return *this;
  }
  bool blank() const { return blank_ && place_ >= 2; }

 private:
  bool blank_ = true;
  int place_ = 0;
};

// Writes a folder's members but its own ones.
class MembersBeyondOwn {
 public:
  explicit MembersBeyondOwn(common::JsonWriter& w) : fields_(w) {}
  template <class T>
  MembersBeyondOwn& Field(std::string_view key, const T& value) {
    if (!IsOwnMember(key)) fields_.Field(key, value);
    return *this;
  }

 private:
  common::FieldWriter fields_;
};

// What the text of a folder's members beyond its own ones depends on when they are blank.
struct BlankFolderTail {
  std::string type;
};

}  // namespace

void WriteJson(common::JsonWriter& writer, const Folder& folder) {
  BlankBeyondOwn check;
  VisitFields(folder, check);
  if (!check.blank()) return common::WriteRecord(writer, folder);
  // A folder held by its identifier and name alone, as every folder record holds its parent:
  // the text of the rest is the same for all of a type at one depth, and is put again.
  writer.BeginObject();
  common::FieldWriter own(writer);
  own.Field("id", folder.ID).Field("name", folder.Name);
  writer.RepeatedRun<BlankFolderTail>(
      [&folder](const BlankFolderTail& kept) { return kept.type == folder.Type.String(); },
      [&] {
        MembersBeyondOwn rest(writer);
        VisitFields(folder, rest);
      },
      [&folder] { return BlankFolderTail{folder.Type.String()}; });
  writer.EndObject();
}

}  // namespace corvantis::types
