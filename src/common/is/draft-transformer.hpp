// The transform between texts with placeholders and the rich-text drafts that stored steps keep.
//
// A draft has one block per line. In a block's text every placeholder is shown by its key alone
// and marked by an entity range (byte offset, byte length, entity number) that points to an
// immutable entity in the draft's entity map: "global", "random", "template" or "reference".
// "%" placeholders are no entities: they stay in the text as written. Going back, each range is
// replaced by the placeholder text its entity describes and the lines are joined by LF.
//
// Drafts are read back from storage, so every range is checked against its block's text before it
// is used. Block keys and reference identifiers come from the process-wide random generator.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.hpp"
#include "common/is/interpolated-string.hpp"
#include "common/is/placeholder.hpp"
#include "common/result.hpp"
#include "randoms/randoms.hpp"
#include "types/draft.hpp"

namespace corvantis::common::is {

struct DraftTransformerOptions {
  // Passed on to the interpolated strings: random placeholders without identifier get ten digits.
  bool SetRandomIDs = false;
  // Passed on: identifiers by prefixed key for the other placeholders; null when there are none.
  std::shared_ptr<const std::map<std::string, std::string>> PlaceholderIDs;
};

// What `ToDraft` gives: the draft and the interpolated string of each line, in line order.
struct DraftConversion {
  types::DraftState Draft;
  std::vector<XInterpolatedString::Ref> Strings;
};

// What `ToDraftBlock` gives: the block (all range keys 0), the entity of each range (entity i
// belongs to range i) and the line's interpolated string.
struct DraftBlockConversion {
  std::shared_ptr<types::DraftBlock> Block;
  std::vector<std::shared_ptr<types::DraftEntity>> Entities;
  XInterpolatedString::Ref String;
};

class DraftTransformer {
 public:
  // `rnd` gives the identifiers of reference entities; use `NewDraftTransformer` for the system's.
  DraftTransformer(DraftTransformerOptions options, std::shared_ptr<randoms::IRandom> rnd);

  // Text to draft

  // One block per line: with `multiline`, CR LF and lone CR count as LF and the text is split at
  // every LF (so "" and a text ending in a line break end with an empty block); without it, every
  // CR and LF is removed and the text is one line. Entity numbers run 0, 1, 2 … over the whole
  // draft; the entity map is always present. The first failing line fails the whole transform.
  Result<DraftConversion> ToDraft(std::string_view source, bool multiline);
  // One line. Fails with a placeholder's own `Validate()` failure, with
  // `ErrDraftTransformerEmptyPlaceholderKey` for a placeholder without key (its range would have
  // no length and could never be read back), with the entity failures, or with the position
  // failures of `ReplacePlaceholder`. When several placeholders fail, the one furthest right wins.
  Result<DraftBlockConversion> ToDraftBlock(std::string_view line);
  // Key 0, offset `Offset()`, length the byte length of `Key()`.
  static Result<types::DraftEntityRange> ToEntityRange(const XPlaceholder::Ref& placeholder);
  // By type: "$" random or template, none global, "@" reference; other types fail with
  // "ERR_DRAFT_TRANSFORMER: provided placeholder type is not supported: type=<type>".
  Result<types::DraftEntity> ToEntity(const XPlaceholder::Ref& placeholder);
  // A template (data.id the identifier as written, or empty) or a random value (data.type the
  // lower-cased key, data.id the identifier as written or else the lower-cased key).
  static Result<types::DraftEntity> ToRandomEntity(const XPlaceholder::Ref& placeholder);
  // data.id the identifier as written, or empty.
  static Result<types::DraftEntity> ToGlobalEntity(const XPlaceholder::Ref& placeholder);
  // The metadata from the options "step-index" (required, not negative), "path", "segment" and
  // "missing-value" (required, from their fixed lists) and "default-value"; data.id ten fresh
  // digits 1 to 9 (an "_id" option is not used).
  Result<types::DraftEntity> ToReferenceEntity(const XPlaceholder::Ref& placeholder);
  // `text` with the placeholder's bytes (`Offset()`, `Length()`) replaced by its key; the bytes
  // replaced are not compared. Fails when the placeholder does not lie within `text`.
  static Result<std::string> ReplacePlaceholder(std::string_view text, const XPlaceholder::Ref& placeholder);

  // Draft to text

