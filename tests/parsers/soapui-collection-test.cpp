/*
 * Tests how a SoapUI project becomes a flat list of folders and a flat list of requests that point
 * to their parent folders. The XML, built by small helpers or read from fixtures and corpus files,
 * goes through a byte test, the XML to JSON converter and the walk over interfaces, resources,
 * methods and requests. Ids() supplies a fixed ULID, so the results can be compared as text
 * through Dump, Pairs and Authorization. Some results go on to ToHTTPRequestInput, ToScenarioInput
 * or ToFolderInput, to test the step and folder inputs made from them.
 */
#include "parsers/soapui-collection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/json-path.hpp"
#include "parsers/xml-to-json.hpp"
#include "support/paths.hpp"

namespace corvantis::parsers {
namespace {

// The prefix, the address and the double quotes all count: the byte test refuses the same binding
// in single quotes.
constexpr std::string_view kBinding = R"(xmlns:con="http://eviware.com/soapui/config")";
// The ULID of the fixed clock and entropy of `Ids()`.
constexpr std::string_view kUlid = "01ARYZ6S410000000000000000";

// The clock is declared before the generator that is built from it. A ULID has 10 characters of
// time and 16 of randomness, here 01ARYZ6S41 for the fixed millisecond and sixteen zeros, so each
// draw gives the same value and elements without an ID differ by their prefix alone.
const common::UlidGenerator& Ids() {
  static const common::FixedClock clock(types::Time::FromUnix(1469918176, 385000000));
  static const common::UlidGenerator ids(clock, [] { return common::UlidRandom{}; });
  return ids;
}

// A project holding `body` (interfaces and profiles).
std::string Project(std::string_view body) {
  // The root carries id "p" and name "P", so the first folder is project-p; a test of a missing
  // project ID must build its own root. The length of this head also enters the error offset
  // expected further down.
  return "<?xml version=\"1.0\"?>\n<con:soapui-project id=\"p\" name=\"P\" " + std::string(kBinding) + ">" +
         std::string(body) + "</con:soapui-project>";
}

// A project with one interface, one resource of `path` defining `resource_parameters`, and one
// method defining `method_parameters` and holding `request_xml`.
std::string OneRequest(std::string_view path, std::string_view resource_parameters,
                       std::string_view method_parameters, std::string_view request_xml) {
  // The pieces go in unescaped: a path must be fit for a double-quoted attribute, and the
  // parameter and request pieces must be well-formed elements.
  return Project("<con:interface id=\"i\" name=\"I\"><con:resource id=\"r\" name=\"R\" path=\"" + std::string(path) +
                 "\"><con:parameters>" + std::string(resource_parameters) +
                 "</con:parameters><con:method id=\"m\" name=\"M\"><con:parameters>" + std::string(method_parameters) +
                 "</con:parameters>" + std::string(request_xml) + "</con:method></con:resource></con:interface>");
}

// The style decides where an entry of this name ends up; the description is carried along with
// entries placed as headers or parameters.
std::string Parameter(std::string_view name, std::string_view style, std::string_view description = "") {
  return "<con:parameter><con:name>" + std::string(name) + "</con:name><con:style>" + std::string(style) +
         "</con:style><con:description>" + std::string(description) + "</con:description></con:parameter>";
}

// The element has no prefix and names its namespace itself. The value is written into the
// attribute as given, so a caller who wants an ampersand passes &amp;.
std::string Entry(std::string_view key, std::string_view value) {
  return "<entry key=\"" + std::string(key) + "\" value=\"" + std::string(value) +
         "\" xmlns=\"http://eviware.com/soapui/config\"/>";
}

// A gtest ASSERT returns without a value and so cannot be used in a function that returns one. A
// bad reading is therefore reported as a failure and an empty request is returned, so the caller's
// own checks will fail as well.
ParsedHTTPRequest ReadOne(const std::string& xml) {
  auto got = NewParsedSoapUICollection(xml, Ids());
  EXPECT_TRUE(got) << got.error().Text();
  if (!got || got->Requests.size() != 1) {
    ADD_FAILURE() << "expected one request";
    return {};
  }
  return got->Requests.front();
}

// The order of the list and repeated keys stay visible, as in "q=1 (query), q=8 (query)". A
// disabled pair is marked "(off)" and an empty description adds nothing.
std::string Pairs(const std::vector<ParsedKeyValue>& pairs) {
  std::string out;
  for (const ParsedKeyValue& pair : pairs) {
    if (!out.empty()) out += ", ";
    out += pair.Key + "=" + pair.Value;
    if (!pair.Enabled) out += " (off)";
    if (!pair.Description.empty()) out += " (" + pair.Description + ")";
  }
  return out;
}

// Prints the type and then each part that is set, not just the part that fits the type, so a part
// filled by mistake shows up in the comparison. Empty fields keep their labels, as in "client=/".
std::string Authorization(const std::shared_ptr<const ParsedAuthorization>& auth) {
  if (!auth) return "none";
  std::string out = auth->Type;
  if (auth->Basic) out += " user=" + auth->Basic->Username + " password=" + auth->Basic->Password;
  if (auth->NTLM) {
    out += " user=" + auth->NTLM->Username + " password=" + auth->NTLM->Password + " domain=" + auth->NTLM->Domain;
  }
  if (auth->OAuth1) {
    const ParsedOAuth1Auth& o = *auth->OAuth1;
    out += " profile=" + o.ProfileName + " user=" + o.Username + " password=" + o.Password + " domain=" + o.Domain +
           " consumer=" + o.ConsumerKey + "/" + o.ConsumerSecret + " token=" + o.AccessToken + "/" +
           o.AccessTokenSecret + " uris=" + o.AuthorizationURI + "," + o.AccessTokenURI + "," + o.TemporaryTokenURI +
           "," + o.RedirectURI + " position=" + o.AccessTokenPosition;
  }
  if (auth->OAuth2) {
    const ParsedOAuth2Auth& o = *auth->OAuth2;
    out += " profile=" + o.ProfileName + " client=" + o.ClientID + "/" + o.ClientSecret + " tokens=" + o.AccessToken +
           "/" + o.RefreshToken + " position=" + o.AccessTokenPosition + " flow=" + o.Flow +
           " refresh=" + o.RefreshAccessTokenMethod + " expires=" + o.AccessTokenExpirationTime + " " +
           o.AccessTokenExpirationTimeUnit + " uris=" + o.AuthorizationURI + "," + o.AccessTokenURI + "," +
           o.RedirectURI + " scope=" + o.Scope;
  }
  return out;
}

// The collection as lines to compare: folders, then requests with their parts.
std::string Dump(const ParsedSoapUICollection& collection) {
  std::string out;
  for (const auto& folder : collection.Folders) {
    out += "folder " + folder->ID + " '" + folder->Name + "' in " + (folder->Parent ? folder->Parent->ID : "-") +
           " #" + std::to_string(folder->SortNumber) + "\n";
  }
  for (const ParsedHTTPRequest& request : collection.Requests) {
    out += "request " + request.ID + " '" + request.Name + "' in " + (request.Parent ? request.Parent->ID : "-") +
           " #" + std::to_string(request.SortNumber) + "\n";
    out += "  " + request.Method + " " + request.URL + "\n";
    if (request.Body) {
      // An absent text prints "no text" and an empty one prints '', because the reader keeps the
      // two apart.
      out += "  body " + request.Body->Type + (request.Body->Text ? " '" + *request.Body->Text + "'" : " no text") + "\n";
    }
    out += "  headers " + Pairs(request.Headers) + "\n";
    out += "  params " + Pairs(request.Params) + "\n";
    out += "  auth " + Authorization(request.Authorization) + "\n";
  }
  return out;
}

TEST(IsSoapUICollectionFileBytes, NeedsDeclarationRootAndNamespaceBinding) {
  struct Case {
    std::string_view reason;
    std::string bytes;
    bool want;
  };
  const std::string root = "<con:soapui-project " + std::string(kBinding) + "/>";
  // White space may come before the declaration but a byte-order mark may not. The rest is a match
  // of literal text: capitals in the declaration, another prefix or single quotes round the
  // address are refused even where XML itself would allow the prefix or the quotes.
  const Case kCases[] = {
      {"a project", "<?xml version=\"1.0\"?>" + root, true},
      {"white space before the declaration", " \r\n\t<?xml version=\"1.0\"?>" + root, true},
      {"empty", "", false},
      {"blank", "   ", false},
      {"a byte-order mark before the declaration", "\xEF\xBB\xBF<?xml version=\"1.0\"?>" + root, false},
      {"no declaration", root, false},
      {"declaration in capitals", "<?XML version=\"1.0\"?>" + root, false},
      {"another prefix", "<?xml version=\"1.0\"?><soap:soapui-project " + std::string(kBinding) + "/>", false},
      {"no namespace binding", "<?xml version=\"1.0\"?><con:soapui-project/>", false},
      {"the binding in single quotes",
       "<?xml version=\"1.0\"?><con:soapui-project xmlns:con='http://eviware.com/soapui/config'/>", false},
      {"another namespace", "<?xml version=\"1.0\"?><con:soapui-project xmlns:con=\"http://example.com/config\"/>",
       false},
  };
  // Both entry points get the same bytes and must agree in each case.
  for (const Case& c : kCases) {
    EXPECT_EQ(IsSoapUICollectionFileBytes(c.bytes), c.want) << c.reason;
    EXPECT_EQ(IsSoapUICollectionFile(c.bytes), c.want) << c.reason;
  }
}

TEST(NewParsedSoapUICollection, ReadsTheHandWrittenProject) {
  const std::string xml = testing::ReadFileBytes(testing::FixturePath("soapui/project.xml"));
  auto got = NewParsedSoapUICollection(xml, Ids());
  ASSERT_TRUE(got) << got.error().Text();
  // The source text is kept unchanged beside what was read from it.
  EXPECT_EQ(got->Raw, xml);
  // Folders come depth first, a parent before its children. Sort numbers grow by 10000 among
  // siblings and start again under each parent, so Health is #20000 beside Pet and Users is #10000
  // again. The second request shows the ULID of Ids(), and its {{petId}} is a placeholder that
  // found no entry.
  const std::string want = std::string() +
      "folder project-p-1 'Pet Store' in - #0\n"
      "folder interface-i-1 'Pets API' in project-p-1 #10000\n"
      "folder resource-r-1 'Pet' in interface-i-1 #10000\n"
      "folder method-m-1 'Save pet' in resource-r-1 #10000\n"
      "folder resource-r-2 'Health' in interface-i-1 #20000\n"
      "folder interface-i-2 'Users API' in project-p-1 #20000\n"
      "folder resource-r-3 'Users' in interface-i-2 #10000\n"
      "folder method-m-2 'List users' in resource-r-3 #10000\n"
      "request request-q-1 'Create pet' in method-m-1 #10000\n"
      "  POST https://api.example.com/v1/pets/5\n"
      "  body json '{\"name\": \"Rex\", \"tag\": \"a \\\"good\\\" dog \\\\ <3\"}'\n"
      "  headers X-Trace=abc (trace identifier), Other=z\n"
      "  params limit=10 (page size)\n"
      "  auth basic user=ann password=s3cret\n"
      "request request-" + std::string(kUlid) + " 'Update pet with a token' in method-m-1 #20000\n"
      "  PUT https://api.example.com/pets/{{petId}}\n"
      "  body raw '{\"name\": \"Max\"}'\n"
      "  headers \n"
      "  params \n"
      "  auth oauth2 profile=Pets OAuth client=pets-client/pets-secret tokens=at-123/rt-456 position=HEADER"
      " flow=AUTHORIZATION_CODE_GRANT refresh=AUTOMATIC expires=3600 SECONDS"
      " uris=https://auth.example.com/authorize,https://auth.example.com/token,https://app.example.com/callback"
      " scope=pets:read pets:write\n"
      "request request-q-3 'All users' in method-m-2 #10000\n"
      "  GET http://users.example.com/users\n"
      "  body json ''\n"
      "  headers \n"
      "  params \n"
      "  auth none\n";
  EXPECT_EQ(Dump(*got), want);
  // Parents are the very folders of the list.
  ASSERT_EQ(got->Folders.size(), 8u);
  EXPECT_EQ(got->Folders[1]->Parent, got->Folders[0]);
  // Index 3 is method-m-1, the folder printed as the parent of the first request.
  EXPECT_EQ(got->Requests[0].Parent, got->Folders[3]);
}

TEST(NewParsedSoapUICollection, HandWrittenProjectConvertsToStepsAndFolders) {
  auto got = NewParsedSoapUICollection(testing::ReadFileBytes(testing::FixturePath("soapui/project.xml")), Ids());
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->Requests.size(), 3u);

