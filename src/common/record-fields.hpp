// How a record tells the record validator about its fields, and the type-erased view of a value
// that the validator walks.
//
// A record that carries validation rules declares them with one free function next to it, found by
// argument-dependent lookup:
//
//   // in the record's header, right after the record (a forward declaration of
//   // `common::RecordFields` will do), so that every file that sees the record sees it too:
//   struct ScenarioInput { std::string Title; List<std::shared_ptr<HTTPRequestInput>> Steps; ... };
//   void DescribeRecord(common::RecordFields& fields, const ScenarioInput& input);
//
//   // in the record's .cpp, which includes this header:
//   void DescribeRecord(common::RecordFields& fields, const ScenarioInput& input) {
//     fields.Record("ScenarioInput")
//         .Field("Title", "title", "required,max=1000", input.Title)
//         .Field("Steps", "steps", "dive", input.Steps);
//   }
//
// `Record` gives the record's type name, the first part of every namespace in messages. Each
// `Field` gives the member's own name, its JSON key (as a JSON tag: the part before the first comma
// counts; "-" or nothing means "use the own name"), its rule text (common/rule-engine.hpp) and the
// member itself. Declare the members that carry rules and the members that hold records (or
// references or lists of them) whose own fields carry rules; nothing else needs a line. A record
// with no rules at all still declares `Record` alone if it is ever handed to `ValidateStruct`.
//
// Member kinds the validator understands: texts (`std::string`, views, C strings, values with a
// `Raw()` member giving `const std::string&`, such as `types::ID`, by that raw form, enumerations
// and other types with a `String()` member), booleans, integers, floating-point numbers, values
// with a public `IsZero()` member (times: `required` means not zero), references (`std::optional`,
// `std::shared_ptr`, `std::unique_ptr`, plain pointers; a null one is absent), lists
// (`std::vector`, `std::array`; `types::List<T>` is a reference to a list) and records (any type
// with a `DescribeRecord`). Any other member type does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/type-traits.hpp"

namespace corvantis::common {

class RecordFields;
class ValueRef;

namespace value_detail {

struct Ops;

template <class T>
const Ops& OpsFor();

template <class T, class = void>
struct HasDescribe : std::false_type {};
template <class T>
struct HasDescribe<T, std::void_t<decltype(DescribeRecord(std::declval<RecordFields&>(), std::declval<const T&>()))>>
    : std::true_type {};

template <class T, class = void>
struct HasIsZero : std::false_type {};
template <class T>
struct HasIsZero<T, std::enable_if_t<std::is_convertible_v<decltype(std::declval<const T&>().IsZero()), bool>>>
    : std::true_type {};

template <class T, class = void>
struct HasString : std::false_type {};
template <class T>
struct HasString<T, std::enable_if_t<std::is_convertible_v<decltype(std::declval<const T&>().String()), std::string>>>
    : std::true_type {};

// A value shown to the validator by its raw text (the identifier type). Detected by shape, because
// this header sits below the model and names none of its types.
template <class T, class = void>
struct HasRaw : std::false_type {};
template <class T>
struct HasRaw<T, std::enable_if_t<std::is_same_v<decltype(std::declval<const T&>().Raw()), const std::string&>>>
    : std::true_type {};

template <class T>
inline constexpr bool kIsText = std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                                std::is_same_v<T, const char*> || std::is_same_v<T, char*> ||
                                HasRaw<T>::value;

template <class T>
struct IsCharArray : std::false_type {};
template <std::size_t N>
struct IsCharArray<char[N]> : std::true_type {};

}  // namespace value_detail

// A non-owning, type-erased view of one value: what the validator's operations take. It refers to
// the viewed object, so it must not outlive it; make one where it is used (the operations take
// any supported value and convert it on the call).
class ValueRef {
 public:
  enum class Kind {
    kAbsent,     // no value at all
    kReference,  // a possibly null reference; `Target` is absent when null
    kText,
    kInt,
    kUint,
    kFloat,
    kBool,
    kTime,  // a value whose zero is told by its `IsZero()` member
    kList,
    kRecord,
  };

