/*
 * Serialises a visited XML tree into a UTF-16 buffer: the visit callbacks feed openElement,
 * pushText, closeElement and the special pushes, which share depth_, the open-element stack and
 * two flags. Each element not inside text starts on a new line, indented four spaces per depth. A
 * start tag stays unsealed until content arrives, so an empty element ends '/>'. Text and
 * attribute values go through printEscaped, and in both every unit XML 1.0 cannot hold becomes
 * U+FFFD.
 */
#include "bridge/material/XMLPrinter.h"

namespace {

struct Entity {
  char16_t ch;
  std::u16string_view pattern;
};
constexpr Entity kEntities[] = {
    {u'"', u"quot"}, {u'&', u"amp"}, {u'\'', u"apos"}, {u'<', u"lt"}, {u'>', u"gt"}};

// The entity for a unit, or null; "restricted" replaces only &, < and >.
const Entity* entityFor(char16_t c, bool restricted) {
  // Every entity character lies below 64 ('>' is 62), so larger units skip the search.
  if (c == 0 || c >= 64) return nullptr;
  for (const Entity& e : kEntities) {
    if (e.ch != c) continue;
    // Text nodes pass quotes through; attribute values, escaped unrestricted, get all five
    // entities.
    if (restricted && (c == u'"' || c == u'\'')) return nullptr;
    return &e;
  }
  return nullptr;
}

// Whether XML 1.0 can hold the unit as a character of its own (surrogates are handled apart).
bool isXmlUnit(char16_t c) {
  if (c < 0x20) return c == u'\t' || c == u'\n' || c == u'\r';
  // Lone surrogates, U+FFFE and U+FFFF fall outside both ranges and are rejected.
  return c < 0xD800 || (c >= 0xE000 && c <= 0xFFFD);
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

void XMLPrinter::printText(std::u16string_view text) {
  buffer_.reserve(buffer_.size() + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A pair is copied whole only when a low surrogate follows; a lone half becomes U+FFFD.
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      buffer_ += c;
      buffer_ += text[++i];
    } else {
      buffer_ += isXmlUnit(c) ? c : u'\xFFFD';
    }
  }
}

void XMLPrinter::printEscaped(std::u16string_view text, bool restricted) {
  // Without entity processing the text is still filtered for invalid units.
  if (!processEntities_) {
    printText(text);
    return;
  }
  // pending marks the first unit not yet printed: for "a<b" the run "a" goes out, then "&lt;",
  // then "b" after the loop.
  size_t pending = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const Entity* e = entityFor(text[i], restricted);
    if (!e) continue;
    printText(text.substr(pending, i - pending));
    buffer_ += u'&';
    buffer_ += e->pattern;
    buffer_ += u';';
    pending = i + 1;
  }
  printText(text.substr(pending));
}

void XMLPrinter::printIndent(int depth) {
  for (int i = 0; i < depth; ++i) buffer_ += u"    ";
}

void XMLPrinter::sealOpenTag() {
  if (elementJustOpened_) {
    elementJustOpened_ = false;
    buffer_ += u'>';
  }
}

void XMLPrinter::openElement(std::u16string_view name) {
  sealOpenTag();
  stack_.emplace_back(name);
  if (textDepth_ < 0 && !firstElement_) {
    buffer_ += u'\n';
    printIndent(depth_);
  }
  buffer_ += u'<';
  buffer_ += name;
  elementJustOpened_ = true;
  firstElement_ = false;
  ++depth_;
}

void XMLPrinter::pushText(std::u16string_view text, bool cdata) {
  // Records the depth of the element holding this text; until that element closes, nested tags and
  // its own end tag get no newline or indent, so mixed content stays inline.
  textDepth_ = depth_ - 1;
  sealOpenTag();
  if (cdata) {
    buffer_ += u"<![CDATA[";
    printText(text);
    buffer_ += u"]]>";
  } else {
    printEscaped(text, true);
  }
}

void XMLPrinter::closeElement() {
  // A close with no open element adds nothing.
  if (stack_.empty()) return;
  --depth_;
  const std::u16string name = std::move(stack_.back());
  stack_.pop_back();
  // Nothing followed the start tag, so it is closed as an empty element.
  if (elementJustOpened_) {
    buffer_ += u"/>";
  } else {
    if (textDepth_ < 0) {
      buffer_ += u'\n';
      printIndent(depth_);
    }
    buffer_ += u"</";
    buffer_ += name;
    buffer_ += u'>';
  }
  if (textDepth_ == depth_) textDepth_ = -1;
  // The root's end tag is followed by a newline.
  if (depth_ == 0) buffer_ += u'\n';
  elementJustOpened_ = false;
}

void XMLPrinter::beginSpecial() {
  sealOpenTag();
  if (textDepth_ < 0 && !firstElement_) {
    buffer_ += u'\n';
    printIndent(depth_);
  }
  firstElement_ = false;
}

void XMLPrinter::pushDeclaration(std::u16string_view value) {
  beginSpecial();
  buffer_ += u"<?";
  buffer_ += value;
  buffer_ += u"?>";
}

void XMLPrinter::pushComment(std::u16string_view text) {
  beginSpecial();
  buffer_ += u"<!--";
  buffer_ += text;
  buffer_ += u"-->";
}

void XMLPrinter::pushUnknown(std::u16string_view text) {
  beginSpecial();
  buffer_ += u"<!";
  buffer_ += text;
  buffer_ += u'>';
}

bool XMLPrinter::visitEnterElement(const XMLElementNode& element) {
  openElement(element.name);
  for (const auto& [name, value] : element.attributes) {
    buffer_ += u' ';
    buffer_ += name;
    buffer_ += u"=\"";
    printEscaped(value, false);
    buffer_ += u'"';
  }
  return true;
}

bool XMLPrinter::visitEnterDocument(const XMLDocumentNode& document) {
  processEntities_ = document.processEntities;
  if (document.byteOrderMark) buffer_ += u'\xFEFF';
  return true;
}

bool XMLPrinter::visitExitElement(const XMLElementNode&) {
  closeElement();
  return true;
}

bool XMLPrinter::visitExitDocument(const XMLDocumentNode&) { return true; }

bool XMLPrinter::visitUnknown(const std::u16string& value) {
  pushUnknown(value);
  return true;
}

bool XMLPrinter::visitComment(const std::u16string& value) {
  pushComment(value);
  return true;
}

bool XMLPrinter::visitText(const XMLTextNode& text) {
  pushText(text.value, text.cdata);
  return true;
}

bool XMLPrinter::visitDeclaration(const std::u16string& value) {
  pushDeclaration(value);
  return true;
}
