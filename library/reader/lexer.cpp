#include "reader/lexer.h"

#include "common/pdf_number.h"
#include "common/text_tests.h"

namespace {

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsOctal(uint8_t c) { return c >= '0' && c <= '7'; }

void Classify(C_PDF_Object& o) {
  const std::string& t = o.text;
  if (t == "true" || t == "false") {
    o.type = kPdfBoolean;
  } else if (t == "null") {
    o.type = kPdfNull;
  } else {
    bool number = !t.empty();
    for (char c : t)
      if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-')) {
        number = false;
        break;
      }
    o.type = number ? kPdfNumber : kPdfKeyword;
  }
}

// Keeps the nesting count right however a reader is left (also by an exception).
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

}  // namespace

bool C_PDF_Lexer::ReadObject(C_PDF_Object& target, bool detectReferences, bool rawName) {
  if (depth_ > 0) return ReadValue(target, detectReferences, rawName);
  badKey_ = false;
  values_ = 0;
  ended_ = false;
  const bool read = ReadValue(target, detectReferences, rawName);
  ended_ = false;
  if (badKey_) {
    // A dictionary with a key that is not a name cannot be read: the whole object is taken as null.
    badKey_ = false;
    target.Clear();
    target.type = kPdfNull;
    target.SetText("null");
  }
  return read;
}

bool C_PDF_Lexer::ReadValue(C_PDF_Object& target, bool detectReferences, bool rawName) {
  target.Clear();
  uint8_t c;
  if (!ReadByte(c)) return false;
  while (true) {
    if (IsWhite(c)) {
      if (rawName) {
        target.type = kPdfName;
        target.SetText("");
        return true;
      }
      if (!ReadByte(c)) return false;
      continue;
    }
    switch (c) {
      case '%':
        while (c != '\n' && c != '\r')
          if (!ReadByte(c)) return false;
        if (!ReadByte(c)) return false;
        continue;
      case '/':
        if (rawName) {
          target.type = kPdfName;
          target.SetText("");
          --position;
          return true;
        }
        return ReadName(target);
      case '(':
        return ReadLiteralString(target);
      case '[':
        return ReadArray(target);
      case '<':
        if (!ReadByte(c)) return false;
        if (c == '<') return ReadDictionary(target);
        --position;  // the byte is the string's first digit
        return ReadHexString(target);
      case '>':
        if (rawName) {
          target.type = kPdfName;
          target.SetText("");
          --position;
          return true;
        }
        if (!ReadByte(c)) return false;
        if (c == '>') {
          target.type = kPdfEndDictionary;
          target.SetText(">>");
          return true;
        }
        // A stray '>' is dropped together with the byte after it.
        if (!ReadByte(c)) return false;
        continue;
      case ']':
        target.type = kPdfEndArray;
        target.SetText("]");
        return true;
      case ')':
      case '{':
      case '}':
        if (!ReadByte(c)) return false;
        continue;
      default:
        ReadBareToken(target, c);
        if (detectReferences) DetectReference(target);
        return true;
    }
  }
}

void C_PDF_Lexer::ReadBareToken(C_PDF_Object& target, uint8_t first) {
  std::string& t = target.text;
  t.assign(1, char(first));
  // Scan straight through the source's window; fall back to byte reads at its end.
  while (true) {
    const uint8_t* data;
    int32_t start, end;
    if (!source_->Span(position + 1, data, start, end)) {
      ++position;  // the end of the data ended the token
      break;
    }
    int32_t p = position + 1;
    while (p < end) {
      uint8_t c = data[p - start];
      if (IsWhite(c) || IsDelimiter(c)) break;
      t.push_back(char(c));
      ++p;
    }
    position = p;
    if (p < end) break;  // stopped on white space or a delimiter
    position = p - 1;
  }
  --position;  // give the ending byte back
  target.length = int32_t(t.size());
  Classify(target);
}

void C_PDF_Lexer::DetectReference(C_PDF_Object& target) {
  if (!AllDigits(target.text)) return;
  uint8_t c;
  // Only a run of digits can follow as the generation: nothing else is read ahead. (Reading the
  // next object whatever it is would read a whole array after every number, and the numbers in it
  // would read on again: nested arrays of numbers would cost twice as much per level.)
  for (int32_t p = position + 1;; ++p) {
    if (!PeekByte(p, c)) return;
    if (c == '%') {
      while (PeekByte(p + 1, c) && c != '\n' && c != '\r') ++p;
    } else if (!IsWhite(c)) {
      if (c < '0' || c > '9') return;
      break;
    }
  }
  const int32_t saved = position;
  C_PDF_Object second;
  if (ReadObject(second, false, false) && second.type == kPdfNumber && AllDigits(second.text) &&
      PeekByte(position + 1, c) && IsWhite(c)) {
    bool found = false;
    while (ReadByte(c)) {
      if (!IsWhite(c)) {
        found = true;
        break;
      }
    }
    if (found && c == 'R') {
      uint8_t beyond;
      bool atEnd = !ReadByte(beyond);
      if (atEnd || IsDelimiter(beyond)) --position;
      if (atEnd || IsWhite(beyond) || IsDelimiter(beyond)) {
        target.type = kPdfReference;
        target.number = folio::PdfInteger(target.text);
        target.generation = folio::PdfInteger(second.text);
        return;
      }
    }
  }
  position = saved;
}