  // No value.
  ValueRef() = default;
  ValueRef(std::nullptr_t) {}   // NOLINT: implicit on purpose
  ValueRef(std::nullopt_t) {}   // NOLINT
  // A view of `value`, which must outlive the view.
  template <class T, std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, ValueRef>, int> = 0>
  ValueRef(const T& value) : ptr_(&value), ops_(&value_detail::OpsFor<std::remove_cv_t<T>>()) {}  // NOLINT

  Kind kind() const;
  bool IsAbsent() const { return ops_ == nullptr; }
  // A reference that refers to nothing.
  bool IsNull() const { return kind() == Kind::kReference && Target().IsAbsent(); }
  // The referred value of a reference; absent when null or when this is no reference.
  ValueRef Target() const;
  // This value with every reference followed; absent when one of them is null.
  ValueRef Resolved() const;

  // The text of a text value; the empty text for any other kind.
  std::string Text() const;
  // The number of a number value (converted); 0 for any other kind.
  std::int64_t Int() const;
  std::uint64_t Uint() const;
  double Float() const;
  // A flag's value; false for any other kind.
  bool Bool() const;
  // For a time: true when it is the zero time; for any other kind false.
  bool IsZeroTime() const;

  // For a list: its length and a view of one element (`idx` below `Size()`); 0 / absent otherwise.
  std::size_t Size() const;
  ValueRef At(std::size_t idx) const;

  // For a record: hands its fields to `fields` (nothing for any other kind).
  void Describe(RecordFields& fields) const;

  // The kind in words ("text", "a list", ...), for messages about misuse.
  std::string_view KindName() const;

 private:
  const void* ptr_ = nullptr;
  const value_detail::Ops* ops_ = nullptr;
};

// One field as a record declares it.
struct FieldSpec {
  std::string_view name;      // the member's own name, e.g. "Title"
  std::string_view json_tag;  // its JSON tag, e.g. "title" or "title,omitempty" or "-"
  std::string_view rules;     // its rule text, e.g. "required,max=1000"
};

// What a record's `DescribeRecord` is handed: it names the record and each of its fields. The
// validator implements it; every call is handled before it returns, so the texts and values given
// only need to live for the call.
class RecordFields {
 public:
  virtual ~RecordFields() = default;

  // The record's type name (the first part of the namespace of its fields).
  RecordFields& Record(std::string_view type_name) {
    OnRecord(type_name);
    return *this;
  }
  // One field: own name, JSON tag, rule text (may be empty) and the member.
  template <class T>
  RecordFields& Field(std::string_view name, std::string_view json_tag, std::string_view rules, const T& value) {
    OnField(FieldSpec{name, json_tag, rules}, ValueRef(value));
    return *this;
  }

 protected:
  virtual void OnRecord(std::string_view type_name) = 0;
  virtual void OnField(const FieldSpec& declared, const ValueRef& value) = 0;
};

// What the validator checks of one entry of a record's own field list (such as a stored record's
// `VisitStore`, types/store-item.hpp), carried after the member:
//   v.Field("id", r.ID, common::FieldRules{"ID", "required"});
// The record's `DescribeRecord` then walks that list with `RuleFields`.
struct FieldRules {
  std::string_view Field;  // the member's own name
  std::string_view Rules;  // its rule text
};

// Declares to `fields` every entry of a field list that carries `FieldRules`, as
// `Field(own name, key, rules, member)`, in list order; entries without rules are not declared.
class RuleFields {
 public:
  explicit RuleFields(RecordFields& fields) : fields_(fields) {}

  template <class T, class... More>
  RuleFields& Field(std::string_view key, const T& member, const More&... more) {
    Declare(key, member, more...);
    return *this;
  }
  template <class T, class... More>
  RuleFields& OmitEmpty(std::string_view key, const T& member, const More&... more) {
    Declare(key, member, more...);
    return *this;
  }
  template <class T, class... More>
  RuleFields& StoreOnly(std::string_view key, const T& member, const More&... more) {
    Declare(key, member, more...);
    return *this;
  }
  template <class T, class... More>
  RuleFields& NotStored(std::string_view key, const T& member, const More&... more) {
    Declare(key, member, more...);
    return *this;
  }

