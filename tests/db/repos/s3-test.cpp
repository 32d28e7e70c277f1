/*
 * Checks the S3 repo from two sides. The fixture talks to a moto server over HTTP, stores objects
 * in a bucket made for that test and reads them back, so it proves behaviour end to end. The plain
 * tests mostly hand the repo a canned transport, then compare the recorded requests with exact
 * URLs, bodies and counts. Results come in two shapes with opposite truth: a Failure is true when
 * something went wrong, while a returned value is true when the call succeeded.
 */
#include "db/repos/s3.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/aws/service-error.hpp"
#include "platform/aws/signer.hpp"
#include "support/cloud.hpp"
#include "support/listener.hpp"

namespace corvantis::db::repos {
namespace {

using testing::CannedResponse;
using testing::CannedTransport;

// An empty env map gives a session that finds no credentials, which the tests near the end depend
// on. With the transport left null, the session settles how requests are sent.
S3RepoOptions Options(std::string endpoint, std::map<std::string, std::string> env,
                      std::shared_ptr<platform::aws::Transport> transport = nullptr) {
  S3RepoOptions options;
  options.Endpoint = std::move(endpoint);
  options.Session = testing::LoopbackSession(std::move(env), std::move(transport));
  return options;
}

// The caller keeps its own pointer to the transport, so it can read Requests() once the repo has
// run. The endpoint's port is repeated in the expected URLs below and must change together with
// them.
std::shared_ptr<S3Repo> CannedRepo(std::shared_ptr<CannedTransport> transport) {
  auto repo = NewS3Repo(Options("http://127.0.0.1:45678", testing::ExampleCredentials(), std::move(transport)));
  EXPECT_TRUE(repo);
  return *repo;
}

// Wraps the text in a stream because Store takes its content from an istream. The result is true
// on failure, hence the ASSERT_FALSE around successful uploads.
common::Failure StoreText(XS3Repo& repo, const std::string& bucket, const std::string& key, const std::string& text) {
  std::istringstream content(text);
  return repo.Store(bucket, key, content);
}

// Gives the same bytes for the same size: 0, 239, 222 and so on. The idx / 251 term shifts the
// sequence, so it does not repeat at every 256 bytes but only after 251 * 256 = 64256. Content put
// back together in the wrong order is therefore likely to compare unequal.
std::string Binary(size_t size) {
  std::string out(size, '\0');
  for (size_t idx = 0; idx < size; ++idx) out[idx] = static_cast<char>((idx * 7919 + idx / 251) & 0xff);
  return out;
}

// A repo on moto_server with a bucket of its own (tests run in parallel on one server).
class S3OnMoto : public ::testing::Test {
 protected:
  void SetUp() override {
    // The macro brings the local variable endpoint into scope; the member keeps it for the test
    // bodies.
    CORVANTIS_REQUIRE_MOTO(endpoint);
    endpoint_ = endpoint;
    static std::atomic<int> counter{0};
    // The pid separates test processes and the counter separates tests within one process: pid
    // 4242 gives corvantis-disk.t4242-0, then corvantis-disk.t4242-1. The counter has to be static
    // because googletest builds a new fixture object for each test.
    bucket_ = "corvantis-disk.t" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    auto repo = NewS3Repo(Options(endpoint_, testing::ExampleCredentials()));
    // A fatal failure in SetUp makes googletest skip the test body, so the bodies can use repo_
    // without checking it.
    ASSERT_TRUE(repo) << repo.error().Text();
    repo_ = *repo;
    // The bucket is created with a lower-level client on a session of its own, so the repo under
    // test meets a bucket that already exists.
    auto session = platform::aws::Session::New(testing::LoopbackSession(testing::ExampleCredentials()));
    ASSERT_TRUE(session);
    auto created = platform::aws::S3Client(*session, endpoint_).CreateBucket(bucket_);
    ASSERT_FALSE(created) << created.Text();
  }

