// The transform between texts with placeholders and rich-text drafts, both ways, and its errors.

#include "common/is/draft-transformer.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "common/common.hpp"
#include "common/string.hpp"
#include "common/unicode.hpp"

namespace corvantis::common::is {
namespace {

using types::DraftBlock;
using types::DraftEntity;
using types::DraftEntityRange;
using types::DraftEntityReferenceMetadata;

// Every block that ToDraftBlock makes carries this type. BlockToString never looks at a block's
// type, so it has no effect on the way back to text.
constexpr std::string_view kBlockType = "unstyled";
constexpr long long kBlockKeyLength = 5;
constexpr std::string_view kImmutable = "IMMUTABLE";
constexpr std::int64_t kReferenceIDLength = 10;
// The pool holds no zero, so a drawn identifier is ten digits from 1 to 9 and reads the same as
// text or as a number.
constexpr std::string_view kReferenceIDPool = "123456789";
constexpr std::string_view kVaultPrefix = "vault:";

// The options of a reference placeholder, as written in its text.
constexpr std::string_view kStepIndexOption = "step-index";
constexpr std::string_view kSegmentOption = "segment";
constexpr std::string_view kPathOption = "path";
constexpr std::string_view kMissingValueOption = "missing-value";
constexpr std::string_view kDefaultValueOption = "default-value";

// Every value, made together on first use; the base comes before the values over it.
struct DraftTransformerErrors {
  // Members are initialised in the order they are declared, so this one must stay first: each
  // value below wraps it while being built, and would otherwise read a member that does not exist
  // yet.
  Failure DraftTransformer = Failure::New("ERR_DRAFT_TRANSFORMER");
  Failure UnsupportedLegacyType = Errorf("%w: provided legacy type is not supported", DraftTransformer);
  Failure UnsupportedType = Errorf("%w: provided placeholder type is not supported", DraftTransformer);
  Failure NilDraft = Errorf("%w: provided draft struct is nil", DraftTransformer);
  Failure NilEntity = Errorf("%w: provided entity struct is nil", DraftTransformer);
  Failure NilMeta = Errorf("%w: provided meta field is nil", DraftTransformer);
  Failure InvalidMeta = Errorf("%w: provided meta is invalid", DraftTransformer);
  Failure InvalidStepIndex = Errorf("%w: provided `StepIndex` is invalid", DraftTransformer);
  Failure MissingPath = Errorf("%w: missing `Path`", DraftTransformer);
  Failure MissingSegment = Errorf("%w: missing `Segment`", DraftTransformer);
  Failure InvalidSegment = Errorf("%w: invaild `Segment`", DraftTransformer);
  Failure MissingMissingValueAct = Errorf("%w: missing `MissingValue`", DraftTransformer);
  Failure InvalidMissingValueAct = Errorf("%w: invaild `MissingValue`", DraftTransformer);
  Failure EmptyPlaceholderKey = Errorf("%w: extracted placeholder key is empty", DraftTransformer);
  Failure NilEntityRange = Errorf("%w: a nil entity range was provided", DraftTransformer);
  Failure InvalidOffset = Errorf("%w: an invalid offset within an entity range was provided", DraftTransformer);
  Failure InvalidLength = Errorf("%w: an invalid length within an entity range was provided", DraftTransformer);
  Failure MissingEntity = Errorf("%w: entity is missing", DraftTransformer);
};

// A function-local static is built on the first call, once even with several threads, so code that
// runs during static initialisation elsewhere still gets complete values.
const DraftTransformerErrors& Values() {
  static const DraftTransformerErrors values;
  return values;
}

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The segment and missing-value checks shared by both directions; `segment_name` and
// `missing_value_name` name the values in the messages as the caller spells them.
Failure CheckSegmentAndMissingValue(std::string_view segment, std::string_view segment_name,
                                    std::string_view missing_value, std::string_view missing_value_name) {
  // The segment is checked in full before the missing value, so a placeholder with both wrong
  // reports the segment. An empty value counts as missing and gets its own error; only an unknown
  // one is printed.
  if (segment.empty()) return ErrDraftTransformerMissingSegment();
  if (!OneOf(AllHTTPRequestSegments, segment)) {
    return Errorf("%w. %s=%s", ErrDraftTransformerInvalidSegment(), segment_name, segment);
  }
  if (missing_value.empty()) return ErrDraftTransformerMissingMissingValueAct();
  // The match is exact and case counts, so a listed value written in other letter case is refused.
  if (!OneOf(AllMissingValueActs, missing_value)) {
    return Errorf("%w. %s=%s", ErrDraftTransformerInvalidMissingValueAct(), missing_value_name, missing_value);
  }
  return {};
}

// Where a placeholder lies in `text`, checked without overflow: start <= size, 0 <= length and
// start + length <= size.
Failure CheckPlaceholderPosition(std::string_view text, const XPlaceholder& placeholder) {
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  const std::int64_t start = placeholder.Offset();
  if (start < 0 || start > size) return Errorf("%w. offset=%d", ErrDraftTransformerInvalidOffset(), start);
  const std::int64_t length = placeholder.Length();
  // `start` is already known to lie in 0..size, so the subtraction cannot go below zero. With size
  // 10 and start 7, a length of 3 passes and 4 is refused; a length of 0 passes, even at the very
  // end.
  if (length < 0 || length > size - start) {
    // The end is only printed; it saturates rather than overflow.
    const std::int64_t end =
        length > std::numeric_limits<std::int64_t>::max() - start ? std::numeric_limits<std::int64_t>::max() : start + length;
    return Errorf("%w. offset=%d, length=%d, end=%d", ErrDraftTransformerInvalidLength(), start, size, end);
  }
  return {};
}

Result<DraftEntity> NilPlaceholder() { return ErrPlaceholderIsNil(); }

// Sets what all entity kinds share; the caller fills `Data` with what its own kind needs.
DraftEntity NewEntity(std::string_view type) {
  DraftEntity entity;
  entity.Type = std::string(type);
  entity.Mutability = std::string(kImmutable);
  return entity;
}

std::string OptionValue(const XPlaceholderOptions& options, std::string_view name) {
  // An option that is absent and one that is present but empty both come back as empty text, so a
  // caller's single test for empty covers both.
  const auto option = options.Get(name);
  return option == nullptr ? std::string() : option->Value();
}

// The older marked form of a key: "{", one of g, r, t, ":", a name, "}".
bool IsMarkedKey(std::string_view key) {
  // The size test comes first and keeps the indexing in bounds. The shortest match is "{g:}",
  // whose name is empty; ToPlaceholderKey refuses that case itself.
  return key.size() >= 4 && key.front() == '{' && (key[1] == 'g' || key[1] == 'r' || key[1] == 't') && key[2] == ':' &&
         key.back() == '}';
}

// `a` and `b` equal once ASCII letters are folded.
bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t idx = 0; idx < a.size(); ++idx) {
    // Only A to Z are folded and every other byte is compared as it is, so the result does not
    // depend on the locale, and letters outside ASCII must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[idx]) != lower(b[idx])) return false;
  }
  return true;
}