 private:
  template <class T>
  void Declare(std::string_view, const T&) {}
  template <class T>
  void Declare(std::string_view key, const T& member, const FieldRules& rules) {
    fields_.Field(rules.Field, key, rules.Rules, member);
  }

  RecordFields& fields_;
};

namespace value_detail {

struct Ops {
  ValueRef::Kind kind;
  std::string (*text)(const void*);
  std::int64_t (*int_value)(const void*);
  std::uint64_t (*uint_value)(const void*);
  double (*float_value)(const void*);
  bool (*flag)(const void*);  // bool value, or "is zero" for a time
  ValueRef (*target)(const void*);
  std::size_t (*size)(const void*);
  ValueRef (*at)(const void*, std::size_t);
  void (*describe)(const void*, RecordFields&);
};

template <class T>
const T& As(const void* ptr) {
  return *static_cast<const T*>(ptr);
}

template <class T>
Ops MakeOps() {
  Ops ops{};
  if constexpr (kIsText<T> || IsCharArray<T>::value) {
    ops.kind = ValueRef::Kind::kText;
    ops.text = [](const void* p) -> std::string {
      if constexpr (HasRaw<T>::value) {
        return As<T>(p).Raw();
      } else if constexpr (IsCharArray<T>::value) {
        const T& chars = As<T>(p);
        return std::string(chars, strnlen(chars, sizeof(T)));
      } else if constexpr (std::is_pointer_v<T>) {
        const char* chars = As<T>(p);
        return chars == nullptr ? std::string() : std::string(chars);
      } else {
        return std::string(As<T>(p));
      }
    };
  } else if constexpr (std::is_same_v<T, bool>) {
    ops.kind = ValueRef::Kind::kBool;
    ops.flag = [](const void* p) { return As<T>(p); };
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    ops.kind = ValueRef::Kind::kInt;
    ops.int_value = [](const void* p) { return static_cast<std::int64_t>(As<T>(p)); };
  } else if constexpr (std::is_integral_v<T>) {
    ops.kind = ValueRef::Kind::kUint;
    ops.uint_value = [](const void* p) { return static_cast<std::uint64_t>(As<T>(p)); };
  } else if constexpr (std::is_floating_point_v<T>) {
    ops.kind = ValueRef::Kind::kFloat;
    ops.float_value = [](const void* p) { return static_cast<double>(As<T>(p)); };
  } else if constexpr (IsReference<T>::value) {
    ops.kind = ValueRef::Kind::kReference;
    ops.target = [](const void* p) -> ValueRef {
      const T& ref = As<T>(p);
      if (!ref) return ValueRef();
      return ValueRef(*ref);
    };
  } else if constexpr (IsList<T>::value) {
    static_assert(!std::is_same_v<T, std::vector<bool>>, "a list of flags has no element to refer to");
    ops.kind = ValueRef::Kind::kList;
    ops.size = [](const void* p) { return As<T>(p).size(); };
    ops.at = [](const void* p, std::size_t idx) { return ValueRef(As<T>(p)[idx]); };
  } else if constexpr (HasDescribe<T>::value) {
    ops.kind = ValueRef::Kind::kRecord;
    ops.describe = [](const void* p, RecordFields& fields) { DescribeRecord(fields, As<T>(p)); };
  } else if constexpr (HasIsZero<T>::value) {
    ops.kind = ValueRef::Kind::kTime;
    ops.flag = [](const void* p) { return static_cast<bool>(As<T>(p).IsZero()); };
  } else if constexpr (HasString<T>::value) {
    ops.kind = ValueRef::Kind::kText;
    ops.text = [](const void* p) { return std::string(As<T>(p).String()); };
  } else {
    static_assert(sizeof(T) == 0,
                  "the validator cannot view this type: give the record a DescribeRecord, or the value a "
                  "String() or IsZero() member");
  }
  return ops;
}

template <class T>
const Ops& OpsFor() {
  static const Ops kOps = MakeOps<T>();
  return kOps;
}

}  // namespace value_detail

}  // namespace corvantis::common
