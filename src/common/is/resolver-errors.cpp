#include "common/is/resolver-errors.hpp"

namespace corvantis::common::is {

const Failure& ErrPlaceholderResolvers() {
  static const Failure value = Failure::New("ERR_PLACEHOLDER_RESOLVERS");
  return value;
}

const Failure& ErrPlaceholderResolversNoSupportedType() {
  static const Failure value = Errorf("%w: resolver does not accept any type", ErrPlaceholderResolvers());
  return value;
}

const Failure& ErrPlaceholderResolversNoResolverForDirective() {
  static const Failure value = Errorf("%w: could not find resolver for directive", ErrPlaceholderResolvers());
  return value;
}

const Failure& ErrPlaceholderResolversDirectiveAlreadyOccupied() {
  static const Failure value = Errorf("%w: supported directive spot is already occupied", ErrPlaceholderResolvers());
  return value;
}

const Failure& ErrRandomValuePlaceholderResolver() {
  static const Failure value = Failure::New("ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER");
  return value;
}

const Failure& ErrRandomValuePlaceholderResolverRandomStringFailed() {
  static const Failure value = Errorf("%w: failed to generate a random string", ErrRandomValuePlaceholderResolver());
  return value;
}

const Failure& ErrRandomValuePlaceholderResolverRandomEmailFailed() {
  static const Failure value = Errorf("%w: failed to generate a random email", ErrRandomValuePlaceholderResolver());
  return value;
}

const Failure& ErrRandomValuePlaceholderResolverRandomIntFailed() {
  static const Failure value = Errorf("%w: failed to generate a random integer", ErrRandomValuePlaceholderResolver());
  return value;
}

const Failure& ErrRandomValuePlaceholderResolverRandomFloatFailed() {
  static const Failure value = Errorf("%w: failed to generate a random float", ErrRandomValuePlaceholderResolver());
  return value;
}

const Failure& ErrRandomValuePlaceholderResolverDuplicatePlaceholder() {
  static const Failure value =
      Errorf("%w: a duplicate placeholder cannot be added", ErrRandomValuePlaceholderResolver());
  return value;
}

const Failure& ErrRandomValuePlaceholderResolverUnsupportedTemplateType() {
  static const Failure value =
      Errorf("%w: the provided template type is not supported", ErrRandomValuePlaceholderResolver());
  return value;
}

const Failure& ErrRandomValuePlaceholderResolverMissingTemplateType() {
  static const Failure value =
      Errorf("%w: the provided template does not have a type", ErrRandomValuePlaceholderResolver());
  return value;
}

const Failure& ErrRandomValuePlaceholderResolverMissingTemplateID() {
  static const Failure value =
      Errorf("%w: the provided template does not have an id", ErrRandomValuePlaceholderResolver());
  return value;
}

const Failure& ErrRandomValuePlaceholderResolverMissingResolver() {
  static const Failure value =
      Errorf("%w: the provided placeholder is missing a resolver", ErrRandomValuePlaceholderResolver());
  return value;
}

const Failure& ErrRandomValuePlaceholderResolverUnsupportedDirective() {
  static const Failure value =
      Errorf("%w: the placeholder comes with unsupported directive", ErrRandomValuePlaceholderResolver());
  return value;
}

const Failure& ErrPlaceholderResolverError() {
  static const Failure value = Failure::New("err_placeholder_resolver");
  return value;
}

const Failure& ErrPlaceholderResolverKeyExist() {
  static const Failure value =
      Errorf("%w: a placeholder with this key is already added", ErrPlaceholderResolverError());
  return value;
}

const Failure& ErrPlaceholderResolverTypeNotSupported() {
  static const Failure value = Errorf("%w: the provided type is not supported", ErrPlaceholderResolverError());
  return value;
}

const Failure& ErrPlaceholderResolverKeyNotFound() {
  static const Failure value = Errorf("%w: the provided key does not exist", ErrPlaceholderResolverError());
  return value;
}

}  // namespace corvantis::common::is