  std::string endpoint_;
  std::string bucket_;
  std::shared_ptr<S3Repo> repo_;
};

TEST_F(S3OnMoto, RoundTrips) {
  struct Case {
    const char* reason;
    std::string content;
  };
  // The sizes run from nothing at all, through exactly kPartSize, to content that needs several
  // parts, so both the plain and the multipart upload are read back.
  const Case kCases[] = {
      {"empty", ""},
      {"text", "hello"},
      {"binary", Binary(256 * 3)},
      {"exactly one part", Binary(platform::aws::S3Client::kPartSize)},
      {"multipart, 12 MiB", Binary(12 * 1024 * 1024)},
  };
  for (const auto& c : kCases) {
    // The reason doubles as the key, so keys such as "round/multipart, 12 MiB" also send spaces
    // and a comma through URL encoding and signing.
    const std::string key = std::string("round/") + c.reason;
    auto stored = StoreText(*repo_, bucket_, key, c.content);
    ASSERT_FALSE(stored) << c.reason << ": " << stored.Text();
    auto got = repo_->Get(bucket_, key);
    ASSERT_TRUE(got) << c.reason << ": " << got.error().Text();
    EXPECT_EQ(got->size(), c.content.size()) << c.reason;
    // Compared as a bool so that a mismatch does not print megabytes of binary; the size check
    // before it gives the readable hint.
    EXPECT_TRUE(*got == c.content) << c.reason;
  }
}

TEST_F(S3OnMoto, OverwriteKeepsTheSecondContent) {
  ASSERT_FALSE(StoreText(*repo_, bucket_, "k.txt", "first"));
  ASSERT_FALSE(StoreText(*repo_, bucket_, "k.txt", "second"));
  auto got = repo_->Get(bucket_, "k.txt");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "second");
}

TEST_F(S3OnMoto, StreamReadsInPieces) {
  // The content is 3145745 bytes, not a multiple of the 1000-byte buffer, so the stream has to end
  // on a partly filled read.
  const std::string content = Binary(3 * 1024 * 1024 + 17);
  ASSERT_FALSE(StoreText(*repo_, bucket_, "stream.bin", content));
  auto stream = repo_->Stream(bucket_, "stream.bin");
  ASSERT_TRUE(stream) << stream.error().Text();
  std::string read;
  char chunk[1000];
  while (true) {
    // Read separates an error from the end of the content: the end is a successful count of 0. A
    // read may return less than was asked for, so the append uses the count and not the buffer
    // size.
    auto count = (*stream)->Read(chunk, sizeof chunk);
    ASSERT_TRUE(count) << count.error().Text();
    if (*count == 0) break;
    read.append(chunk, *count);
  }
  (*stream)->Close();
  EXPECT_TRUE(read == content);
}

TEST_F(S3OnMoto, AStreamClosedEarlyEndsItsTransfer) {
  const std::string content = Binary(4 * 1024 * 1024);
  ASSERT_FALSE(StoreText(*repo_, bucket_, "early.bin", content));
  // Each round takes at most 10 bytes of 4 MiB and then closes, leaving nearly the whole transfer
  // unread. The Get after the loop shows that the same repo still works after three abandoned
  // downloads.
  for (int round = 0; round < 3; ++round) {
    auto stream = repo_->Stream(bucket_, "early.bin");
    ASSERT_TRUE(stream) << stream.error().Text();
    char chunk[10];
    ASSERT_TRUE((*stream)->Read(chunk, sizeof chunk));
    (*stream)->Close();
    // Reading after Close succeeds with a count of 0 and is not an error, so a read loop that
    // meets a closed stream simply stops.
    auto after = (*stream)->Read(chunk, sizeof chunk);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, 0u) << "a closed stream is at its end";
  }
  auto got = repo_->Get(bucket_, "early.bin");
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got == content);
}

TEST_F(S3OnMoto, MissingObjectsGiveTheServiceError) {
  // Both ways of reading must report the absent object from the call itself; Stream may not hand
  // out a stream that fails at its first Read.
  for (bool stream : {false, true}) {
    auto failure = stream ? repo_->Stream(bucket_, "missing.txt").error() : repo_->Get(bucket_, "missing.txt").error();
    // Recovers the service's code and status from the general Failure, so callers can branch on
    // NoSuchKey without parsing the text.
    auto service = platform::aws::FindServiceError(failure);
    ASSERT_TRUE(service) << failure.Text();
    EXPECT_EQ(service->Code(), "NoSuchKey");
    EXPECT_EQ(service->Status(), 404);
  }
  // An absent bucket is an error, unlike a prefix that matches nothing, which gives an empty list.
  auto failure = repo_->List("corvantis-disk.no-such-bucket-here", "").error();
  auto service = platform::aws::FindServiceError(failure);
  ASSERT_TRUE(service) << failure.Text();
  EXPECT_EQ(service->Code(), "NoSuchBucket");
}