  // The blocks' texts joined by LF; an absent draft fails with `ErrDraftTransformerNilDraft`, and
  // the first failing block fails the whole transform.
  static Result<std::string> FromDraft(const types::DraftState* source);
  // One block with the draft's entity map (absent: no entities). A block without ranges gives its
  // text unchanged; otherwise the ranges are replaced from the highest offset down, each checked
  // against the text as it is at its turn.
  static Result<std::string> BlockToString(const types::DraftBlock& block,
                                           const std::map<std::int64_t, std::shared_ptr<types::DraftEntity>>* entities);
  // "{{<type character><key><options>}}" for the range of `text` and its entity.
  static Result<std::string> EntityToPlaceholder(std::string_view text, const types::DraftEntityRange* range,
                                                 const types::DraftEntity* entity);
  // The range's bytes of `text`. "vault:" keys stay whole; a key in the older marked form "{", one
  // of g, r, t, ":", a name, "}" gives the name (an empty name fails); every other key stays whole.
  static Result<std::string> ToPlaceholderKey(std::string_view text, const types::DraftEntityRange* range);
  // Empty, or beginning with "=", by the entity's kind.
  static Result<std::string> ToPlaceholderOptions(const types::DraftEntity& entity);
  // Always empty: a global's identifier is not written back.
  static Result<std::string> ToGlobalOptions(const types::DraftEntity& entity);
  // Always empty.
  static Result<std::string> ToRandomOptions(const types::DraftEntity& entity);
  // "=_id:<data.id>" (not escaped), or empty without an identifier.
  static Result<std::string> ToTemplateOptions(const types::DraftEntity& entity);
  // "=step-index:<n>,segment:<s>,path:<p>,missing-value:<m>,default-value:<d>" from data.meta,
  // path and default value escaped; the entity's identifier is not written.
  static Result<std::string> ToReferenceOptions(const types::DraftEntity& entity);
  // In order: absent range, offset negative or past `text_length`, length not positive, range
  // reaching past `text_length`. Each failure is the error value itself.
  static Failure ValidateEntityRange(std::int64_t text_length, const types::DraftEntityRange* range);
  // `text` with the range's bytes replaced by `placeholder`, after `ValidateEntityRange`.
  static Result<std::string> ReplaceEntityRange(std::string_view text, const types::DraftEntityRange* range,
                                                std::string_view placeholder);

 private:
  DraftTransformerOptions options_;
  std::shared_ptr<randoms::IRandom> rnd_;
};

// A transformer with `options` and the system's random source.
DraftTransformer NewDraftTransformer(DraftTransformerOptions options);

// Error values, made once on first use; each one over `ErrDraftTransformer` ("ERR_DRAFT_TRANSFORMER")
// has the text "ERR_DRAFT_TRANSFORMER: <message>", and failures that add detail wrap the value, so
// `Is` finds the value and the base.
const Failure& ErrDraftTransformer();
const Failure& ErrDraftTransformerUnsupportedLegacyType();
const Failure& ErrDraftTransformerUnsupportedType();
const Failure& ErrDraftTransformerNilDraft();
const Failure& ErrDraftTransformerNilEntity();
const Failure& ErrDraftTransformerNilMeta();
const Failure& ErrDraftTransformerInvalidMeta();
const Failure& ErrDraftTransformerInvalidStepIndex();
const Failure& ErrDraftTransformerMissingPath();
const Failure& ErrDraftTransformerMissingSegment();
const Failure& ErrDraftTransformerInvalidSegment();
const Failure& ErrDraftTransformerMissingMissingValueAct();
const Failure& ErrDraftTransformerInvalidMissingValueAct();
const Failure& ErrDraftTransformerEmptyPlaceholderKey();
const Failure& ErrDraftTransformerNilEntityRange();
const Failure& ErrDraftTransformerInvalidOffset();
const Failure& ErrDraftTransformerInvalidLength();
const Failure& ErrDraftTransformerMissingEntity();

// The reference metadata of an entity's meta: the record as it is, or a JSON object whose names
// match the record's fields without regard to case (other names ignored, null leaves a field
// empty). stepIndex takes a number, a fraction truncated toward zero; the other fields take texts.
// Anything else fails with `ErrDraftTransformerInvalidMeta`; the absent meta with
// `ErrDraftTransformerNilMeta`.
Result<types::DraftEntityReferenceMetadata> DecodeReferenceMetadata(const types::DraftEntityMeta& meta);

}  // namespace corvantis::common::is
