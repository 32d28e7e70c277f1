// The S3 client: buckets, puts and multipart uploads, gets, deletes and presigned addresses.

#include "platform/aws/s3.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>
#include <utility>

#include "common/failure.hpp"
#include "platform/aws/crypto-library.hpp"
#include "platform/aws/service-error.hpp"

namespace corvantis::platform::aws {
namespace {

// Keys are read byte for byte: a key of blanks only, or one with line breaks, stays as it is.
constexpr unsigned kKeyParsing = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_ws_pcdata;
// S3 accepts at most this many parts in one multipart upload.
constexpr int kMaxParts = 10000;

std::string DefaultEndpoint(const std::string& region) { return "https://s3." + region + ".amazonaws.com"; }

// Run before a request is built for one object. The key is tested in its normalised form, so "/"
// or "//" is refused like an empty key; otherwise the path would name the bucket itself and a PUT
// or GET would act on that.
common::Failure CheckNames(const std::string& bucket, const std::string& key) {
  if (bucket.empty()) return common::Failure::New("s3: the bucket name is empty");
  if (NormaliseKey(key).empty()) return common::Failure::New("s3: the object key is empty");
  return {};
}

std::string BucketPath(const std::string& bucket) { return "/" + UriEncode(bucket, false); }

// Normalising before encoding makes "/a//b" and "a/b" address the same object, whichever operation
// is given them.
std::string ObjectPath(const std::string& bucket, const std::string& key) {
  return BucketPath(bucket) + "/" + UriEncode(NormaliseKey(key), true);
}

// Each request of this client is built here, so the flag for the content hash header, which S3
// expects on signed requests, is set in one place.
AwsRequest Make(std::string method, std::string path, Pairs query = {}) {
  AwsRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.query = std::move(query);
  request.content_sha256_header = true;
  return request;
}

// Writes the document without indentation or an XML declaration. DeleteObjects computes its digest
// over this text, so the result has to be sent unchanged.
std::string Serialise(const pugi::xml_document& document) {
  std::ostringstream out;
  document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

// Reads up to `size` bytes of `content`; fails when the stream breaks (not at its end).
common::Result<std::string> ReadChunk(std::istream& content, size_t size) {
  // A stream that failed before reading (a file that could not be opened) is no empty content.
  if (content.fail() && !content.eof()) return common::Failure::New("s3: unable to read the content to upload");
  // The buffer grows with what arrives, so a small file does not touch a whole part's pages.
  // Room for the whole part is taken at once: pages not yet written are not held, and growing
  // never copies what was read (which for a part of a large file held it twice for a while).
  constexpr size_t kFirstRead = 64 * 1024;
  std::string chunk;
  try {
    chunk.reserve(size);
    while (chunk.size() < size) {
      const size_t have = chunk.size();
      // Each read asks for as much as is already held, at least 64 KiB and no more than what is
      // missing. For a 5 MiB part the reads are 64, 64, 128, 256, 512, 1024, 2048 and finally 1024
      // KiB.
      const size_t want = std::min(size - have, std::max(have, kFirstRead));
      chunk.resize(have + want);
      content.read(chunk.data() + have, static_cast<std::streamsize>(want));
      const auto got = static_cast<size_t>(content.gcount());
      // Cuts off the bytes that were asked for but did not arrive, so the chunk's size is the
      // count of bytes really read.
      chunk.resize(have + got);
      if (got < want) break;
    }
  } catch (const std::exception&) {
    return common::Failure::New("s3: unable to read the content to upload");
  }
  // Only `bad` is tested: a read that meets the end of the stream also sets the fail bit, so
  // testing `fail` would refuse an ordinary last chunk.
  if (content.bad()) return common::Failure::New("s3: unable to read the content to upload");
  return chunk;
}

// A chunk that was filled exactly does not show whether more follows. Peeking answers that without
// taking the byte, so the next ReadChunk still starts with it.
bool AtEnd(std::istream& content) {
  try {
    return content.peek() == std::char_traits<char>::eof();
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace

// Drops a "/" that would come first or follow another one: "//a///b/" becomes "a/b/". One trailing
// "/" stays, and a key of slashes only becomes empty.
std::string NormaliseKey(const std::string& key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    if (c == '/' && (out.empty() || out.back() == '/')) continue;
    out.push_back(c);
  }
  return out;
}

// `session_` is declared before `endpoint_` and so is initialised first; the region must be read
// through the member because the parameter has already been moved from. A parse failure is kept in
// `endpoint_` and returned by the later calls.
S3Client::S3Client(std::shared_ptr<Session> session, std::string endpoint)
    : session_(std::move(session)),
      endpoint_(ParseEndpoint(endpoint.empty() ? DefaultEndpoint(session_->Region()) : endpoint)) {}

// Does not look at the status: a response with an error status comes back as a result, and the
// caller has to check it. The body is left unread, which GetObject relies on.
common::Result<HttpResponse> S3Client::Send(AwsRequest request) const {
  if (!endpoint_) return endpoint_.error();
  return session_->Send(*endpoint_, "s3", std::move(request));
}

// `body` is assigned only on success and keeps its old content otherwise. The returned response
// still serves for its status and headers. Only the status decides here; an <Error> document under
// a success status is looked for by Multipart and DeleteObjects themselves.
common::Result<HttpResponse> S3Client::Exchange(AwsRequest request, std::string& body) const {
  auto response = Send(std::move(request));
  if (!response) return response.error();
  auto read = ReadBody(*response);
  if (!read) return read.error();
  if (!IsSuccess(response->status)) return S3ErrorFromBody(response->status, *read);
  body = std::move(*read);
  return response;
}

common::Failure S3Client::CreateBucket(const std::string& bucket) const {
  if (bucket.empty()) return common::Failure::New("s3: the bucket name is empty");
  std::string body;
  return Exchange(Make("PUT", BucketPath(bucket)), body).error();
}

common::Failure S3Client::PutObject(const std::string& bucket, const std::string& key, std::string body) const {
  if (auto failure = CheckNames(bucket, key)) return failure;
  AwsRequest request = Make("PUT", ObjectPath(bucket, key));
  request.body = std::move(body);
  std::string ignored;
  return Exchange(std::move(request), ignored).error();
}

// The stream is read once and never rewound, so the first chunk read to choose the method is
// handed on as the object or as part one. Exactly 5 MiB goes as one PutObject; 5 MiB and one byte
// becomes a multipart upload of two parts. An empty stream stores an empty object.
common::Failure S3Client::Upload(const std::string& bucket, const std::string& key, std::istream& content) const {
  if (auto failure = CheckNames(bucket, key)) return failure;
  // A request that cannot be sent fails as it would after the content was read, without copying
  // up to a whole part of it first. A stream that failed before reading is reported as such.
  if (!content.fail() || content.eof()) {
    if (!endpoint_) return endpoint_.error();
    if (auto failure = session_->CheckSignable()) return failure;
  }
  auto first = ReadChunk(content, kPartSize);
  if (!first) return first.error();
  if (first->size() < kPartSize || AtEnd(content)) return PutObject(bucket, key, std::move(*first));
  return Multipart(bucket, key, content, std::move(*first));
}

common::Failure S3Client::Multipart(const std::string& bucket, const std::string& key, std::istream& content,
                                    std::string first_part) const {
  const std::string path = ObjectPath(bucket, key);
  std::string body;
  auto created = Exchange(Make("POST", path, {{"uploads", ""}}), body);
  if (!created) return created.error();
  pugi::xml_document initiated;
  // The parse result needs no check: in a document that did not load, the child lookups give null
  // nodes and the id is empty, which the next test catches.
  initiated.load_buffer(body.data(), body.size());
  const std::string upload_id = initiated.child("InitiateMultipartUploadResult").child("UploadId").text().as_string();
  if (upload_id.empty()) return common::Failure::New("s3: the multipart upload was started without an upload id");

  // Once an upload id exists, failures leave through here, because S3 keeps the parts of an
  // unfinished upload until it is completed or aborted. The outcome of the abort is dropped so
  // that the caller gets the failure that caused it.
  const auto abort = [&](common::Failure failure) {
    std::string ignored;
    (void)Exchange(Make("DELETE", path, {{"uploadId", upload_id}}), ignored);
    return failure;
  };

  // Filled as the parts go up. S3 wants the parts listed in ascending order with the ETag each one
  // was answered with, which the loop gives by itself.
  pugi::xml_document completion;
  auto parts = completion.append_child("CompleteMultipartUpload");
  std::string part = std::move(first_part);
  for (int number = 1;; ++number) {
    // Reached only with a part still to send, so content of exactly 10,000 parts passes. At 5 MiB
    // each that is 50,000 MiB; one byte more fails here and is aborted.
    if (number > kMaxParts) return abort(common::Failure::New("s3: the content is too large for one upload"));
    AwsRequest request = Make("PUT", path, {{"partNumber", std::to_string(number)}, {"uploadId", upload_id}});
    request.body = std::move(part);
    std::string ignored;
    auto uploaded = Exchange(std::move(request), ignored);
    if (!uploaded) return abort(uploaded.error());
    auto entry = parts.append_child("Part");
    entry.append_child("PartNumber").text().set(number);
    entry.append_child("ETag").text().set(uploaded->Header("ETag").c_str());
    // With 12 MiB, parts of 5, 5 and 2 MiB are sent; the short third read has met the end, so the
    // loop stops here.
    if (AtEnd(content)) break;
    auto next = ReadChunk(content, kPartSize);
    if (!next) return abort(next.error());
    if (next->empty()) break;
    part = std::move(*next);
  }

  AwsRequest complete = Make("POST", path, {{"uploadId", upload_id}});
  complete.headers.emplace_back("Content-Type", "application/xml");
  complete.body = Serialise(completion);
  auto completed = Exchange(std::move(complete), body);
  if (!completed) return abort(completed.error());
  // The completion can fail after a 200 status, with an <Error> document as its body.
  pugi::xml_document result;
  if (result.load_buffer(body.data(), body.size()) && result.child("Error")) {
    // The failure carries the success status of the response, so a caller has to go by its code
    // rather than by the status.
    return abort(S3ErrorFromBody(completed->status, body));
  }
  return {};
}

// Uses Send instead of Exchange so that a large object is not read into memory. Only an error
// response is read whole, to decode it; on success the caller takes ownership of the stream.
common::Result<std::unique_ptr<BodyStream>> S3Client::GetObject(const std::string& bucket,
                                                                const std::string& key) const {
  if (auto failure = CheckNames(bucket, key)) return failure;
  auto response = Send(Make("GET", ObjectPath(bucket, key)));
  if (!response) return response.error();
  if (!IsSuccess(response->status)) {
    auto read = ReadBody(*response);
    if (!read) return read.error();
    return S3ErrorFromBody(response->status, *read);
  }
  return std::move(response->body);
}

common::Result<std::string> S3Client::PresignGetObject(const std::string& bucket, const std::string& key,
                                                       long expires_seconds) const {
  if (auto failure = CheckNames(bucket, key)) return failure;
  if (!endpoint_) return endpoint_.error();
  return session_->Presign(*endpoint_, "s3", Make("GET", ObjectPath(bucket, key)), expires_seconds);
}

// The method is part of what is signed, so an address made here serves a PUT and not a GET.
// `expires_seconds` is passed on as given.
common::Result<std::string> S3Client::PresignPutObject(const std::string& bucket, const std::string& key,
                                                       long expires_seconds) const {
  if (auto failure = CheckNames(bucket, key)) return failure;
  if (!endpoint_) return endpoint_.error();
  return session_->Presign(*endpoint_, "s3", Make("PUT", ObjectPath(bucket, key)), expires_seconds);
}

common::Result<std::vector<std::string>> S3Client::ListObjectsV2(const std::string& bucket,
                                                                 const std::string& prefix) const {
  if (bucket.empty()) return common::Failure::New("s3: the bucket name is empty");
  Pairs query = {{"list-type", "2"}};
  if (!prefix.empty()) query.emplace_back("prefix", prefix);
  std::string body;
  auto listed = Exchange(Make("GET", BucketPath(bucket), std::move(query)), body);
  if (!listed) return listed.error();
  pugi::xml_document document;
  if (!document.load_buffer(body.data(), body.size(), kKeyParsing)) {
    return common::Failure::New("s3: the object listing is not an XML document");
  }
  std::vector<std::string> keys;
  // A listing without <Contents> yields no iterations, so a prefix that matches nothing gives an
  // empty vector and no failure.
  for (auto entry : document.child("ListBucketResult").children("Contents")) {
    keys.emplace_back(entry.child("Key").text().as_string());
  }
  return keys;
}

common::Result<std::vector<DeleteFailure>> S3Client::DeleteObjects(const std::string& bucket,
                                                                   const std::vector<std::string>& keys) const {
  if (bucket.empty()) return common::Failure::New("s3: the bucket name is empty");
  // The service refuses a request naming no key; deleting nothing needs no request.
  if (keys.empty()) return std::vector<DeleteFailure>{};
  pugi::xml_document document;
  auto root = document.append_child("Delete");
  root.append_attribute("xmlns") = "http://s3.amazonaws.com/doc/2006-03-01/";
  // In quiet mode the service reports only the keys it could not delete, which is why an answer
  // without any element counts as full success below.
  root.append_child("Quiet").text().set("true");
  for (const auto& key : keys) {
    // The key must take the form it was stored under: deleting "/a//b" has to name "a/b", as
    // PutObject did.
    root.append_child("Object").append_child("Key").text().set(NormaliseKey(key).c_str());
  }
  AwsRequest request = Make("POST", BucketPath(bucket), {{"delete", ""}});
  request.body = Serialise(document);
  // The digest needs libcrypto before the signature does.
  if (auto failure = LoadCryptoLibrary()) return failure;
  // Content-MD5 covers the exact bytes of the body, so the body must be set before this line and
  // not altered after it.
  request.headers = {{"Content-Type", "application/xml"}, {"Content-MD5", Md5Base64(request.body)}};
  std::string body;
  auto deleted = Exchange(std::move(request), body);
  if (!deleted) return deleted.error();
  if (body.find('<') == std::string::npos) return std::vector<DeleteFailure>{};  // quiet and nothing to report
  pugi::xml_document result;
  if (!result.load_buffer(body.data(), body.size(), kKeyParsing)) {
    return common::Failure::New("s3: the delete result is not an XML document");
  }
  // An <Error> at the root means the request failed as a whole; those inside <DeleteResult>, read
  // below, concern one key each.
  if (result.child("Error")) return S3ErrorFromBody(deleted->status, body);
  std::vector<DeleteFailure> failures;
  for (auto entry : result.child("DeleteResult").children("Error")) {
    // The key is the one that was sent, so it is in normalised form and may differ from the text
    // the caller passed.
    failures.push_back({entry.child("Key").text().as_string(), entry.child("Code").text().as_string(),
                        entry.child("Message").text().as_string()});
  }
  return failures;
}

}  // namespace corvantis::platform::aws