// The member for a field: the exact name first, else the first name equal without regard to case.
const common::JsonAny* FindMember(const common::JsonAny& object, std::string_view field) {
  // An exact name wins even when its value is null and a differently cased twin holds a real
  // value. The returned pointer leads into `object`, so it must not outlive it.
  if (const auto exact = object.find(field); exact != object.end()) return &*exact;
  // This lets metadata stored as "stepIndex" fill the field asked for as "StepIndex".
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (EqualFold(it.key(), field)) return &*it;
  }
  return nullptr;
}

// A number as an integer field: fractions truncated toward zero, values outside 64 bits refused.
bool ToStepIndex(const common::JsonAny& value, std::int64_t& out) {
  // The JSON library reports unsigned numbers as integers too, so they are excluded here and get
  // their own range check below.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    out = value.get<std::int64_t>();
    return true;
  }
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // 9223372036854775807 still fits; one more would turn negative in the cast, so it is refused.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(number);
    return true;
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // 2^63 is exactly representable; anything from it up, below -2^63, or NaN does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // Written as a negated range because both comparisons are false for NaN, which is thereby
    // refused too. The test must come before the cast, since casting a double that does not fit is
    // undefined behaviour.
    if (!(number >= -kLimit && number < kLimit)) return false;
    // 2.9 becomes 2 and -0.5 becomes 0, so a small negative fraction passes the later test for a
    // negative index.
    out = static_cast<std::int64_t>(number);
    return true;
  }
  // Booleans, arrays, objects and strings end up here, even a string such as "3" that spells a
  // number.
  return false;
}

