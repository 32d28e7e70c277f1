// The strict document decoder: a tree that keeps repeated keys, the failure path, numbers and times.

#include "common/json-fold-decoder.hpp"

#include <exception>
#include <limits>
#include <new>

namespace corvantis::common {
namespace {

using Members = FoldDocument::object_t::Container;

// Builds a document that keeps repeated keys, nested no deeper than the bound.
class DomBuilder final : public nlohmann::json_sax<FoldDocument> {
 public:
  explicit DomBuilder(int max_depth) : max_depth_(max_depth) {}

  bool null() override { return Put(FoldDocument(nullptr)) != nullptr; }
  bool boolean(bool val) override { return Put(FoldDocument(val)) != nullptr; }
  bool number_integer(number_integer_t val) override { return Put(FoldDocument(val)) != nullptr; }
  bool number_unsigned(number_unsigned_t val) override { return Put(FoldDocument(val)) != nullptr; }
  bool number_float(number_float_t val, const string_t&) override { return Put(FoldDocument(val)) != nullptr; }
  bool string(string_t& val) override { return Put(FoldDocument(std::move(val))) != nullptr; }
  bool binary(binary_t&) override { return Refuse("binary values are not JSON"); }
  bool start_object(std::size_t) override { return Open(FoldDocument::object()); }
  bool key(string_t& val) override {
    key_ = std::move(val);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(FoldDocument::array()); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    return Refuse(ex.what());
  }

  // The refusal or the parser's message; empty when the document was read.
  const std::string& failure() const { return failure_; }
  FoldDocument TakeRoot() { return std::move(root_); }

 private:
  // Adds a value where the document stands; null when it cannot.
  FoldDocument* Put(FoldDocument value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    FoldDocument& parent = *stack_.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<FoldDocument::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    // The object's members as the vector they are kept in, appended to directly, so that repeated
    // keys all stay, in document order.
    auto& members = static_cast<Members&>(parent.get_ref<FoldDocument::object_t&>());
    members.emplace_back(std::move(key_), std::move(value));
    return &members.back().second;
  }
  bool Open(FoldDocument container) {
    if (stack_.size() >= static_cast<std::size_t>(max_depth_)) {
      return Refuse(Sprintf("the document is nested deeper than %d levels", max_depth_));
    }
    FoldDocument* opened = Put(std::move(container));
    stack_.push_back(opened);
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }
  bool Refuse(std::string failure) {
    if (failure_.empty()) failure_ = std::move(failure);
    return false;
  }

  int max_depth_;
  std::vector<FoldDocument*> stack_;
  std::string key_;
  FoldDocument root_;
  std::string failure_;
};

std::string_view KindName(const FoldDocument& value) {
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "a boolean";
  if (value.is_number()) return "a number";
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  return "null";
}

}  // namespace

Result<FoldDocument> ParseFoldDocument(std::string_view bytes, int max_depth) {
  DomBuilder builder(max_depth);
  try {
    const bool read = FoldDocument::sax_parse(bytes.begin(), bytes.end(), &builder);
    if (!read && builder.failure().empty()) return Failure::New("invalid JSON");
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is no fault of the text: the run ends as out of memory
  } catch (const std::exception& ex) {
    return Failure::New(std::string("invalid JSON: ") + ex.what());
  }
  if (!builder.failure().empty()) return Failure::New("invalid JSON: " + builder.failure());
  return builder.TakeRoot();
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t idx = 0; idx < a.size(); ++idx) {
    char x = a[idx];
    char y = b[idx];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void FoldDecoder::WrongKind(const FoldDocument& value, std::string_view wanted) {
  Fail(Sprintf("cannot read %s as %s", KindName(value), wanted));
}

void FoldDecoder::Fail(const std::string& reason) {
  if (failed()) return;
  std::string at;
  for (const std::string& part : path_) at += part;
  if (!at.empty() && at.front() == '.') at.erase(0, 1);
  failure_ = Failure::New(at.empty() ? reason : at + ": " + reason);
}

void FoldDecoder::DecodeWholeNumber(const FoldDocument& value, std::int64_t& out) {
  if (value.is_null()) {
    out = 0;
  } else if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      Fail(Sprintf("%d is out of range of a whole number", number));
      return;
    }
    out = static_cast<std::int64_t>(number);
  } else if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
  } else if (value.is_number_float()) {
    // The parser keeps integer literals as integers, so this one had a fraction or an exponent.
    Fail("cannot read a number with a fraction or an exponent as a whole number");
  } else {
    WrongKind(value, "a whole number");
  }
}

void FoldDecoder::DecodeTime(const FoldDocument& value, Time& out) {
  if (value.is_null()) {
    out = Time();
    return;
  }
  if (!value.is_string()) {
    WrongKind(value, "a time");
    return;
  }
  const std::string& text = value.get_ref<const std::string&>();
  // The reader of times drops fraction digits past the ninth; the format allows nine at most.
  constexpr std::size_t kFractionAt = 20;  // after "YYYY-MM-DDTHH:MM:SS."
  if (text.size() > kFractionAt && text[kFractionAt - 1] == '.') {
    std::size_t digits = 0;
    while (kFractionAt + digits < text.size() && text[kFractionAt + digits] >= '0' &&
           text[kFractionAt + digits] <= '9') {
      ++digits;
    }
    if (digits > 9) {
      Fail(Sprintf("the time \"%s\" has more than nine fraction digits", text));
      return;
    }
  }
  auto time = ParseTime(text);
  if (!time) {
    Fail(time.error().Text());
    return;
  }
  out = *time;
}

void FoldDecoder::PushIndex(std::size_t idx) { path_.push_back(Sprintf("[%d]", idx)); }

}  // namespace corvantis::common