  const types::HTTPRequestInput create = ToHTTPRequestInput(got->Requests[0]);
  EXPECT_EQ(create.Method.String(), "POST");
  EXPECT_EQ(create.Type.String(), "JSON");
  // The body must arrive with its quotes, backslashes and "<" decoded from XML but with the JSON
  // escapes intact.
  EXPECT_EQ(create.Body->JSON, std::optional<std::string>(R"({"name": "Rex", "tag": "a \"good\" dog \\ <3"})"));
  // Both lists are tested for presence before their sizes are read.
  ASSERT_TRUE(create.Headers && create.Params);
  EXPECT_EQ(create.Headers->size(), 2u);
  EXPECT_EQ(create.Params->size(), 1u);
  ASSERT_NE(create.Authentication, nullptr);
  EXPECT_EQ(create.Authentication->Type.String(), "BASIC_AUTH");
  // The reader supplies the user and the password; the conversion adds the "Basic" prefix and the
  // "Authorization" header name.
  EXPECT_EQ(*create.Authentication->Basic,
            (types::BasicAuthenticationSettingsInput{"ann", "s3cret", "Basic", "Authorization"}));

  const types::HTTPRequestInput update = ToHTTPRequestInput(got->Requests[1]);
  EXPECT_EQ(update.Method.String(), "PUT");
  // A body kind that is not json changes the type of the step and the member that holds the text,
  // here Raw.
  EXPECT_EQ(update.Type.String(), "RAW");
  EXPECT_EQ(update.Body->Raw, std::optional<std::string>(R"({"name": "Max"})"));
  ASSERT_NE(update.Authentication, nullptr);
  ASSERT_NE(update.Authentication->Oauth2, nullptr);
  EXPECT_EQ(update.Authentication->Oauth2->ClientID, "pets-client");
  // The same value was AccessTokenURI in the parsed authorization; the step input calls it
  // AccessTokenURL.
  EXPECT_EQ(update.Authentication->Oauth2->AccessTokenURL, "https://auth.example.com/token");
  EXPECT_EQ(update.Authentication->Oauth2->Scope, "pets:read pets:write");

