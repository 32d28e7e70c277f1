// The proxy converter: completes the proxy settings a reader or caller gives into the model form,
// and makes the "not set" proxy. The proxy password passes through unchanged and is never logged.
#pragma once

#include <memory>

#include "common/failure.hpp"
#include "types/proxy.hpp"

namespace corvantis::db::repos {

// What `ToProxy` gives: the new proxy, never null, and a failure that is always empty; callers
// pass the failure on, so it stays part of the contract.
struct ToProxyResult {
  std::shared_ptr<types::Proxy> proxy;
  common::Failure failure;
};

class XProxyRepo {
 public:
  virtual ~XProxyRepo() = default;

  // A new proxy of type NOT_SET without server.
  virtual std::shared_ptr<types::Proxy> ToNotSetProxy() const = 0;
  // A new proxy from `input` (may be null). Null, or a type that is not exactly ENV, CUSTOM,
  // NOT_SET or NO_PROXY, gives NOT_SET without server; otherwise the type is copied, and only a
  // CUSTOM proxy whose input has a server gets a new server with every field copied untested. A
  // server given with any other type is dropped.
  virtual ToProxyResult ToProxy(const types::ProxyInput* input) const = 0;
};

// The one implementation; no state.
class ProxyRepo : public XProxyRepo {
 public:
  // XProxyRepo
  std::shared_ptr<types::Proxy> ToNotSetProxy() const override;
  ToProxyResult ToProxy(const types::ProxyInput* input) const override;
};

}  // namespace corvantis::db::repos