TEST_F(S3OnMoto, KeysAreStoredAsWrittenWithoutTheLeadingSlash) {
  struct Case {
    std::string stored;
    std::string listed;
  };
  // The leading slash is dropped and doubled slashes become one, while dot segments stay as they
  // are. The long key mixes spaces, plus signs, colons, a tilde and a two-byte UTF-8 letter, where
  // an encoding slip would change the key or spoil the signature.
  const Case kCases[] = {
      {"/workspaces/w/scenarios/s/f.txt", "workspaces/w/scenarios/s/f.txt"},
      {"workspaces//w/scenarios/s//g.txt", "workspaces/w/scenarios/s/g.txt"},
      {"/workspaces/w/imports/2024-05-06 07:08:09.12 +0000 UTC__a+b:c~d\xc3\xa9.json",
       "workspaces/w/imports/2024-05-06 07:08:09.12 +0000 UTC__a+b:c~d\xc3\xa9.json"},
      {"dots/a/../b", "dots/a/../b"},  // never resolved, so no key climbs out of its prefix
      {"dots/a/./b", "dots/a/./b"},
  };
  for (const auto& c : kCases) ASSERT_FALSE(StoreText(*repo_, bucket_, c.stored, "x")) << c.stored;
  for (const auto& c : kCases) {
    // Keeps everything up to and including the last slash: "workspaces/w/scenarios/s/g.txt" gives
    // "workspaces/w/scenarios/s/".
    const std::string prefix = c.listed.substr(0, c.listed.rfind('/') + 1);
    auto listed = repo_->List(bucket_, prefix);
    ASSERT_TRUE(listed) << listed.error().Text();
    // Searches the list instead of comparing it whole, because f.txt and g.txt share one prefix
    // and both come back.
    EXPECT_NE(std::find(listed->begin(), listed->end(), c.listed), listed->end()) << c.stored;
    auto got = repo_->Get(bucket_, c.listed);
    EXPECT_TRUE(got) << c.listed;
  }
  auto dots = repo_->List(bucket_, "dots/");
  ASSERT_TRUE(dots);
  // Keys are listed in byte order: the two first differ after "dots/a/.", where '.' (0x2E) sorts
  // before '/' (0x2F).
  EXPECT_EQ(*dots, (std::vector<std::string>{"dots/a/../b", "dots/a/./b"}));
  // If a layer below resolved the path, "dots/a/../b" would have been stored as "dots/b" and this
  // read would succeed.
  EXPECT_FALSE(repo_->Get(bucket_, "dots/b")) << "a/../b is not b";
  auto empty = repo_->List(bucket_, "nothing/here/");
  ASSERT_TRUE(empty) << empty.error().Text();
  EXPECT_TRUE(empty->empty());
}

TEST_F(S3OnMoto, DeleteRemovesAndIgnoresMissingKeys) {
  ASSERT_FALSE(StoreText(*repo_, bucket_, "del/a.txt", "a"));
  ASSERT_FALSE(StoreText(*repo_, bucket_, "del/b.txt", "b"));
  auto listed = repo_->List(bucket_, "del/");
  ASSERT_TRUE(listed);
  // Makes sure there is something to remove; an empty key list would let Delete succeed without
  // doing anything.
  ASSERT_EQ(listed->size(), 2u);
  auto deleted = repo_->Delete(bucket_, *listed);
  EXPECT_FALSE(deleted) << deleted.Text();
  auto after = repo_->List(bucket_, "del/");
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->empty());
  // One key was never stored and the other is already gone. Both count as deleted, so repeating a
  // Delete does no harm.
  auto missing = repo_->Delete(bucket_, {"del/never.txt", "del/a.txt"});
  EXPECT_FALSE(missing) << missing.Text();
}