// The entity stored under `key`, or null when there is none (a stored null entity is returned as
// the null it is).
const std::shared_ptr<DraftEntity>* Find(const std::map<std::int64_t, std::shared_ptr<DraftEntity>>& entities,
                                         std::int64_t key) {
  // The result has two levels: a null pointer means the key is absent, while a pointer to a null
  // shared_ptr means a null entity is stored. BlockToString reports the first as a missing entity,
  // and EntityToPlaceholder the second as a nil one.
  const auto found = entities.find(key);
  return found == entities.end() ? nullptr : &found->second;
}

Failure InvalidMeta(const common::JsonAny& meta) {
  // A readable print of what was stored; bytes that are no UTF-8 are replaced rather than refused.
  return Errorf("%w. meta=%s", ErrDraftTransformerInvalidMeta(),
                meta.dump(-1, ' ', false, common::JsonAny::error_handler_t::replace));
}

}  // namespace

const Failure& ErrDraftTransformer() { return Values().DraftTransformer; }
const Failure& ErrDraftTransformerUnsupportedLegacyType() { return Values().UnsupportedLegacyType; }
const Failure& ErrDraftTransformerUnsupportedType() { return Values().UnsupportedType; }
const Failure& ErrDraftTransformerNilDraft() { return Values().NilDraft; }
const Failure& ErrDraftTransformerNilEntity() { return Values().NilEntity; }
const Failure& ErrDraftTransformerNilMeta() { return Values().NilMeta; }
const Failure& ErrDraftTransformerInvalidMeta() { return Values().InvalidMeta; }
const Failure& ErrDraftTransformerInvalidStepIndex() { return Values().InvalidStepIndex; }
const Failure& ErrDraftTransformerMissingPath() { return Values().MissingPath; }
const Failure& ErrDraftTransformerMissingSegment() { return Values().MissingSegment; }
const Failure& ErrDraftTransformerInvalidSegment() { return Values().InvalidSegment; }
const Failure& ErrDraftTransformerMissingMissingValueAct() { return Values().MissingMissingValueAct; }
const Failure& ErrDraftTransformerInvalidMissingValueAct() { return Values().InvalidMissingValueAct; }
const Failure& ErrDraftTransformerEmptyPlaceholderKey() { return Values().EmptyPlaceholderKey; }
const Failure& ErrDraftTransformerNilEntityRange() { return Values().NilEntityRange; }
const Failure& ErrDraftTransformerInvalidOffset() { return Values().InvalidOffset; }
const Failure& ErrDraftTransformerInvalidLength() { return Values().InvalidLength; }
const Failure& ErrDraftTransformerMissingEntity() { return Values().MissingEntity; }

// Metadata comes in two forms: the typed struct that ToReferenceEntity stores, or raw JSON. Both
// end as the same struct. Only kinds and number sizes are checked here; whether the values make
// sense is left to ToReferenceOptions.
Result<DraftEntityReferenceMetadata> DecodeReferenceMetadata(const types::DraftEntityMeta& meta) {
  if (const auto* reference = meta.Reference()) return *reference;
  // Dereferenced without a test, which relies on the metadata holding JSON whenever it holds no
  // typed reference.
  const common::JsonAny& json = *meta.Json();
  // Null has its own error, apart from the one for JSON of the wrong kind such as a string or an
  // array.
  if (json.is_null()) return ErrDraftTransformerNilMeta();
  if (!json.is_object()) return InvalidMeta(json);
  DraftEntityReferenceMetadata decoded;
  // An absent or null member leaves the field at its default rather than failing.
  if (const auto* step_index = FindMember(json, "StepIndex"); step_index != nullptr && !step_index->is_null()) {
    if (!ToStepIndex(*step_index, decoded.StepIndex)) return InvalidMeta(json);
  }
  const std::pair<std::string_view, std::string*> texts[] = {{"Segment", &decoded.Segment},
                                                             {"Path", &decoded.Path},
                                                             {"MissingValue", &decoded.MissingValue},
                                                             {"DefaultValue", &decoded.DefaultValue}};
  // The four texts follow one rule: absent or null leaves the field as it is, a string is copied,
  // and anything else fails the whole metadata with the full JSON in the message.
  for (const auto& [field, out] : texts) {
    const auto* value = FindMember(json, field);
    if (value == nullptr || value->is_null()) continue;
    if (!value->is_string()) return InvalidMeta(json);
    *out = value->get<std::string>();
  }
  return decoded;
}

