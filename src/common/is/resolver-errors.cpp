// The placeholder resolvers' error values, each made once on first use over its base.

#include "common/is/resolver-errors.hpp"

namespace corvantis::common::is {
namespace {

// Every value, made together on first use; a base comes before the values over it.
struct ResolverErrors {
  // First of three separate families: no base wraps another, so a check against this one does not
  // find the random-value or "err_placeholder_resolver" failures. Members are initialised in
  // declaration order, so moving a base below a value that wraps it would make `Errorf` read a
  // `Failure` not yet constructed.
  Failure PlaceholderResolvers = Failure::New("ERR_PLACEHOLDER_RESOLVERS");
  // The base's text takes the place of `%w`, giving "ERR_PLACEHOLDER_RESOLVERS: resolver does not
  // accept any type".
  Failure PlaceholderResolversNoSupportedType = Errorf("%w: resolver does not accept any type", PlaceholderResolvers);
  Failure PlaceholderResolversNoResolverForDirective =
      Errorf("%w: could not find resolver for directive", PlaceholderResolvers);
  Failure PlaceholderResolversDirectiveAlreadyOccupied =
      Errorf("%w: supported directive spot is already occupied", PlaceholderResolvers);
  // Base of the random-value family. The values over it cover three subjects: generating a value,
  // adding a placeholder or template, and finding a resolver for it.
  Failure RandomValuePlaceholderResolver = Failure::New("ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER");
  // Each kind of generated value has its own failure, so a caller can tell which generator failed
  // without reading the text.
  Failure RandomValuePlaceholderResolverRandomStringFailed =
      Errorf("%w: failed to generate a random string", RandomValuePlaceholderResolver);
  Failure RandomValuePlaceholderResolverRandomEmailFailed =
      Errorf("%w: failed to generate a random email", RandomValuePlaceholderResolver);
  Failure RandomValuePlaceholderResolverRandomIntFailed =
      Errorf("%w: failed to generate a random integer", RandomValuePlaceholderResolver);
  Failure RandomValuePlaceholderResolverRandomFloatFailed =
      Errorf("%w: failed to generate a random float", RandomValuePlaceholderResolver);
  Failure RandomValuePlaceholderResolverDuplicatePlaceholder =
      Errorf("%w: a duplicate placeholder cannot be added", RandomValuePlaceholderResolver);
  // A template whose type is not supported is kept apart from one with no type at all, which has
  // the next value.
  Failure RandomValuePlaceholderResolverUnsupportedTemplateType =
      Errorf("%w: the provided template type is not supported", RandomValuePlaceholderResolver);
  Failure RandomValuePlaceholderResolverMissingTemplateType =
      Errorf("%w: the provided template does not have a type", RandomValuePlaceholderResolver);
  Failure RandomValuePlaceholderResolverMissingTemplateID =
      Errorf("%w: the provided template does not have an id", RandomValuePlaceholderResolver);
  Failure RandomValuePlaceholderResolverMissingResolver =
      Errorf("%w: the provided placeholder is missing a resolver", RandomValuePlaceholderResolver);
  Failure RandomValuePlaceholderResolverUnsupportedDirective =
      Errorf("%w: the placeholder comes with unsupported directive", RandomValuePlaceholderResolver);
  // Differs from the first base in case and in its singular ending; the two are unrelated values,
  // so take care which one a check names.
  Failure PlaceholderResolverError = Failure::New("err_placeholder_resolver");
  // The counterpart of `PlaceholderResolverKeyNotFound`: this one is for a key that is already
  // there, that one for a key that is not.
  Failure PlaceholderResolverKeyExist = Errorf("%w: a placeholder with this key is already added", PlaceholderResolverError);
  Failure PlaceholderResolverTypeNotSupported = Errorf("%w: the provided type is not supported", PlaceholderResolverError);
  Failure PlaceholderResolverKeyNotFound = Errorf("%w: the provided key does not exist", PlaceholderResolverError);
};

// The only way to the values, so each accessor below hands out a reference into the same object.
const ResolverErrors& Values() {
  // A function-local static is built on the first call, even when that call comes from the
  // initialiser of a global in another source file, and concurrent first calls wait for one
  // construction. It is destroyed at program exit, so references to its members must not be used
  // after that.
  static const ResolverErrors values;
  return values;
}

}  // namespace

// The accessors return references, not copies, and the values are const, so callers share them and
// add detail by wrapping them in a failure of their own. Whichever accessor is called first builds
// all three families.
const Failure& ErrPlaceholderResolvers() { return Values().PlaceholderResolvers; }
const Failure& ErrPlaceholderResolversNoSupportedType() { return Values().PlaceholderResolversNoSupportedType; }
const Failure& ErrPlaceholderResolversNoResolverForDirective() {
  return Values().PlaceholderResolversNoResolverForDirective;
}
const Failure& ErrPlaceholderResolversDirectiveAlreadyOccupied() {
  return Values().PlaceholderResolversDirectiveAlreadyOccupied;
}
// A check against this base finds every value wrapped over it, so a caller that needs no detail
// can test for it alone.
const Failure& ErrRandomValuePlaceholderResolver() { return Values().RandomValuePlaceholderResolver; }
const Failure& ErrRandomValuePlaceholderResolverRandomStringFailed() {
  return Values().RandomValuePlaceholderResolverRandomStringFailed;
}
const Failure& ErrRandomValuePlaceholderResolverRandomEmailFailed() {
  return Values().RandomValuePlaceholderResolverRandomEmailFailed;
}
const Failure& ErrRandomValuePlaceholderResolverRandomIntFailed() {
  return Values().RandomValuePlaceholderResolverRandomIntFailed;
}
const Failure& ErrRandomValuePlaceholderResolverRandomFloatFailed() {
  return Values().RandomValuePlaceholderResolverRandomFloatFailed;
}
const Failure& ErrRandomValuePlaceholderResolverDuplicatePlaceholder() {
  return Values().RandomValuePlaceholderResolverDuplicatePlaceholder;
}
const Failure& ErrRandomValuePlaceholderResolverUnsupportedTemplateType() {
  return Values().RandomValuePlaceholderResolverUnsupportedTemplateType;
}
const Failure& ErrRandomValuePlaceholderResolverMissingTemplateType() {
  return Values().RandomValuePlaceholderResolverMissingTemplateType;
}
const Failure& ErrRandomValuePlaceholderResolverMissingTemplateID() {
  return Values().RandomValuePlaceholderResolverMissingTemplateID;
}
const Failure& ErrRandomValuePlaceholderResolverMissingResolver() {
  return Values().RandomValuePlaceholderResolverMissingResolver;
}
const Failure& ErrRandomValuePlaceholderResolverUnsupportedDirective() {
  return Values().RandomValuePlaceholderResolverUnsupportedDirective;
}
// A new value in this or another family needs a member in `ResolverErrors` below its base, an
// accessor here and a declaration in the header.
const Failure& ErrPlaceholderResolverError() { return Values().PlaceholderResolverError; }
const Failure& ErrPlaceholderResolverKeyExist() { return Values().PlaceholderResolverKeyExist; }
const Failure& ErrPlaceholderResolverTypeNotSupported() { return Values().PlaceholderResolverTypeNotSupported; }
const Failure& ErrPlaceholderResolverKeyNotFound() { return Values().PlaceholderResolverKeyNotFound; }

}  // namespace corvantis::common::is
