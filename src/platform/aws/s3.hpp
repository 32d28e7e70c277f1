// An S3 client on path-style addresses ("<endpoint>/<bucket>/<key>"), so dotted bucket names work
// over TLS. Keys are sent literally: a leading "/" is dropped and repeated "/" are folded, but "."
// and ".." segments are never resolved, so no key reaches outside the prefix it was built under.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/aws/session.hpp"

namespace corvantis::platform::aws {

// The key as stored: without leading "/" and with each run of "/" folded into one.
std::string NormaliseKey(const std::string& key);

// One key that DeleteObjects could not delete.
struct DeleteFailure {
  std::string Key;
  std::string Code;
  std::string Message;
};

class S3Client {
 public:
  // The part size of multipart uploads; contents up to this size go in one request.
  static constexpr size_t kPartSize = 5 * 1024 * 1024;
  // How long presigned addresses stay valid by default.
  static constexpr long kPresignSeconds = 900;

  // `endpoint` empty: the regional endpoint "https://s3.<region>.amazonaws.com".
  S3Client(std::shared_ptr<Session> session, std::string endpoint);

  // Creates the bucket (tests and tools; the system itself never creates buckets).
  common::Failure CreateBucket(const std::string& bucket) const;

  // One PutObject of `body`.
  common::Failure PutObject(const std::string& bucket, const std::string& key, std::string body) const;

  // Uploads the whole of `content`: one PutObject up to `kPartSize`, a multipart upload of
  // `kPartSize` parts above it (aborted when a part or the completion fails).
  common::Failure Upload(const std::string& bucket, const std::string& key, std::istream& content) const;

  // GetObject, returned as soon as the status is known; the body is not read yet.
  common::Result<std::unique_ptr<BodyStream>> GetObject(const std::string& bucket, const std::string& key) const;

  // Presigned GetObject / PutObject addresses (only Host signed), valid `expires_seconds`.
  common::Result<std::string> PresignGetObject(const std::string& bucket, const std::string& key,
                                               long expires_seconds = kPresignSeconds) const;
  common::Result<std::string> PresignPutObject(const std::string& bucket, const std::string& key,
                                               long expires_seconds = kPresignSeconds) const;

  // The keys of one ListObjectsV2 page (at most 1,000) under `prefix`, in the service's order.
  common::Result<std::vector<std::string>> ListObjectsV2(const std::string& bucket, const std::string& prefix) const;

  // A quiet DeleteObjects of `keys` (at most 1,000); the keys the service could not delete.
  common::Result<std::vector<DeleteFailure>> DeleteObjects(const std::string& bucket,
                                                           const std::vector<std::string>& keys) const;

 private:
  common::Result<HttpResponse> Send(AwsRequest request) const;
  // Send, then read the whole body; an error status or an <Error> document gives the service error.
  common::Result<HttpResponse> Exchange(AwsRequest request, std::string& body) const;
  common::Failure Multipart(const std::string& bucket, const std::string& key, std::istream& content,
                            std::string first_part) const;

  std::shared_ptr<Session> session_;
  common::Result<Endpoint> endpoint_;
};

}  // namespace corvantis::platform::aws
