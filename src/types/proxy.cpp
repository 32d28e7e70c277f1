#include "types/proxy.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {

using common::WriteField;

void WriteJson(common::JsonWriter& w, const ProxyServer& v) {
  w.BeginObject();
  WriteField(w, "protocol", v.Protocol);
  WriteField(w, "intercepts", v.Intercepts);
  WriteField(w, "port", v.Port);
  WriteField(w, "host", v.Host);
  WriteField(w, "username", v.Username);
  WriteField(w, "password", v.Password);
  WriteField(w, "bypass", v.Bypass);
  w.EndObject();
}

void WriteJson(common::JsonWriter& w, const Proxy& v) {
  w.BeginObject();
  WriteField(w, "type", v.Type);
  WriteField(w, "server", v.Server);
  w.EndObject();
}

}  // namespace corvantis::types