TEST_F(S3OnMoto, PresignedAddressesWorkWithoutSigning) {
  ASSERT_FALSE(StoreText(*repo_, bucket_, "shared/doc one.json", "{\"a\":1}"));
  auto get_url = repo_->GetPreSignedUrl(bucket_, "/shared/doc one.json");
  ASSERT_TRUE(get_url) << get_url.error().Text();
  // rfind with position 0 is a starts-with check. The leading slash of the key is gone and its
  // space is written as %20; the query that follows varies with time, so it is not compared whole.
  EXPECT_EQ(get_url->rfind(endpoint_ + "/" + bucket_ + "/shared/doc%20one.json?", 0), 0u) << *get_url;
  // The lifetime is in seconds, so the address works for 15 minutes.
  EXPECT_NE(get_url->find("X-Amz-Expires=900"), std::string::npos);
  // A bare transport has no session and adds no signature, so the query string alone must
  // authorise both requests.
  auto transport = platform::aws::NewCurlTransport({});
  ASSERT_TRUE(transport);
  auto fetched = (*transport)->Send({"GET", *get_url, {}, ""});
  ASSERT_TRUE(fetched) << fetched.error().Text();
  EXPECT_EQ(fetched->status, 200);
  auto body = platform::aws::ReadAll(*fetched->body);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "{\"a\":1}");

  auto put_url = repo_->GetPreSignedPutUrl(bucket_, "shared/uploaded.txt");
  ASSERT_TRUE(put_url) << put_url.error().Text();
  auto put = (*transport)->Send({"PUT", *put_url, {}, "via presigned"});
  ASSERT_TRUE(put) << put.error().Text();
  EXPECT_EQ(put->status, 200);
  auto got = repo_->Get(bucket_, "shared/uploaded.txt");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "via presigned");
  EXPECT_TRUE(repo_->GetPreSignedUrl(bucket_, "shared/not-there.txt")) << "the object need not exist";
}

TEST(S3Repo, DeleteReportsTheFirstPerKeyFailure) {
  struct Case {
    const char* reason;
    std::string body;
    // A marker is needed because an empty string is a real expectation: a failure without a
    // message still counts as a failure, with empty text.
    std::string want;  // "-" for no error
  };
  // The status is 200 in each case, so failures can be found only in the body. The request asks
  // for quiet mode, where S3 lists just the keys that failed; a result without errors therefore
  // means success.
  const Case kCases[] = {
      {"two failures", R"(<?xml version="1.0"?><DeleteResult><Error><Key>a</Key><Code>AccessDenied</Code><Message>Access Denied</Message></Error><Error><Key>b</Key><Code>InternalError</Code><Message>later</Message></Error></DeleteResult>)",
       "Access Denied"},
      {"a failure without message", R"(<DeleteResult><Error><Key>a</Key><Code>AccessDenied</Code></Error></DeleteResult>)", ""},
      {"quiet success", R"(<DeleteResult></DeleteResult>)", "-"},
      {"empty body", "", "-"},
  };
  for (const auto& c : kCases) {
    auto transport = std::make_shared<CannedTransport>(std::vector<CannedResponse>{{200, {}, c.body}});
    auto failure = CannedRepo(transport)->Delete("corvantis-disk.local", {"/a", "b"});
    if (c.want == "-") {
      EXPECT_FALSE(failure) << c.reason << ": " << failure.Text();
    } else {
      EXPECT_TRUE(failure) << c.reason;
      EXPECT_EQ(failure.Text(), c.want) << c.reason;
    }
    const auto request = transport->Requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "http://127.0.0.1:45678/corvantis-disk.local?delete=");
    EXPECT_EQ(request.body,
              "<Delete xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Quiet>true</Quiet><Object><Key>a</Key></Object>"
              "<Object><Key>b</Key></Object></Delete>");
    // The digest must cover the exact bytes sent, so it is computed here from the recorded body.
    EXPECT_EQ(CannedTransport::Header(request, "Content-MD5"), platform::aws::Md5Base64(request.body));
  }
}

TEST(S3Repo, DeleteOfNoKeysSendsNothing) {
  auto transport = std::make_shared<CannedTransport>();
  // An empty key list counts as success and ends before any request is built.
  EXPECT_FALSE(CannedRepo(transport)->Delete("corvantis-disk.local", {}));
  EXPECT_TRUE(transport->Requests().empty());
}

TEST(S3Repo, ListKeepsKeysByteForByte) {
  // A parser that trims text or turns CR LF into LF would change these keys, and a later Get or
  // Delete would then name a different object. Entities are still decoded, so &amp; becomes &.
  auto transport = std::make_shared<CannedTransport>(std::vector<CannedResponse>{
      {200, {}, "<ListBucketResult><Contents><Key>p/ </Key></Contents><Contents><Key> </Key></Contents>"
                "<Contents><Key>p/&amp;&lt;\r\n</Key></Contents></ListBucketResult>"}});
  auto listed = CannedRepo(transport)->List("corvantis-disk.local", "");
  ASSERT_TRUE(listed) << listed.error().Text();
  EXPECT_EQ(*listed, (std::vector<std::string>{"p/ ", " ", "p/&<\r\n"}));
}

