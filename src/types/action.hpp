// `Action`: the interface of a step's actions (authentication setters, global setters, scenario
// runs and references to reusable actions). A step lists its actions as `std::shared_ptr<Action>`;
// the JSON writer writes the record behind each one, and an empty pointer as null. The six records
// behind the interface are in actions.hpp.
#pragma once

#include "types/id.hpp"
#include "types/store-item.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

class Action {
 public:
  virtual ~Action() = default;

  // The action record's own identifier.
  virtual types::ID ActionID() const = 0;
  // Marks the record as an action; does nothing.
  virtual void IsAction() const = 0;
  // True when the record's deletion time is not the zero time.
  virtual bool IsDeleted() const = 0;
  // True when the action belongs to no step (its step identifier is empty or "0").
  virtual bool IsReusable() const = 0;
  // The identifier of the step the action belongs to.
  virtual types::ID ParentStepID() const = 0;

  // Writes the record behind the interface as a JSON object with its own keys.
  virtual void WriteRecord(common::JsonWriter& writer) const = 0;
  // The record as the action store keeps it (an item of the table "actions", keyed by
  // "workspaceId" and "id"); see store-item.hpp for what the store codec does with it.
  virtual StoreItem ToStoreItem() const = 0;

 protected:
  Action() = default;
  Action(const Action&) = default;
  Action& operator=(const Action&) = default;
};

// The record behind `action`, written through `Action::WriteRecord`.
inline void WriteJson(common::JsonWriter& writer, const Action& action) { action.WriteRecord(writer); }

}  // namespace corvantis::types
