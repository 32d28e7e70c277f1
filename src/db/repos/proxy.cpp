// The proxy converter: the "not set" proxy, and input proxy settings completed into the model form.

#include "db/repos/proxy.hpp"

namespace corvantis::db::repos {

std::shared_ptr<types::Proxy> ProxyRepo::ToNotSetProxy() const {
  auto proxy = std::make_shared<types::Proxy>();
  proxy->Type = types::ProxyType::NOT_SET;
  return proxy;
}

ToProxyResult ProxyRepo::ToProxy(const types::ProxyInput* input) const {
  if (input == nullptr || !input->Type.IsValid()) return {ToNotSetProxy(), {}};
  auto proxy = std::make_shared<types::Proxy>();
  proxy->Type = input->Type;
  if (input->Type == types::ProxyType::CUSTOM && input->Server != nullptr) {
    const types::ProxyServerInput& server = *input->Server;
    proxy->Server = std::make_shared<types::ProxyServer>(types::ProxyServer{
        server.Protocol, server.Intercepts, server.Port, server.Host, server.Username, server.Password,
        server.Bypass});
  }
  return {proxy, {}};
}

}  // namespace corvantis::db::repos