  const types::HTTPRequestInput list = ToHTTPRequestInput(got->Requests[2]);
  EXPECT_EQ(list.Method.String(), "GET");
  EXPECT_EQ(list.Type.String(), "JSON");
  // An empty JSON body stays an empty text and does not become an absent one.
  EXPECT_EQ(list.Body->JSON, std::optional<std::string>(""));
  EXPECT_EQ(list.Authentication, nullptr);

  // The scenario refers to its folder by ID and carries the request's own ID as RefID, so both
  // must be the prefixed IDs that the folder inputs use.
  const types::ScenarioInput scenario = ToScenarioInput(got->Requests[1]);
  EXPECT_EQ(scenario.RefID, std::optional<std::string>("request-" + std::string(kUlid)));
  EXPECT_EQ(scenario.ExternalFolderID, std::optional<std::string>("method-m-1"));
  EXPECT_EQ(scenario.SortNumber, std::optional<std::int64_t>(20000));
  // Index 4 is resource-r-2, the second resource of its interface, hence the sort number 20000.
  const types::FolderInput resource = ToFolderInput(*got->Folders[4]);
  EXPECT_EQ(resource.Name, "Health");
  EXPECT_EQ(resource.ExternalParentID, std::optional<std::string>("interface-i-1"));
  EXPECT_EQ(resource.SortNumber, std::optional<std::int64_t>(20000));
}

TEST(NewParsedSoapUICollection, LevelsGiveTheirFoldersInOrder) {
  // Elements with and without children are mixed at each level, and the blanks between them must
  // not produce folders or requests.
  const std::string xml = Project(
      "<con:interface id=\"a\" name=\"A\">"
      "  <con:resource id=\"a1\" name=\"A1\" path=\"/a1\">"
      "    <con:method id=\"a1m1\" name=\"A1M1\"/>"
      "    <con:method id=\"a1m2\" name=\"A1M2\"><con:request id=\"x\" name=\"X\"/><con:request id=\"y\" name=\"Y\"/>"
      "    </con:method>"
      "  </con:resource>"
      "  <con:resource id=\"a2\" name=\"A2\"/>"
      "</con:interface>"
      "<con:interface id=\"b\" name=\"B\"/>"
      "<con:interface id=\"c\" name=\"C\"><con:resource id=\"c1\" name=\"C1\"/></con:interface>");
  auto got = NewParsedSoapUICollection(xml, Ids());
  ASSERT_TRUE(got) << got.error().Text();
  std::string folders;
  for (const auto& folder : got->Folders) folders += folder->ID + "#" + std::to_string(folder->SortNumber) + " ";
  // The whole branch of interface a is listed before interface b. Interface c is third among its
  // siblings and gets 30000, while its resource c1 starts again at 10000.
  EXPECT_EQ(folders,
            "project-p#0 interface-a#10000 resource-a1#10000 method-a1m1#10000 method-a1m2#20000 resource-a2#20000 "
            "interface-b#20000 interface-c#30000 resource-c1#10000 ");
  ASSERT_EQ(got->Requests.size(), 2u);
  EXPECT_EQ(got->Requests[0].ID, "request-x");
  EXPECT_EQ(got->Requests[0].SortNumber, 10000);
  EXPECT_EQ(got->Requests[1].ID, "request-y");
  EXPECT_EQ(got->Requests[1].SortNumber, 20000);
  // The requests belong to the second method; the first one, which has none, still gives a folder.
  EXPECT_EQ(got->Requests[1].Parent->ID, "method-a1m2");
}

TEST(NewParsedSoapUICollection, ReadsNestedResources) {
  auto got = NewParsedSoapUICollection(testing::ReadFileBytes(testing::FixturePath("soapui/nested.xml")), Ids());
  ASSERT_TRUE(got) << got.error().Text();
  // Paths join with one "/" (after "/users/", before "/orders", between "/users/" and "/search/"),
  // an empty path leaves the enclosing one, and each entry takes the nearest definition of its name.
  const std::string want =
      "folder project-p 'Shop' in - #0\n"
      "folder interface-i 'Shop API' in project-p #10000\n"
      "folder resource-r-1 'Users' in interface-i #10000\n"
      "folder method-m-1 'List users' in resource-r-1 #10000\n"
      "folder resource-r-2 'User' in resource-r-1 #10000\n"
      "folder method-m-2 'Get user' in resource-r-2 #10000\n"
      "folder resource-r-3 'Orders' in resource-r-2 #10000\n"
      "folder method-m-3 'List orders' in resource-r-3 #10000\n"
      "folder resource-r-4 'Search' in resource-r-1 #20000\n"
      "folder resource-r-5 'Same place' in resource-r-4 #10000\n"
      "folder method-m-5 'Search users' in resource-r-5 #10000\n"
      "request request-q-3 'Orders of 7' in method-m-3 #10000\n"
      "  GET http://shop.example.com/users/7/orders\n"
      "  body json ''\n"
      "  headers \n"
      "  params verbose=yes (more detail), X-Scope=orders (from List orders)\n"
      "  auth none\n"
      "request request-q-2 'User 7' in method-m-2 #10000\n"
      "  GET http://shop.example.com/users/7\n"
      "  body json ''\n"
      "  headers X-Scope=user (from User)\n"
      "  params verbose=no (more detail)\n"
      "  auth none\n"
      "request request-q-5 'Search' in method-m-5 #10000\n"
      "  POST http://shop.example.com/users/search/\n"
      "  body json '{\"name\": \"ann\"}'\n"
      "  headers \n"
      "  params X-Scope=search (from Users)\n"
      "  auth none\n"
      "request request-q-1 'All users' in method-m-1 #10000\n"
      "  GET http://shop.example.com/users/\n"
      "  body json ''\n"
      "  headers \n"
      "  params \n"
      "  auth none\n";
  EXPECT_EQ(Dump(*got), want);
  // Parents are the very folders of the list.
  ASSERT_EQ(got->Folders.size(), 11u);
  // Follows the chain upwards: index 6 is resource-r-3, its parent at 4 is resource-r-2, and that
  // one's parent at 2 is resource-r-1.
  EXPECT_EQ(got->Folders[6]->Parent, got->Folders[4]);
  EXPECT_EQ(got->Folders[4]->Parent, got->Folders[2]);
  ASSERT_EQ(got->Requests.size(), 4u);
  EXPECT_EQ(got->Requests[0].Parent, got->Folders[7]);
  // The parent ID must be that of the enclosing resource and not that of the interface.
  EXPECT_EQ(ToFolderInput(*got->Folders[6]).ExternalParentID, std::optional<std::string>("resource-r-2"));
}

TEST(NewParsedSoapUICollection, NestedPathsJoinWithOneSlash) {
  struct Case {
    std::string_view outer;
    std::string_view inner;
    std::string_view want;
  };
  // At the join one "/" is taken from the end of the outer path and one from the start of the
  // inner path, then one is put between them. For "/a//" and "//b" this leaves "/a/", "/" and
  // "/b", which is "/a///b". A blank inner path adds nothing, not even a slash.
  const Case kCases[] = {
      {"/a", "b", "http://h/a/b"},
      {"/a/", "b", "http://h/a/b"},
      {"/a", "/b", "http://h/a/b"},
      {"/a/", "/b/", "http://h/a/b/"},
      {"/a", " ", "http://h/a"},
      {"", "b", "http://h/b"},
      {"", "", "http://h/"},
      {"/", "/", "http://h/"},
      {"/a//", "//b", "http://h/a///b"},  // only the one "/" of the join is not doubled
  };
  for (const Case& c : kCases) {
    // The endpoint ends in a slash, so each case also passes through the join of endpoint and
    // path, which must not double it.
    const std::string xml = Project("<con:interface name=\"I\"><con:resource name=\"O\" path=\"" + std::string(c.outer) +
                                    "\"><con:resource name=\"N\" path=\"" + std::string(c.inner) +
                                    "\"><con:method name=\"M\"><con:request name=\"Q\"><con:endpoint>http://h/"
                                    "</con:endpoint></con:request></con:method></con:resource></con:resource>"
                                    "</con:interface>");
    EXPECT_EQ(ReadOne(xml).URL, c.want) << "'" << c.outer << "' + '" << c.inner << "'";
  }
}

TEST(NewParsedSoapUICollection, NestedResourcesInDocumentOrder) {
  // Siblings at every level, a method before a nested resource (the order SoapUI does not write)
  // and one after it.
  const std::string xml = Project(
      "<con:interface id=\"i\" name=\"I\">"
      "  <con:resource id=\"a\" name=\"A\">"
      "    <con:method id=\"am\" name=\"AM\"><con:request id=\"am1\"/><con:request id=\"am2\"/></con:method>"
      "    <con:resource id=\"a1\" name=\"A1\"><con:method id=\"a1m\" name=\"A1M\"><con:request id=\"a1m1\"/>"
      "    </con:method></con:resource>"
      "    <con:resource id=\"a2\" name=\"A2\"/>"
      "  </con:resource>"
      "  <con:resource id=\"b\" name=\"B\">"
      "    <con:resource id=\"b1\" name=\"B1\"><con:resource id=\"b11\" name=\"B11\"><con:method id=\"b11m\" "
      "name=\"B11M\"><con:request id=\"b11m1\"/></con:method></con:resource></con:resource>"
      "    <con:method id=\"bm\" name=\"BM\"><con:request id=\"bm1\"/></con:method>"
      "    <con:method id=\"bn\" name=\"BN\"><con:request id=\"bn1\"/></con:method>"
      "  </con:resource>"
      "</con:interface>");
  auto got = NewParsedSoapUICollection(xml, Ids());
  ASSERT_TRUE(got) << got.error().Text();
  std::string folders;
  for (const auto& folder : got->Folders) {
    folders += folder->ID + "<" + (folder->Parent ? folder->Parent->ID : "-") + "#" +
               std::to_string(folder->SortNumber) + " ";
  }
  // A resource's own methods are listed before its nested resources, whatever their order in the
  // file: bm and bn come before b1. Methods and resources are numbered apart, so method-bm and
  // resource-b1 are both #10000 under resource-b.
  EXPECT_EQ(folders,
            "project-p<-#0 interface-i<project-p#10000 resource-a<interface-i#10000 method-am<resource-a#10000 "
            "resource-a1<resource-a#10000 method-a1m<resource-a1#10000 resource-a2<resource-a#20000 "
            "resource-b<interface-i#20000 method-bm<resource-b#10000 method-bn<resource-b#20000 "
            "resource-b1<resource-b#10000 resource-b11<resource-b1#10000 method-b11m<resource-b11#10000 ");
  std::string requests;
  for (const ParsedHTTPRequest& request : got->Requests) {
    requests += request.ID + "<" + request.Parent->ID + "#" + std::to_string(request.SortNumber) + " ";
  }
  // Requests, unlike folders, keep the order of the file: b11m1 stands in a nested resource
  // written before the methods of b and so comes before bm1 and bn1.
  EXPECT_EQ(requests,
            "request-am1<method-am#10000 request-am2<method-am#20000 request-a1m1<method-a1m#10000 "
            "request-b11m1<method-b11m#10000 request-bm1<method-bm#10000 request-bn1<method-bn#10000 ");
}

// A chain of `depth` resources, each adding "/d", with one request below the deepest.
std::string Chain(int depth) {
  // Opening and closing tags are added in equal number, so the nesting grows by one level with
  // each step of `depth`. IDs and names are left out and will be drawn.
  std::string inner;
  for (int level = 0; level < depth; ++level) inner += "<con:resource path=\"d\">";
  inner += "<con:method><con:request><con:endpoint>http://h</con:endpoint></con:request></con:method>";
  for (int level = 0; level < depth; ++level) inner += "</con:resource>";
  return Project("<con:interface name=\"I\">" + inner + "</con:interface>");
}

TEST(NewParsedSoapUICollection, DeepNestingConvertsUpToTheConvertersBound) {
  std::string segments;
  for (int level = 0; level < 200; ++level) segments += "/d";
  auto got = NewParsedSoapUICollection(Chain(200), Ids());
  ASSERT_TRUE(got) << got.error().Text();
  // The project and the interface make 2, the resources 200 and the method 1, together 203
  // folders.
  EXPECT_EQ(got->Folders.size(), 2u + 200u + 1u);
  ASSERT_EQ(got->Requests.size(), 1u);
  EXPECT_EQ(got->Requests[0].URL, "http://h" + segments);
  // On a single chain the method is the last folder added, so it must be the request's parent.
  EXPECT_EQ(got->Requests[0].Parent, got->Folders.back());

  // The deepest chain the converter takes reads too; one level more stops in the converter.
  int deepest = kMaxXMLToJSONDepth - 20;
  // The start lies 20 below the bound because project, interface, method, request and endpoint
  // take levels of their own beside the resources. If even this chain failed, the search for the
  // limit would have no valid starting point.
  ASSERT_TRUE(ConvertXMLToJSON(Chain(deepest)));
  while (deepest < kMaxXMLToJSONDepth && ConvertXMLToJSON(Chain(deepest + 1))) ++deepest;
  // Shows that the loop ended on a failed conversion and not on its own upper limit; otherwise
  // deepest + 1 need not be too deep.
  ASSERT_LT(deepest, kMaxXMLToJSONDepth);
  auto bound = NewParsedSoapUICollection(Chain(deepest), Ids());
  ASSERT_TRUE(bound) << bound.error().Text();
  EXPECT_EQ(bound->Requests.size(), 1u);
  auto past = NewParsedSoapUICollection(Chain(deepest + 1), Ids());
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().Text(), "unable to parse XML: nesting deeper than 1000 levels");
}