// DraftTransformer

DraftTransformer NewDraftTransformer(DraftTransformerOptions options) {
  return DraftTransformer(std::move(options), std::make_shared<randoms::Random>());
}

// `rnd` must not be null: ToReferenceEntity calls it without a test to draw identifiers.
DraftTransformer::DraftTransformer(DraftTransformerOptions options, std::shared_ptr<randoms::IRandom> rnd)
    : options_(std::move(options)), rnd_(std::move(rnd)) {}

// Splits the source into lines, turns each into a block through ToDraftBlock, then numbers the
// entities across the whole draft. The first line that fails ends the conversion, and nothing of
// the earlier lines is returned.
Result<DraftConversion> DraftTransformer::ToDraft(std::string_view source, bool multiline) {
  std::vector<std::string> lines;
  if (multiline) {
    // The loop below splits at '\n' alone, so other forms of line break have to be normalised
    // before it.
    const std::string text = NormaliseNewline(source);
    std::size_t start = 0;
    // A text with n line feeds gives n + 1 lines: "a\n" gives "a" and an empty line, and an empty
    // text gives one empty line. FromDraft joins blocks with one '\n' each, so the line count
    // survives a round trip.
    while (true) {
      const std::size_t end = text.find('\n', start);
      if (end == std::string::npos) {
        lines.push_back(text.substr(start));
        break;
      }
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  } else {
    // Single-line mode makes exactly one block, whatever the source holds.
    lines.push_back(RemoveNewline(source));
  }

  DraftConversion conversion;
  // Both containers are created at once, so a draft without placeholders has an empty entity map
  // rather than an absent one.
  auto& blocks = conversion.Draft.Blocks.emplace();
  auto& entities = conversion.Draft.EntityMap.emplace();
  // The counter is not reset per line because all blocks share one entity map. If the first line
  // has two placeholders they get keys 0 and 1, and the next line starts at 2; restarting would
  // overwrite earlier entities.
  std::int64_t counter = 0;
  for (const auto& line : lines) {
    auto block = ToDraftBlock(line);
    if (!block) return block.error();
    if (block->Block->EntityRanges) {
      auto& ranges = *block->Block->EntityRanges;
      // ToDraftBlock returns ranges and entities in equal number and in the same order, so one
      // index pairs them. The key written here replaces the 0 that ToEntityRange left.
      for (std::size_t range_idx = 0; range_idx < ranges.size(); ++range_idx) {
        ranges[range_idx]->Key = counter;
        entities[counter] = block->Entities[range_idx];
        ++counter;
      }
    }
    // Blocks and Strings grow together, so the same index in both belongs to the same line.
    blocks.push_back(std::move(block->Block));
    conversion.Strings.push_back(std::move(block->String));
  }
  return conversion;
}

// Works in two passes over the placeholders: from right to left to check them and make their
// entities, then from left to right to build the text and the ranges. Range keys are left for
// ToDraft to assign, since only it knows how many entities came before.
Result<DraftBlockConversion> DraftTransformer::ToDraftBlock(std::string_view line) {
  auto block = std::make_shared<DraftBlock>();
  block->Type = std::string(kBlockType);
  block->Key = RandomString(kBlockKeyLength);
  block->Depth = 0;

  auto interpolated = NewInterpolatedString(line, InterpolatedStringOptions{options_.SetRandomIDs, options_.PlaceholderIDs});

  std::vector<XPlaceholder::Ref> converted;
  for (const auto& placeholder : interpolated->Placeholders()) {
    // Verbatim placeholders get no entity; they stay in the block text exactly as written, copied
    // along with the plain text around them.
    if (placeholder->Type() != PlaceholderTypeVerbatim) converted.push_back(placeholder);
  }
  // From the end of the line to its start, so that the placeholder furthest right decides when
  // several fail, and reference identifiers are drawn in that order.
  std::stable_sort(converted.begin(), converted.end(),
                   [](const XPlaceholder::Ref& a, const XPlaceholder::Ref& b) { return a->Offset() > b->Offset(); });
  std::vector<std::shared_ptr<DraftEntity>> entities;
  for (const auto& placeholder : converted) {
    // The order of these checks decides which error a placeholder with several faults reports: its
    // own validation, then an empty key, then the entity's options, and its position last.
    if (!placeholder->IsValid()) return placeholder->Validate();
    if (placeholder->Key().empty()) return ErrDraftTransformerEmptyPlaceholderKey();
    auto entity = ToEntity(placeholder);
    if (!entity) return entity.error();
    entities.push_back(std::make_shared<DraftEntity>(std::move(entity).value()));
    // Placeholders never overlap, so each one fits the line exactly when it fits the text left
    // after the ones to its right were replaced.
    if (Failure failure = CheckPlaceholderPosition(line, *placeholder)) return failure;
  }
  // Both lists are turned round together, so that index i still names a placeholder and its own
  // entity.
  std::reverse(converted.begin(), converted.end());
  std::reverse(entities.begin(), entities.end());

  // One pass from the start: each key lands where the line so far, keys in place of the earlier
  // placeholders, ends.
  std::string text;
  text.reserve(line.size());
  // The first byte of `line` not yet carried over. It never passes the next placeholder's start,
  // because placeholders do not overlap; otherwise the subtraction below would wrap around.
  std::size_t copied = 0;
  std::vector<std::shared_ptr<DraftEntityRange>> ranges;
  for (const auto& placeholder : converted) {
    const auto start = static_cast<std::size_t>(placeholder->Offset());
    text.append(line.substr(copied, start - copied));
    auto range = ToEntityRange(placeholder);
    if (!range) return range.error();
    // Replaces the offset in the source line with the byte offset in the new text. Take a
    // placeholder at 3 with length 10 and key "user", and another at 20: the first range starts at
    // 3, the text then has 7 bytes, the 7 bytes from 13 to 20 follow, and the second starts at 14.
    range->Offset = static_cast<std::int64_t>(text.size());
    ranges.push_back(std::make_shared<DraftEntityRange>(*range));
    text.append(placeholder->Key());
    copied = start + static_cast<std::size_t>(placeholder->Length());
  }
  text.append(line.substr(copied));
  block->Text = std::move(text);
  // Without entities the field stays absent rather than holding an empty list; ToDraft tests for
  // that before numbering.
  if (!ranges.empty()) block->EntityRanges = std::move(ranges);

  DraftBlockConversion conversion;
  conversion.Block = std::move(block);
  conversion.Entities = std::move(entities);
  conversion.String = std::move(interpolated);
  return conversion;
}

// The length is that of the key, which stands in the block text, not that of the whole
// placeholder. Key and offset are provisional: ToDraftBlock sets the final offset and ToDraft the
// final key.
Result<DraftEntityRange> DraftTransformer::ToEntityRange(const XPlaceholder::Ref& placeholder) {
  if (placeholder == nullptr) return ErrPlaceholderIsNil();
  DraftEntityRange range;
  range.Key = 0;
  range.Length = static_cast<std::int64_t>(placeholder->Key().size());
  range.Offset = placeholder->Offset();
  return range;
}

Result<DraftEntity> DraftTransformer::ToEntity(const XPlaceholder::Ref& placeholder) {
  if (placeholder == nullptr) return NilPlaceholder();
  const PlaceholderType& type = placeholder->Type();
  if (type == PlaceholderTypeRandom) return ToRandomEntity(placeholder);
  if (type == PlaceholderTypeGlobal) return ToGlobalEntity(placeholder);
  if (type == PlaceholderTypeReference) return ToReferenceEntity(placeholder);
  // Verbatim placeholders land here when passed in directly; ToDraftBlock filters them out
  // beforehand.
  return Errorf("%w: type=%s", ErrDraftTransformerUnsupportedType(), type.String());
}

// One placeholder type splits into two entity types here: a template keeps only its identifier,
// while a plain random value also records its type.
Result<DraftEntity> DraftTransformer::ToRandomEntity(const XPlaceholder::Ref& placeholder) {
  if (placeholder == nullptr) return NilPlaceholder();
  const auto options = placeholder->Options();
  const std::string id = options != nullptr && options->HasID() ? options->ID() : std::string();
  if (placeholder->IsTemplate()) {
    DraftEntity entity = NewEntity(PlaceholderLegacyTypeTemplate);
    entity.Data.ID = id;
    return entity;
  }
  DraftEntity entity = NewEntity(PlaceholderLegacyTypeRandom);
  entity.Data.Type = ToLower(placeholder->Key());
  // Without an identifier of its own the entity takes its type as one: key "UUID" gives "uuid" for
  // both. The block text keeps the key's original case, so the way back is not affected.
  entity.Data.ID = id.empty() ? entity.Data.Type : id;
  return entity;
}

// The identifier is kept in the draft only; ToGlobalOptions writes no options, so it does not
// return to the text.
Result<DraftEntity> DraftTransformer::ToGlobalEntity(const XPlaceholder::Ref& placeholder) {
  if (placeholder == nullptr) return NilPlaceholder();
  const auto options = placeholder->Options();
  DraftEntity entity = NewEntity(PlaceholderLegacyTypeGlobal);
  if (options != nullptr && options->HasID()) entity.Data.ID = options->ID();
  return entity;
}

Result<DraftEntity> DraftTransformer::ToReferenceEntity(const XPlaceholder::Ref& placeholder) {
  if (placeholder == nullptr) return NilPlaceholder();
  const auto options = placeholder->Options();
  // Presence is tested first because Get is dereferenced right after; an absent step index is an
  // error and not step 0.
  if (options == nullptr || !options->Has(kStepIndexOption)) {
    return Errorf("%w. %s=nil", ErrDraftTransformerInvalidStepIndex(), kStepIndexOption);
  }
  DraftEntityReferenceMetadata meta;
  meta.StepIndex = options->Get(kStepIndexOption)->Int();
  // Zero is a valid step; only negative indexes are refused.
  if (meta.StepIndex < 0) {
    return Errorf("%w. %s=%d", ErrDraftTransformerInvalidStepIndex(), kStepIndexOption, meta.StepIndex);
  }
  meta.Path = OptionValue(*options, kPathOption);
  if (meta.Path.empty()) return ErrDraftTransformerMissingPath();
  meta.Segment = OptionValue(*options, kSegmentOption);
  meta.MissingValue = OptionValue(*options, kMissingValueOption);
  if (Failure failure =
          CheckSegmentAndMissingValue(meta.Segment, kSegmentOption, meta.MissingValue, kMissingValueOption)) {
    return failure;
  }
  // The one option that may be missing: it becomes empty text and is not checked.
  meta.DefaultValue = OptionValue(*options, kDefaultValueOption);

  DraftEntity entity = NewEntity(PlaceholderLegacyTypeReference);
  randoms::TemplateStringSettings settings;
  settings.Length = kReferenceIDLength;
  settings.Pool = std::string(kReferenceIDPool);
  // Drawn only after all checks have passed, so a refused placeholder uses up nothing from the
  // generator.
  entity.Data.ID = rnd_->String(settings).value;
  entity.Data.Meta = std::move(meta);
  return entity;
}

// The placeholder's offset must hold for the `text` given. When several are replaced one after
// another, go from right to left, as each replacement shifts whatever follows it.
Result<std::string> DraftTransformer::ReplacePlaceholder(std::string_view text, const XPlaceholder::Ref& placeholder) {
  if (placeholder == nullptr) return ErrPlaceholderIsNil();
  if (Failure failure = CheckPlaceholderPosition(text, *placeholder)) return failure;
  const auto start = static_cast<std::size_t>(placeholder->Offset());
  const auto end = start + static_cast<std::size_t>(placeholder->Length());
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, start)).append(placeholder->Key()).append(text.substr(end));
  return out;
}

