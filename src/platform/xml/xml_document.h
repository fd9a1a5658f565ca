#pragma once
// The XML document service: load a document from a file or a string, find
// elements, read attributes, build a document, serialise an element. Safe on
// hostile input: no entity expansion, no external access, bounded depth and
// size.
//
// A failed lookup gives an empty handle that can still be asked and tests
// false, so chains like doc.SelectSingleNode(u"PRX").GetElementsByTagName(...)
// need no checks in between.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvat {

class XmlNodeList;

class XmlElement {
 public:
  XmlElement() = default;
  explicit operator bool() const { return node != nullptr; }
  std::u16string Name() const;
  // First child element with this name.
  XmlElement SelectSingleNode(std::u16string_view name) const;
  // Every element of this name below this one, in document order.
  XmlNodeList GetElementsByTagName(std::u16string_view tag) const;
  // The child elements of this name only, in document order.
  XmlNodeList ChildElements(std::u16string_view name) const;
  // nullopt when the attribute is missing.
  std::optional<std::u16string> GetAttribute(std::u16string_view name) const;
  // The element's XML text.
  std::u16string Xml() const;
  // The same text one element a line, each level indented two spaces more,
  // with no line break after the last.
  std::u16string IndentedXml() const;

  // Building (the handle is a reference: these change its document). A new
  // last child element; an empty handle when this one is.
  XmlElement AppendChild(std::u16string_view name) const;
  // Sets the attribute, added after the others when new. The value ends at
  // its first NUL, as a C string would.
  void SetAttribute(std::u16string_view name, std::u16string_view value) const;

 private:
  friend class XmlDocument;
  friend class XmlNodeList;
  explicit XmlElement(void* node) : node(node) {}
  void* node = nullptr;  // the XML library's node; lives as long as its document
};

class XmlNodeList {
 public:
  long Length() const { return static_cast<long>(nodes.size()); }
  XmlElement Item(long index) const;
  // Walks the list; an empty handle after the last node.
  XmlElement NextNode();
  void Reset() { next = 0; }

 private:
  friend class XmlElement;
  friend class XmlDocument;
  std::vector<void*> nodes;
  std::size_t next = 0;
};

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Parses the whole file before returning. UTF-8 or UTF-16 (with or
  // without a byte-order mark); NUL bytes between elements are tolerated.
  // False when the file is missing, unreadable or not well-formed.
  bool Load(const std::string& path);
  bool LoadXml(std::u16string_view text);
  // Why the last load failed, for messages.
  const std::string& LastError() const;

  // Starts the document over with an empty document element of this name.
  XmlElement CreateDocumentElement(std::u16string_view name);

  // The document element when it has this name (the document's only child element).
  XmlElement SelectSingleNode(std::u16string_view name) const;
  XmlNodeList GetElementsByTagName(std::u16string_view tag) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace kolvat
