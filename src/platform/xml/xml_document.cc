/*
 * Wraps pugixml behind a UTF-16 interface: names and values are converted to UTF-8 on the way in
 * and back on the way out. Load works out a file's encoding and either hands decoded UTF-16 to
 * LoadXml or parses the bytes itself; both parses end in Impl::Finish, which accepts the tree or
 * empties it and records an error. Elements and node lists hold bare node pointers into the
 * document's tree and own nothing. Loading again, creating a new document element or destroying
 * the document therefore leaves earlier elements and lists dangling.
 */
#include "platform/xml/xml_document.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <pugixml.hpp>

#include "platform/com/bstr.h"

namespace kolvat {

namespace {

constexpr int kMaxDepth = 256;
constexpr std::size_t kMaxFileBytes = 64u << 20;  // a file, or a text's UTF-8

// Rebuilds a pugixml handle from the stored pointer. It takes no ownership, and a null pointer
// gives a null handle.
pugi::xml_node NodeOf(void* p) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(p)); }
void* PtrOf(pugi::xml_node n) { return n.internal_object(); }

std::string Narrow(std::u16string_view s) { return Utf16ToUtf8(s); }

// Checks that each lead byte is followed by the right number of continuation bytes. C3 A9 passes;
// a lone E9 followed by a letter fails, which sends Load to Latin-1.
bool ValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // Catches a sequence cut off by the end: with size 5, a three-byte lead at index 3 gives 3 + 2
    // >= 5 and fails. The test for -1 must come first, before `extra` is added to an unsigned
    // index.
    if (extra < 0 || i + extra >= s.size() + (extra ? 0 : 1)) return false;
    for (int k = 1; k <= extra; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Iterative, so a hostile document cannot exhaust the stack here.
bool DepthWithin(pugi::xml_node root, int limit) {
  // The document's direct children count as depth 1. Text nodes count as a level too, so text
  // inside an element at the limit exceeds it.
  pugi::xml_node n = root.first_child();
  int depth = 1;
  while (n) {
    if (depth > limit) return false;
    if (n.first_child()) {
      n = n.first_child();
      ++depth;
      continue;
    }
    // Climbs until a node has a next sibling, lowering the depth per level. Arriving back at the
    // root means the whole tree was visited.
    while (n && !n.next_sibling()) {
      n = n.parent();
      --depth;
      if (n == root) return true;
    }
    if (n) n = n.next_sibling();
  }
  return true;
}

void Collect(pugi::xml_node from, const std::string& tag, std::vector<void*>* out) {
  // Pre-order walk below `from`, iterative.
  pugi::xml_node n = from.first_child();
  while (n) {
    // Text nodes are passed over. Matches are stored in document order, an outer element before
    // those nested in it.
    if (n.type() == pugi::node_element && tag == n.name()) out->push_back(PtrOf(n));
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != from && !n.next_sibling()) n = n.parent();
    // Without the stop at `from`, the walk would go on into its siblings and collect elements
    // outside the subtree.
    if (!n || n == from) break;
    n = n.next_sibling();
  }
}

// pugixml may deliver its output in several pieces, so each call appends.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

// Text of white space alone is kept when it is its parent's only child. Comments, processing
// instructions and the doctype do not enter the tree.
constexpr unsigned kParseOptions = (pugi::parse_default | pugi::parse_ws_pcdata_single) & ~pugi::parse_doctype;

}  // namespace

struct XmlDocument::Impl {
  pugi::xml_document doc;
  std::string error;

  // Leaves one of two states: a usable tree with an empty error, or an empty document with the
  // reason. The reset matters because pugixml can leave a partial tree after a failed parse.
  bool Finish(const pugi::xml_parse_result& r) {
    if (!r) {
      error = std::string(r.description()) + " at offset " + std::to_string(r.offset);
      doc.reset();
      return false;
    }
    if (!doc.document_element()) {
      error = "no document element";
      doc.reset();
      return false;
    }
    if (!DepthWithin(doc, kMaxDepth)) {
      error = "elements nested too deeply";
      doc.reset();
      return false;
    }
    error.clear();
    return true;
  }
};

XmlDocument::XmlDocument() : impl(std::make_unique<Impl>()) {}
XmlDocument::~XmlDocument() = default;

const std::string& XmlDocument::LastError() const { return impl->error; }

// The old tree is dropped first, so a failed load leaves the document empty rather than holding
// the previous content.
bool XmlDocument::Load(const std::string& path) {
  impl->doc.reset();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    impl->error = "cannot open file";
    return false;
  }
  std::string bytes;
  char buf[65536];
  // The last, short read fails but still delivers bytes, which gcount picks up: 70,000 bytes
  // arrive as 65,536 and then 4,464.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.append(buf, static_cast<std::size_t>(in.gcount()));
    // Tested per chunk, so an oversized file is abandoned soon after the limit instead of being
    // read whole.
    if (bytes.size() > kMaxFileBytes) {
      impl->error = "file too large";
      return false;
    }
  }
  if (in.bad()) {
    impl->error = "cannot read file";
    return false;
  }
  // UTF-16 by byte-order mark, or by the zero high byte of its first
  // character when there is none; NULs between elements are dropped.
  bool le = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
  bool be = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF;
  // Without a mark, a leading "<" decides: 3C 00 means little-endian, 00 3C big-endian.
  if (!le && !be && bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0) le = true;
  if (!le && !be && bytes.size() >= 2 && bytes[0] == 0 && bytes[1] != 0) be = true;
  if (le || be) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Works in byte pairs; an odd byte at the end is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      char16_t c = le ? static_cast<char16_t>(a | b << 8) : static_cast<char16_t>(a << 8 | b);
      if (c != 0 && c != 0xFEFF) text.push_back(c);
    }
    return LoadXml(text);
  }
  std::string clean;
  clean.reserve(bytes.size());
  for (char c : bytes)
    if (c != '\0') clean.push_back(c);
  // The mark is skipped under either encoding, so it does not turn into three characters when the
  // rest is read as Latin-1.
  std::size_t skip = clean.size() >= 3 && clean.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  // Bytes that are not UTF-8 are one character each (as collection files write them).
  pugi::xml_encoding enc = ValidUtf8(clean) ? pugi::encoding_utf8 : pugi::encoding_latin1;
  // load_buffer parses its own copy, so `clean` may go out of scope afterwards.
  return impl->Finish(impl->doc.load_buffer(clean.data() + skip, clean.size() - skip, kParseOptions, enc));
}