TEST(NewParsedSoapUICollection, MissingLevelsGiveFewerFolders) {
  struct Case {
    std::string_view reason;
    std::string xml;
    std::size_t want_folders;
  };
  // An element counts as soon as it is there, even empty: project, interface, resource and nested
  // resource make 4. The operation of a SOAP interface adds neither a folder nor a request.
  const Case kCases[] = {
      {"no interfaces", Project("<con:settings/>"), 1},
      {"an empty interface element", Project("<con:interface/>"), 2},
      {"a SOAP interface", Project("<con:interface name=\"S\"><con:operation name=\"op\"/></con:interface>"), 2},
      {"an empty nested resource", Project("<con:interface name=\"I\"><con:resource name=\"R\"><con:resource/>"
                                           "</con:resource></con:interface>"),
       4},
  };
  for (const Case& c : kCases) {
    auto got = NewParsedSoapUICollection(c.xml, Ids());
    ASSERT_TRUE(got) << c.reason << ": " << got.error().Text();
    EXPECT_EQ(got->Folders.size(), c.want_folders) << c.reason;
    EXPECT_TRUE(got->Requests.empty()) << c.reason;
  }

  // Recognised, but the root is no project: nothing and no error.
  auto other = NewParsedSoapUICollection(
      "<?xml version=\"1.0\"?><other " + std::string(kBinding) + "><!-- <con:soapui-project --></other>", Ids());
  // The byte test finds "<con:soapui-project" inside the XML comment and lets the text through.
  // The walk then finds no project element and returns an empty collection, so callers must not
  // take success to mean that a project folder exists.
  ASSERT_TRUE(other) << other.error().Text();
  EXPECT_TRUE(other->Folders.empty());
  EXPECT_TRUE(other->Requests.empty());
}