// Draft to text

Result<std::string> DraftTransformer::FromDraft(const types::DraftState* source) {
  if (source == nullptr) return ErrDraftTransformerNilDraft();
  std::string text;
  // A draft without a block list is valid and gives empty text, unlike a null draft.
  if (!source->Blocks) return text;
  // A missing entity map is not an error in itself; it matters once a block has ranges to look up.
  const auto* entities = source->EntityMap ? &*source->EntityMap : nullptr;
  // A flag rather than a test for empty text, because the first block may itself be empty: blocks
  // "" and "a" must give "\na", not "a".
  bool first = true;
  for (const auto& block : *source->Blocks) {
    // A null block read back from storage has nothing to render; refusing it beats guessing a line.
    if (block == nullptr) return ErrDraftTransformerNilDraft();
    auto line = BlockToString(*block, entities);
    if (!line) return line.error();
    if (!first) text.push_back('\n');
    text.append(*line);
    first = false;
  }
  return text;
}

// Puts each entity's placeholder back in place of its key. The first range that fails ends the
// block without partial text.
Result<std::string> DraftTransformer::BlockToString(
    const types::DraftBlock& block, const std::map<std::int64_t, std::shared_ptr<types::DraftEntity>>* entities) {
  if (!block.EntityRanges || block.EntityRanges->empty()) return block.Text;
  std::vector<const DraftEntityRange*> ranges;
  ranges.reserve(block.EntityRanges->size());
  for (const auto& range : *block.EntityRanges) {
    if (range == nullptr) return ErrDraftTransformerNilEntityRange();
    ranges.push_back(range.get());
  }
  // Replacing from the right keeps the remaining offsets true. With ranges at 2 and 10, growing
  // the text at 10 leaves 2 where it was; starting at 2 would move the other one.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const DraftEntityRange* a, const DraftEntityRange* b) { return a->Offset > b->Offset; });
  std::string text = block.Text;
  for (const DraftEntityRange* range : ranges) {
    const auto found = entities == nullptr ? nullptr : Find(*entities, range->Key);
    if (found == nullptr) return Errorf("%w. key=%d", ErrDraftTransformerMissingEntity(), range->Key);
    auto placeholder = EntityToPlaceholder(text, range, found->get());
    if (!placeholder) return placeholder.error();
    if (Failure failure = ValidateEntityRange(static_cast<std::int64_t>(text.size()), range)) return failure;
    text.replace(static_cast<std::size_t>(range->Offset), static_cast<std::size_t>(range->Length), *placeholder);
  }
  return text;
}

