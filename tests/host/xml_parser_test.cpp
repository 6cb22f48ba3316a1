// The XML event adapter: which events a document raises, in which order, and how bad input ends.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "XMLParser.h"

namespace {

// Records every event as one line.
class Recorder {
 public:
  Recorder() {
    parser.bindBegin(this, &Recorder::onBegin);
    parser.bindValue(this, &Recorder::onValue);
    parser.bindCData(this, &Recorder::onCData);
    parser.bindClose(this, &Recorder::onClose);
    parser.bindError(this, &Recorder::onError);
  }
  bool parse(const std::string& text) { return parser.parse(text.data(), text.size()); }

  XMLParser parser;
  std::vector<std::string> events;
  bool senderSeen = true;  // every event names this parser

 private:
  void note(IXMLParser* sender, std::string line) {
    senderSeen = senderSeen && sender == &parser;
    events.push_back(std::move(line));
  }
  void onBegin(XMLParserBeginEvent e) {
    std::string line = "begin " + e.name;
    for (const auto& [k, v] : e.attributes) line += " " + k + "=" + v;
    note(e.parser, line);
  }
  void onValue(XMLParserValueEvent e) { note(e.parser, "text[" + e.text + "]"); }
  void onCData(XMLParserValueEvent e) { note(e.parser, "cdata[" + e.text + "]"); }
  void onClose(XMLParserCloseEvent e) { note(e.parser, "close " + e.name); }
  void onError(XMLParserErrorEvent e) { note(e.parser, "error"); }
};

struct EventCase {
  const char* label;
  std::string xml;
  bool ok;
  std::vector<std::string> events;
};

std::string nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<e>";
  for (int i = 0; i < depth; ++i) s += "</e>";
  return s;
}

TEST(XMLParser, EventsInDocumentOrder) {
  const std::vector<EventCase> cases = {
      {"attribute and CDATA", "<a x=\"1\"><![CDATA[t]]></a>", true, {"begin a x=1", "cdata[t]", "close a"}},
      {"text and CDATA never both", "<a>x<![CDATA[y]]>z</a>", true,
       {"begin a", "text[x]", "cdata[y]", "text[z]", "close a"}},
      {"whitespace inside a text is kept", "<a>  two  words </a>", true,
       {"begin a", "text[  two  words ]", "close a"}},
      {"whitespace between tags raises nothing", "<l>\n\t<i k=\"v\"/>\n\t<j></j>\n</l>\n", true,
       {"begin l", "begin i k=v", "close i", "begin j", "close j", "close l"}},
      {"empty elements raise no text", "<a/>", true, {"begin a", "close a"}},
      {"attributes by name, entities replaced", "<a z=\"&lt;&amp;&quot;\" b=\"2\">&#65;&gt;</a>", true,
       {"begin a b=2 z=<&\"", "text[A>]", "close a"}},
      {"CDATA keeps markup as text", "<a><![CDATA[<b>&amp;]]></a>", true, {"begin a", "cdata[<b>&amp;]", "close a"}},
      {"declaration and comment ignored", "<?xml version=\"1.0\"?><!-- note --><a><!--x--></a>", true,
       {"begin a", "close a"}},
      // Failures: a malformed document raises the error event alone.
      {"element without its end tag", "<a><b></b>", false, {"error"}},
      {"mismatched end tag", "<a></b>", false, {"error"}},
      {"not XML", "hello", false, {"error"}},
      {"empty text", "", false, {"error"}},
      {"10000 nested elements", nested(10000), false, {"error"}},
      // A DTD parses, but the walk stops at it with an error.
      {"DTD mid-file", "<a><b/><!DOCTYPE x [<!ELEMENT x ANY>]><c/></a>", false,
       {"begin a", "begin b", "close b", "error"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Recorder r;
    EXPECT_EQ(r.parse(c.xml), c.ok);
    EXPECT_EQ(r.events, c.events);
    EXPECT_TRUE(r.senderSeen);
  }
}

// Nesting is bounded (the walk recurses per level), but ordinary depths are walked whole.
TEST(XMLParser, NestingDepthBound) {
  Recorder deep;
  const int depth = XMLParser::kMaxDepth;
  ASSERT_TRUE(deep.parse(nested(depth)));
  ASSERT_EQ(deep.events.size(), 2u * depth);
  EXPECT_EQ(deep.events[depth - 1], "begin e");
  EXPECT_EQ(deep.events[depth], "close e");
  // One level more: the walk stops at that level, before its begin event.
  Recorder tooDeep;
  EXPECT_FALSE(tooDeep.parse(nested(XMLParser::kMaxDepth + 1)));
  ASSERT_EQ(tooDeep.events.size(), static_cast<size_t>(XMLParser::kMaxDepth) + 1);
  EXPECT_EQ(tooDeep.events[XMLParser::kMaxDepth - 1], "begin e");
  EXPECT_EQ(tooDeep.events.back(), "error");
}

// Exactly `length` bytes are parsed: what follows is never looked at, and a buffer needs no
// terminating zero (ASan builds catch any read past it).
TEST(XMLParser, ParsesExactlyTheGivenLength) {
  Recorder r;
  const std::string text = "<a>1</a><broken";
  EXPECT_TRUE(r.parser.parse(text.data(), 8));
  EXPECT_EQ(r.events, (std::vector<std::string>{"begin a", "text[1]", "close a"}));

  const std::string doc = "<a><b/></a>";
  std::unique_ptr<char[]> exact(new char[doc.size()]);
  std::memcpy(exact.get(), doc.data(), doc.size());
  Recorder r2;
  EXPECT_TRUE(r2.parser.parse(exact.get(), doc.size()));
  EXPECT_EQ(r2.events.size(), 4u);

  // Cut inside the document: the rest does not complete it.
  Recorder r3;
  EXPECT_FALSE(r3.parser.parse(doc.data(), doc.size() - 1));
  EXPECT_EQ(r3.events, std::vector<std::string>{"error"});
}

TEST(XMLParser, UnboundEventsAreDroppedAndParserIsReusable) {
  XMLParser bare;
  EXPECT_TRUE(bare.parse("<a>x</a>", 8));
  EXPECT_FALSE(bare.parse("<a>", 3));
  EXPECT_FALSE(bare.parse(nullptr, 10));

  // Only the close event bound: it alone arrives; a second parse starts afresh.
  struct CloseOnly {
    std::vector<std::string> seen;
    void onClose(XMLParserCloseEvent e) { seen.push_back(e.name); }
  } target;
  XMLParser parser;
  parser.bindClose(&target, &CloseOnly::onClose);
  EXPECT_TRUE(parser.parse("<a><b/></a>", 11));
  EXPECT_FALSE(parser.parse("<c>", 3));
  EXPECT_TRUE(parser.parse("<d/>", 4));
  EXPECT_EQ(target.seen, (std::vector<std::string>{"b", "a", "d"}));
}

}  // namespace
