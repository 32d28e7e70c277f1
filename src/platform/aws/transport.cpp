// The HTTP transport: libcurl opened at first use, exchanges streamed to a deadline, bodies read.

#include "platform/aws/transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/dynamic-library.hpp"
#include "common/failure.hpp"

namespace corvantis::platform::aws {
namespace {

// Bytes kept in memory before the transfer is paused until the reader catches up.
constexpr size_t kBufferLimit = 1 << 20;

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The URL without its query, which may carry signatures.
std::string Visible(const std::string& url) { return url.substr(0, url.find('?')); }

// The milliseconds left before `deadline`, rounded up: 0 only once it has passed, so any time left
// is at least 1 ms. libcurl reads a timeout of 0 as none at all, which must never come from a
// deadline that is about to pass.
std::chrono::milliseconds TimeLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

common::Failure DeadlineError(const HttpRequest& request) {
  return common::Failure::New("aws: " + request.method + " " + Visible(request.url) +
                              ": the time allowed for it has run out");
}

// libcurl is opened at the first request instead of being linked: a run that sends nothing (a
// conversion without cloud credentials) then never loads it, nor the dozen libraries it brings
// (TLS, HTTP/2, SSH, Kerberos, LDAP, ...). Its header gives the types and constants only; every
// function is reached through this table.
struct CurlApi {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_pause) easy_pause;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_strerror) multi_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;

  bool Bind(void* library) {
    return common::BindFunction(library, "curl_global_init", global_init) &&
           common::BindFunction(library, "curl_easy_init", easy_init) &&
           common::BindFunction(library, "curl_easy_setopt", easy_setopt) &&
           common::BindFunction(library, "curl_easy_getinfo", easy_getinfo) &&
           common::BindFunction(library, "curl_easy_pause", easy_pause) &&
           common::BindFunction(library, "curl_easy_cleanup", easy_cleanup) &&
           common::BindFunction(library, "curl_easy_strerror", easy_strerror) &&
           common::BindFunction(library, "curl_multi_init", multi_init) &&
           common::BindFunction(library, "curl_multi_add_handle", multi_add_handle) &&
           common::BindFunction(library, "curl_multi_remove_handle", multi_remove_handle) &&
           common::BindFunction(library, "curl_multi_perform", multi_perform) &&
           common::BindFunction(library, "curl_multi_info_read", multi_info_read) &&
           common::BindFunction(library, "curl_multi_poll", multi_poll) &&
           common::BindFunction(library, "curl_multi_cleanup", multi_cleanup) &&
           common::BindFunction(library, "curl_multi_strerror", multi_strerror) &&
           common::BindFunction(library, "curl_slist_append", slist_append) &&
           common::BindFunction(library, "curl_slist_free_all", slist_free_all);
  }
};

// Starts libcurl once it is bound; "" when it started, else why not.
std::string StartCurl(const CurlApi& api) {
  if (const CURLcode code = api.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) return api.easy_strerror(code);
  return {};
}

// The table, filled once for the process by the first request; a failure, the same for every
// request, when the library, one of its functions or its global set-up is missing.
common::Result<const CurlApi*> Curl() {
  const auto& library = common::OpenAtFirstUse<CurlApi>(CORVANTIS_CURL_SONAME, StartCurl);
  if (auto failure = library.Check("aws: the HTTP layer can't start: ")) return failure;
  return &library.api;
}