// Reads the key from the text and the rest from the entity. The option text is either empty or
// brings its own leading "=", so the parts are simply joined: a template with identifier 42 ends
// in ":42}}".
Result<std::string> DraftTransformer::EntityToPlaceholder(std::string_view text, const types::DraftEntityRange* range,
                                                          const types::DraftEntity* entity) {
  if (Failure failure = ValidateEntityRange(static_cast<std::int64_t>(text.size()), range)) return failure;
  if (entity == nullptr) return ErrDraftTransformerNilEntity();
  auto legacy = NewPlaceholderLegancyType(entity->Type);
  if (!legacy) return legacy.error();
  auto type = legacy->ToPlaceholderType();
  if (!type) return type.error();
  auto key = ToPlaceholderKey(text, range);
  if (!key) return key.error();
  auto options = ToPlaceholderOptions(*entity);
  if (!options) return options.error();
  return "{{" + type->String() + *key + *options + "}}";
}

Result<std::string> DraftTransformer::ToPlaceholderKey(std::string_view text, const types::DraftEntityRange* range) {
  // Checked again here because the substr below would throw on an offset past the end and quietly
  // shorten a length that is too long.
  if (Failure failure = ValidateEntityRange(static_cast<std::int64_t>(text.size()), range)) return failure;
  const std::string_view key =
      text.substr(static_cast<std::size_t>(range->Offset), static_cast<std::size_t>(range->Length));
  if (key.empty()) return ErrDraftTransformerEmptyPlaceholderKey();
  if (key.starts_with(kVaultPrefix)) return std::string(key);
  if (!IsMarkedKey(key)) return std::string(key);
  // Drops the three leading characters and the closing brace: "{g:token}" has 9 bytes, so 5 are
  // taken from position 3, giving "token".
  const std::string_view name = key.substr(3, key.size() - 4);
  if (name.empty()) return ErrDraftTransformerEmptyPlaceholderKey();
  return std::string(name);
}

