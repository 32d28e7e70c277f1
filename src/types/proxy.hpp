// Proxy settings of folders, in the input form a reader fills and the model form the conversion
// completes. The proxy password is held and written as given; never log it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/type-traits.hpp"
#include "types/enums.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

// The proxy a CUSTOM setting goes through.
struct ProxyServer {
  ProxyProtocol Protocol;            // how the proxy itself is reached
  ProxyInterceptProtocol Intercepts;  // which requests go through it
  std::int64_t Port = 0;
  std::string Host;
  std::string Username;
  std::string Password;
  std::string Bypass;  // hosts that bypass the proxy

  friend bool operator==(const ProxyServer&, const ProxyServer&) = default;
};

struct Proxy {
  ProxyType Type;
  std::shared_ptr<ProxyServer> Server;  // only a CUSTOM proxy has one
};

// The keys, in the order they are written (common/record-json.hpp).
template <common::MaybeConst<ProxyServer> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("protocol", r.Protocol).Field("intercepts", r.Intercepts).Field("port", r.Port);
  v.Field("host", r.Host).Field("username", r.Username).Field("password", r.Password);
  v.Field("bypass", r.Bypass);
}

// The server is null without server.
template <common::MaybeConst<Proxy> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("type", r.Type).Field("server", r.Server);
}

void WriteJson(common::JsonWriter& w, const ProxyServer& v);
void WriteJson(common::JsonWriter& w, const Proxy& v);

struct ProxyServerInput {
  ProxyProtocol Protocol;
  ProxyInterceptProtocol Intercepts;
  std::int64_t Port = 0;
  std::string Host;
  std::string Username;
  std::string Password;
  std::string Bypass;

  friend bool operator==(const ProxyServerInput&, const ProxyServerInput&) = default;
};

struct ProxyInput {
  ProxyType Type;
  std::shared_ptr<ProxyServerInput> Server;  // null when the file gives none
};

}  // namespace corvantis::types
