// Error values of the placeholder resolvers, which fill placeholders in when a request runs.
// Nothing in this program resolves placeholders; the values exist so that every part of the
// system recognises the same failures. Each is made once on first use; a value over a base wraps
// it, so `Is` finds both.
#pragma once

#include "common/failure.hpp"

namespace corvantis::common::is {

// "ERR_PLACEHOLDER_RESOLVERS" and the values over it.
const Failure& ErrPlaceholderResolvers();
const Failure& ErrPlaceholderResolversNoSupportedType();
const Failure& ErrPlaceholderResolversNoResolverForDirective();
const Failure& ErrPlaceholderResolversDirectiveAlreadyOccupied();

// "ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER" and the values over it.
const Failure& ErrRandomValuePlaceholderResolver();
const Failure& ErrRandomValuePlaceholderResolverRandomStringFailed();
const Failure& ErrRandomValuePlaceholderResolverRandomEmailFailed();
const Failure& ErrRandomValuePlaceholderResolverRandomIntFailed();
const Failure& ErrRandomValuePlaceholderResolverRandomFloatFailed();
const Failure& ErrRandomValuePlaceholderResolverDuplicatePlaceholder();
const Failure& ErrRandomValuePlaceholderResolverUnsupportedTemplateType();
const Failure& ErrRandomValuePlaceholderResolverMissingTemplateType();
const Failure& ErrRandomValuePlaceholderResolverMissingTemplateID();
const Failure& ErrRandomValuePlaceholderResolverMissingResolver();
const Failure& ErrRandomValuePlaceholderResolverUnsupportedDirective();

// "err_placeholder_resolver" and the values over it.
const Failure& ErrPlaceholderResolverError();
const Failure& ErrPlaceholderResolverKeyExist();
const Failure& ErrPlaceholderResolverTypeNotSupported();
const Failure& ErrPlaceholderResolverKeyNotFound();

}  // namespace corvantis::common::is