// Counterpart of ToEntity, but with four cases, since a template has an entity type of its own. A
// new entity type needs a branch here as well as in ToEntity.
Result<std::string> DraftTransformer::ToPlaceholderOptions(const types::DraftEntity& entity) {
  auto legacy = NewPlaceholderLegancyType(entity.Type);
  if (!legacy) return legacy.error();
  if (*legacy == PlaceholderLegacyTypeGlobal) return ToGlobalOptions(entity);
  if (*legacy == PlaceholderLegacyTypeRandom) return ToRandomOptions(entity);
  if (*legacy == PlaceholderLegacyTypeTemplate) return ToTemplateOptions(entity);
  if (*legacy == PlaceholderLegacyTypeReference) return ToReferenceOptions(entity);
  return Errorf("%w: type=%s", ErrDraftTransformerUnsupportedLegacyType(), legacy->String());
}

Result<std::string> DraftTransformer::ToGlobalOptions(const types::DraftEntity& /*entity*/) { return std::string(); }

// Identifier and type are not written back; the key in the block text is enough to name the value.
Result<std::string> DraftTransformer::ToRandomOptions(const types::DraftEntity& /*entity*/) { return std::string(); }

Result<std::string> DraftTransformer::ToTemplateOptions(const types::DraftEntity& entity) {
  // Without an identifier even the "=" is left out, so the placeholder ends right after its key.
  if (entity.Data.ID.empty()) return std::string();
  return Sprintf("=%s:%s", kIDOption, entity.Data.ID);
}