class CurlExchange final : public BodyStream {
 public:
  // `left` is the time left before the settings' deadline, at least 1 ms; unset without one.
  CurlExchange(const CurlApi& curl, const HttpRequest& request, const TransportSettings& settings,
               std::optional<std::chrono::milliseconds> left)
      : curl_(curl), request_(request), deadline_(settings.deadline) {
    easy_ = curl_.easy_init();
    multi_ = curl_.multi_init();
    if (easy_ == nullptr || multi_ == nullptr) return;
    curl_.easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
    curl_.easy_setopt(easy_, CURLOPT_PATH_AS_IS, 1L);
    curl_.easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_.easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_.easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_.easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_.easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    std::chrono::milliseconds connect = settings.connect_timeout;
    std::chrono::milliseconds total = settings.request_timeout;
    if (left) {
      // 0 would mean no timeout to libcurl (300 s for the connection), so a setting of 0 gives way
      // to the time left, which is never 0.
      connect = connect.count() == 0 ? *left : std::min(connect, *left);
      total = total.count() == 0 ? *left : std::min(total, *left);
    }
    curl_.easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    curl_.easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
    curl_.easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_.easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlExchange::OnHeader);
    curl_.easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_.easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlExchange::OnBody);
    curl_.easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    if (request_.method == "HEAD") {
      curl_.easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else if (request_.method != "GET" || !request_.body.empty()) {
      curl_.easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.body.data());
      curl_.easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
    }
    curl_.easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
    bool has_type = false;
    for (const auto& [name, value] : request_.headers) {
      has_type = has_type || SameName(name, "Content-Type");
      AddHeader(name + ": " + value);
    }
    // curl would otherwise add a form content type to bodies and wait for "100 Continue".
    if (!has_type) AddHeader("Content-Type:");
    AddHeader("Expect:");
    curl_.easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);
    curl_.multi_add_handle(multi_, easy_);
    added_ = true;
  }

  ~CurlExchange() override { Close(); }

  // Runs the transfer until the status and headers are in or it ends.
  common::Failure Start() {
    if (easy_ == nullptr || multi_ == nullptr) return common::Failure::New("aws: unable to start an HTTP request");
    while (!headers_done_ && !done_) Pump();
    if (done_ && result_ != CURLE_OK) return TransferError();
    if (!headers_done_) curl_.easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status_);
    return {};
  }

  long status() const { return status_; }
  std::vector<std::pair<std::string, std::string>> TakeHeaders() { return std::move(headers_); }

  common::Result<size_t> Read(char* buffer, size_t size) override {
    if (easy_ == nullptr) return static_cast<size_t>(0);
    while (offset_ == buffer_.size() && !done_) Pump();
    if (offset_ < buffer_.size()) {
      const size_t count = std::min(size, buffer_.size() - offset_);
      std::memcpy(buffer, buffer_.data() + offset_, count);
      offset_ += count;
      if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
      }
      return count;
    }
    if (result_ != CURLE_OK) return TransferError();
    return static_cast<size_t>(0);
  }

  void Close() override {
    if (multi_ != nullptr && easy_ != nullptr && added_) curl_.multi_remove_handle(multi_, easy_);
    added_ = false;
    if (easy_ != nullptr) curl_.easy_cleanup(easy_);
    if (multi_ != nullptr) curl_.multi_cleanup(multi_);
    if (header_list_ != nullptr) curl_.slist_free_all(header_list_);
    easy_ = nullptr;
    multi_ = nullptr;
    header_list_ = nullptr;
    buffer_.clear();
    offset_ = 0;
  }

 private:
  void AddHeader(const std::string& line) { header_list_ = curl_.slist_append(header_list_, line.c_str()); }

  bool DeadlinePassed() const { return deadline_ && std::chrono::steady_clock::now() >= *deadline_; }

  common::Failure TransferError() const {
    // A timeout cut to the time left ends at the deadline, and says so.
    if (result_ == CURLE_OPERATION_TIMEDOUT && DeadlinePassed()) return DeadlineError(request_);
    std::string reason = error_[0] != '\0' ? std::string(error_) : std::string(curl_.easy_strerror(result_));
    return common::Failure::New("aws: " + request_.method + " " + Visible(request_.url) + ": " + reason);
  }

  void Pump() {
    if (paused_ && offset_ == buffer_.size()) {
      paused_ = false;
      curl_.easy_pause(easy_, CURLPAUSE_CONT);
    }
    int running = 0;
    if (const CURLMcode code = curl_.multi_perform(multi_, &running); code != CURLM_OK) {
      // The transfer can't go on; end it instead of waiting for a timeout that would never come.
      std::snprintf(error_, sizeof error_, "%s", curl_.multi_strerror(code));
      done_ = true;
      result_ = CURLE_FAILED_INIT;
      return;
    }
    int queued = 0;
    while (CURLMsg* message = curl_.multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
        done_ = true;
        result_ = message->data.result;
      }
    }
    if (done_) return;
    // libcurl's own timers should end the transfer by the deadline; this holds the bound even if
    // they do not fire.
    std::chrono::milliseconds wait(100);
    if (deadline_) {
      const auto left = TimeLeft(*deadline_);
      if (left.count() == 0) {
        done_ = true;
        result_ = CURLE_OPERATION_TIMEDOUT;
        return;
      }
      wait = std::min(wait, left);
    }
    if (!(paused_ && offset_ == buffer_.size())) {
      curl_.multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
  }

  static size_t OnHeader(char* data, size_t, size_t size, void* self_ptr) {
    auto* self = static_cast<CurlExchange*>(self_ptr);
    std::string_view line(data, size);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.empty()) {
      long status = 0;
      self->curl_.easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200) {
        self->status_ = status;
        self->headers_done_ = true;
      } else {
        self->headers_.clear();  // an interim 1xx block
      }
      return size;
    }
    if (line.rfind("HTTP/", 0) == 0) {
      self->headers_.clear();
      return size;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return size;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    self->headers_.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return size;
  }

  static size_t OnBody(char* data, size_t, size_t size, void* self_ptr) {
    auto* self = static_cast<CurlExchange*>(self_ptr);
    if (self->buffer_.size() - self->offset_ >= kBufferLimit) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->buffer_.append(data, size);
    return size;
  }

  const CurlApi& curl_;
  HttpRequest request_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* header_list_ = nullptr;
  bool added_ = false;
  char error_[CURL_ERROR_SIZE] = {};
  bool headers_done_ = false;
  bool done_ = false;
  bool paused_ = false;
  CURLcode result_ = CURLE_OK;
  long status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string buffer_;
  size_t offset_ = 0;
};

