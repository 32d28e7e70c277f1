// Type traits the generic record code shares: what kind of container or reference a member is, and
// `MaybeConst`, which lets one field list serve a record and its const form.
//
// Use these rather than writing another `IsVector` beside the code that needs one: the record
// validator (record-fields.hpp), the record JSON helpers (record-json.hpp) and the document
// decoder (json-fold-decoder.hpp) all take their traits from here.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace corvantis::common {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// A value that may refer to nothing: optionals, smart pointers and plain pointers (a `char`
// pointer is a text, not a reference).
template <class T>
struct IsReference : std::bool_constant<IsOptional<T>::value || IsSharedPtr<T>::value> {};
template <class T, class D>
struct IsReference<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct IsReference<T*> : std::bool_constant<!std::is_same_v<std::remove_cv_t<T>, char>> {};

// A list of elements: vectors and fixed-size arrays.
template <class T>
struct IsList : IsVector<T> {};
template <class T, std::size_t N>
struct IsList<std::array<T, N>> : std::true_type {};

// `R` is the record `T`, const or not: a field list declared as
//   template <MaybeConst<Header> R, class V> void VisitFields(R& r, V& v);
// serves the writer (a const record) and the readers (a record to fill) alike.
template <class R, class T>
concept MaybeConst = std::is_same_v<std::remove_const_t<R>, T>;

}  // namespace corvantis::common
