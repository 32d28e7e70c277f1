/*
 * Feeds proxy inputs through ToProxy and compares the JSON text of each result with the text
 * expected. Only the type CUSTOM keeps a server; the other inputs, a null one included, give a
 * proxy whose server is null. A type that is not matched exactly falls back to NOT_SET instead of
 * failing. A second test checks that records from ToNotSetProxy are not shared between callers.
 * The repository holds no connection here, so no database is needed.
 */
#include "db/repos/proxy.hpp"

#include <gtest/gtest.h>

#include "common/json-writer.hpp"

namespace corvantis::db::repos {
namespace {

using types::ProxyInput;
using types::ProxyServerInput;
using types::ProxyType;

// Makes a new record on each call. Only the protocol varies, and it is taken as given, so a case
// can pass an empty one.
std::shared_ptr<ProxyServerInput> Server(const char* protocol) {
  return std::make_shared<ProxyServerInput>(ProxyServerInput{types::ProxyProtocol(protocol),
                                                             types::ProxyInterceptProtocol::HTTP_HTTPS, 3128,
                                                             "proxy.local", "proxy-user", "pr0xy pass", "*.lan"});
}

// The comparison is on text, so the order of the members matters here as much as their values. The
// empty protocol shows that the copy does not check it.
constexpr const char kCopiedServer[] =
    "\"server\":{\"protocol\":\"\",\"intercepts\":\"HTTP_HTTPS\",\"port\":3128,\"host\":\"proxy.local\","
    "\"username\":\"proxy-user\",\"password\":\"pr0xy pass\",\"bypass\":\"*.lan\"}";

TEST(ProxyRepo, ToProxy) {
  struct Case {
    const char* reason;
    std::shared_ptr<ProxyInput> input;
    std::string want;
  };
  // The servers given with ENV, NO_PROXY and NOT_SET are complete, so a null server in the result
  // means it was dropped on purpose and not missing from the input.
  const Case kCases[] = {
      {"absent input", nullptr, R"({"type":"NOT_SET","server":null})"},
      {"lower-case type", std::make_shared<ProxyInput>(ProxyInput{ProxyType("custom"), Server("HTTP")}),
       R"({"type":"NOT_SET","server":null})"},
      {"empty type", std::make_shared<ProxyInput>(ProxyInput{ProxyType(""), nullptr}),
       R"({"type":"NOT_SET","server":null})"},
      {"ENV drops the server", std::make_shared<ProxyInput>(ProxyInput{ProxyType::ENV, Server("HTTP")}),
       R"({"type":"ENV","server":null})"},
      {"NO_PROXY drops the server", std::make_shared<ProxyInput>(ProxyInput{ProxyType::NO_PROXY, Server("HTTP")}),
       R"({"type":"NO_PROXY","server":null})"},
      {"NOT_SET drops the server", std::make_shared<ProxyInput>(ProxyInput{ProxyType::NOT_SET, Server("HTTP")}),
       R"({"type":"NOT_SET","server":null})"},
      {"CUSTOM copies every server field untested",
       std::make_shared<ProxyInput>(ProxyInput{ProxyType::CUSTOM, Server("")}),
       std::string(R"({"type":"CUSTOM",)") + kCopiedServer + "}"},
      {"CUSTOM without server", std::make_shared<ProxyInput>(ProxyInput{ProxyType::CUSTOM, nullptr}),
       R"({"type":"CUSTOM","server":null})"},
  };
  const ProxyRepo repo;
  const XProxyRepo& proxies = repo;
  for (const auto& c : kCases) {
    auto got = proxies.ToProxy(c.input.get());
    EXPECT_TRUE(got.failure.IsNone()) << c.reason;
    ASSERT_NE(got.proxy, nullptr) << c.reason;
    auto text = common::ToJson(*got.proxy, {0, false});
    ASSERT_TRUE(text) << c.reason;
    EXPECT_EQ(*text, c.want) << c.reason;
    // Both servers are present only in the case that copies one. Comparing the addresses as void
    // pointers works whatever the two record types are; a shared record would let a later change
    // to the input reach the proxy.
    if (c.input && c.input->Server && got.proxy->Server) {
      EXPECT_NE(static_cast<const void*>(got.proxy->Server.get()), static_cast<const void*>(c.input->Server.get()))
          << "the server is a new record";
    }
  }
}

TEST(ProxyRepo, NotSetProxyIsNewEachTime) {
  const ProxyRepo repo;
  auto first = repo.ToNotSetProxy();
  EXPECT_EQ(first->Type, ProxyType::NOT_SET);
  EXPECT_EQ(first->Server, nullptr);
  // The first record is changed before the second is asked for. If both came from one shared
  // object, the second would now read ENV.
  first->Type = ProxyType::ENV;
  EXPECT_EQ(repo.ToNotSetProxy()->Type, ProxyType::NOT_SET);
}

}  // namespace
}  // namespace corvantis::db::repos