Result<std::string> DraftTransformer::ToReferenceOptions(const types::DraftEntity& entity) {
  auto meta = DecodeReferenceMetadata(entity.Data.Meta);
  if (!meta) return meta.error();
  // The checks of ToReferenceEntity are repeated because metadata read from JSON never went
  // through them.
  if (meta->StepIndex < 0) return Errorf("%w. stepIndex=%d", ErrDraftTransformerInvalidStepIndex(), meta->StepIndex);
  if (meta->Path.empty()) return ErrDraftTransformerMissingPath();
  if (Failure failure = CheckSegmentAndMissingValue(meta->Segment, "segment", meta->MissingValue, "missingValue")) {
    return failure;
  }
  // Path and default value are free text and go through Encode; segment and missing value come
  // from fixed lists and are written as they are. The default value's name is written even when
  // its value is empty, so the text ends in "default-value:".
  return Sprintf("=%s:%d,%s:%s,%s:%s,%s:%s,%s:%s", kStepIndexOption, meta->StepIndex, kSegmentOption, meta->Segment,
                 kPathOption, Encode(meta->Path), kMissingValueOption, meta->MissingValue, kDefaultValueOption,
                 Encode(meta->DefaultValue));
}

Failure DraftTransformer::ValidateEntityRange(std::int64_t text_length, const types::DraftEntityRange* range) {
  if (range == nullptr) return ErrDraftTransformerNilEntityRange();
  // An offset equal to the text length passes this line, but no length can follow it: with 5 bytes
  // of text and offset 5, a length of 1 exceeds the 0 bytes left and fails below.
  if (range->Offset < 0 || range->Offset > text_length) return ErrDraftTransformerInvalidOffset();
  // An entity has to cover at least one byte, as its key is read from there. Placeholder
  // positions, checked by CheckPlaceholderPosition, may have length 0.
  if (range->Length <= 0) return ErrDraftTransformerInvalidLength();
  // Subtracting keeps a huge stored length from overflowing the sum.
  if (range->Length > text_length - range->Offset) return ErrDraftTransformerInvalidLength();
  return {};
}

// Returns a new string and leaves `text` untouched. Offsets of ranges further right no longer fit
// the result unless the placeholder is as long as the range it replaces.
Result<std::string> DraftTransformer::ReplaceEntityRange(std::string_view text, const types::DraftEntityRange* range,
                                                         std::string_view placeholder) {
  if (Failure failure = ValidateEntityRange(static_cast<std::int64_t>(text.size()), range)) return failure;
  const auto start = static_cast<std::size_t>(range->Offset);
  std::string out;
  out.reserve(text.size() + placeholder.size());
  out.append(text.substr(0, start)).append(placeholder).append(text.substr(start + static_cast<std::size_t>(range->Length)));
  return out;
}

}  // namespace corvantis::common::is
