// The line scanner that reads block-style YAML straight into the tree.
#include "common/apidoc/document.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/apidoc/text-scan.hpp"
#include "common/apidoc/tree-builder.hpp"
#include "common/apidoc/yaml-common.hpp"
#include "common/unicode.hpp"

namespace corvantis::common::apidoc {
namespace {

// A single pass over the lines of a block-style YAML text straight into the tree, for the subset
// that API descriptions are written in: block mappings and lists (a list may stand at its key's
// indentation; "?" keys too), plain and quoted scalars (over several lines too; keys on one
// line), "|" and ">"
// block scalars (any chomping, an indentation indicator or none), comments, and flow
// collections on one line of quoted and simple plain scalars. Anything else, or anything it is
// not certain to read exactly as the reference reader does (anchors, aliases, tags, directives,
// document markers, "?" keys over several lines, odd indentation, a syntax error, a refusal of the builder),
// throws `NotCertain`, and the text goes on to the reference reader.
//
// Tabs are never indentation, but YAML reads one as a blank that separates tokens in some places
// (after a ":", "-" or "?", before a comment, around a scalar) and as text in others. The scanner
// takes a tab only where it can be nothing but text: in a block scalar's line after its first
// byte that is no blank, in a quoted scalar but among the blanks around a line break, in a
// comment, and between the words of a block plain scalar or key. Everywhere else a tab is handed
// over.
//
// Each method that reads a node leaves the cursor at the first byte of the next line that holds
// anything but blanks and comments (`NextLine`), or at the end of the text.
class BlockYamlScanner {
 public:
  explicit BlockYamlScanner(std::string_view text) : text_(text), builder_(text.size()) {}

  // The tree, or nothing.
  std::optional<Value> Read() {
    try {
      if (!PlainBytes(text_, tabs_)) return std::nullopt;
      at_ = 0;
      NextLine();
      if (end_ || !IsEntryAt(at_)) return std::nullopt;
      Mapping(indent_);
      if (!end_ || !builder_.Done()) return std::nullopt;
      return builder_.TakeRoot();
    } catch (const NotCertain&) {
      return std::nullopt;
    } catch (const std::bad_alloc&) {
      throw;  // out of memory is no fault of the text: the run ends as out of memory
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

 private:
  // A refusal of the builder (nesting too deep: this reader takes no aliases, so it meets no
  // other bound) hands the text over; the reference reader words it.
  void Check(const std::string& failure) {
    if (!failure.empty()) Refuse();
  }
  [[noreturn]] static void Refuse() { throw NotCertain{}; }

  bool Eol(std::size_t idx) const { return idx >= text_.size() || text_[idx] == '\n' || text_[idx] == '\r'; }
  bool Tab(std::size_t idx) const { return idx < text_.size() && text_[idx] == '\t'; }
  bool BlankOrEol(std::size_t idx) const { return Eol(idx) || text_[idx] == ' '; }
  std::size_t SkipSpaces(std::size_t idx) const {
#if defined(__SSE2__)
    // Indentation is often longer than a few spaces.
    while (idx + 16 <= text_.size()) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + idx));
      const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(' '))));
      if (spaces != 0xFFFF) return idx + static_cast<std::size_t>(__builtin_ctz(~spaces));
      idx += 16;
    }