bool XmlDocument::LoadXml(std::u16string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  std::u16string filtered;
  filtered.reserve(text.size());
  for (char16_t c : text)
    if (c != 0 && c != 0xFEFF) filtered.push_back(c);
  utf8 = Narrow(filtered);
  impl->doc.reset();
  // Measured after conversion, because one UTF-16 unit can take up to three UTF-8 bytes.
  if (utf8.size() > kMaxFileBytes) {
    impl->error = "text too large";
    return false;
  }
  return impl->Finish(impl->doc.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8));
}

XmlElement XmlDocument::CreateDocumentElement(std::u16string_view name) {
  impl->doc.reset();
  impl->error.clear();
  return XmlElement(PtrOf(impl->doc.append_child(Narrow(name).c_str())));
}

// Compares the name with the document element alone and does not search below it.
XmlElement XmlDocument::SelectSingleNode(std::u16string_view name) const {
  pugi::xml_node root = impl->doc.document_element();
  if (root && Narrow(name) == root.name()) return XmlElement(PtrOf(root));
  return XmlElement();
}

// Starts at the document node, so the document element itself can match. The XmlElement version
// leaves out the element it is called on.
XmlNodeList XmlDocument::GetElementsByTagName(std::u16string_view tag) const {
  XmlNodeList list;
  Collect(impl->doc, Narrow(tag), &list.nodes);
  return list;
}

std::u16string XmlElement::Name() const { return node ? Utf8ToUtf16(NodeOf(node).name()) : std::u16string(); }

// Looks at direct children and returns the first match. A null element answers with a null
// element, which lets callers chain lookups.
XmlElement XmlElement::SelectSingleNode(std::u16string_view name) const {
  if (!node) return XmlElement();
  pugi::xml_node child = NodeOf(node).child(Narrow(name).c_str());
  return child ? XmlElement(PtrOf(child)) : XmlElement();
}

XmlNodeList XmlElement::GetElementsByTagName(std::u16string_view tag) const {
  XmlNodeList list;
  if (node) Collect(NodeOf(node), Narrow(tag), &list.nodes);
  return list;
}

XmlNodeList XmlElement::ChildElements(std::u16string_view name) const {
  XmlNodeList list;
  if (!node) return list;
  const std::string key = Narrow(name);  // the range holds a pointer to it
  for (pugi::xml_node child : NodeOf(node).children(key.c_str()))
    if (child.type() == pugi::node_element) list.nodes.push_back(PtrOf(child));
  return list;
}

XmlElement XmlElement::AppendChild(std::u16string_view name) const {
  if (!node) return XmlElement();
  pugi::xml_node child = NodeOf(node).append_child(Narrow(name).c_str());
  return child ? XmlElement(PtrOf(child)) : XmlElement();
}

// Overwrites an attribute of that name or appends a new one, so repeated calls do not create
// duplicates. It is const because the node changes, not the handle.
void XmlElement::SetAttribute(std::u16string_view name, std::u16string_view value) const {
  if (!node) return;
  pugi::xml_node n = NodeOf(node);
  const std::string key = Narrow(name);
  pugi::xml_attribute a = n.attribute(key.c_str());
  if (!a) a = n.append_attribute(key.c_str());
  a.set_value(Narrow(value).c_str());
}

// An attribute that is present but empty gives an empty string; nullopt means it is absent or the
// element is null.
std::optional<std::u16string> XmlElement::GetAttribute(std::u16string_view name) const {
  if (!node) return std::nullopt;
  pugi::xml_attribute a = NodeOf(node).attribute(Narrow(name).c_str());
  if (!a) return std::nullopt;
  return Utf8ToUtf16(a.value());
}

// Raw format adds no indentation or line breaks between elements.
std::u16string XmlElement::Xml() const {
  if (!node) return {};
  StringWriter w;
  NodeOf(node).print(w, "", pugi::format_raw, pugi::encoding_utf8);
  return Utf8ToUtf16(w.out);
}

std::u16string XmlElement::IndentedXml() const {
  if (!node) return {};
  StringWriter w;
  NodeOf(node).print(w, "  ", pugi::format_indent, pugi::encoding_utf8);
  while (!w.out.empty() && (w.out.back() == '\n' || w.out.back() == '\r')) w.out.pop_back();
  return Utf8ToUtf16(w.out);
}

XmlElement XmlNodeList::Item(long index) const {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<std::size_t>(index) >= nodes.size()) return XmlElement();
  return XmlElement(nodes[static_cast<std::size_t>(index)]);
}

// Advances the list's own cursor, so a list is walked once. Past the end it keeps returning a null
// element, which is what ends callers' loops.
XmlElement XmlNodeList::NextNode() {
  if (next >= nodes.size()) return XmlElement();
  return XmlElement(nodes[next++]);
}

}  // namespace kolvat
