#pragma once
// A small XML kit: parse a whole file, check its root element, look up child elements by name and
// read an element's first text. Element names are compared without regard to the case of the
// letters A to Z (and only those). The file may be UTF-8, 8-bit or UTF-16 text; entities and
// document type declarations are never fetched or expanded.
#include <memory>
#include <string>
#include <string_view>

namespace folio::platform {

class XmlElement {
 public:
  XmlElement() = default;
  bool IsValid() const { return node_ != nullptr; }
  // The `index`-th child element (0 the first) whose name equals `name`; invalid when there is none.
  XmlElement Child(std::string_view name, int index = 0) const;
  // The element's first text (character data or CDATA), as UTF-16; empty when it has none.
  std::u16string FirstText() const;

 private:
  friend class XmlDocument;
  explicit XmlElement(const void* node) : node_(node) {}
  const void* node_ = nullptr;
};

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Parses the file at `path`; false when it cannot be read, is not well formed, or its root element
  // is not named `rootName`.
  bool Open(const std::string& path, std::string_view rootName);
  XmlElement Root() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True when the names are equal with A to Z taken as a to z.
bool XmlNamesEqual(std::string_view a, std::string_view b);

}  // namespace folio::platform
