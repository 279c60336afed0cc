/*
 * Loads a file with pugixml and hands out elements as bare pointers into the parsed tree.
 * XmlDocument owns that tree, so an XmlElement must not be used after its document is destroyed or
 * opened again. Lookups on an invalid element give an empty result, which lets calls be chained
 * and checked once at the end.
 */
#include "platform/xml.h"

#include <pugixml.hpp>

#include "platform/codepage.h"

namespace folio::platform {
namespace {

char FoldAsciiCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

pugi::xml_node Node(const void* node) {
  return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(node)));
}

}  // namespace

bool XmlNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  return true;
}

XmlElement XmlElement::Child(std::string_view name, int index) const {
  if (!node_) return {};
  for (pugi::xml_node child : Node(node_).children()) {
    if (child.type() != pugi::node_element || !XmlNamesEqual(child.name(), name)) continue;
    // Only matching elements count down: index 1 passes the first match and returns the second. A
    // negative index finds nothing.
    if (index-- == 0) return XmlElement(child.internal_object());
  }
  return {};
}

std::u16string XmlElement::FirstText() const {
  if (!node_) return {};
  // Only direct children are examined; text inside a nested element is not found.
  for (pugi::xml_node child : Node(node_).children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return Utf8ToUtf16(child.value());
  return {};
}

struct XmlDocument::Impl {
  pugi::xml_document document;
  pugi::xml_node root;
};

XmlDocument::XmlDocument() : impl_(std::make_unique<Impl>()) {}
XmlDocument::~XmlDocument() = default;

bool XmlDocument::Open(const std::string& path, std::string_view rootName) {
  // Loading discards the old tree, so the old root is dropped first; after a failed Open, Root()
  // is invalid.
  impl_->root = {};
  // The default parse keeps entities to the five predefined ones and reads a DOCTYPE without
  // acting on it; the encoding comes from the byte order mark or the declaration.
  const pugi::xml_parse_result result = impl_->document.load_file(path.c_str(), pugi::parse_default);
  if (!result) return false;
  pugi::xml_node root = impl_->document.document_element();
  if (!root || !XmlNamesEqual(root.name(), rootName)) return false;
  impl_->root = root;
  return true;
}

XmlElement XmlDocument::Root() const { return impl_->root ? XmlElement(impl_->root.internal_object()) : XmlElement(); }

}  // namespace folio::platform