TEST(S3Repo, ListReadsOnlyTheFirstPage) {
  // The response says there is more and supplies a token, yet List stops here. A caller with more
  // than one page of matching keys sees just the first.
  std::string body = "<ListBucketResult><IsTruncated>true</IsTruncated>";
  std::vector<std::string> want;
  for (int idx = 0; idx < 1000; ++idx) {
    want.push_back("p/" + std::to_string(10000 + idx));
    body += "<Contents><Key>" + want.back() + "</Key><Size>1</Size></Contents>";
  }
  body += "<NextContinuationToken>more</NextContinuationToken></ListBucketResult>";
  auto transport = std::make_shared<CannedTransport>(std::vector<CannedResponse>{{200, {}, body}});
  auto listed = CannedRepo(transport)->List("corvantis-disk.local", "p/");
  ASSERT_TRUE(listed) << listed.error().Text();
  EXPECT_EQ(*listed, want);
  ASSERT_EQ(transport->Requests().size(), 1u);
  EXPECT_EQ(transport->Requests()[0].url, "http://127.0.0.1:45678/corvantis-disk.local?list-type=2&prefix=p%2F");
}

TEST(S3Repo, MultipartIsAbortedWhenAPartFails) {
  // The responses answer, in order, the start of the upload, part 1, part 2 and the abort.
  auto transport = std::make_shared<CannedTransport>(std::vector<CannedResponse>{
      {200, {}, "<InitiateMultipartUploadResult><UploadId>up-1</UploadId></InitiateMultipartUploadResult>"},
      {200, {{"ETag", "\"e1\""}}, ""},
      {500, {}, "<Error><Code>InternalError</Code><Message>We encountered an internal error.</Message></Error>"},
      {204, {}, ""},
  });
  auto failure = StoreText(*CannedRepo(transport), "corvantis-disk.local", "/big.bin", Binary(11 * 1024 * 1024));
  // The caller gets the error of the failed part, not the outcome of the abort that follows it.
  EXPECT_EQ(failure.Text(), "InternalError: We encountered an internal error. (status 500)");
  const auto requests = transport->Requests();
  // Must be fatal, since the checks below index the list. Four requests also mean that the failed
  // part was not sent again and no later part was tried.
  ASSERT_EQ(requests.size(), 4u);
  const std::string object = "http://127.0.0.1:45678/corvantis-disk.local/big.bin";
  EXPECT_EQ(requests[0].method + " " + requests[0].url, "POST " + object + "?uploads=");
  EXPECT_EQ(requests[1].method + " " + requests[1].url, "PUT " + object + "?partNumber=1&uploadId=up-1");
  EXPECT_EQ(requests[1].body.size(), platform::aws::S3Client::kPartSize);
  EXPECT_EQ(requests[2].method + " " + requests[2].url, "PUT " + object + "?partNumber=2&uploadId=up-1");
  EXPECT_EQ(requests[3].method + " " + requests[3].url, "DELETE " + object + "?uploadId=up-1");
}

// S3 may answer a completion with status 200 and still carry an error in the body, so the status
// alone does not prove that the object exists.
TEST(S3Repo, MultipartCompletionListsThePartsAndChecksItsBody) {
  const CannedResponse initiate{200, {}, "<InitiateMultipartUploadResult><UploadId>u</UploadId></InitiateMultipartUploadResult>"};
  for (bool completion_fails : {false, true}) {
    auto transport = std::make_shared<CannedTransport>(std::vector<CannedResponse>{
        initiate,
        {200, {{"ETag", "\"e1\""}}, ""},
        {200, {{"ETag", "\"e2\""}}, ""},
        {200, {}, completion_fails ? "<Error><Code>InternalError</Code><Message>late</Message></Error>"
                                   : "<CompleteMultipartUploadResult/>"},
    });
    // These 6 MiB must split into exactly two parts for the canned responses to line up; a change
    // of kPartSize can break that.
    auto failure = StoreText(*CannedRepo(transport), "corvantis-disk.local", "big.bin", Binary(6 * 1024 * 1024));
    const auto requests = transport->Requests();
    ASSERT_GE(requests.size(), 4u);
    // Part numbers start at 1, and the ETags go back with the quotes they arrived with.
    EXPECT_EQ(requests[3].body,
              "<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>\"e1\"</ETag></Part><Part>"
              "<PartNumber>2</PartNumber><ETag>\"e2\"</ETag></Part></CompleteMultipartUpload>");
    if (completion_fails) {
      EXPECT_EQ(failure.Text(), "InternalError: late (status 200)");
      // The fifth request is the abort. No canned response is provided for it, and the
      // completion's error must still be the one returned.
      ASSERT_EQ(requests.size(), 5u);
      EXPECT_EQ(requests[4].method, "DELETE");
    } else {
      EXPECT_FALSE(failure) << failure.Text();
      EXPECT_EQ(requests.size(), 4u);
    }
  }
}

