// Turns an XML text into a stream of events delivered to member functions of the loader that
// owns the parser: element begin (name and attributes), plain text, CDATA text, element close,
// and error.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tinyxml2 {
class XMLDocument;
}

class IXMLParser;

struct XMLParserBeginEvent {
  IXMLParser* parser = nullptr;
  std::string name;
  std::map<std::string, std::string> attributes;  // a repeated name keeps its first value
};

struct XMLParserValueEvent {
  IXMLParser* parser = nullptr;
  std::string text;
};

struct XMLParserCloseEvent {
  IXMLParser* parser = nullptr;
  std::string name;
};

struct XMLParserErrorEvent {
  IXMLParser* parser = nullptr;
};

class IXMLParser {
 public:
  virtual ~IXMLParser() = default;
  virtual void begin(XMLParserBeginEvent event) = 0;
  virtual void value(XMLParserValueEvent event) = 0;
  virtual void cdataValue(XMLParserValueEvent event) = 0;
  virtual void close(XMLParserCloseEvent event) = 0;
  virtual void error(XMLParserErrorEvent event) = 0;
};

class XMLParser : public IXMLParser {
 public:
  // Deeper documents are refused: the walk recurses once per level.
  static constexpr int kMaxDepth = 64;

  XMLParser();
  ~XMLParser() override;
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;

  // Binds a member function of `target`; the target must outlive the parse.
  template <class T>
  void bindBegin(T* target, void (T::*fn)(XMLParserBeginEvent)) {
    onBegin_ = [target, fn](XMLParserBeginEvent e) { (target->*fn)(std::move(e)); };
  }
  template <class T>
  void bindValue(T* target, void (T::*fn)(XMLParserValueEvent)) {
    onValue_ = [target, fn](XMLParserValueEvent e) { (target->*fn)(std::move(e)); };
  }
  template <class T>
  void bindCData(T* target, void (T::*fn)(XMLParserValueEvent)) {
    onCData_ = [target, fn](XMLParserValueEvent e) { (target->*fn)(std::move(e)); };
  }
  template <class T>
  void bindClose(T* target, void (T::*fn)(XMLParserCloseEvent)) {
    onClose_ = [target, fn](XMLParserCloseEvent e) { (target->*fn)(std::move(e)); };
  }
  template <class T>
  void bindError(T* target, void (T::*fn)(XMLParserErrorEvent)) {
    onError_ = [target, fn](XMLParserErrorEvent e) { (target->*fn)(std::move(e)); };
  }

  // Parses exactly `length` bytes of `text` (no terminating zero needed). A malformed document
  // raises one error event and no other; markup the walk does not know (a DTD) raises the
  // error event and stops the walk. True only when the whole document was walked.
  bool parse(const char* text, size_t length);

  void begin(XMLParserBeginEvent event) override;
  void value(XMLParserValueEvent event) override;
  void cdataValue(XMLParserValueEvent event) override;
  void close(XMLParserCloseEvent event) override;
  void error(XMLParserErrorEvent event) override;

 private:
  std::unique_ptr<tinyxml2::XMLDocument> document_;
  std::function<void(XMLParserBeginEvent)> onBegin_;
  std::function<void(XMLParserValueEvent)> onValue_;
  std::function<void(XMLParserValueEvent)> onCData_;
  std::function<void(XMLParserCloseEvent)> onClose_;
  std::function<void(XMLParserErrorEvent)> onError_;
};