#endif
    while (idx < text_.size() && text_[idx] == ' ') ++idx;
    return idx;
  }
  // The first ":", "#" or line break from `idx` on, or the end of the text: where a key, a plain
  // scalar or its line may end.
  std::size_t NextColonHashOrBreak(std::size_t idx) const { return FindAnyOf(text_, idx, ':', '#', '\n', '\r'); }
  // The first byte of the line after the one that holds `idx` (a carriage return only ever
  // stands before a line feed).
  std::size_t NextLineStart(std::size_t idx) const {
    if (idx >= text_.size()) return text_.size();
    if (text_[idx] == '\n') return idx + 1;  // most callers stand at the break already
    const void* found = std::memchr(text_.data() + idx, '\n', text_.size() - idx);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) + 1 : text_.size();
  }
  // The end of the text of the line that holds `idx`: its line break or the end of the text.
  std::size_t LineTextEnd(std::size_t idx) const {
    const std::size_t next = NextLineStart(idx);
    std::size_t end = next;
    if (end > idx && end <= text_.size() && text_[end - 1] == '\n') --end;
    if (end > idx && text_[end - 1] == '\r') --end;
    return end;
  }

  // From the start of a line (`at_`) on to the next line that holds a node: sets `line_`,
  // `indent_` and the cursor at its first byte that is no space, or `end_`.
  void NextLine() {
    while (at_ < text_.size()) {
      const std::size_t first = SkipSpaces(at_);
      // A tab after the spaces may be a blank before a node or a comment, or a line of blanks:
      // those are left to the other readers.
      if (Tab(first)) Refuse();
      if (Eol(first)) {
        at_ = NextLineStart(first);
        continue;
      }
      if (text_[first] == '#') {
        at_ = NextLineStart(first);
        continue;
      }
      // A document marker or a directive belongs to the stream, not to the mapping.
      if (first == at_) {
        const std::string_view head = text_.substr(first, 3);
        if ((head == "---" || head == "...") && (BlankOrEol(first + 3) || Tab(first + 3))) Refuse();
      }
      line_ = at_;
      indent_ = first - at_;
      at_ = first;
      return;
    }
    end_ = true;
    indent_ = 0;
  }

  // After a node that ends its line: blanks, then perhaps a comment, then the line break.
  void EndLine() {
    const std::size_t after = SkipSpaces(at_);
    if (after < text_.size() && text_[after] == '#') {
      if (text_[after - 1] != ' ') Refuse();
    } else if (!Eol(after)) {
      Refuse();
    }
    at_ = NextLineStart(after);
    NextLine();
  }

  bool IsDash(std::size_t idx) const { return idx < text_.size() && text_[idx] == '-' && BlankOrEol(idx + 1); }

  // Whether a plain scalar may start at `idx`: not at an indicator (a "-" only before a byte
  // that starts a word).
  bool PlainStart(std::size_t idx) const {
    if (Eol(idx) || text_[idx] == ' ' || text_[idx] == '\t') return false;
    const char c = text_[idx];
    if (c == '-') {
      if (idx + 1 >= text_.size()) return false;
      const char next = text_[idx + 1];
      return IsDigit(next) || next == '.' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
    }
    return std::string_view("?:,[]{}#&*!|>'\"%@`").find(c) == std::string_view::npos;
  }

  // Where the quoted scalar that starts at `idx` ends (past its closing quote), when it closes on
  // its line.
  std::optional<std::size_t> QuotedEnd(std::size_t idx) const {
    const char quote = text_[idx];
    for (std::size_t pos = idx + 1; !Eol(pos); ++pos) {
      if (quote == '"' && text_[pos] == '\\') {
        ++pos;
        if (Eol(pos)) return std::nullopt;
        continue;
      }
      if (text_[pos] != quote) continue;
      if (quote == '\'' && pos + 1 < text_.size() && text_[pos + 1] == '\'') {
        ++pos;
        continue;
      }
      return pos + 1;
    }
    return std::nullopt;
  }

  // Whether the line from `idx` on is a mapping entry: a key, then ":" before a blank or the end
  // of the line.
  bool IsKeyAt(std::size_t idx) const {
    if (Eol(idx)) return false;
    if (text_[idx] == '\'' || text_[idx] == '"') {
      const auto end = QuotedEnd(idx);
      return end && *end < text_.size() && text_[*end] == ':' && BlankOrEol(*end + 1);
    }
    // A flow collection, or a node with an anchor or a tag, is no key this reader takes.
    if (!PlainStart(idx)) return false;
    for (std::size_t pos = NextColonHashOrBreak(idx); !Eol(pos); pos = NextColonHashOrBreak(pos + 1)) {
      if (text_[pos] == ':' && BlankOrEol(pos + 1)) return true;
      if (text_[pos] == '#' && pos > idx && text_[pos - 1] == ' ') return false;
    }
    return false;
  }

  // Whether a mapping entry starts at `idx`: a key on the line, or a "?" key.
  bool IsEntryAt(std::size_t idx) const {
    return (idx < text_.size() && text_[idx] == '?' && BlankOrEol(idx + 1)) || IsKeyAt(idx);
  }

  // Reads the quoted scalar at the cursor; the cursor ends past it. It must close on its line,
  // unless `parent` gives the column of the block collection that holds it: then its lines go on
  // while they are indented deeper than that, folded as a plain scalar's are (blanks around a line
  // break left out, the break read as a space, each empty line between as a break); an escaped
  // line break is left out with the blanks after it. An escape that ends a line stays as it is, and
  // the blanks after it go; but a line that ends in an escaped space or tab ("\ ") is handed over,
  // as YAML readers do not all read that alike. A tab is text inside a line; one among the blanks
  // that end a line, or after the indentation of the next, is handed over.
  std::string Quoted(std::optional<std::size_t> parent = std::nullopt) {
    const char quote = text_[at_];
    std::string out;
    std::size_t pos = at_ + 1;
    bool escape_last = false;
    for (;;) {
      const std::size_t run = FindAnyOf(text_, pos, quote, quote == '"' ? '\\' : quote, '\n', '\r');
      if (Eol(run)) {
        if (!parent || run >= text_.size()) Refuse();
        std::size_t end = run;
        while (end > pos && text_[end - 1] == ' ') --end;
        if (end == pos && escape_last) Refuse();
        if (end > pos && text_[end - 1] == '\t') Refuse();
        out.append(text_.data() + pos, end - pos);
        pos = FoldBreaks(out, run, *parent, false);
        escape_last = false;
        continue;
      }
      if (run > pos) escape_last = false;
      out.append(text_.data() + pos, run - pos);
      pos = run + 1;
      if (text_[run] == quote) {
        if (quote == '\'' && pos < text_.size() && text_[pos] == '\'') {
          out += '\'';
          ++pos;
          escape_last = false;
          continue;
        }
        at_ = pos;
        return out;
      }
      if (Eol(pos)) {
        // An escaped line break: the blanks before it stay, the break goes.
        if (!parent || pos >= text_.size()) Refuse();
        pos = FoldBreaks(out, pos, *parent, true);
        escape_last = false;
        continue;
      }
      const bool space = text_[pos] == ' ' || text_[pos] == '\t';
      Escape(out, pos);
      escape_last = space;
    }
  }

  // The line breaks of a quoted scalar from its break at `at` on: one reads as a space (nothing
  // when it is `escaped`), and each empty line after it as a break, before the closing quote too.
  // Gives where the text goes on, on the next line that holds any, which must be indented deeper
  // than `parent`.
  std::size_t FoldBreaks(std::string& out, std::size_t at, std::size_t parent, bool escaped) const {
    std::size_t line = NextLineStart(at);
    std::size_t empty = 0;
    for (;;) {
      if (line >= text_.size()) Refuse();
      const std::size_t first = SkipSpaces(line);
      if (first >= text_.size() || Tab(first)) Refuse();
      if (!Eol(first)) {
        if (first - line <= parent) Refuse();
        if (empty > 0) {
          out.append(empty, '\n');
        } else if (!escaped) {
          out += ' ';
        }
        return first;
      }
      ++empty;
      line = NextLineStart(first);
    }
  }

  // Decodes the escape whose letter is at `pos` (past the backslash); `pos` ends past it. "\N",
  // "\_", "\L" and "\P" are handed over to the reference reader.
  void Escape(std::string& out, std::size_t& pos) {
    if (std::string_view("N_LP").find(text_[pos]) != std::string_view::npos || !DecodeEscape(text_, pos, out)) {
      Refuse();
    }
  }

  // A mapping or a list whose first key, dash or bracket is at the cursor.
  void Open(bool mapping) {
    if (++depth_ > kLineScannerNesting) Refuse();
    Check(builder_.Open(mapping));
  }
  void Close() {
    --depth_;
    Check(builder_.Close(nullptr, nullptr));
  }
  // A quoted or block scalar.
  void PutText(std::string text) {
    const std::size_t bytes = text.size();
    Check(builder_.Put(Value(std::move(text)), {1, 0, bytes}));
  }
  void PutPlain(std::string&& text) {
    const std::size_t bytes = text.size();
    Value value = MayResolve(text) ? PlainScalar(text) : Value(std::move(text));
    Check(builder_.Put(std::move(value), {1, 0, bytes}));
  }
  void PutKey(std::string key, bool plain) {
    const bool merge = plain && key == "<<";
    Check(builder_.Key(std::move(key), merge));
  }

  // A block mapping whose keys stand at column `column`; the cursor is at its first key.
  void Mapping(std::size_t column) {
    Open(true);
    for (;;) {
      if (text_[at_] == '?' && BlankOrEol(at_ + 1)) {
        ExplicitEntry(column);
      } else {
        Key();
        EntryValue(column);
      }
      if (end_ || indent_ < column) break;
      if (indent_ > column) Refuse();
    }
    Close();
  }

  // A block key up to its ":", which a blank or the end of the line follows; the cursor ends
  // past the ":".
  void Key() {
    const std::size_t from = at_;
    const char c = text_[at_];
    if (c == '\'' || c == '"') {
      std::string key = Quoted();
      if (at_ - from > kLongestKey || at_ >= text_.size() || text_[at_] != ':' || !BlankOrEol(at_ + 1)) Refuse();
      ++at_;
      return PutKey(std::move(key), false);
    }
    if (!PlainStart(at_)) Refuse();
    // The first ":" before a blank ends the key; a line break, a comment or a key too long
    // before it is handed over, and so is a tab before a "#" or around a ":", where it would be a
    // blank.
    std::size_t pos = NextColonHashOrBreak(at_);
    for (;; pos = NextColonHashOrBreak(pos + 1)) {
      if (pos - from > kLongestKey || Eol(pos)) Refuse();
      if (text_[pos] == ':' && BlankOrEol(pos + 1)) break;
      if (text_[pos] == ':' && Tab(pos + 1)) Refuse();
      if (text_[pos] == '#' && IsBlank(text_[pos - 1])) Refuse();
    }
    if (IsBlank(text_[pos - 1])) Refuse();
    at_ = pos + 1;
    PutKey(std::string(text_.substr(from, pos - from)), true);
  }

  // An entry with a "?" key: a plain or quoted scalar on the line of the "?", then its value
  // after a ":" at the start of the next line, as a list entry's after its dash.
  void ExplicitEntry(std::size_t column) {
    at_ = SkipSpaces(at_ + 1);
    if (Eol(at_) || text_[at_] == '#') Refuse();
    // Where the reference reader places these keys is not looked into: they are rare.
    if (text_[at_] == '\'' || text_[at_] == '"') {
      PutKey(Quoted(), false);
    } else {
      if (!PlainStart(at_)) Refuse();
      const std::size_t end = PlainLine(at_).first;
      PutKey(std::string(text_.substr(at_, end - at_)), true);
      at_ = end;
    }
    EndLine();
    if (end_ || indent_ != column || text_[at_] != ':' || !BlankOrEol(at_ + 1)) Refuse();
    at_ = SkipSpaces(at_ + 1);
    if (Eol(at_) || text_[at_] == '#') {
      EndLine();
      if (!end_ && indent_ > column) return BlockNode(column);
      if (!end_ && indent_ == column && IsDash(at_)) Refuse();
      return PutNull();
    }
    if (IsDash(at_)) return Sequence(at_ - line_, false);
    if (IsEntryAt(at_)) return Mapping(at_ - line_);
    Inline(column);
  }

  // The value of a key of the block mapping at `column`; the cursor is past the key's ":".
  void EntryValue(std::size_t column) {
    at_ = SkipSpaces(at_);
    if (Eol(at_) || text_[at_] == '#') {
      EndLine();
      if (!end_ && indent_ > column) return BlockNode(column);
      // A list may stand at the indentation of its key.
      if (!end_ && indent_ == column && IsDash(at_)) return Sequence(column, true);
      return PutNull();
    }
    Inline(column);
  }

  // An empty value: the reference reader places it at the token after it, which is not looked for.
  void PutNull() { Check(builder_.Put(Value(nullptr), {1, 0, 0})); }

  // A node on a line of its own, indented deeper than `parent` (the column of the collection
  // that holds it).
  void BlockNode(std::size_t parent) {
    if (IsDash(at_)) return Sequence(indent_, false);
    if (IsEntryAt(at_)) return Mapping(indent_);
    const char c = text_[at_];
    if (c == '|' || c == '>') Refuse();
    Inline(parent);
  }

  // A block list whose dashes stand at `column`; `compact` when it stands at its key's
  // indentation, where a line at that column without a dash goes on with the mapping.
  void Sequence(std::size_t column, bool compact) {
    Open(false);
    for (;;) {
      at_ = SkipSpaces(at_ + 1);
      if (Eol(at_) || text_[at_] == '#') {
        if (text_[at_ - 1] != ' ' && !Eol(at_)) Refuse();
        EndLine();
        if (!end_ && indent_ > column) {
          BlockNode(column);
        } else {
          PutNull();
        }
      } else if (IsDash(at_)) {
        Sequence(at_ - line_, false);  // a list in the entry, its first dash on the entry's line
      } else if (IsEntryAt(at_)) {
        Mapping(at_ - line_);
      } else {
        Inline(column);
      }
      if (end_ || indent_ < column) break;
      if (indent_ > column) Refuse();
      if (!IsDash(at_)) {
        if (compact) break;
        Refuse();
      }
    }
    Close();
  }

  // A scalar or a flow collection that starts at the cursor, on the line of its key or dash;
  // `parent` is the column of the collection that holds it.
  void Inline(std::size_t parent) {
    const char c = text_[at_];
    if (c == '|' || c == '>') return BlockScalar(parent);
    if (c == '\'' || c == '"') {
      PutText(Quoted(parent));
      return EndLine();
    }
    if (c == '[' || c == '{') {
      Flow(parent);
      return EndLine();
    }
    if (!PlainStart(at_)) Refuse();
    Plain(parent);
  }

  // One line of a plain scalar from `from` on: where its text ends (trailing blanks left out),
  // and whether a comment follows. A ":" before a blank is a syntax error or a key: handed over.
  // A tab between words is text; one before a "#", after a ":" or among the blanks that end the
  // line would be a blank, and is handed over.
  std::pair<std::size_t, bool> PlainLine(std::size_t from) const {
    std::size_t pos = NextColonHashOrBreak(from);
    bool comment = false;
    for (; !Eol(pos); pos = NextColonHashOrBreak(pos + 1)) {
      const char c = text_[pos];
      if (c == ':' && (BlankOrEol(pos + 1) || Tab(pos + 1))) Refuse();
      if (c == '#' && text_[pos - 1] == ' ') {
        comment = true;
        break;
      }
      if (c == '#' && text_[pos - 1] == '\t') Refuse();
    }
    while (pos > from && text_[pos - 1] == ' ') --pos;
    if (pos > from && text_[pos - 1] == '\t') Refuse();
    return {pos, comment};
  }

  // A plain scalar at the cursor; the lines after it that are indented deeper than `parent` go
  // on with it, folded: a line break reads as a space, and each empty line between as a break.
  void Plain(std::size_t parent) {
    auto [end, comment] = PlainLine(at_);
    std::size_t next = NextLineStart(end);
    std::string text(text_.substr(at_, end - at_));
    if (!comment) {
      std::size_t empty = 0;
      for (std::size_t line = next; line < text_.size();) {
        const std::size_t first = SkipSpaces(line);
        // A tab after the spaces would be a blank before the text, or on a line of blanks.
        if (Tab(first)) Refuse();
        if (Eol(first)) {
          ++empty;
          line = NextLineStart(first);
          continue;
        }
        if (first - line <= parent || text_[first] == '#') break;
        // A line that goes on with the scalar: only a "#" there ends it; one that starts with "- "
        // or "? " is text too (writers fold long lines there), but one that starts with ": " is
        // handed over.
        if (text_[first] == ':' && BlankOrEol(first + 1)) Refuse();
        const auto [line_end, line_comment] = PlainLine(first);
        if (line_comment) Refuse();
        if (empty == 0) {
          text += ' ';
        } else {
          text.append(empty, '\n');
        }
        text.append(text_.data() + first, line_end - first);
        empty = 0;
        line = next = NextLineStart(line_end);
      }
    }
    PutPlain(std::move(text));
    at_ = next;
    NextLine();
  }

  // What the header of a block scalar gives after its "|" or ">": the chomping indicator ("-"
  // keeps no final line break, "+" keeps them all, none keeps one) and the indentation indicator
  // (the columns its lines stand past `parent`; 0 when none is given and its first line that is
  // not empty sets it), in either order.
  struct BlockHeader {
    char chomping = 0;
    std::size_t indent = 0;
  };
  // Reads the header at the cursor, past the "|" or ">"; the cursor ends past it.
  BlockHeader ReadBlockHeader() {
    BlockHeader header;
    for (int count = 0; count < 2 && at_ < text_.size(); ++count, ++at_) {
      const char c = text_[at_];
      if ((c == '-' || c == '+') && header.chomping == 0) {
        header.chomping = c;
      } else if (c >= '1' && c <= '9' && header.indent == 0) {
        header.indent = static_cast<std::size_t>(c - '0');
      } else {
        break;
      }
    }
    if (!BlankOrEol(at_)) Refuse();
    return header;
  }

  // A "|" or ">" block scalar whose header is at the cursor, in the collection at column
  // `parent`. Its lines are those at its indentation (that of its header, or else that of its
  // first line that is not empty) and the empty ones between them; a literal scalar keeps their
  // breaks, a folded one reads the break between two lines that do not start with a blank as a
  // space. The final breaks go by the header's chomping.
  void BlockScalar(std::size_t parent) {
    const bool literal = text_[at_] == '|';
    ++at_;
    const BlockHeader header = ReadBlockHeader();
    const std::size_t after = SkipSpaces(at_);
    if (!Eol(after) && (text_[after] != '#' || after == at_)) Refuse();
    std::size_t line = NextLineStart(after);
    // Empty lines before the first line of text; none of them may be deeper than it.
    std::size_t breaks = 0;
    std::size_t deepest = 0;
    std::size_t first = 0;
    for (;;) {
      if (line >= text_.size()) Refuse();
      first = SkipSpaces(line);
      if (!Eol(first)) break;
      deepest = std::max(deepest, first - line);
      ++breaks;
      line = NextLineStart(first);
    }
    const std::size_t indent = header.indent > 0 ? parent + header.indent : first - line;
    if (indent <= parent || deepest > indent || first - line < indent) Refuse();
    std::string out;
    bool leading_break = false;
    bool leading_blank = false;
    // `line` starts a line with at least `indent` spaces.
    for (;;) {
      const std::size_t from = line + indent;
      // A tab past the indentation is text, but one before the line's first other byte would
      // make a more-indented line, or a line of blanks: those are handed over.
      if (tabs_ && Tab(SkipSpaces(from))) Refuse();
      const bool trailing_blank = text_[from] == ' ';
      if (!literal && leading_break && !leading_blank && !trailing_blank) {
        if (breaks == 0) out += ' ';
      } else if (leading_break) {
        out += '\n';
      }
      out.append(breaks, '\n');
      breaks = 0;
      leading_blank = trailing_blank;
      const std::size_t text_end = LineTextEnd(from);
      out.append(text_.data() + from, text_end - from);
      if (text_end >= text_.size()) Refuse();  // the last line has no break
      leading_break = true;
      line = NextLineStart(text_end);
      // Empty lines, and the next line's indentation up to `indent`.
      for (;;) {
        std::size_t pos = line;
        while (pos < text_.size() && pos - line < indent && text_[pos] == ' ') ++pos;
        if (pos >= text_.size() || !Eol(pos)) break;
        ++breaks;
        line = NextLineStart(pos);
      }
      if (line >= text_.size() || SkipSpaces(line) - line < indent) break;
      if (line + indent >= text_.size()) Refuse();
    }
    if (header.chomping == '+') {
      // The final empty lines are kept; a last line of blanks without a break is handed over.
      if (line < text_.size() && SkipSpaces(line) >= text_.size()) Refuse();
      out.append(breaks + 1, '\n');
    } else if (header.chomping != '-') {
      out += '\n';
    }
    PutText(std::move(out));
    at_ = line;
    NextLine();
  }

  // A flow collection at the cursor, in the block collection at column `parent`; the cursor ends
  // past its closing bracket. It may go on over lines indented deeper than `parent`, as writers
  // wrap long ones (PyYAML's flow leaves): a break between its parts is a blank, and one inside
  // a scalar folds as in the block style. Comments, empty lines and lines not indented deeper
  // than `parent` (a closing bracket back at its key's column too) are handed over.
  void Flow(std::size_t parent) {
    const bool mapping = text_[at_] == '{';
    const char close = mapping ? '}' : ']';
    Open(mapping);
    ++at_;
    FlowSpace(parent);
    if (text_[at_] == close) {
      ++at_;
      return Close();
    }
    for (;;) {
      if (mapping) {
        const std::size_t from = at_;
        const bool plain = text_[at_] != '\'' && text_[at_] != '"';
        std::string key = plain ? FlowPlain(true, parent) : Quoted();
        if (at_ - from > kLongestKey || at_ + 1 >= text_.size() || text_[at_] != ':' ||
            (text_[at_ + 1] != ' ' && !Eol(at_ + 1))) {
          Refuse();
        }
        PutKey(std::move(key), plain);
        ++at_;
        FlowSpace(parent);
      }
      const char c = text_[at_];
      if (c == '[' || c == '{') {
        Flow(parent);
      } else if (c == '\'' || c == '"') {
        PutText(Quoted(parent));
      } else {
        PutPlain(FlowPlain(false, parent));
      }
      FlowSpace(parent);
      if (text_[at_] == close) {
        ++at_;
        return Close();
      }
      if (text_[at_] != ',') Refuse();
      ++at_;
      FlowSpace(parent);
      if (text_[at_] == close) Refuse();  // an empty entry
    }
  }

  // Past the blanks at the cursor, and past each line break there to the first byte of the next
  // line, which must hold more than blanks and be indented deeper than `parent`. The cursor ends
  // on a byte of the text.
  void FlowSpace(std::size_t parent) {
    at_ = SkipSpaces(at_);
    while (Eol(at_)) {
      if (at_ >= text_.size()) Refuse();
      const std::size_t line = NextLineStart(at_);
      at_ = SkipSpaces(line);
      if (Eol(at_) || at_ - line <= parent) Refuse();
    }
  }

  // A plain scalar inside a flow collection: one or more words without indicators. A key ends
  // at its ":" on its line; a value at a "," or a closing bracket, and it may go on over lines
  // indented deeper than `parent`, each break read as a blank.
  std::string FlowPlain(bool key, std::size_t parent) {
    if (!PlainStart(at_)) Refuse();
    std::string out;
    std::size_t from = at_;
    std::size_t pos = at_;
    for (;;) {
      // A "?" inside is a syntax error to the reference reader: it stops the scalar here too.
      // Quotes inside are text ("the account's"), and so are a "#" after anything but a blank
      // ("a#b") and a colon before anything but a blank or a flow indicator ("https://a.b").
      for (;; ++pos) {
        while (!Eol(pos) && std::string_view(",[]{}:#?").find(text_[pos]) == std::string_view::npos) ++pos;
        if (Eol(pos)) break;
        if (text_[pos] == '#' ? text_[pos - 1] == ' '
                              : text_[pos] != ':' || BlankOrEol(pos + 1) ||
                                    std::string_view(",[]{}").find(text_[pos + 1]) != std::string_view::npos) {
          break;
        }
      }
      // Inside a flow collection a tab is a blank around a scalar or a ":" as often as it is
      // text: a scalar that holds one is handed over.
      if (tabs_ && std::memchr(text_.data() + from, '\t', pos - from)) Refuse();
      std::size_t end = pos;
      while (end > from && text_[end - 1] == ' ') --end;
      out.append(text_.data() + from, end - from);
      if (!Eol(pos)) break;
      if (key || pos >= text_.size()) Refuse();
      const std::size_t line = NextLineStart(pos);
      const std::size_t first = SkipSpaces(line);
      if (Eol(first) || first - line <= parent) Refuse();
      const char next = text_[first];
      if (next == ',' || next == ']' || next == '}') {
        pos = first;
        break;
      }
      // A line that goes on with the scalar may start with an indicator ("`name`", "-r'"), but
      // not with a comment or a colon; one that starts with a dash and a blank is handed over.
      if (next == '#' || next == ':' || next == '?' || (next == '-' && BlankOrEol(first + 1))) Refuse();
      out += ' ';
      from = pos = first;
    }
    const char stop = text_[pos];
    if (key ? stop != ':' : (stop != ',' && stop != ']' && stop != '}')) Refuse();
    at_ = pos;
    return out;
  }

  // Implicit keys are at most 1024 characters long to the other readers; longer ones, and some a
  // little shorter, are handed over.
  static constexpr std::size_t kLongestKey = 1000;

  std::string_view text_;
  TreeBuilder builder_;
  std::size_t at_ = 0;      // the cursor
  std::size_t line_ = 0;    // the first byte of the line `NextLine` found
  std::size_t indent_ = 0;  // the spaces before that line's first byte
  bool end_ = false;        // no line holds a node any more
  bool tabs_ = false;       // the text holds a tab
  std::size_t depth_ = 0;
};

}  // namespace

std::optional<Value> ReadYamlBlockStyle(std::string_view text) { return BlockYamlScanner(text).Read(); }

}  // namespace corvantis::common::apidoc
