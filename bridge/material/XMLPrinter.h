// Indented XML written as UTF-16 text, element by element, for the XML section of a template
// material.
//
// Layout: no line break before the first element; an element that holds elements starts on a
// new line indented by four spaces per open ancestor, and so does its end tag; an element with
// text stays on one line; an element with neither is "<name/>"; the document ends with "\n"
// after the outermost end tag. In text, "&", "<" and ">" become entities; quotes stay.
// Units XML 1.0 cannot hold (control characters but tab, line feed and carriage return; a
// zero unit; U+FFFE, U+FFFF; a lone surrogate) are written as U+FFFD in texts and attribute
// values, so a host's text can never make the document ill-formed.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Minimal nodes for the visit operations; the bridge itself drives the printer directly.
struct XMLElementNode {
  std::u16string name;
  std::vector<std::pair<std::u16string, std::u16string>> attributes;  // in order
};
struct XMLDocumentNode {
  bool processEntities = true;
  bool byteOrderMark = false;
};
struct XMLTextNode {
  std::u16string value;
  bool cdata = false;
};

class XMLVisitor {
public:
  virtual ~XMLVisitor() = default;
  virtual bool visitEnterElement(const XMLElementNode&) { return true; }
  virtual bool visitEnterDocument(const XMLDocumentNode&) { return true; }
  virtual bool visitExitElement(const XMLElementNode&) { return true; }
  virtual bool visitExitDocument(const XMLDocumentNode&) { return true; }
  virtual bool visitUnknown(const std::u16string&) { return true; }
  virtual bool visitComment(const std::u16string&) { return true; }
  virtual bool visitText(const XMLTextNode&) { return true; }
  virtual bool visitDeclaration(const std::u16string&) { return true; }
};

class XMLPrinter : public XMLVisitor {
public:
  XMLPrinter() = default;

  void openElement(std::u16string_view name);
  void pushText(std::u16string_view text, bool cdata = false);
  // A close without a matching open is ignored.
  void closeElement();
  void pushDeclaration(std::u16string_view value);
  void pushComment(std::u16string_view text);
  void pushUnknown(std::u16string_view text);

  // The output so far.
  const std::u16string& text() const { return buffer_; }

  bool visitEnterElement(const XMLElementNode& element) override;
  bool visitEnterDocument(const XMLDocumentNode& document) override;
  bool visitExitElement(const XMLElementNode& element) override;
  bool visitExitDocument(const XMLDocumentNode& document) override;
  bool visitUnknown(const std::u16string& value) override;
  bool visitComment(const std::u16string& value) override;
  bool visitText(const XMLTextNode& text) override;
  bool visitDeclaration(const std::u16string& value) override;

private:
  // `text` with every unit XML cannot hold as U+FFFD.
  void printText(std::u16string_view text);
  void printEscaped(std::u16string_view text, bool restricted);
  void printIndent(int depth);
  void sealOpenTag();
  void beginSpecial();

  bool elementJustOpened_ = false;
  bool firstElement_ = true;
  int depth_ = 0;
  int textDepth_ = -1;
  bool processEntities_ = true;
  // Owned copies: a caller's name may not outlive the open element.
  std::vector<std::u16string> stack_;
  std::u16string buffer_;
};