TEST(NewParsedSoapUICollection, MissingIdentifiersAndNames) {
  const std::string xml =
      Project("<con:interface><con:resource name=\"\" id=\"\"><con:method><con:request/></con:method>"
              "</con:resource></con:interface>");
  // The root is written again without id and name, since Project sets both. Everything from the
  // interface on is kept, the closing root tag included.
  auto got = NewParsedSoapUICollection(
      "<?xml version=\"1.0\"?><con:soapui-project " + std::string(kBinding) + ">" +
          xml.substr(xml.find("<con:interface")),
      Ids());
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->Folders.size(), 4u);
  const std::string prefixes[] = {"project-", "interface-", "resource-", "method-"};
  // Absent attributes and the empty ones on the resource are treated alike: the ID is the prefix
  // of the level plus a ULID, and the name becomes that whole ID. The folders come from the
  // outside in, which matches the order of the prefixes.
  for (std::size_t idx = 0; idx < 4; ++idx) {
    EXPECT_EQ(got->Folders[idx]->ID, prefixes[idx] + std::string(kUlid));
    EXPECT_EQ(got->Folders[idx]->Name, got->Folders[idx]->ID);
  }
  ASSERT_EQ(got->Requests.size(), 1u);
  EXPECT_EQ(got->Requests[0].ID, "request-" + std::string(kUlid));
  EXPECT_EQ(got->Requests[0].Name, got->Requests[0].ID);

  // The system generator draws a new ULID on every reading.
  auto first = NewParsedSoapUICollection(xml);
  auto second = NewParsedSoapUICollection(xml);
  ASSERT_TRUE(first && second);
  const std::string id = first->Requests[0].ID;
  // A ULID is 26 characters long, which makes 8 + 26 = 34 with the prefix.
  EXPECT_EQ(id.size(), std::string("request-").size() + 26) << id;
  EXPECT_EQ(id.substr(0, 8), "request-");
  // ULIDs use the Base32 alphabet without I, L, O and U. The search starts at index 8 to pass over
  // the lower-case prefix.
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ", 8), std::string::npos) << id;
  EXPECT_NE(id, second->Requests[0].ID);
  // Identifiers and names are not trimmed.
  auto padded = NewParsedSoapUICollection(Project("<con:interface id=\" i \" name=\" I \"/>"), Ids());
  ASSERT_TRUE(padded);
  // The blanks stay inside the ID after the prefix, unlike those round paths, endpoints and verbs,
  // which are trimmed.
  EXPECT_EQ(padded->Folders[1]->ID, "interface- i ");
  EXPECT_EQ(padded->Folders[1]->Name, " I ");
}

TEST(NewParsedSoapUICollection, AddressJoinsEndpointAndResourcePath) {
  struct Case {
    std::string_view endpoint;
    std::string_view path;
    std::string_view want;
  };
  const Case kCases[] = {
      {"  http://h/ ", "users", "http://h/users"},
      {"http://h//", "/", "http://h/"},
      {"http://h/", "", "http://h/"},
      {"http://h/", "  ", "http://h/"},  // the path is trimmed
      {"", "/users", ""},
      {"  ", "/users", ""},
  };
  for (const Case& c : kCases) {
    const ParsedHTTPRequest request = ReadOne(OneRequest(
        c.path, "", "", "<con:request name=\"Q\"><con:endpoint>" + std::string(c.endpoint) + "</con:endpoint></con:request>"));
    EXPECT_EQ(request.URL, c.want) << "'" << c.endpoint << "' + '" << c.path << "'";
  }
  // The step of an empty address reads "https://".
  const ParsedHTTPRequest empty = ReadOne(OneRequest("/users", "", "", "<con:request name=\"Q\"/>"));
  // The parsed request itself keeps the empty address; the prefix appears only in the conversion
  // to a step.
  EXPECT_EQ(ToHTTPRequestInput(empty).URL, "https://");
}

TEST(NewParsedSoapUICollection, ParameterStylesPlaceTheEntries) {
  // One definition for each style, plus "over", which the method defines again, and one without a
  // name, which must not bring in the entry with the empty key.
  const std::string resource_parameters = Parameter("q", "QUERY", "query") + Parameter("h", "HEADER", "header") +
                                          Parameter("m", "MATRIX", "matrix") + Parameter("p", "PLAIN") +
                                          Parameter("t", "TEMPLATE", "template") + Parameter("over", "QUERY") +
                                          Parameter("", "QUERY");
  // The method's definition beats the resource's.
  const std::string method_parameters = Parameter("over", "HEADER", "from the method");
  const std::string entries = Entry("q", "1") + Entry("h", "2") + Entry("m", "3") + Entry("p", "4") + Entry("t", "5") +
                              Entry("none", "6") + Entry("over", "7") + Entry("", "skipped") + Entry("q", "8");
  const ParsedHTTPRequest request = ReadOne(OneRequest(
      "/x/{t}", resource_parameters, method_parameters,
      "<con:request name=\"Q\"><con:endpoint>http://h</con:endpoint><con:parameters>" + entries +
          "</con:parameters></con:request>"));
  // QUERY entries become parameters, and both entries for q are kept with the one description.
  EXPECT_EQ(Pairs(request.Params), "q=1 (query), q=8 (query)");
  // HEADER, MATRIX and PLAIN entries and those without a definition become headers. The entry
  // "over" is here and not among the parameters because the method's HEADER definition replaces
  // the resource's QUERY one. The template entry t is in neither list, as its value went into the
  // address.
  EXPECT_EQ(Pairs(request.Headers), "h=2 (header), m=3 (matrix), p=4, none=6, over=7 (from the method)");
  EXPECT_EQ(request.URL, "http://h/x/5");

  // A single entry and a single definition are read like lists of one.
  const ParsedHTTPRequest single = ReadOne(OneRequest(
      "/x", Parameter("q", "QUERY"), "",
      "<con:request name=\"Q\"><con:endpoint>http://h</con:endpoint><con:parameters>" + Entry("q", "1") +
          "</con:parameters></con:request>"));
  EXPECT_EQ(Pairs(single.Params), "q=1");
}