bool C_PDF_Lexer::ReadName(C_PDF_Object& target) {
  C_PDF_Object token;
  ReadObject(token, false, true);
  const std::string& raw = token.length >= 0 ? token.text : std::string();
  std::string name;
  name.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '#' && i + 2 < raw.size()) {
      int v = 16 * HexDigitValue(uint8_t(raw[i + 1])) + HexDigitValue(uint8_t(raw[i + 2]));
      name.push_back(char(uint8_t(v & 0xFF)));
      i += 2;
    } else {
      // A '#' without two characters after it stays as it is.
      name.push_back(raw[i]);
    }
  }
  target.type = kPdfName;
  target.SetText(name);
  return true;
}

bool C_PDF_Lexer::ReadLiteralString(C_PDF_Object& target) {
  std::string& s = strings_;
  s.clear();
  int nesting = 1;
  uint8_t c;
  while (true) {
    if (!ReadByte(c)) return false;
    if (c == '\\') {
      if (!ReadByte(c)) return false;
      switch (c) {
        case 'n': s.push_back('\n'); break;
        case 'r': s.push_back('\r'); break;
        case 't': s.push_back('\t'); break;
        case 'b': s.push_back('\b'); break;
        case 'f': s.push_back('\f'); break;
        case '\r': {
          uint8_t n;
          if (PeekByte(position + 1, n) && n == '\n') ++position;
          break;
        }
        case '\n':
          break;
        default:
          if (IsOctal(c)) {
            uint8_t b1, b2;
            if (!PeekByte(position + 1, b1) || !PeekByte(position + 2, b2)) return false;
            int value = c - '0';
            if (IsOctal(b1)) {
              value = value * 8 + (b1 - '0');
              ++position;
              if (IsOctal(b2)) {
                value = value * 8 + (b2 - '0');
                ++position;
              }
            }
            s.push_back(char(uint8_t(value & 0xFF)));
          } else {
            s.push_back(char(c));  // also ( ) and backslash
          }
      }
      continue;
    }
    if (c == '(') {
      ++nesting;
    } else if (c == ')') {
      if (--nesting == 0) break;
    } else if (c == '\r') {
      uint8_t n;
      if (PeekByte(position + 1, n) && n == '\n') ++position;
      c = '\n';
    }
    s.push_back(char(c));
  }
  target.type = kPdfString;
  target.SetText(s);
  // A UTF-16BE string keeps the low byte of each unit, then a zero; the length stays the byte
  // count before compaction.
  if (!keepStringBytes && s.size() >= 2 && uint8_t(s[0]) == 254 && uint8_t(s[1]) == 255) {
    std::string& t = target.text;
    size_t k = 0;
    for (size_t i = 3; i < t.size(); i += 2) t[k++] = t[i];
    t[k] = '\0';
  }
  return true;
}

bool C_PDF_Lexer::ReadHexString(C_PDF_Object& target) {
  std::string& s = strings_;
  s.clear();
  uint8_t c;
  while (true) {
    do {
      if (!ReadByte(c)) goto done;
    } while (IsWhite(c));
    if (c == '>') break;
    int high = HexDigitValue(c);
    bool ended = false;
    do {
      if (!ReadByte(c)) {
        ended = true;
        break;
      }
    } while (IsWhite(c));
    if (ended || c == '>') {
      s.push_back(char(uint8_t((high * 16) & 0xFF)));
      break;
    }
    s.push_back(char(uint8_t((high * 16 + HexDigitValue(c)) & 0xFF)));
  }
done:
  target.type = kPdfString;
  target.SetText(s);
  return true;
}

bool C_PDF_Lexer::CountValues(int32_t count) {
  if (values_ > maxValues_ - count) {
    ended_ = true;
    return false;
  }
  values_ += count;
  return true;
}

bool C_PDF_Lexer::ReadArray(C_PDF_Object& target) {
  if (depth_ >= kMaxNesting) {
    ended_ = true;
    return false;
  }
  DepthGuard guard(depth_);
  target.type = kPdfArray;
  std::unique_ptr<C_PDF_Object>* tail = &target.child;
  while (!ended_) {
    auto element = std::make_unique<C_PDF_Object>();
    if (!ReadObject(*element, true, false) || element->type == kPdfEndArray || !CountValues(1)) break;
    *tail = std::move(element);
    tail = &(*tail)->next;
  }
  return true;
}

bool C_PDF_Lexer::ReadDictionary(C_PDF_Object& target) {
  if (depth_ >= kMaxNesting) {
    ended_ = true;
    return false;
  }
  DepthGuard guard(depth_);
  target.type = kPdfDictionary;
  std::unique_ptr<C_PDF_DictEntry>* tail = &target.entries;
  while (!ended_) {
    auto key = std::make_unique<C_PDF_Object>();
    ReadObject(*key, false, false);
    if (key->IsKeyword("def")) ReadObject(*key, false, false);
    if (key->type == kPdfEndDictionary) break;
    if (key->type != kPdfName) {
      // The dictionary ends here; reading stops at the bad key, so damage costs no more than it shows.
      badKey_ = true;
      break;
    }
    auto value = std::make_unique<C_PDF_Object>();
    ReadObject(*value, true, false);
    if (!CountValues(2)) break;
    auto entry = std::make_unique<C_PDF_DictEntry>();
    entry->key = std::move(key);
    entry->value = std::move(value);
    *tail = std::move(entry);
    tail = &(*tail)->next;
  }
  return true;
}
