// Fills every listed field of a record (its `VisitFields`, common/record-json.hpp) with a value
// of its own, none of them a zero value, so that a round trip through a writer and a reader shows
// any key the two do not share. Records inside are filled the same way; a list gets one element,
// an optional or a pointer a value. Fields a list marks `Loaded` stay empty: no reader reads them.
// Identifiers are decimal, so a test needs the scrambler set (support/scrambler.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/json-writer.hpp"
#include "common/type-traits.hpp"
#include "types/draft.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/time.hpp"

namespace corvantis::testing {

class RecordFiller {
 public:
  template <class T>
  RecordFiller& Field(std::string_view, T& member) {
    Fill(member);
    return *this;
  }
  template <class T>
  RecordFiller& OmitEmpty(std::string_view, T& member) {
    Fill(member);
    return *this;
  }
  RecordFiller& Any(std::string_view, common::JsonAny& member) {
    Fill(member);
    return *this;
  }
  template <class T>
  RecordFiller& Loaded(std::string_view, T&) {
    return *this;
  }

  template <class T>
  void Fill(T& member) {
    ++count_;
    if constexpr (std::is_same_v<T, std::string>) {
      member = "text " + std::to_string(count_);
    } else if constexpr (std::is_same_v<T, bool>) {
      member = true;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      member = count_;
    } else if constexpr (std::is_same_v<T, double>) {
      member = static_cast<double>(count_) + 0.5;
    } else if constexpr (std::is_same_v<T, types::ID>) {
      member = types::ID(std::to_string(1000 + count_));
    } else if constexpr (std::is_same_v<T, types::Time>) {
      member = *types::ParseTime("2026-03-04T05:06:" + std::to_string(10 + count_ % 50) + ".25Z");
    } else if constexpr (std::is_base_of_v<types::TextType<T>, T>) {
      member = T("VALUE_" + std::to_string(count_));
    } else if constexpr (std::is_same_v<T, common::JsonAny>) {
      member = common::JsonAny::object();
      member["key"] = "value " + std::to_string(count_);
    } else if constexpr (std::is_same_v<T, types::DraftEntityMeta>) {
      // Either a reference record or stored JSON; the JSON form is the one every entity can hold.
      common::JsonAny json = common::JsonAny::object();
      json["key"] = "value " + std::to_string(count_);
      member = types::DraftEntityMeta(std::move(json));
    } else if constexpr (common::IsOptional<T>::value) {
      member.emplace();
      Fill(*member);
    } else if constexpr (common::IsSharedPtr<T>::value) {
      member = std::make_shared<typename T::element_type>();
      Fill(*member);
    } else if constexpr (common::IsVector<T>::value) {
      member.resize(1);
      Fill(member.front());
    } else {
      VisitFields(member, *this);
    }
  }

 private:
  std::int64_t count_ = 0;
};

// `T` with every listed field filled.
template <class T>
T Filled() {
  T record{};
  RecordFiller filler;
  filler.Fill(record);
  return record;
}

}  // namespace corvantis::testing