TEST(NewParsedSoapUICollection, TemplatesInsertValuesLiterally) {
  struct Case {
    std::string_view reason;
    std::string_view path;
    std::string entries;
    std::string_view want;
  };
  // A placeholder without an entry becomes {{name}}. In "/{{id}}" the first brace opens and the
  // name runs to the first closing one, giving the name "{id"; no entry fits, so "{{", "{id" and
  // "}}" are written and the remaining "}" follows. Values such as $1 or \1 go in as they are and
  // are not read as references to a match.
  const Case kCases[] = {
      {"a value", "/users/{id}", Entry("id", "5"), "http://h/users/5"},
      {"no entry", "/users/{id}", "", "http://h/users/{{id}}"},
      {"empty braces are no placeholder", "/users/{}/{id}", Entry("id", "5"), "http://h/users/{}/5"},
      {"rewrite-like values stay as written", "/{a}/{b}/{c}", Entry("a", "\\1") + Entry("b", "$1") + Entry("c", "$0&amp;"),
       "http://h/\\1/$1/$0&"},
      {"a later entry wins", "/{id}", Entry("id", "1") + Entry("id", "2"), "http://h/2"},
      {"the name is not trimmed", "/{ id }", Entry("id", "5"), "http://h/{{ id }}"},
      {"an unclosed brace", "/{id", Entry("id", "5"), "http://h/{id"},
      {"the name runs to the first closing brace", "/{{id}}", Entry("id", "5"), "http://h/{{{id}}}"},
  };
  for (const Case& c : kCases) {
    // The same four definitions serve all cases, so the result depends on the path and the entries
    // alone.
    std::string definitions = Parameter("id", "TEMPLATE") + Parameter("a", "TEMPLATE") + Parameter("b", "TEMPLATE") +
                              Parameter("c", "TEMPLATE");
    const ParsedHTTPRequest request = ReadOne(OneRequest(
        c.path, definitions, "",
        "<con:request name=\"Q\"><con:endpoint>http://h</con:endpoint><con:parameters>" + c.entries +
            "</con:parameters></con:request>"));
    EXPECT_EQ(request.URL, c.want) << c.reason;
  }
  // The endpoint is templated like the path.
  const ParsedHTTPRequest endpoint = ReadOne(OneRequest(
      "", Parameter("host", "TEMPLATE"), "",
      "<con:request name=\"Q\"><con:endpoint>http://{host}/</con:endpoint><con:parameters>" + Entry("host", "h") +
          "</con:parameters></con:request>"));
  EXPECT_EQ(endpoint.URL, "http://h/");
}

TEST(NewParsedSoapUICollection, MediaTypeAndTextGiveTheBodyKind) {
  struct Case {
    std::string_view media_type;  // "-" for no attribute
    std::string_view text;        // "-" for no body element
    std::string_view want_kind;
    std::optional<std::string> want_text;
  };
  // The media type is trimmed and compared without regard to case, but as a whole: with ";
  // charset=UTF-8" it is no longer known, and the kind is raw with a text and none without. The
  // text is absent only when media type and body are both empty before trimming; a known type such
  // as application/json keeps its kind even with an empty text.
  const Case kCases[] = {
      {"-", "-", "none", std::nullopt},
      {"", "", "none", std::nullopt},
      {"application/json", "{}", "json", "{}"},
      {" APPLICATION/JSON ", "{}", "json", "{}"},
      {"application/json", "", "json", ""},
      {"application/json; charset=UTF-8", "{}", "raw", "{}"},
      {"application/json; charset=UTF-8", "", "none", ""},
      {"text/xml", "<a/>", "xml", "<a/>"},
      {"application/xml", "x", "xml", "x"},
      {"text/html", "x", "html", "x"},
      {"text/yaml", "x", "yaml", "x"},
      {"application/yaml", "x", "yaml", "x"},
      {"text/plain", "x", "text", "x"},
      {"application/javascript", "x", "javascript", "x"},
      {"multipart/form-data", "x", "form-data", "x"},
      {"application/x-www-form-urlencoded", "a=b", "x-www-form-urlencoded", "a=b"},
      {"-", "free text", "raw", "free text"},
      {" ", "-", "none", ""},  // a blank media type is not empty before trimming
  };
  for (const Case& c : kCases) {
    // The "-" rows leave the attribute or the element out altogether, which is a different input
    // from an empty one.
    std::string request = "<con:request name=\"Q\"";
    if (c.media_type != "-") request += " mediaType=\"" + std::string(c.media_type) + "\"";
    request += ">";
    // The body element has the same name as the request element round it. CDATA lets a text such
    // as <a/> reach the reader as characters instead of a child element.
    if (c.text != "-") request += "<con:request><![CDATA[" + std::string(c.text) + "]]></con:request>";
    request += "</con:request>";
    const ParsedHTTPRequest got = ReadOne(OneRequest("/", "", "", request));
    // A body is present even for the kind none, so code using it has to look at Type and not just
    // at the presence of a body.
    ASSERT_TRUE(got.Body.has_value()) << c.media_type;
    EXPECT_EQ(got.Body->Type, c.want_kind) << "'" << c.media_type << "' with '" << c.text << "'";
    EXPECT_EQ(got.Body->Text, c.want_text) << "'" << c.media_type << "' with '" << c.text << "'";
    // A form media type sets the kind, but the content stays in Text and is not split into form
    // fields.
    EXPECT_TRUE(got.Body->Form.empty());
    EXPECT_FALSE(got.Body->Binary.has_value());
  }
}

TEST(NewParsedSoapUICollection, MethodOfTheRequestOrElseOfTheMethodElement) {
  struct Case {
    std::string_view method_attribute;   // on the method element; "-" for none
    std::string_view request_attribute;  // on the request element; "-" for none
    std::string_view want;
    std::string_view want_step;
  };
  // The request's own verb wins when it is not empty, and the method element's verb is used
  // otherwise; both are trimmed and put in capitals. The parsed request keeps CONNECT or TRACE as
  // written, while the step falls back to GET for these and for an empty verb.
  const Case kCases[] = {
      {"POST", "-", "POST", "POST"},
      {" delete ", "", "DELETE", "DELETE"},
      {"POST", " put ", "PUT", "PUT"},
      {"-", "-", "", "GET"},
      {"CONNECT", "-", "CONNECT", "GET"},
      {"POST", "TRACE", "TRACE", "GET"},  // a verb of its own is not replaced, even an invalid one
  };
  for (const Case& c : kCases) {
    // The tag is left open, so the attribute can be added before it is closed below.
    std::string method = "<con:method name=\"M\"";
    if (c.method_attribute != "-") method += " method=\"" + std::string(c.method_attribute) + "\"";
    std::string request = "<con:request name=\"Q\"";
    if (c.request_attribute != "-") request += " method=\"" + std::string(c.request_attribute) + "\"";
    const std::string xml = Project("<con:interface name=\"I\"><con:resource name=\"R\">" + method + ">" + request +
                                    "/></con:method></con:resource></con:interface>");
    const ParsedHTTPRequest got = ReadOne(xml);
    EXPECT_EQ(got.Method, c.want) << c.method_attribute << " / " << c.request_attribute;
    EXPECT_EQ(ToHTTPRequestInput(got).Method.String(), c.want_step) << c.method_attribute << " / " << c.request_attribute;
  }
}

