// JSON writers of the proxy settings.

#include "types/proxy.hpp"

#include "common/record-json.hpp"

namespace corvantis::types {

void WriteJson(common::JsonWriter& w, const ProxyServer& v) { common::WriteRecord(w, v); }

void WriteJson(common::JsonWriter& w, const Proxy& v) { common::WriteRecord(w, v); }

}  // namespace corvantis::types
