/*
 * Turns XML text into events. tinyxml2 first builds a whitespace-preserving tree; a private
 * visitor then walks it and calls begin, value or cdataValue, and close on the parser. Each of
 * these forwards to whichever member function was bound, so an unbound event is dropped. The
 * visitor counts depth on element entry and exit. Passing kMaxDepth or meeting an unknown node
 * raises a single error event, and every later callback returns false, which stops the walk. The
 * tree is cleared before each parse and again after the walk.
 */
#include "XMLParser.h"

#include <tinyxml2.h>

namespace {

class Visitor : public tinyxml2::XMLVisitor {
 public:
  explicit Visitor(XMLParser* parser) : parser_(parser) {}

  bool VisitEnter(const tinyxml2::XMLDocument&) override { return true; }
  bool VisitExit(const tinyxml2::XMLDocument&) override { return true; }

  bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute) override {
    if (failed_) return false;
    // The count rises before the check, so the 65th nested level fails. tinyxml2 calls VisitExit
    // even after VisitEnter returned false, and VisitExit lowers the count unconditionally, so the
    // count stays balanced.
    if (++depth_ > XMLParser::kMaxDepth) return fail();
    XMLParserBeginEvent event;
    event.parser = parser_;
    event.name = element.Name();
    for (; attribute; attribute = attribute->Next()) event.attributes.emplace(attribute->Name(), attribute->Value());
    parser_->begin(std::move(event));
    return true;
  }

  bool VisitExit(const tinyxml2::XMLElement& element) override {
    --depth_;
    if (failed_) return false;
    parser_->close(XMLParserCloseEvent{parser_, element.Name()});
    return true;
  }

  bool Visit(const tinyxml2::XMLText& text) override {
    if (failed_) return false;
    XMLParserValueEvent event{parser_, text.Value()};
    if (text.CData()) {
      parser_->cdataValue(std::move(event));
    } else {
      parser_->value(std::move(event));
    }
    return true;
  }

  bool Visit(const tinyxml2::XMLDeclaration&) override { return !failed_; }
  bool Visit(const tinyxml2::XMLComment&) override { return !failed_; }
  bool Visit(const tinyxml2::XMLUnknown&) override { return fail(); }

  bool failed() const { return failed_; }

 private:
  // The failed flag makes sure only the first failure raises an error event; later calls just keep
  // returning false.
  bool fail() {
    if (!failed_) {
      failed_ = true;
      parser_->error(XMLParserErrorEvent{parser_});
    }
    return false;
  }

  XMLParser* parser_;
  int depth_ = 0;
  bool failed_ = false;
};

}  // namespace

// The first argument turns entity processing on, and PRESERVE_WHITESPACE keeps text values exactly
// as written, including whitespace.
XMLParser::XMLParser()
    : document_(std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE)) {}

XMLParser::~XMLParser() = default;

bool XMLParser::parse(const char* text, size_t length) {
  document_->Clear();
  // Null text, zero length and a tinyxml2 parse failure each raise one error event and return
  // false without walking.
  if (!text || length == 0 || document_->Parse(text, length) != tinyxml2::XML_SUCCESS) {
    error(XMLParserErrorEvent{this});
    return false;
  }
  Visitor visitor(this);
  document_->Accept(&visitor);
  const bool ok = !visitor.failed();
  document_->Clear();  // the parsed tree is not needed after the walk
  return ok;
}

// Each forwarder checks its binding, so a loader may bind only the events it cares about.
void XMLParser::begin(XMLParserBeginEvent event) {
  if (onBegin_) onBegin_(std::move(event));
}
void XMLParser::value(XMLParserValueEvent event) {
  if (onValue_) onValue_(std::move(event));
}
void XMLParser::cdataValue(XMLParserValueEvent event) {
  if (onCData_) onCData_(std::move(event));
}
void XMLParser::close(XMLParserCloseEvent event) {
  if (onClose_) onClose_(std::move(event));
}
void XMLParser::error(XMLParserErrorEvent event) {
  if (onError_) onError_(std::move(event));
}