// A "-" leaves the element out, while an empty text writes an empty element. `extra` takes further
// elements, such as the user and the password, inside the same credentials.
std::string Credentials(std::string_view auth_type, std::string_view profile, std::string_view extra = "") {
  std::string out = "<con:request name=\"Q\"><con:credentials>";
  if (auth_type != "-") out += "<con:authType>" + std::string(auth_type) + "</con:authType>";
  if (profile != "-") out += "<con:selectedAuthProfile>" + std::string(profile) + "</con:selectedAuthProfile>";
  return out + std::string(extra) + "</con:credentials></con:request>";
}

TEST(NewParsedSoapUICollection, CredentialsGiveTheAuthorization) {
  // The blanks round each value must be gone in the expected texts.
  const std::string user = "<con:username> ann </con:username><con:password> pw </con:password>"
                           "<con:domain> CORP </con:domain>";
  // The second OAuth 1.0 profile has no name and must be skipped without disturbing the first. The
  // two OAuth 2.0 profiles share a name, to show which one wins.
  const std::string profiles =
      "<con:oAuth1ProfileContainer><con:oAuth1Profile><con:name>One</con:name><con:consumerKey> ck </con:consumerKey>"
      "<con:consumerSecret>cs</con:consumerSecret><con:accessToken>at</con:accessToken>"
      "<con:accessTokenSecret>ats</con:accessTokenSecret><con:authorizationURI>au</con:authorizationURI>"
      "<con:accessTokenURI>atu</con:accessTokenURI><con:temporaryTokenURI>ttu</con:temporaryTokenURI>"
      "<con:redirectURI>ru</con:redirectURI><con:accessTokenPosition>QUERY</con:accessTokenPosition>"
      "</con:oAuth1Profile><con:oAuth1Profile><con:name></con:name><con:consumerKey>skipped</con:consumerKey>"
      "</con:oAuth1Profile></con:oAuth1ProfileContainer>"
      "<con:oAuth2ProfileContainer><con:oAuth2Profile><con:name>Two</con:name><con:clientId>old</con:clientId>"
      "</con:oAuth2Profile><con:oAuth2Profile><con:name>Two</con:name><con:clientId>new</con:clientId>"
      "</con:oAuth2Profile></con:oAuth2ProfileContainer>";
  struct Case {
    std::string_view reason;
    std::string request;
    std::string_view want;
  };
  // Preemptive needs the profile Basic, while NTLM works without a profile and is switched off by
  // "No Authorization". An OAuth type always gives an authorization: an unknown profile keeps its
  // name and leaves the other fields empty, which is where the two blanks after "expires=" come
  // from, one before the empty unit and one before "uris".
  const Case kCases[] = {
      {"no credentials", "<con:request name=\"Q\"/>", "none"},
      {"Preemptive with a padded Basic", Credentials(" Preemptive ", "  Basic ", user),
       "basic user=ann password=pw"},
      {"Preemptive with another profile", Credentials("Preemptive", "Digest", user), "none"},
      {"NTLM", Credentials("NTLM", "-", user), "ntlm user=ann password=pw domain=CORP"},
      {"NTLM with No Authorization", Credentials("NTLM", "No Authorization", user), "none"},
      {"No Authorization", Credentials("No Authorization", "Basic", user), "none"},
      {"another authType", Credentials("Global HTTP Settings", "-", user), "none"},
      {"an empty authType", Credentials("", "Basic", user), "none"},
      {"OAuth 1.0 with a known profile", Credentials("OAuth 1.0", " One ", user),
       "oauth1 profile=One user=ann password=pw domain=CORP consumer=ck/cs token=at/ats uris=au,atu,ttu,ru"
       " position=QUERY"},
      {"OAuth 1.0 without a profile", Credentials("OAuth 1.0", "-"),
       "oauth1 profile= user= password= domain= consumer=/ token=/ uris=,,, position="},
      {"OAuth 2.0 naming an unknown profile", Credentials("OAuth 2.0", "Unknown"),
       "oauth2 profile=Unknown client=/ tokens=/ position= flow= refresh= expires=  uris=,, scope="},
      {"OAuth 2.0: a later profile of one name wins", Credentials("OAuth 2.0", "Two"),
       "oauth2 profile=Two client=new/ tokens=/ position= flow= refresh= expires=  uris=,, scope="},
  };
  for (const Case& c : kCases) {
    // The profiles stand beside the interface and after it, so a request must find its profile
    // although the file defines it later.
    const std::string xml = Project("<con:interface name=\"I\"><con:resource name=\"R\"><con:method name=\"M\">" +
                                    c.request + "</con:method></con:resource></con:interface>" + profiles);
    const ParsedHTTPRequest got = ReadOne(xml);
    EXPECT_EQ(Authorization(got.Authorization), c.want) << c.reason;
  }
}

TEST(NewParsedSoapUICollection, FailuresAreTheMarkerOrTheConverterText) {
  // The text lacks the XML declaration, so the byte test refuses it before any conversion. Callers
  // can recognise this case by the marker and need not compare texts.
  auto unrecognised = NewParsedSoapUICollection("<con:soapui-project " + std::string(kBinding) + "/>", Ids());
  ASSERT_FALSE(unrecognised);
  EXPECT_TRUE(unrecognised.error().Is(ErrInvalidSoapUIFile));
  EXPECT_EQ(unrecognised.error().Text(), "invalid SoapUI collection file");

  auto malformed = NewParsedSoapUICollection(Project("<con:interface>"), Ids());
  ASSERT_FALSE(malformed);
  // The offset counts from 0: the declaration and its line break take 22 characters, the root tag
  // 81 and <con:interface> 15, so the closing root tag starts at 118 and its name, which does not
  // match, at 120.
  EXPECT_EQ(malformed.error().Text(), "unable to parse XML: Start-end tags mismatch at offset 120");
}

TEST(NewParsedSoapUICollection, ExternalEntityInABodyIsNotRead) {
  // The file has to exist with known content; otherwise an entity that stayed unread would prove
  // nothing.
  const std::string secret_path = testing::BinaryDir() + "/soapui-secret.txt";
  {
    // The inner block closes the stream, so the content is on disk before the project is read.
    std::ofstream secret(secret_path);
    secret << "TOP-SECRET";
  }
  const std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE con:soapui-project [\n  <!ENTITY leak SYSTEM \"file://" +
                          secret_path + "\">\n]>\n<con:soapui-project name=\"P\" " + std::string(kBinding) +
                          "><con:interface name=\"I\"><con:resource name=\"R\"><con:method name=\"M\">"
                          "<con:request name=\"Q\" mediaType=\"text/plain\"><con:request>body &leak;</con:request>"
                          "</con:request></con:method></con:resource></con:interface></con:soapui-project>";
  auto got = NewParsedSoapUICollection(xml, Ids());
  // Removed before the first ASSERT, which would leave the test early and the file behind.
  std::remove(secret_path.c_str());
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->Requests.size(), 1u);
  // The reference must remain as written; an expanded entity would give "body TOP-SECRET" here.
  EXPECT_EQ(got->Requests[0].Body->Text, std::optional<std::string>("body &leak;"));
}

