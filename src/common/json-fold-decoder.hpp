// A strict decoder of documents from outside into records, walking each record's field list
// (common/record-json.hpp) under its own key rule: a document key matches a listed key ASCII
// case-insensitively, the first listed key it matches takes it, and of several document keys
// matching one field the last wins; unknown keys are ignored; null reads as the zero value (an
// empty text, false, 0, an empty list, a reset optional or pointer, a blank record). A value of
// the wrong kind fails the decode with the path of the value that caused it.
//
// Texts, flags, whole numbers (`std::int64_t`), numbers (`double`), times (RFC 3339 text),
// optionals, shared pointers, vectors and records with a `VisitFields` are known here. Any other
// member type is decoded by a hook found by argument-dependent lookup beside the type:
//
//   void DecodeFoldValue(common::FoldDecoder& decoder, const common::FoldDocument& value, ID& out);
//
// which reads `value` into `out` or calls `decoder.WrongKind` / `decoder.Fail`.
//
// Use this for a document from outside that must decode strictly into records (the system's own
// export document); JSON this program wrote is read with common/record-json.hpp, and documents
// read by paths, never failing on odd input, with common/json-path.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "common/time.hpp"
#include "common/type-traits.hpp"

namespace corvantis::common {

// A parsed document that keeps every member of an object, repeated keys included, in document
// order.
using FoldDocument = nlohmann::ordered_json;

// Parses `bytes` into a document; objects and arrays nested deeper than `max_depth` fail it. The
// failure texts start "invalid JSON".
Result<FoldDocument> ParseFoldDocument(std::string_view bytes, int max_depth);

// True when `a` and `b` are equal with ASCII letters compared without case.
bool EqualFoldAscii(std::string_view a, std::string_view b);

class FoldDecoder;

template <class T>
concept HasFoldHook = requires(FoldDecoder& decoder, const FoldDocument& value, T& out) {
  DecodeFoldValue(decoder, value, out);
};

// Walks a parsed document into a record. The first failure is kept with the path of the value
// that caused it, and everything after it is skipped.
class FoldDecoder {
 public:
  template <class T>
  void Decode(const FoldDocument& value, T& out) {
    if (failed()) return;
    if constexpr (std::is_same_v<T, std::string>) {
      if (value.is_null()) {
        out.clear();
      } else if (value.is_string()) {
        out = value.get_ref<const std::string&>();
      } else {
        WrongKind(value, "text");
      }
    } else if constexpr (std::is_same_v<T, bool>) {
      if (value.is_null()) {
        out = false;
      } else if (value.is_boolean()) {
        out = value.get<bool>();
      } else {
        WrongKind(value, "a flag");
      }
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      DecodeWholeNumber(value, out);
    } else if constexpr (std::is_same_v<T, double>) {
      if (value.is_null()) {
        out = 0;
      } else if (value.is_number()) {
        out = value.get<double>();
      } else {
        WrongKind(value, "a number");
      }
    } else if constexpr (std::is_same_v<T, Time>) {
      DecodeTime(value, out);
    } else if constexpr (IsOptional<T>::value) {
      if (value.is_null()) {
        out.reset();
        return;
      }
      typename T::value_type inner{};
      Decode(value, inner);
      if (!failed()) out = std::move(inner);
    } else if constexpr (IsSharedPtr<T>::value) {
      if (value.is_null()) {
        out.reset();
        return;
      }
      auto inner = std::make_shared<typename T::element_type>();
      Decode(value, *inner);
      if (!failed()) out = std::move(inner);
    } else if constexpr (IsVector<T>::value) {
      DecodeList(value, out);
    } else if constexpr (HasFoldHook<T>) {
      DecodeFoldValue(*this, value, out);
    } else {
      DecodeRecord(value, out);
    }
  }

  bool failed() const { return !failure_.IsNone(); }
  const Failure& failure() const { return failure_; }

  // "cannot read <kind of value> as <wanted>", at the current path.
  void WrongKind(const FoldDocument& value, std::string_view wanted);
  // Fails the decode with `reason` at the current path; only the first failure is kept.
  void Fail(const std::string& reason);

 private:
  // One document member offered to every key of a record; the first key it matches takes it.
  class Member {
   public:
    Member(FoldDecoder& decoder, std::string_view key, const FoldDocument& value)
        : decoder_(decoder), key_(key), value_(value) {}

    template <class T>
    Member& Field(std::string_view name, T& field) {
      if (matched_ || !EqualFoldAscii(name, key_)) return *this;
      matched_ = true;
      decoder_.path_.push_back(std::string(".") + std::string(name));
      decoder_.Decode(value_, field);
      decoder_.path_.pop_back();
      return *this;
    }
    template <class T>
    Member& OmitEmpty(std::string_view name, T& field) {
      return Field(name, field);
    }
    // Records loaded beside a record are not part of a document.
    template <class T>
    Member& Loaded(std::string_view, T&) {
      return *this;
    }

   private:
    FoldDecoder& decoder_;
    std::string_view key_;
    const FoldDocument& value_;
    bool matched_ = false;
  };

  using Members = FoldDocument::object_t::Container;

  template <class T>
  void DecodeList(const FoldDocument& value, std::vector<T>& out) {
    out.clear();
    if (value.is_null()) return;
    if (!value.is_array()) {
      WrongKind(value, "a list");
      return;
    }
    std::size_t idx = 0;
    for (const FoldDocument& element : value) {
      // The writer never writes a null element; one is skipped rather than read as a blank record.
      if (!element.is_null()) {
        PushIndex(idx);
        T item{};
        Decode(element, item);
        path_.pop_back();
        if (failed()) return;
        out.push_back(std::move(item));
      }
      ++idx;
    }
  }

  template <class R>
  void DecodeRecord(const FoldDocument& value, R& record) {
    if (value.is_null()) {
      record = R{};
      return;
    }
    if (!value.is_object()) {
      WrongKind(value, "a record");
      return;
    }
    // Every member in document order, so that of several keys matching one field the last wins.
    const auto& members = static_cast<const Members&>(value.get_ref<const FoldDocument::object_t&>());
    for (const auto& [key, member_value] : members) {
      Member member(*this, key, member_value);
      VisitFields(record, member);
      if (failed()) return;
    }
  }

  void DecodeWholeNumber(const FoldDocument& value, std::int64_t& out);
  // RFC 3339 text with at most nine fraction digits.
  void DecodeTime(const FoldDocument& value, Time& out);
  void PushIndex(std::size_t idx);

  std::vector<std::string> path_;
  Failure failure_;
};

// Decodes a whole document into `out`: parsed with `ParseFoldDocument`, then walked.
template <class T>
Failure DecodeFoldDocument(std::string_view bytes, int max_depth, T& out) {
  auto document = ParseFoldDocument(bytes, max_depth);
  if (!document) return document.error();
  FoldDecoder decoder;
  decoder.Decode(*document, out);
  return decoder.failure();
}

}  // namespace corvantis::common
