// The object store: deleting, getting, listing and storing objects, and pre-signed URLs.

#include "db/repos/s3.hpp"

#include <utility>

#include "common/failure.hpp"

namespace corvantis::db::repos {

S3Repo::S3Repo(std::shared_ptr<platform::aws::Session> session, std::shared_ptr<platform::aws::S3Client> client)
    : session_(std::move(session)), client_(std::move(client)) {}

// A request that fails as a whole returns its own failure. One that went through may still have
// left keys undeleted; an empty list of those is success, and otherwise the first entry speaks for
// all of them.
common::Failure S3Repo::Delete(const std::string& bucket, const std::vector<std::string>& files) {
  auto failures = client_->DeleteObjects(bucket, files);
  if (!failures) return failures.error();
  if (failures->empty()) return {};
  return common::Failure::New(failures->front().Message);
}

// Built on `Stream`, so a missing object or a refused request ends here with the failure of that
// call. `Get` is then the stream's caller and has to close it itself: whatever `ReadAll` gave is
// held until after the close and returned as it is.
common::Result<std::string> S3Repo::Get(const std::string& bucket, const std::string& file) {
  auto stream = Stream(bucket, file);
  if (!stream) return stream.error();
  auto content = platform::aws::ReadAll(**stream);
  (*stream)->Close();
  return content;
}

common::Result<std::string> S3Repo::GetPreSignedPutUrl(const std::string& bucket, const std::string& key) {
  return client_->PresignPutObject(bucket, key);
}

common::Result<std::string> S3Repo::GetPreSignedUrl(const std::string& bucket, const std::string& key) {
  return client_->PresignGetObject(bucket, key);
}

common::Result<std::vector<std::string>> S3Repo::List(const std::string& bucket, const std::string& path) {
  return client_->ListObjectsV2(bucket, path);
}

common::Failure S3Repo::Store(const std::string& bucket, const std::string& path, std::istream& file) {
  return client_->Upload(bucket, path, file);
}

common::Result<std::unique_ptr<platform::aws::BodyStream>> S3Repo::Stream(const std::string& bucket,
                                                                          const std::string& key) {
  return client_->GetObject(bucket, key);
}

// The session comes first because the client is built on it; the store then keeps the same session
// object as its client.
common::Result<std::shared_ptr<S3Repo>> NewS3Repo(S3RepoOptions options) {
  auto session = platform::aws::Session::New(std::move(options.Session));
  if (!session) return session.error();
  auto client = std::make_shared<platform::aws::S3Client>(*session, std::move(options.Endpoint));
  return std::make_shared<S3Repo>(*session, std::move(client));
}

}  // namespace corvantis::db::repos