TEST(NewParsedSoapUICollection, DeepProjectFailsWithAMessage) {
  std::string inner;
  // Far more levels than the converter takes. The reader has to come back with the converter's
  // error, and must not go down through all the levels first.
  constexpr int kDepth = 100000;
  inner.reserve(kDepth * 20);
  for (int level = 0; level < kDepth; ++level) inner += "<con:resource>";
  for (int level = 0; level < kDepth; ++level) inner += "</con:resource>";
  auto got = NewParsedSoapUICollection(Project("<con:interface name=\"I\">" + inner + "</con:interface>"), Ids());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "unable to parse XML: nesting deeper than 1000 levels");
}

// The REST requests of a converted project, counted apart from the reader's walk: the `request`
// children of every `method` element, wherever it stands.
std::size_t MethodRequests(const common::JsonValue& node) {
  // Turns a lone value into a list of one, as the converter writes an array only for repeated
  // elements. Two requests below a method thus add 2 and a single one adds 1.
  const auto items = [](const common::JsonValue& value) {
    return value.IsArray() ? value.Elements() : std::vector<common::JsonValue>{value};
  };
  std::size_t count = 0;
  node.ForEachMember([&](std::string_view name, const common::JsonValue& value) {
    for (const common::JsonValue& item : items(value)) {
      if (name == "method" && item.GetKey("request").Exists()) count += items(item.GetKey("request")).size();
      // Goes on into every item, methods included, because resources nest and can hold further
      // methods.
      count += MethodRequests(item);
    }
    return true;
  });
  return count;
}

// Every real project of the shared corpus reads, or fails with the converter's or the marker's text.
TEST(SoapUICorpus, EveryFileReadsOrFailsClearly) {
  struct Outcome {
    std::size_t folders;
    std::size_t requests;
  };
  // SOAP projects give their project and interface folders only; test suites and mock services are
  // not read.
  const std::map<std::string, Outcome> kOutcomes = {
      {"ojp2_testcases_soapui.xml", {4, 1}},
      {"smartbear.Amazon-soapui-project.xml", {2, 0}},
      {"smartbear.BasicMock-soapui-4.6.3-Project.xml", {6, 2}},
      {"smartbear.Google-Maps-soapui-project.xml", {27, 23}},
      {"smartbear.HelloWS-soapui-project.xml", {2, 0}},
      {"smartbear.REST-multiple-service-soapui-project.xml", {14, 6}},
      {"smartbear.Sample-Authentication-Project-soapui-project.xml", {10, 3}},
      {"smartbear.Sample-REST-Project-soapui-project.xml", {5, 2}},
      {"smartbear.Sample-SOAP-Project-soapui-project.xml", {2, 0}},
      {"smartbear.WSTF_SC003_Scenario-soapui-project.xml", {3, 0}},
      {"smartbear.test-soapui-project.xml", {2, 0}},
  };
  const std::string folder = testing::CorpusPath("soapui");
  // A missing corpus must fail here; the iterator below would otherwise throw.
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!testing::IsCorpusInput(entry)) continue;
    const std::string name = entry.path().filename().string();
    const auto want = kOutcomes.find(name);
    // A new corpus file has to be given a row in the table; it cannot be passed over in silence.
    // Looking up by name also makes the unspecified order of the directory harmless.
    ASSERT_NE(want, kOutcomes.end()) << "a corpus file without an expected outcome: " << name;
    ++seen;
    const std::string xml = testing::ReadFileBytes(entry.path().string());
    // Uses the default generator, as only counts are compared and the IDs do not matter.
    auto got = NewParsedSoapUICollection(xml);
    ASSERT_TRUE(got) << name << ": " << got.error().Text();
    EXPECT_EQ(got->Folders.size(), want->second.folders) << name;
    EXPECT_EQ(got->Requests.size(), want->second.requests) << name;
    // No REST request is dropped, at whatever depth its resource stands.
    auto json = ConvertXMLToJSON(xml);
    ASSERT_TRUE(json) << name;
    // The table could repeat a mistake of the reader; this second count is taken from the
    // converted JSON without the reader and would differ from it.
    EXPECT_EQ(got->Requests.size(), MethodRequests(common::ParseJson(*json))) << name;
    for (const ParsedHTTPRequest& request : got->Requests) {
      const types::ScenarioInput input = ToScenarioInput(request);
      // One request makes one scenario with exactly one step.
      EXPECT_TRUE(input.Steps && input.Steps->size() == 1) << name;
    }
  }
  // The other direction of the check: a file that is in the table but gone from the folder makes
  // the numbers differ.
  EXPECT_EQ(seen, kOutcomes.size());
}

TEST(SoapUICorpus, RealProjectDetails) {
  // The verbs stand on the method elements only.
  auto rest = NewParsedSoapUICollection(
      testing::ReadFileBytes(testing::CorpusPath("soapui/smartbear.Sample-REST-Project-soapui-project.xml")), Ids());
  ASSERT_TRUE(rest) << rest.error().Text();
  ASSERT_EQ(rest->Requests.size(), 2u);
  // The verb in the step shows that the reader passed the method element's verb down to the
  // request.
  EXPECT_EQ(ToHTTPRequestInput(rest->Requests[0]).Method.String(), "GET");
  const types::HTTPRequestInput submit = ToHTTPRequestInput(rest->Requests[1]);
  EXPECT_EQ(submit.Title, "Submit Registration Form");
  EXPECT_EQ(submit.Method.String(), "POST");
  // The whole address is compared, port included, to cover the join of endpoint and path on a real
  // file.
  EXPECT_EQ(submit.URL, "http://localhost:8080/accountcreation");

  auto auth = NewParsedSoapUICollection(
      testing::ReadFileBytes(testing::CorpusPath("soapui/smartbear.Sample-Authentication-Project-soapui-project.xml")), Ids());
  ASSERT_TRUE(auth) << auth.error().Text();
  // The indexes 0 and 2 used below need this count to hold.
  ASSERT_EQ(auth->Requests.size(), 3u);
  // The "@" in the path must come through unchanged.
  EXPECT_EQ(auth->Requests[0].URL, "https://www.googleapis.com/tasks/v1/users/@me/lists");
  EXPECT_EQ(ToHTTPRequestInput(auth->Requests[0]).Authentication->Type.String(), "OAUTH2");
  // Two kinds of authorization from one project: each request must get the one set in its own
  // credentials.
  EXPECT_EQ(ToHTTPRequestInput(auth->Requests[2]).Authentication->Type.String(), "BASIC_AUTH");
}

}  // namespace
}  // namespace corvantis::parsers
