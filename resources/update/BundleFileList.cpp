/*
 * Reads the server's and the local bundle list with pugixml and writes the local one directly as
 * text. Both parsers go through LoadRoot, which refuses unusable text, and then walk element
 * children, the server list one level deeper than the local one. The XML document lives only as
 * long as the parser call and nodes are mere handles into it, so attribute values are copied into
 * strings before returning. Failures come back as nullopt or false, with the reason in why.
 */
#include "resources/update/BundleFileList.h"

#include "core/ShareUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <pugixml.hpp>

namespace fs = std::filesystem;

namespace BundleFileList {

namespace {

bool Blank(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// Callers may pass a null why when they do not need the reason.
void Say(std::string* why, std::string text) {
  if (why) *why = std::move(text);
}

// Loads text and gives its root: the first element node of the document.
std::optional<pugi::xml_node> LoadRoot(pugi::xml_document& doc, std::string_view text, std::string* why) {
  if (Blank(text)) {
    Say(why, "the list is empty");
    return std::nullopt;
  }
  // load_buffer takes a length and copies the text, so the view needs no terminating zero and need
  // not outlive the call.
  pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
  if (!r) {
    Say(why, std::string("the list is not well-formed XML: ") + r.description() + " at offset " +
                 std::to_string(r.offset));
    return std::nullopt;
  }
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return n;
  Say(why, "the list has no root element");
  return std::nullopt;
}

// Gives a null node, which tests false, when parent has no element child.
pugi::xml_node FirstElement(pugi::xml_node parent) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return n;
  return {};
}

// A decimal 64-bit size as the list writes it (surrounding blanks and a sign allowed); 0 for
// values that are missing, unparsable or below 1.
int64_t ListedSize(const char* text) {
  std::string_view s(text);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // from_chars accepts a minus but not a plus, so the plus is removed by hand.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must fill the whole text: " +42 " gives 42, while "12x" stops early and gives 0, as
  // do "-5" and text too large for 64 bits.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < 1) return 0;
  return v;
}

// Attribute text escaped the way pugixml writes it.
void AppendEscaped(std::string& out, const std::string& value) {
  for (char ch : value) {
    // Where char is signed, UTF-8 bytes from 128 up are negative and would pass the c < 32 test
    // below; the unsigned value keeps them out of it.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c < 32) {
          // The longest result, "&#31;", takes six bytes with its terminator. The two-digit format
          // pads small codes, so a tab becomes "&#09;".
          char buf[8];
          std::snprintf(buf, sizeof buf, "&#%02u;", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += ch;
        }
    }
  }
}

}  // namespace

std::optional<std::vector<BundleFileEntry>> ParseServerFileList(std::string_view text, std::string* why) {
  pugi::xml_document doc;
  auto root = LoadRoot(doc, text, why);
  if (!root) return std::nullopt;
  pugi::xml_node container = FirstElement(*root);
  if (!container) {
    Say(why, "the list has no container element");
    return std::nullopt;
  }
  std::vector<BundleFileEntry> out;
  for (pugi::xml_node e = container.first_child(); e; e = e.next_sibling()) {
    if (e.type() != pugi::node_element) continue;
    const int64_t listed = ListedSize(e.attribute("size").value());
    // A missing attribute reads as empty text, so an entry without a name or hash is still listed.
    // An unusable size is stored as 1 in size and 0 in listedSize.
    out.push_back({e.attribute("file").value(), e.attribute("md5").value(), listed > 0 ? listed : 1, listed});
  }
  return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> ParseUpdateInnerFileList(std::string_view text,
                                                                                          std::string* why) {
  pugi::xml_document doc;
  auto root = LoadRoot(doc, text, why);
  if (!root) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> out;
  for (pugi::xml_node e = root->first_child(); e; e = e.next_sibling()) {
    if (e.type() != pugi::node_element) continue;
    out.emplace_back(e.attribute("filename").value(), e.attribute("md5").value());
  }
  return out;
}

std::string WriteUpdateInnerFileList(const OrderedNameMap<std::string>& md5s,
                                     const std::unordered_map<std::string, int64_t>& sizes) {
  if (md5s.empty()) return "<FileList />\n";
  std::string out;
  out.reserve(24 + md5s.size() * 120);
  out += "<FileList>\n";
  char num[24];
  for (const auto& [name, md5] : md5s) {
    out += "\t<file filename=\"";
    AppendEscaped(out, name);
    out += "\" md5=\"";
    AppendEscaped(out, md5);
    out += "\" size=\"";
    auto it = sizes.find(name);
    // A 64-bit number needs at most 20 characters with its sign, so num is large enough and the
    // error code can be ignored.
    auto [end, ec] = std::to_chars(num, num + sizeof num, it == sizes.end() ? int64_t{0} : it->second);
    (void)ec;
    out.append(num, end);
    out += "\" />\n";
  }
  out += "</FileList>\n";
  return out;
}

bool WriteFileReplacing(const std::string& path, std::string_view text, std::string* why) {
  // The lists are rewritten after every bundle: replaced whole, without waiting for the device.
  return ShareUtils::WriteFileReplacing(path, text, why, /*sync=*/false);
}

}  // namespace BundleFileList
