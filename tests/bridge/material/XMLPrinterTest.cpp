/*
 * Checks the text XMLPrinter builds from open, text, close and visitor calls. Children of an
 * element are indented four spaces per level on their own lines, an element holding text stays on
 * one line, and nothing after text is indented. Text escapes &, < and >, attributes escape all
 * five, and units XML 1.0 cannot hold become U+FFFD in text, attributes and CDATA alike. Each case
 * drives a fresh printer and compares its whole output.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bridge/material/XMLPrinter.h"

namespace {

struct LayoutCase {
  const char* what;
  // A std::function, so each row can script its own call order on the printer.
  std::function<void(XMLPrinter&)> drive;
  std::u16string expected;
};

TEST(XMLPrinter, Layout) {
  const LayoutCase cases[] = {
      {"empty element",
       [](XMLPrinter& p) {
         p.openElement(u"x");
         p.closeElement();
       },
       u"<x/>\n"},
      {"empty text",
       [](XMLPrinter& p) {
         p.openElement(u"x");
         // Pushing even empty text gives a start and end tag instead of <x/>.
         p.pushText(u"");
         p.closeElement();
       },
       u"<x></x>\n"},
      {"two children, indented, root end tag on its own line",
       [](XMLPrinter& p) {
         p.openElement(u"r");
         p.openElement(u"a");
         p.closeElement();
         p.openElement(u"b");
         p.closeElement();
         p.closeElement();
       },
       u"<r>\n    <a/>\n    <b/>\n</r>\n"},
      {"text element stays on one line",
       [](XMLPrinter& p) {
         p.openElement(u"r");
         p.openElement(u"a");
         p.pushText(u"t");
         p.closeElement();
         p.closeElement();
       },
       u"<r>\n    <a>t</a>\n</r>\n"},
      {"element after text is not indented",
       [](XMLPrinter& p) {
         p.openElement(u"r");
         // Text before a child turns off indentation for the rest of r, giving <r>t<a/></r>.
         p.pushText(u"t");
         p.openElement(u"a");
         p.closeElement();
         p.closeElement();
       },
       u"<r>t<a/></r>\n"},
      {"text escapes &, < and > but not quotes",
       [](XMLPrinter& p) {
         p.openElement(u"x");
         p.pushText(u"a&b<c>\"'");
         p.closeElement();
       },
       u"<x>a&amp;b&lt;c&gt;\"'</x>\n"},
      {"cdata is written raw",
       [](XMLPrinter& p) {
         p.openElement(u"x");
         // true marks CDATA: the text is wrapped in <![CDATA[ ]]> and not escaped.
         p.pushText(u"<&>", true);
         p.closeElement();
       },
       u"<x><![CDATA[<&>]]></x>\n"},
      {"declaration, comment and unknown",
       [](XMLPrinter& p) {
         p.pushDeclaration(u"xml version=\"1.0\"");
         p.openElement(u"r");
         p.pushComment(u"c");
         p.pushUnknown(u"DOCTYPE d");
         p.closeElement();
       },
       u"<?xml version=\"1.0\"?>\n<r>\n    <!--c-->\n    <!DOCTYPE d>\n</r>\n"},
      {"a stray close is ignored",
       [](XMLPrinter& p) {
         // A close with no open element is dropped, so both extra closes leave just <x/>.
         p.closeElement();
         p.openElement(u"x");
         p.closeElement();
         p.closeElement();
       },
       u"<x/>\n"},
  };
  for (const LayoutCase& c : cases) {
    XMLPrinter p;
    c.drive(p);
    EXPECT_EQ(p.text(), c.expected) << c.what;
  }
}

TEST(XMLPrinter, LongAndNonAsciiTextIsPrintedWhole) {
  // 5000 units plus a surrogate pair check that long text is not cut and that a valid pair passes
  // unchanged.
  std::u16string text(5000, u'z');
  text += u"\u00e9\u4e2d\xD83D\xDE00";  // accented, CJK and a surrogate pair
  XMLPrinter p;
  p.openElement(u"x");
  p.pushText(text);
  p.closeElement();
  EXPECT_EQ(p.text(), u"<x>" + text + u"</x>\n");
}

// Units XML 1.0 cannot hold would make the document ill-formed for every reader.
TEST(XMLPrinter, UnitsXmlCannotHoldBecomeReplacementCharacters) {
  const struct {
    const char* what;
    std::u16string text, printed;
  } cases[] = {
      {"control character", u"wood\x01", u"wood\xFFFD"},
      {"zero unit", std::u16string(u"a\0b", 3),
       u"a\xFFFD"
       u"b"},
      {"escape and delete", u"\x1B\x7F", u"\xFFFD\x7F"},  // DEL is an XML character
      {"tab, line feed, carriage return stay", u"a\tb\nc\rd", u"a\tb\nc\rd"},
      {"non-characters", u"\xFFFE\xFFFF\xFFFD", u"\xFFFD\xFFFD\xFFFD"},
      {"lone high surrogate", u"x\xD800", u"x\xFFFD"},
      {"lone low surrogate", u"\xDC00x", u"\xFFFDx"},
      {"reversed pair", u"\xDE00\xD83D", u"\xFFFD\xFFFD"},
      {"pair stays", u"\xD83D\xDE00", u"\xD83D\xDE00"},
      {"beside an entity", u"\x02&\x03", u"\xFFFD&amp;\xFFFD"},
  };
  for (const auto& c : cases) {
    XMLPrinter p;
    p.openElement(u"x");
    p.pushText(c.text);
    p.closeElement();
    EXPECT_EQ(p.text(), u"<x>" + c.printed + u"</x>\n") << c.what;

    XMLPrinter attribute;
    // The same cases must be replaced inside attribute values as in text.
    attribute.visitEnterElement({u"e", {{u"a", c.text}}});
    attribute.closeElement();
    EXPECT_EQ(attribute.text(), u"<e a=\"" + c.printed + u"\"/>\n") << c.what;
  }
  XMLPrinter cdata;
  cdata.openElement(u"x");
  // CDATA gets the same replacement: \x01 becomes U+FFFD inside the section.
  cdata.pushText(u"\x01", true);
  cdata.closeElement();
  EXPECT_EQ(cdata.text(), u"<x><![CDATA[\xFFFD]]></x>\n");
}

TEST(XMLPrinter, ElementNamesAreOwnedCopies) {
  XMLPrinter p;
  {
    std::u16string name = u"temporary";
    // The printer must keep its own copy of the name, because the end tag is written after the
    // caller overwrites its buffer.
    p.openElement(name);
    p.pushText(u"t");
    name.assign(40, u'#');  // the caller reuses its buffer before the close
  }
  p.closeElement();
  EXPECT_EQ(p.text(), u"<temporary>t</temporary>\n");
}

TEST(XMLPrinter, VisitorEscapesAllFiveInAttributes) {
  XMLPrinter p;
  XMLElementNode e{u"e", {{u"a", u"\"&'<>"}, {u"b", u"v"}}};
  XMLDocumentNode doc;
  // With the byte order mark set, the output begins with U+FEFF.
  doc.byteOrderMark = true;
  p.visitEnterDocument(doc);
  p.visitEnterElement(e);
  p.visitText({u"t", false});
  p.visitExitElement(e);
  EXPECT_EQ(p.text(), u"\xFEFF<e a=\"&quot;&amp;&apos;&lt;&gt;\" b=\"v\">t</e>\n");

  XMLPrinter raw;
  // After a document node of {false, false}, text is no longer escaped, as the raw a&b shows.
  raw.visitEnterDocument({false, false});
  raw.openElement(u"x");
  raw.pushText(u"a&b");
  raw.closeElement();
  EXPECT_EQ(raw.text(), u"<x>a&b</x>\n");
}

}  // namespace