class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(TransportSettings settings) : settings_(settings) {}

  common::Result<HttpResponse> Send(const HttpRequest& request) override {
    auto curl = Curl();
    if (!curl) return curl.error();
    // The time left is read once: read again in the exchange it could have run out in between.
    std::optional<std::chrono::milliseconds> left;
    if (settings_.deadline) {
      left = TimeLeft(*settings_.deadline);
      if (left->count() == 0) return DeadlineError(request);
    }
    auto exchange = std::make_unique<CurlExchange>(**curl, request, settings_, left);
    if (auto failure = exchange->Start()) return failure;
    HttpResponse response;
    response.status = exchange->status();
    response.headers = exchange->TakeHeaders();
    response.body = std::move(exchange);
    return response;
  }

 private:
  TransportSettings settings_;
};

}  // namespace

common::Result<std::string> ReadAll(BodyStream& stream, size_t limit) {
  std::string out;
  char chunk[16384];
  while (true) {
    auto read = stream.Read(chunk, sizeof chunk);
    if (!read) return read.error();
    if (*read == 0) return out;
    if (out.size() < limit) out.append(chunk, std::min(*read, limit - out.size()));
  }
}

common::Result<std::string> ReadBody(HttpResponse& response, size_t error_limit) {
  auto body = ReadAll(*response.body, IsSuccess(response.status) ? static_cast<size_t>(-1) : error_limit);
  response.body->Close();
  return body;
}

common::Result<size_t> StringBodyStream::Read(char* buffer, size_t size) {
  const size_t count = std::min(size, body_.size() - offset_);
  std::memcpy(buffer, body_.data() + offset_, count);
  offset_ += count;
  return count;
}

std::string HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return {};
}

common::Result<std::shared_ptr<Transport>> NewCurlTransport(const TransportSettings& settings) {
  return std::shared_ptr<Transport>(std::make_shared<CurlTransport>(settings));
}

}  // namespace corvantis::platform::aws