TEST(S3Repo, WithoutCredentialsNothingConnects) {
  testing::LoopbackListener listener;
  // Building the repo succeeds without credentials; the error comes from each operation. No
  // transport is passed, so a connection attempt would reach the real listener.
  auto repo = NewS3Repo(Options(listener.Endpoint(), {}));
  ASSERT_TRUE(repo) << repo.error().Text();
  const std::string kWant = "aws: no credentials: AWS_ACCESS_KEY_ID (or AWS_ACCESS_KEY) is not set";
  EXPECT_EQ(StoreText(**repo, "corvantis-disk.local", "/workspaces/0/imports/x", "content").Text(), kWant);
  EXPECT_EQ((*repo)->GetPreSignedUrl("corvantis-disk.local", "k").error().Text(), kWant);
  EXPECT_EQ((*repo)->List("corvantis-disk.local", "").error().Text(), kWant);
  EXPECT_FALSE(listener.SawConnection());
}

// An upload that cannot be signed fails before any of its content is read, however large; a
// stream that failed before reading is still reported as such.
TEST(S3Repo, WithoutCredentialsTheContentIsNotRead) {
  auto repo = NewS3Repo(Options("http://127.0.0.1:45678", {}));
  ASSERT_TRUE(repo) << repo.error().Text();
  // One size fits a single request and the other is one byte over a part, so both upload paths
  // must look for credentials first.
  for (const size_t size : {size_t{7}, platform::aws::S3Client::kPartSize + 1}) {
    std::istringstream content(Binary(size));
    EXPECT_EQ((*repo)->Store("corvantis-disk.local", "k", content).Text(),
              "aws: no credentials: AWS_ACCESS_KEY_ID (or AWS_ACCESS_KEY) is not set");
    // tellg gives -1 on a failed stream, so 0 shows that the content was neither consumed nor put
    // into a failed state.
    EXPECT_EQ(static_cast<std::streamoff>(content.tellg()), std::streamoff{0}) << size;
  }
  std::istringstream broken("data");
  // With both faults present the stream error wins, so the state of the stream is checked before
  // the credentials.
  broken.setstate(std::ios::badbit);
  EXPECT_EQ((*repo)->Store("corvantis-disk.local", "k", broken).Text(), "s3: unable to read the content to upload");
}

TEST(S3Repo, RefusesEmptyNamesBeforeSending) {
  auto transport = std::make_shared<CannedTransport>();
  auto repo = CannedRepo(transport);
  // Dropping the slashes from "//" leaves nothing, so the emptiness check has to work on the
  // cleaned key.
  EXPECT_EQ(StoreText(*repo, "corvantis-disk.local", "//", "x").Text(), "s3: the object key is empty");
  EXPECT_EQ(repo->Get("", "k").error().Text(), "s3: the bucket name is empty");
  EXPECT_TRUE(transport->Requests().empty());
}

TEST(S3Repo, ABrokenStreamFailsTheUpload) {
  auto transport = std::make_shared<CannedTransport>();
  std::istringstream broken("data");
  broken.setstate(std::ios::badbit);
  // A failed open sets failbit, while the other stream has badbit. Unless both are checked, an
  // unopened file could pass for empty content and be stored as an empty object.
  std::ifstream unopened("/nonexistent/corvantis/input.json", std::ios::binary);
  // The casts give both pointers the common base type, which the braced list needs to deduce its
  // element type.
  for (std::istream* content : {static_cast<std::istream*>(&broken), static_cast<std::istream*>(&unopened)}) {
    EXPECT_EQ(CannedRepo(transport)->Store("corvantis-disk.local", "k", *content).Text(),
              "s3: unable to read the content to upload");
  }
  EXPECT_TRUE(transport->Requests().empty());
}

}  // namespace
}  // namespace corvantis::db::repos
