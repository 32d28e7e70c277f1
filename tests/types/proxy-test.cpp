/*
 * Checks the JSON text of a Proxy with and without a server: a missing server is written as null,
 * and a present one as a nested object with its keys in a fixed order.
 */
#include "types/proxy.hpp"

#include <gtest/gtest.h>

#include "common/json-writer.hpp"
#include "support/golden.hpp"

namespace corvantis::types {
namespace {

TEST(Proxy, WritesACustomProxyWithoutServerAsNull) {
  Proxy proxy{ProxyType::CUSTOM, nullptr};
  auto text = common::ToJson(proxy);
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/proxy-custom-without-server.want.json");
}

TEST(Proxy, WritesTheServerInKeyOrder) {
  // Both structs are filled by position, so the values must follow the field order.
  Proxy proxy{ProxyType::CUSTOM,
              std::make_shared<ProxyServer>(ProxyServer{ProxyProtocol::HTTPS, ProxyInterceptProtocol::HTTP_HTTPS,
                                                        8443, "proxy.example", "proxy-user", "proxy-pass",
                                                        "localhost,*.internal"})};
  // The options are positional too: zero indent for a single line, then HTML escaping on.
  auto text = common::ToJson(proxy, {0, true});
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_EQ(*text,
            "{\"type\":\"CUSTOM\",\"server\":{\"protocol\":\"HTTPS\",\"intercepts\":\"HTTP_HTTPS\",\"port\":8443,"
            "\"host\":\"proxy.example\",\"username\":\"proxy-user\",\"password\":\"proxy-pass\","
            "\"bypass\":\"localhost,*.internal\"}}");
}

}  // namespace
}  // namespace corvantis::types
