// A step input stored as a row of `requests` and read back as a model step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/db-content.hpp"
#include "db/query.hpp"
#include "db/repos/step.hpp"
#include "support/pg.hpp"
#include "types/environment.hpp"
#include "types/id.hpp"

namespace corvantis::db::repos {
namespace {

using types::ID;

// Sends one rich step input through `ToStep`, an insert into a PostgreSQL table, a select and
// `ToModel`, then compares the result with the input. This covers what the in-memory conversion
// tests cannot see: whether the columns keep the drafts, tokens and settings unchanged. `SetUp`
// configures identifiers first and then asks for the test database, which may be absent.
class StepRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    types::Configure(1000000007, 2068349879, 123456789);
    CORVANTIS_PG_TEST_DATABASE(test_db_);
  }
  // Needs a database: `test_db_` must not be null when this is called.
  Model model() { return ToModel(test_db_->Handle()); }

  std::unique_ptr<testing::TestDatabase> test_db_;
};

// The texts are chosen because they could change on the way: placeholders of several kinds, an
// excluded header, a non-ASCII letter and characters that JSON writers may escape.
types::HTTPRequestInput FullInput() {
  types::HTTPRequestInput input;
  input.Title = "create";
  input.Method = types::HTTPRequestMethod::POST;
  input.Type = types::HTTPRequestType::JSON;
  input.URL = "https://{{host=_id:abc}}/items?x={{$String}}";
  input.Headers = std::vector<std::shared_ptr<types::HTTPRequestHeaderInput>>{
      std::make_shared<types::HTTPRequestHeaderInput>(types::HTTPRequestHeaderInput{"Auth", "Bearer {{$tmpl=_id:t1}}", true}),
      std::make_shared<types::HTTPRequestHeaderInput>(types::HTTPRequestHeaderInput{"X-Off", "{{%keep}}", false})};
  input.Params = std::vector<std::shared_ptr<types::HTTPQueryParamInput>>{
      std::make_shared<types::HTTPQueryParamInput>(types::HTTPQueryParamInput{"q", "{{p}}", true})};
  input.Body = std::make_shared<types::HTTPRequestBodyInput>();
  // In the reference a colon separates an option's name from its value, so the colon inside the
  // path is percent-encoded as `%3A`. It has to come back still encoded.
  input.Body->JSON =
      "{\n  \"id\": \"{{@prev=step-index:0,segment:response-body,path:data%3Aid,missing-value:use-default-value,"
      "default-value:none}}\",\n  \"\xc3\xa9\": \"<&>\"\n}";
  auto validation = std::make_shared<types::HTTPResponseValidationInput>();
  validation->EnvironmentID = ID("12");
  validation->ResponseCodes = std::vector<std::int64_t>{200};
  validation->ResponseBody = "{\"ok\": true}";
  // Given out of name order on purpose. The checks are stored as a JSON object sorted by name, so
  // X-A comes back first, and its `<a>` has to survive being escaped and read again.
  validation->ResponseHeaders = std::vector<std::shared_ptr<types::HTTPResponseHeaderValidation>>{
      std::make_shared<types::HTTPResponseHeaderValidation>(types::HTTPResponseHeaderValidation{"X-B", "{{g}}"}),
      std::make_shared<types::HTTPResponseHeaderValidation>(types::HTTPResponseHeaderValidation{"X-A", "<a>"})};
  input.Validations = std::vector<std::shared_ptr<types::HTTPResponseValidationInput>>{validation};
  input.FollowRedirects = types::FollowRedirects::FOLLOW;
  input.MaxRedirects = 3;
  return input;
}

TEST_F(StepRoundTrip, InputTextsComeBackThroughTheTable) {
  // `test_db_` is null when there is no database to use. The test then ends without checking
  // anything, before `model()` could dereference the pointer.
  if (!test_db_) return;
  auto repo = NewStepRepo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, std::make_shared<AuthenticationRepo>(),
                          nullptr);
  const types::HTTPRequestInput input = FullInput();
  auto row = repo->ToStep(ID("5"), ID("6"), 2, nullptr, &input);
  ASSERT_TRUE(row) << row.error().Text();
  auto inserted = model().Of<Request>().Insert(*row);
  ASSERT_TRUE(inserted) << inserted.error().Text();
  // The input has no identifier, so the row is looked up by the one that the insert returned.
  auto stored = model().Of<Request>().Where(Cond::Eq("id", pg::Value::ID(inserted->ID))).SelectOne();
  ASSERT_TRUE(stored) << stored.error().Text();
  EXPECT_EQ(stored->Tokens->size(), row->Tokens->size());

  // Converts the selected row and not the one built in memory; otherwise a loss in the table would
  // go unnoticed.
  auto step = repo->ToModel(&*stored);
  ASSERT_TRUE(step) << step.error().Text();
  const types::Step& got = **step;
  EXPECT_EQ(got.Title, "create");
  EXPECT_EQ(got.Method.String(), "POST");
  EXPECT_EQ(got.Type.String(), "JSON");
  EXPECT_EQ(got.Index, 2);
  EXPECT_EQ(got.WorkspaceID, ID("5"));
  EXPECT_EQ(got.ScenarioID, ID("6"));
  // The global's identifier is not written back; the random one got its own, not written back.
  EXPECT_EQ(got.URL, "https://{{host}}/items?x={{$String}}");
  ASSERT_EQ(got.Headers->size(), 2u);
  EXPECT_EQ((*got.Headers)[0]->Value, "Bearer {{$tmpl=_id:t1}}");
  EXPECT_EQ((*got.Headers)[1]->Value, "{{%keep}}");
  EXPECT_FALSE((*got.Headers)[1]->Included);
  EXPECT_EQ((*got.Params)[0]->Value, "{{p}}");
  // The reference comes back with its five options in their fixed order.
  EXPECT_EQ(*got.Body->JSON,
            "{\n  \"id\": \"{{@prev=step-index:0,segment:response-body,path:data%3Aid,missing-value:use-default-value,"
            "default-value:none}}\",\n  \"\xc3\xa9\": \"<&>\"\n}");
  ASSERT_EQ(got.Validations->size(), 1u);
  const types::StepValidation& validation = *(*got.Validations)[0];
  ASSERT_NE(validation.Environment, nullptr);
  EXPECT_EQ(validation.Environment->ID, ID("12"));
  EXPECT_EQ(*validation.ResponseCodes, std::vector<std::int64_t>{200});
  EXPECT_EQ(validation.ResponseBody, std::optional<std::string>("{\"ok\": true}"));
  ASSERT_EQ(validation.ResponseHeaders->size(), 2u);
  EXPECT_EQ((*validation.ResponseHeaders)[0]->Name, "X-A");
  EXPECT_EQ((*validation.ResponseHeaders)[0]->Value, "<a>");
  EXPECT_EQ((*validation.ResponseHeaders)[1]->Name, "X-B");
  EXPECT_EQ((*validation.ResponseHeaders)[1]->Value, "{{g}}");
  EXPECT_EQ(got.FollowRedirects.String(), "FOLLOW");
  EXPECT_EQ(got.MaxRedirects, 3);
  // The input has no authentication; the blank record written in its place reads back as NOT_SET.
  EXPECT_EQ(got.Authentication->Type.String(), "NOT_SET");
}

}  // namespace
}  // namespace corvantis::db::repos
