/*
 * Checks the conversion of parsed requests and folders into request, scenario and folder inputs.
 * The request tests go through the method, the body, form fields, binary content and finally the
 * defaults with headers, parameters and authentication. The scenario tests then show a request
 * wrapped as a single step, and the folder tests show how parents are linked by external
 * identifier. Much of the checking is about the difference between an absent optional and one that
 * is present but empty, since the conversions keep the two apart.
 */
#include "parsers/parsed-http-request.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace corvantis::parsers {
namespace {

using types::HTTPRequestType;

// The text is trimmed and upper-cased before it is compared as a whole, so "\tpatch\n" gives
// PATCH, while "POST PUT" matches no method and falls back to GET as the empty text does. An
// unusable method is never reported as an error here.
TEST(ToHTTPRequestInput, MethodIsTrimmedUpperCasedAndValidated) {
  struct Case {
    std::string_view method;
    std::string_view want;
  };
  const Case kCases[] = {
      {"GET", "GET"},         {" post ", "POST"},   {"put", "PUT"},     {"Head", "HEAD"},
      {"\tpatch\n", "PATCH"}, {"delete", "DELETE"}, {"OPTIONS", "OPTIONS"},
      {"CONNECT", "GET"},  // not one of the seven
      {"POST PUT", "GET"},  // two words
      {"", "GET"},
  };
  for (const Case& c : kCases) {
    ParsedHTTPRequest request;
    request.Method = c.method;
    EXPECT_EQ(ToHTTPRequestInput(request).Method.String(), c.want) << c.method;
  }
}

// Sets the kind and the text and leaves the form fields and the binary file at their defaults. A
// text of nullopt means that the body has none, which the conversion treats differently from "".
ParsedHTTPRequestBody Body(std::string_view type, std::optional<std::string> text) {
  ParsedHTTPRequestBody body;
  body.Type = type;
  body.Text = std::move(text);
  return body;
}

TEST(ToHTTPRequestInput, BodyKindGivesTypeAndTheMatchingBodyPart) {
  using Part = std::optional<std::string> types::HTTPRequestBodyInput::*;
  using B = types::HTTPRequestBodyInput;
  // The expected part is a pointer to a member, so a row can name the field that should hold the
  // text and the loop below can check the fields without a branch for each kind.
  struct Case {
    std::string_view reason;
    std::optional<ParsedHTTPRequestBody> body;
    std::string_view want_type;
    Part want_part;  // the one text part set to "t"; null for none
  };
  // Kinds are matched exactly. A known kind keeps its type even when its content is missing, as
  // "binary" without a file does. An unknown kind is judged by its content: with a text it becomes
  // RAW, with nothing it becomes NONE.
  const Case kCases[] = {
      {"no body", std::nullopt, "NONE", nullptr},
      {"raw", Body("raw", "t"), "RAW", &B::Raw},
      {"xml", Body("xml", "t"), "XML", &B::XML},
      {"html", Body("html", "t"), "HTML", &B::HTML},
      {"text", Body("text", "t"), "TEXT", &B::Text},
      {"yaml", Body("yaml", "t"), "YAML", &B::Yaml},
      {"json", Body("json", "t"), "JSON", &B::JSON},
      {"javascript", Body("javascript", "t"), "JAVASCRIPT", &B::Javascript},
      {"JSON in capitals is no kind: the text makes it RAW", Body("JSON", "t"), "RAW", &B::Raw},
      {"none with a text", Body("none", "t"), "NONE", nullptr},
      {"urlencoded with a text only", Body("x-www-form-urlencoded", "t"), "XWWWFORMURLENCODED", nullptr},
      {"form-data with a text only", Body("form-data", "t"), "FORMDATA", nullptr},
      {"binary without a file", Body("binary", "t"), "BINARY", nullptr},
      {"an unknown kind with nothing", Body("File", std::nullopt), "NONE", nullptr},
  };
  for (const Case& c : kCases) {
    ParsedHTTPRequest request;
    request.Body = c.body;
    const types::HTTPRequestInput input = ToHTTPRequestInput(request);
    EXPECT_EQ(input.Type.String(), c.want_type) << c.reason;
    // A body is expected for NONE as well, so code that uses the input can reach its fields
    // without a null check.
    ASSERT_NE(input.Body, nullptr) << c.reason;
    // The loop visits the parts that should stay empty too, so a text stored in two places fails
    // even if one of them is right.
    for (Part part : {&B::JSON, &B::XML, &B::HTML, &B::Text, &B::Yaml, &B::Javascript, &B::GraphqlQuery,
                      &B::GraphqlVariables, &B::Raw}) {
      // A null member pointer equals none of the listed ones, so rows with nullptr take the second
      // branch for each part.
      if (part == c.want_part) {
        EXPECT_EQ((*input.Body).*part, std::optional<std::string>("t")) << c.reason;
      } else {
        EXPECT_FALSE(((*input.Body).*part).has_value()) << c.reason;
      }
    }
    // Form is absent and not an empty list, even for the two form kinds, when the parsed body has
    // no fields.
    EXPECT_FALSE(input.Body->Form.has_value()) << c.reason;
    EXPECT_EQ(input.Body->Binary, nullptr) << c.reason;
  }
}

// An absent text and an empty text must not be merged: the first leaves JSON unset, the second
// sets it to "".
TEST(ToHTTPRequestInput, AbsentBodyTextStaysAbsentAndEmptyStaysPresent) {
  ParsedHTTPRequest request;
  request.Body = Body("json", std::nullopt);
  EXPECT_FALSE(ToHTTPRequestInput(request).Body->JSON.has_value());
  request.Body = Body("json", "");
  EXPECT_EQ(ToHTTPRequestInput(request).Body->JSON, std::optional<std::string>(""));
}

TEST(ToHTTPRequestInput, FormFieldsOfFormKinds) {
  ParsedHTTPRequestBody body = Body("File", "ignored");
  // An unknown kind with a text would be RAW by the table above, so the text is removed to let the
  // fields alone decide the type.
  body.Text.reset();
  body.Form = {
      {"upload", "a.png", "image/png", true, "file"},
      {"note", "hi", "text/plain", false, "FILE"},  // "file" in capitals is a text field
  };
  ParsedHTTPRequest request;
  request.Body = body;
  // An unknown kind without text but with fields is FORMDATA.
  const types::HTTPRequestInput input = ToHTTPRequestInput(request);
  EXPECT_EQ(input.Type.String(), "FORMDATA");
  ASSERT_TRUE(input.Body->Form.has_value());
  ASSERT_EQ(input.Body->Form->size(), 2u);
  // This reference points into `input`, which stays alive to the end of the test; the check of the
  // size before it makes both index accesses valid.
  const auto& upload = *(*input.Body->Form)[0];
  EXPECT_EQ(upload.Name, "upload");
  EXPECT_EQ(upload.Value, "a.png");
  EXPECT_TRUE(upload.Included);
  EXPECT_EQ(upload.Type, std::optional<types::HTTPRequestFormFieldType>(types::HTTPRequestFormFieldType::FILE));
  // The record's "image/png" is not passed on as the content type of the field.
  EXPECT_FALSE(upload.ContentType.has_value());
  const auto& note = *(*input.Body->Form)[1];
  EXPECT_FALSE(note.Included);
  EXPECT_EQ(note.Type, std::optional<types::HTTPRequestFormFieldType>(types::HTTPRequestFormFieldType::TEXT));

  // The same fields under the urlencoded kind; the text is not carried over.
  body.Type = kBodyTypeURLEncoded;
  body.Text = "a=b";
  // The request holds its own copy of the body, so the changed kind and text take effect only
  // through this new assignment.
  request.Body = body;
  const types::HTTPRequestInput encoded = ToHTTPRequestInput(request);
  EXPECT_EQ(encoded.Type.String(), "XWWWFORMURLENCODED");
  ASSERT_TRUE(encoded.Body->Form.has_value());
  EXPECT_EQ(encoded.Body->Form->size(), 2u);
  // With the urlencoded kind the fields win: "a=b" is dropped and not kept as raw text beside
  // them.
  EXPECT_FALSE(encoded.Body->Raw.has_value());
}

// The file decides the type, so even the kind "whatever" gives BINARY. The four bytes 00 FF 68 69
// encode as "AP9o" for the first three and "aQ==" for the last one with its padding.
TEST(ToHTTPRequestInput, BinaryBodyIsBase64AndEmptyContentIsAbsent) {
  struct Case {
    std::string content;
    std::optional<std::string> want;
  };
  // The first content is built with an explicit length, because its leading zero byte would end a
  // plain C string and leave the content empty.
  const Case kCases[] = {
      {std::string("\x00\xFFhi", 4), "AP9oaQ=="},
      {"", std::nullopt},
  };
  for (const Case& c : kCases) {
    ParsedHTTPRequestBody body;
    body.Type = "whatever";
    body.Binary = ParsedHTTPRequestFile{"data.bin", c.content, "application/octet-stream"};
    ParsedHTTPRequest request;
    request.Body = body;
    const types::HTTPRequestInput input = ToHTTPRequestInput(request);
    EXPECT_EQ(input.Type.String(), "BINARY");
    ASSERT_NE(input.Body->Binary, nullptr);
    EXPECT_EQ(input.Body->Binary->Filename, "data.bin");
    // Empty content gives no value at all, although the binary block and its file name are still
    // there.
    EXPECT_EQ(input.Body->Binary->Content, c.want);
  }
}

// An untouched request shows what the conversion supplies by itself; the same request is then
// filled in to show what it takes over.
TEST(ToHTTPRequestInput, DefaultsHeadersParamsAndAuthentication) {
  ParsedHTTPRequest request;
  const types::HTTPRequestInput bare = ToHTTPRequestInput(request);
  EXPECT_EQ(bare.Title, "Unnamed Request");
  EXPECT_EQ(bare.URL, "https://");
  EXPECT_EQ(bare.Type.String(), "NONE");
  ASSERT_NE(bare.Body, nullptr);
  EXPECT_FALSE(bare.Body->Raw.has_value());
  EXPECT_FALSE(bare.Body->Form.has_value());
  // No authorization: no authentication input at all, not NO_AUTH.
  EXPECT_EQ(bare.Authentication, nullptr);
  // None of these has a source in the parsed request used here, so they must stay unset and not
  // turn into empty lists or zeros.
  EXPECT_FALSE(bare.ID.has_value());
  EXPECT_FALSE(bare.Index.has_value());
  EXPECT_FALSE(bare.Validations.has_value());
  EXPECT_FALSE(bare.Actions.has_value());
  EXPECT_FALSE(bare.Cookies.has_value());
  EXPECT_TRUE(bare.Error.IsNone());

  request.Name = "Get pet";
  request.URL = "http://x/pets";
  // The second header is switched off. It must stay in the list with Included false, so the
  // expected size is two and not one.
  request.Headers = {{"X-Trace", "abc", true, "a trace"}, {"Off", "1", false, ""}};
  request.Params = {{"limit", "10", true, "page size"}};
  // The request refers to its authorization through a pointer to const, so the conversion can read
  // it but not change it.
  request.Authorization =
      std::make_shared<const ParsedAuthorization>(ParsedAuthorization{"basic", ParsedBasicAuth{"u", "p"}, {}, {}, {}});
  const types::HTTPRequestInput input = ToHTTPRequestInput(request);
  EXPECT_EQ(input.Title, "Get pet");
  EXPECT_EQ(input.URL, "http://x/pets");
  ASSERT_TRUE(input.Headers.has_value());
  ASSERT_EQ(input.Headers->size(), 2u);
  EXPECT_EQ((*input.Headers)[0]->Name, "X-Trace");
  EXPECT_EQ((*input.Headers)[0]->Value, "abc");
  EXPECT_TRUE((*input.Headers)[0]->Included);
  EXPECT_FALSE((*input.Headers)[1]->Included);
  ASSERT_TRUE(input.Params.has_value());
  ASSERT_EQ(input.Params->size(), 1u);
  EXPECT_EQ((*input.Params)[0]->Name, "limit");
  EXPECT_EQ((*input.Params)[0]->Value, "10");
  EXPECT_TRUE((*input.Params)[0]->Included);
  ASSERT_NE(input.Authentication, nullptr);
  EXPECT_EQ(input.Authentication->Type.String(), "BASIC_AUTH");
}

// The request's identifier, name and sort number go to the scenario, its name also goes to the
// step, and its parent's identifier becomes the external folder identifier.
TEST(ToScenarioInput, HoldsTheOneStepAndKeepsEmptyValuesPresent) {
  // The folder's sort number 10000 differs from the request's 20000, so taking the wrong one of
  // the two would show.
  auto folder = std::make_shared<ParsedFolder>(ParsedFolder{"method-9", "List", nullptr, 10000});
  ParsedHTTPRequest request;
  request.ID = "request-1";
  request.Name = "List pets";
  request.Parent = folder;
  request.SortNumber = 20000;
  types::ScenarioInput input = ToScenarioInput(request);
  EXPECT_EQ(input.Title, "List pets");
  EXPECT_EQ(input.RefID, std::optional<std::string>("request-1"));
  ASSERT_TRUE(input.Steps.has_value());
  ASSERT_EQ(input.Steps->size(), 1u);
  EXPECT_EQ((*input.Steps)[0]->Title, "List pets");
  EXPECT_EQ(input.Scope.String(), "WORKSPACE");
  EXPECT_EQ(input.SortNumber, std::optional<std::int64_t>(20000));
  EXPECT_EQ(input.ExternalFolderID, std::optional<std::string>("method-9"));
  // The folder is linked by ExternalFolderID alone at this stage; the list of folder identifiers
  // stays absent.
  EXPECT_FALSE(input.FolderIds.has_value());
  EXPECT_FALSE(input.Tags.has_value());
  EXPECT_FALSE(input.Paths.has_value());
  EXPECT_TRUE(input.Error.IsNone());
  EXPECT_EQ(input.Parent, nullptr);
  EXPECT_EQ(input.Raw, "");

  // Empty name and ID, sort number 0, no parent.
  input = ToScenarioInput(ParsedHTTPRequest{});
  EXPECT_EQ(input.Title, "Unnamed Request");
  EXPECT_EQ((*input.Steps)[0]->Title, "Unnamed Request");
  // An empty identifier and a sort number of 0 are still values and stay present. Only the missing
  // parent leaves its field absent.
  EXPECT_EQ(input.RefID, std::optional<std::string>(""));
  EXPECT_EQ(input.SortNumber, std::optional<std::int64_t>(0));
  EXPECT_FALSE(input.ExternalFolderID.has_value());
}

// The parent appears in the result as the external identifier of the folder that `Parent` points
// to, so the parent itself is not converted along with the child.
TEST(ToFolderInput, LinksByExternalIDs) {
  auto project = std::make_shared<ParsedFolder>(ParsedFolder{"project-1", "Pets", nullptr, 0});
  const ParsedFolder interface{"interface-2", "API", project, 10000};

  types::FolderInput input = ToFolderInput(interface);
  EXPECT_EQ(input.Name, "API");
  EXPECT_EQ(input.ExternalID, std::optional<std::string>("interface-2"));
  EXPECT_EQ(input.SortNumber, std::optional<std::int64_t>(10000));
  EXPECT_EQ(input.ExternalParentID, std::optional<std::string>("project-1"));
  EXPECT_EQ(input.Type.String(), "");
  EXPECT_FALSE(input.ParentFolderID.has_value());
  EXPECT_EQ(input.Authentication, nullptr);
  EXPECT_FALSE(input.Headers.has_value());

  // The project has sort number 0 and no parent: the zero is kept as a value, the null parent
  // gives no external parent identifier.
  input = ToFolderInput(*project);
  EXPECT_EQ(input.SortNumber, std::optional<std::int64_t>(0));
  EXPECT_FALSE(input.ExternalParentID.has_value());
}

}  // namespace
}  // namespace corvantis::parsers
