// The cloud session: endpoint parsing, region and credential checks, signing and sending.

#include "platform/aws/session.hpp"

#include <cctype>
#include <string_view>
#include <utility>

#include "common/failure.hpp"
#include "platform/aws/crypto-library.hpp"

namespace corvantis::platform::aws {
namespace {

// Turns endpoint text and unsigned requests into signed HTTP requests or presigned addresses.
// ParseEndpoint normalises the text, and its host and base then feed the signature and the URL.
// Sign and Presign pass the same gates in the same order (region, credentials, crypto library)
// before they compute a digest, and Send hands what Sign built to the transport. The URL's query
// comes from the same CanonicalQuery the signature uses, so both have the same order and escaping.
std::string Url(const Endpoint& endpoint, const std::string& path, const Pairs& query) {
  std::string url = endpoint.base + (path.empty() ? "/" : path);
  const std::string encoded = CanonicalQuery(query);
  if (!encoded.empty()) url += "?" + encoded;
  return url;
}

// Leaves payload_hash empty: Sign fills it from the body, PresignRequest with its marker. An empty
// path becomes "/" here, so the signed path and the sent one agree.
RequestToSign ToSign(const Endpoint& endpoint, const AwsRequest& request) {
  RequestToSign out;
  out.method = request.method;
  out.host = endpoint.host;
  out.path = request.path.empty() ? "/" : request.path;
  out.query = request.query;
  out.headers = request.headers;
  return out;
}

bool AllOf(std::string_view text, std::string_view allowed_punctuation) {
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && allowed_punctuation.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// What an error may show of an endpoint: its scheme, host and port, each only when it looks like
// one. User info (up to the last "@" before any query), path, query and anything else stay out: a
// mistyped setting may hold a password.
std::string SchemeHostPort(std::string_view text) {
  std::string shown;
  const std::size_t separator = text.find("://");
  if (separator != std::string_view::npos) {
    const std::string_view scheme = text.substr(0, separator);
    if (!scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme.front())) && AllOf(scheme, "+-.")) {
      shown.append(scheme);
    }
    shown += "://";
    text.remove_prefix(separator + 3);
  }
  text = text.substr(0, text.find_first_of("?#"));
  const std::size_t at = text.rfind('@');
  if (at != std::string_view::npos) text.remove_prefix(at + 1);
  text = text.substr(0, text.find('/'));
  std::string_view host = text;
  std::string_view port;
  // A colon with a "]" after it belongs to an IPv6 address: "[::1]" stays whole, while "[::1]:90"
  // splits into host and port.
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos && text.find(']', colon) == std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  if (bracketed ? AllOf(host.substr(1, host.size() - 2), ":.") : AllOf(host, ".-_")) shown.append(host);
  if (!port.empty() && AllOf(port, "") && port.size() <= 5) shown.append(":").append(port);
  return shown;
}

}  // namespace

common::Result<Endpoint> ParseEndpoint(const std::string& text) {
  const auto bad = [&text] { return common::Errorf("aws: invalid endpoint `%s`", SchemeHostPort(text)); };
  const auto separator = text.find("://");
  if (separator == std::string::npos) return bad();
  Endpoint endpoint;
  endpoint.scheme = text.substr(0, separator);
  for (auto& c : endpoint.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (endpoint.scheme != "http" && endpoint.scheme != "https") return bad();
  std::string rest = text.substr(separator + 3);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty()) return bad();
  // Rejecting "/", "@" and "?" here makes an endpoint with a path, user info or query fail instead
  // of losing that part silently.
  for (char c : rest) {
    const auto byte = static_cast<unsigned char>(c);
    if (!(std::isalnum(byte) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']')) return bad();
  }
  for (auto& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string default_port = endpoint.scheme == "http" ? ":80" : ":443";
  // The colon is part of the comparison, so for http "host:80" loses its port but "host:8080"
  // keeps it.
  if (rest.size() > default_port.size() && rest.compare(rest.size() - default_port.size(), default_port.size(),
                                                        default_port) == 0) {
    rest.erase(rest.size() - default_port.size());
  }
  endpoint.host = rest;
  endpoint.base = endpoint.scheme + "://" + rest;
  return endpoint;
}

// Reads the environment from settings_, since the parameter has been moved from by then; this
// needs settings_ to stay declared before credentials_.
Session::Session(SessionSettings settings) : settings_(std::move(settings)), credentials_(settings_.environment) {}

common::Result<std::shared_ptr<Session>> Session::New(SessionSettings settings) {
  if (!settings.transport) {
    auto transport = NewCurlTransport({settings.connect_timeout, settings.request_timeout, settings.deadline});
    if (!transport) return transport.error();
    settings.transport = *transport;
  }
  if (!settings.clock) settings.clock = [] { return std::chrono::system_clock::now(); };
  return std::shared_ptr<Session>(new Session(std::move(settings)));
}

common::Failure Session::CheckRegion() const {
  if (settings_.region.empty()) return common::Failure::New("aws: no region: the setting AWS_REGION is empty");
  return {};
}

// Tests in the order Sign does, so both report the same failure first. The crypto library is not
// tried here, so Sign can still fail on that.
common::Failure Session::CheckSignable() {
  if (auto failure = CheckRegion()) return failure;
  return credentials_.Get().error();
}

common::Result<HttpRequest> Session::Sign(const Endpoint& endpoint, const std::string& service, AwsRequest request) {
  if (auto failure = CheckRegion()) return failure;
  auto credentials = credentials_.Get();
  if (!credentials) return credentials.error();
  if (auto failure = LoadCryptoLibrary()) return failure;
  RequestToSign to_sign = ToSign(endpoint, request);
  to_sign.payload_hash = Sha256Hex(request.body);
  if (request.content_sha256_header) to_sign.headers.emplace_back("x-amz-content-sha256", to_sign.payload_hash);
  const std::string authorization = SignRequest(to_sign, *credentials, {settings_.region, service}, settings_.clock());
  HttpRequest out;
  out.method = request.method;
  out.url = Url(endpoint, to_sign.path, request.query);
  // Taken only now because SignRequest has appended the date and any session token. Host joins
  // after signing: the signature already covers it from to_sign.host, and a Host entry among the
  // headers to sign would be merged into "host,host".
  out.headers = std::move(to_sign.headers);
  out.headers.emplace_back("Host", endpoint.host);
  out.headers.emplace_back("Authorization", authorization);
  out.body = std::move(request.body);
  return out;
}

common::Result<HttpResponse> Session::Send(const Endpoint& endpoint, const std::string& service, AwsRequest request) {
  auto signed_request = Sign(endpoint, service, std::move(request));
  if (!signed_request) return signed_request.error();
  return settings_.transport->Send(*signed_request);
}

common::Result<std::string> Session::Presign(const Endpoint& endpoint, const std::string& service, AwsRequest request,
                                             long expires_seconds) {
  if (auto failure = CheckRegion()) return failure;
  auto credentials = credentials_.Get();
  if (!credentials) return credentials.error();
  if (auto failure = LoadCryptoLibrary()) return failure;
  RequestToSign to_sign = ToSign(endpoint, request);
  // PresignRequest adds its parameters to to_sign.query, so the address is built from that and not
  // from request.query. The query is then never empty, which is why the signature can be joined
  // with "&".
  const std::string signature =
      PresignRequest(to_sign, *credentials, {settings_.region, service}, settings_.clock(), expires_seconds);
  // The signature goes last, after the parameters it signs.
  return Url(endpoint, to_sign.path, to_sign.query) + "&X-Amz-Signature=" + signature;
}

}  // namespace corvantis::platform::aws
