// The XML document service: hostile texts are refused or read literally, and
// a document built through it prints as the profile texts need it.
#include <string>

#include <gtest/gtest.h>

#include "platform/xml/xml_document.h"

namespace kolvat {
namespace {

std::u16string Nested(int depth) {
  std::u16string text;
  for (int i = 0; i < depth; ++i) text += u"<a>";
  for (int i = 0; i < depth; ++i) text += u"</a>";
  return text;
}

TEST(XmlDocumentTest, HostileTextsAreRefusedOrReadLiterally) {
  XmlDocument doc;
  EXPECT_TRUE(doc.LoadXml(Nested(200)));
  EXPECT_FALSE(doc.LoadXml(Nested(300)));
  EXPECT_EQ(doc.LastError(), "elements nested too deeply");
  EXPECT_FALSE(doc.SelectSingleNode(u"a"));  // nothing is left of a refused text

  // Declared entities are never expanded, so a text cannot grow itself.
  ASSERT_TRUE(doc.LoadXml(u"<!DOCTYPE p [<!ENTITY e \"expanded\">]><p v=\"&e;&amp;\"/>"));
  EXPECT_EQ(doc.SelectSingleNode(u"p").GetAttribute(u"v"), u"&e;&");

  EXPECT_FALSE(doc.LoadXml(std::u16string(65u << 20, u' ') + u"<p/>"));
  EXPECT_EQ(doc.LastError(), "text too large");
}

TEST(XmlDocumentTest, BuiltDocumentPrintsIndented) {
  XmlDocument doc;
  XmlElement root = doc.CreateDocumentElement(u"profile");
  root.SetAttribute(u"name", u"old");
  root.SetAttribute(u"version", u"1");
  root.SetAttribute(u"name", u"a<b&\"c\"");  // replaced in place
  XmlElement stream = root.AppendChild(u"streamconfig");
  stream.SetAttribute(u"cut", std::u16string(u"before\0after", 12));
  stream.AppendChild(u"inner").AppendChild(u"streamconfig");
  EXPECT_EQ(root.IndentedXml(),
            u"<profile name=\"a&lt;b&amp;&quot;c&quot;\" version=\"1\">\n"
            u"  <streamconfig cut=\"before\">\n"
            u"    <inner>\n"
            u"      <streamconfig />\n"
            u"    </inner>\n"
            u"  </streamconfig>\n"
            u"</profile>");
  EXPECT_EQ(root.ChildElements(u"streamconfig").Length(), 1);  // children only
  EXPECT_EQ(root.GetElementsByTagName(u"streamconfig").Length(), 2);
  EXPECT_FALSE(XmlElement().AppendChild(u"x"));
}

}  // namespace
}  // namespace kolvat
