// `ValueRef`, the type-erased view of a value that the record validator walks.

#include "common/record-fields.hpp"

#include <cmath>
#include <limits>

namespace corvantis::common {
namespace {

// `value` as an integer of type `T`, cut off at the type's bounds (a plain cast of an
// out-of-range floating-point number is undefined); 0 for not a number.
template <class T>
T ClampToInt(double value) {
  // NaN makes both comparisons below false, so without this test it would reach the cast.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  // The 64-bit maximum has no exact double: for int64 it rounds up to 2^63, one past the largest
  // value. Hence >= and not >, since 2^63 itself would not fit the cast.
  if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

}  // namespace

// A view without an operations table is absent. The accessors below check the kind before they use
// `ops_`, so calling them on an empty view is harmless.
ValueRef::Kind ValueRef::kind() const { return ops_ == nullptr ? Kind::kAbsent : ops_->kind; }

ValueRef ValueRef::Target() const {
  if (kind() != Kind::kReference) return ValueRef();
  return ops_->target(ptr_);
}

ValueRef ValueRef::Resolved() const {
  // Follows references one step at a time, so a reference to a reference to a number takes two;
  // any other view comes back unchanged.
  ValueRef current = *this;
  while (current.kind() == Kind::kReference) current = current.Target();
  return current;
}

std::string ValueRef::Text() const { return kind() == Kind::kText ? ops_->text(ptr_) : std::string(); }

std::int64_t ValueRef::Int() const {
  switch (kind()) {
    case Kind::kInt:
      return ops_->int_value(ptr_);
    case Kind::kUint:
      return static_cast<std::int64_t>(ops_->uint_value(ptr_));
    case Kind::kFloat:
      return ClampToInt<std::int64_t>(ops_->float_value(ptr_));
    default:
      return 0;
  }
}

std::uint64_t ValueRef::Uint() const {
  switch (kind()) {
    case Kind::kInt:
      // Integers wrap while floating-point numbers are clamped: -1 gives 18446744073709551615
      // here, but -1.0 gives 0.
      return static_cast<std::uint64_t>(ops_->int_value(ptr_));
    case Kind::kUint:
      return ops_->uint_value(ptr_);
    case Kind::kFloat:
      return ClampToInt<std::uint64_t>(ops_->float_value(ptr_));
    default:
      return 0;
  }
}

double ValueRef::Float() const {
  switch (kind()) {
    case Kind::kInt:
      // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
      return static_cast<double>(ops_->int_value(ptr_));
    case Kind::kUint:
      return static_cast<double>(ops_->uint_value(ptr_));
    case Kind::kFloat:
      return ops_->float_value(ptr_);
    default:
      return 0;
  }
}

// `flag` serves both this and `IsZeroTime`; the kind decides what it means.
bool ValueRef::Bool() const { return kind() == Kind::kBool && ops_->flag(ptr_); }

bool ValueRef::IsZeroTime() const { return kind() == Kind::kTime && ops_->flag(ptr_); }

std::size_t ValueRef::Size() const { return kind() == Kind::kList ? ops_->size(ptr_) : 0; }

ValueRef ValueRef::At(std::size_t idx) const {
  // `Size` is 0 for anything but a list, so this one test also turns away other kinds.
  if (idx >= Size()) return ValueRef();
  return ops_->at(ptr_, idx);
}

void ValueRef::Describe(RecordFields& fields) const {
  // For other kinds `fields` is left untouched.
  if (kind() == Kind::kRecord) ops_->describe(ptr_, fields);
}

std::string_view ValueRef::KindName() const {
  switch (kind()) {
    case Kind::kAbsent:
      return "no value";
    case Kind::kReference:
      return IsNull() ? "a null reference" : "a reference";
    case Kind::kText:
      return "a text";
    case Kind::kInt:
    case Kind::kUint:
    case Kind::kFloat:
      return "a number";
    case Kind::kBool:
      return "a flag";
    case Kind::kTime:
      return "a time";
    case Kind::kList:
      return "a list";
    case Kind::kRecord:
      return "a record";
  }
  // With no default case above, compilers can warn when a new kind lacks a name.
  return "a value";
}

}  // namespace corvantis::common
