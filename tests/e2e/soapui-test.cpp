// SoapUI projects through the converter binary: the hand-written project against its golden, under
// either file name, and a malformed project stopping the converter with the reader's text.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.hpp"

namespace corvantis {
namespace {

TEST(SoapUIE2e, ProjectConvertsToItsGolden) {
  testing::ExpectConvertsToGolden("soapui/project.xml", "soapui/project.golden.json");
}

TEST(SoapUIE2e, TheSameBytesNamedJsonGiveTheSameRecords) {
  testing::ConverterSandbox sandbox;
  sandbox.CopyFixture("soapui/project.xml", "project.xml");
  sandbox.CopyFixture("soapui/project.xml", "project.json");
  testing::ExpectSuccess(sandbox.Convert("project.xml"));
  testing::ExpectSuccess(sandbox.Convert("project.json"));
  const std::string xml = testing::MaskOutput(sandbox.Output("project.xml").value_or(""));
  ASSERT_NE(xml.find("\"SOAPUI_COLLECTION\""), std::string::npos) << xml;
  EXPECT_EQ(testing::MaskOutput(sandbox.Output("project.json").value_or("")), xml);
}

TEST(SoapUIE2e, AMalformedProjectStopsWithTheReadersText) {
  testing::ConverterSandbox sandbox;
  sandbox.Write("broken.xml",
                "<?xml version=\"1.0\"?>\n<con:soapui-project name=\"P\" "
                "xmlns:con=\"http://eviware.com/soapui/config\"><con:interface></con:soapui-project>\n");
  const std::string wrap = "INTERNAL_SERVER_ERROR: unable to parse SoapUI collection file 'broken.xml': ";
  testing::ExpectPanic(sandbox.Convert("broken.xml"), "unable to parse file 'broken.xml': " + wrap + wrap +
                                                          "unable to parse XML: Start-end tags mismatch at offset 113");
  EXPECT_FALSE(sandbox.Output("broken.xml").has_value());
}

}  // namespace
}  // namespace corvantis
