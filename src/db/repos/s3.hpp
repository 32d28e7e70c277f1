// The object store: plain operations on one object of one bucket per call. Callers build the
// bucket ("corvantis-disk.<ENVIRONMENT>") and the keys; a key with a leading "/" names the same
// object as the key without it.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/aws/s3.hpp"
#include "platform/aws/session.hpp"
#include "platform/aws/transport.hpp"

namespace corvantis::db::repos {

class XS3Repo {
 public:
  virtual ~XS3Repo() = default;
  // One quiet multi-object delete of `files` (at most 1,000). A per-key failure gives an error
  // whose text is the first failure's message ("" when it has none); missing keys are no failure.
  virtual common::Failure Delete(const std::string& bucket, const std::vector<std::string>& files) = 0;
  // The whole object.
  virtual common::Result<std::string> Get(const std::string& bucket, const std::string& file) = 0;
  // A presigned PutObject address with no headers signed but Host, valid 15 minutes.
  virtual common::Result<std::string> GetPreSignedPutUrl(const std::string& bucket, const std::string& key) = 0;
  // A presigned GetObject address, valid 15 minutes; the object need not exist.
  virtual common::Result<std::string> GetPreSignedUrl(const std::string& bucket, const std::string& key) = 0;
  // The keys of the first listing page (at most 1,000) under the prefix `path`, ascending.
  virtual common::Result<std::vector<std::string>> List(const std::string& bucket, const std::string& path) = 0;
  // Uploads the whole of `file` under `path` (multipart above 5 MiB) and returns when done.
  virtual common::Failure Store(const std::string& bucket, const std::string& path, std::istream& file) = 0;
  // The object as a stream, returned once the service has answered; the caller closes it.
  virtual common::Result<std::unique_ptr<platform::aws::BodyStream>> Stream(const std::string& bucket,
                                                                            const std::string& key) = 0;
};

// What the object store is built from; the wiring fills it from the configuration.
struct S3RepoOptions {
  std::string Endpoint;                    // empty: "https://s3.<region>.amazonaws.com"
  platform::aws::SessionSettings Session;  // region (AWS_REGION), timeouts, credential lookup
};

class S3Repo final : public XS3Repo {
 public:
  S3Repo(std::shared_ptr<platform::aws::Session> session, std::shared_ptr<platform::aws::S3Client> client);

  // XS3Repo
  common::Failure Delete(const std::string& bucket, const std::vector<std::string>& files) override;
  common::Result<std::string> Get(const std::string& bucket, const std::string& file) override;
  common::Result<std::string> GetPreSignedPutUrl(const std::string& bucket, const std::string& key) override;
  common::Result<std::string> GetPreSignedUrl(const std::string& bucket, const std::string& key) override;
  common::Result<std::vector<std::string>> List(const std::string& bucket, const std::string& path) override;
  common::Failure Store(const std::string& bucket, const std::string& path, std::istream& file) override;
  common::Result<std::unique_ptr<platform::aws::BodyStream>> Stream(const std::string& bucket,
                                                                    const std::string& key) override;

 private:
  std::shared_ptr<platform::aws::Session> session_;
  std::shared_ptr<platform::aws::S3Client> client_;
};

// An object store on its own session. Fails only when its session can't be made; the caller
// stops the program then. No connection is opened and the HTTP layer is not loaded here.
common::Result<std::shared_ptr<S3Repo>> NewS3Repo(S3RepoOptions options);

}  // namespace corvantis::db::repos
