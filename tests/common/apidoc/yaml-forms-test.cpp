// What a YAML description holds does not hang on which reader read it. Seeded descriptions whose
// texts take every scalar style (plain, single- and double-quoted, literal and folded, with every
// chomping and indentation indicator, escapes, tabs, trailing blanks and CRLF) are read as PyYAML
// reads them; and each description of the corpus and each seeded one gives the same tree as it is,
// without its final line break, in CRLF, and with one more top-level key that no fast reader takes.
// Those forms send the same text down different readers, so any reader that parts from the others
// shows here.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/apidoc/document.hpp"
#include "support/cloud.hpp"
#include "support/paths.hpp"

namespace corvantis::common::apidoc {
namespace {

std::string Shown(const Value& tree) { return tree.dump(-1, ' ', false, Value::error_handler_t::replace); }

// Every byte of a text and every bit of a number, and the type of each number.
bool Same(const Value& left, const Value& right) { return Value::to_cbor(left) == Value::to_cbor(right); }

// Small OpenAPI 3 descriptions whose summaries, descriptions, defaults and examples take every
// scalar style YAML has. Plain scalars keep to words that YAML 1.1 (PyYAML's) and 1.2 resolve
// alike, and blanks after a value are spaces only: PyYAML refuses a tab there.
class ScalarStyles {
 public:
  explicit ScalarStyles(std::uint32_t seed) : random_(seed) {}

  std::string Description() {
    out_.clear();
    Line(0, "openapi: 3.0.0");
    Line(0, "info:");
    Line(2, "title: T");
    Line(2, "version: '1'");
    Scalar(2, "description");
    Line(0, "paths:");
    const std::size_t paths = 1 + Below(3);
    for (std::size_t path = 0; path < paths; ++path) {
      Line(2, "/p" + std::to_string(path) + ":");
      Line(4, "get:");
      Scalar(6, "summary");
      Scalar(6, "description");
      Line(6, "parameters:");
      Line(8, "- name: q");
      Line(10, "in: query");
      Scalar(10, "description");
      Line(10, "schema:");
      Line(12, "type: string");
      Scalar(12, "default");
      Scalar(10, "example");
      Line(6, "responses:");
      Line(8, "'200':");
      Scalar(10, "description");
    }
    // The last line is a plain one, so that the form without the final line break holds the same.
    Line(0, "x-end: end");
    if (Chance(25)) return Crlf(out_);
    return out_;
  }

  static std::string Crlf(const std::string& text) {
    std::string converted;
    for (char c : text) {
      if (c == '\n') converted += '\r';
      converted += c;
    }
    return converted;
  }

 private:
  bool Chance(int percent) { return Below(100) < static_cast<std::size_t>(percent); }
  std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

  void Line(std::size_t indent, const std::string& text) { out_ += std::string(indent, ' ') + text + "\n"; }
  std::string Blanks() { return Chance(70) ? "" : std::string(1 + Below(3), ' '); }

  std::string Word() {
    static const std::vector<std::string> words = {
        "word", "Two", "text.", "a,b", "(x)", "é", "日本", "a-b", "a:b", "x#y", "50%", "q?", "sum", "it's", "end"};
    return Pick(words);
  }
  std::string Words() {
    std::string text = Word();
    for (std::size_t count = Below(4); count > 0; --count) text += " " + Word();
    return text;
  }
  // Text inside quotes or a block: words, blanks and tabs between them.
  std::string Inner() {
    static const std::vector<std::string> gaps = {" ", " ", "  ", "\t", " \t "};
    std::string text = Word();
    for (std::size_t count = Below(4); count > 0; --count) text += Pick(gaps) + Word();
    return text;
  }

  void Scalar(std::size_t indent, const std::string& key) {
    switch (Below(5)) {
      case 0: Plain(indent, key); break;
      case 1: SingleQuoted(indent, key); break;
      case 2: DoubleQuoted(indent, key); break;
      default: Block(indent, key); break;
    }
  }

  void Plain(std::size_t indent, const std::string& key) {
    Line(indent, key + ": " + Words() + Blanks());
    for (std::size_t lines = Chance(40) ? 1 + Below(3) : 0; lines > 0; --lines) {
      if (Chance(30)) out_ += std::string(Below(3), ' ') + "\n";
      Line(indent + 2 + Below(3), Words() + Blanks());
    }
  }

  // The lines of a quoted scalar after its first: words, empty lines, lines of blanks, blanks
  // and tabs at both ends.
  // `piece(more)` gives a line's text; `more` when another line follows, which it may escape.
  void QuotedLines(std::size_t indent, const std::string& first, const std::string& close,
                   const std::function<std::string(bool)>& piece) {
    const std::size_t lines = Chance(50) ? 1 + Below(4) : 0;
    if (lines == 0) {
      Line(indent, first + piece(false) + close);
      return;
    }
    Line(indent, first + piece(true) + Pick(std::vector<std::string>{"", " ", "\t", "  "}));
    for (std::size_t line = 1; line <= lines; ++line) {
      const std::size_t roll = Below(10);
      std::string text;
      if (roll < 2) {
        text = "";
      } else if (roll < 3) {
        text = std::string(1 + Below(indent + 4), ' ');
      } else if (roll < 4) {
        text = std::string(indent + 2, ' ') + "\t" + piece(line < lines);
      } else {
        text = std::string(indent + 2 + Below(3), ' ') + piece(line < lines);
        if (text.back() != '\\') text += Pick(std::vector<std::string>{"", " ", "\t"});
      }
      if (line == lines) {
        // The closing quote: after text, alone on its line, or after blanks.
        if (text.find_first_not_of(" \t") == std::string::npos) text = std::string(indent + 2, ' ');
        text += close;
      }
      out_ += text + "\n";
    }
  }

  void SingleQuoted(std::size_t indent, const std::string& key) {
    const std::string first = key + ": '";
    QuotedLines(indent, first, "'", [this](bool) {
      std::string text = Inner();
      // Quoted words, and quotes in a row, which escape as runs of four.
      if (Chance(20)) text += Chance(25) ? "''" + Pick(std::vector<std::string>{"", " "}) + Word() : "'" + Word() + "'";
      std::string escaped;
      for (char c : text) escaped += c == '\'' ? std::string("''") : std::string(1, c);
      return escaped;
    });
  }

  void DoubleQuoted(std::size_t indent, const std::string& key) {
    static const std::vector<std::string> escapes = {
        "\\n", "\\t", "\\\\", "\\\"", "\\x41", "\\u00e9", "\\U0001F600", "\\_", "\\N", "\\L", "\\P",
        "\\ ", "\\\t", "\\r", "\\e", "\\0", "\\b", "\\a", "\\v", "\\f", "'"};
    const std::string first = key + ": \"";
    QuotedLines(indent, first, "\"", [this](bool more) {
      std::string text = Inner();
      for (std::size_t count = Chance(60) ? 1 + Below(3) : 0; count > 0; --count) {
        text += Pick(escapes) + (Chance(50) ? Word() : "");
      }
      // A line may end in an escaped break, after an escape or blanks or neither.
      if (more && Chance(15)) text += Pick(std::vector<std::string>{"\\", " \\", "\\\\\t", "\\t"});
      return text;
    });
  }

  void Block(std::size_t indent, const std::string& key) {
    const std::string style = Chance(50) ? "|" : ">";
    const std::string chomping = Pick(std::vector<std::string>{"", "", "-", "+"});
    const std::size_t indicator = Chance(35) ? 1 + Below(3) : 0;
    std::string header = style;
    const std::string digit = indicator ? std::to_string(indicator) : "";
    header += Chance(50) ? chomping + digit : digit + chomping;
    if (Chance(10)) header += "  # a comment";
    Line(indent, key + ": " + header + Blanks());
    const std::size_t inner = indicator ? indent + indicator : indent + 2;
    if (Chance(8)) return;  // empty: the next key follows at once
    for (std::size_t count = Below(3); Chance(25) && count > 0; --count) {
      out_ += std::string(Below(inner + 1), ' ') + "\n";  // leading empty lines, blanks no deeper than the text
    }
    const std::size_t lines = 1 + Below(6);
    for (std::size_t line = 0; line < lines; ++line) {
      const std::size_t roll = Below(12);
      // Without an indicator the first line sets the indentation, so it is not more indented.
      const bool may_indent_more = indicator != 0 || line > 0;
      if (roll < 2 && line > 0) {
        out_ += "\n";
      } else if (roll < 3 && line > 0) {
        out_ += std::string(Below(inner + 3), ' ') + "\n";
      } else if (roll < 5 && may_indent_more) {
        Line(inner + 1 + Below(3), Inner());
      } else if (roll < 6 && may_indent_more) {
        Line(inner, "\t" + Inner());
      } else {
        Line(inner, Inner() + Pick(std::vector<std::string>{"", "", " ", "  ", "\t"}));
      }
    }
    for (std::size_t count = Below(3); Chance(30) && count > 0; --count) {
      out_ += std::string(Below(inner + 1), ' ') + "\n";  // trailing empty lines
    }
  }

  std::mt19937 random_;
  std::string out_;
};

// What PyYAML reads from each of `texts`: one line each, the value as JSON or "refused: WHY".
std::vector<std::string> PyYamlReads(const std::vector<std::string>& texts) {
  std::string dir = testing::BinaryDir() + "/pyyaml-load-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    ADD_FAILURE() << "cannot make " << dir;
    return {};
  }
  std::string command = "'" + testing::ReferencePython() + "' '" + testing::FixturePath("apidoc/pyyaml-load.py") + "'";
  for (std::size_t idx = 0; idx < texts.size(); ++idx) {
    const std::string path = dir + "/" + std::to_string(idx) + ".yaml";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      ADD_FAILURE() << "cannot write " << path;
      return {};
    }
    std::fwrite(texts[idx].data(), 1, texts[idx].size(), file);
    std::fclose(file);
    command += " '" + path + "'";
  }
  command += " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << command;
    return {};
  }
  char chunk[4096];
  std::size_t count = 0;
  while ((count = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, count);
  const int status = pclose(pipe);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(status, 0) << "PyYAML failed (" << testing::ReferencePython() << " with PyYAML is needed):\n" << output;
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines.size(), texts.size()) << output.substr(0, 2000);
  return lines;
}

// What each reader makes of `text`, for a failure's message.
std::string EachReader(const std::string& text) {
  const auto shown = [](const std::optional<Value>& tree) { return tree ? Shown(*tree) : std::string("hands it over"); };
  const Result<Value> reference = ReadYamlReference(text);
  return "\nthe block-style reader: " + shown(ReadYamlBlockStyle(text)) +
         "\nthe reference reader: " + (reference ? Shown(*reference) : reference.error().Text());
}

// The tree the converter reads from `text`, or why it refuses it.
std::string Read(const std::string& text, Value* tree) {
  Result<DocumentPtr> document = LoadDocument(text);
  if (!document) return "refused: " + document.error().Text();
  *tree = (*document)->Root();
  return "";
}

TEST(YamlScalarStyles, ASeededSampleOfDescriptionsReadsAsPyYamlReadsIt) {
  std::vector<std::string> texts;
  for (std::uint32_t seed : {1U, 2U}) {
    std::mt19937 seeds(seed);
    for (std::size_t idx = 0; idx < 400; ++idx) texts.push_back(ScalarStyles(seeds()).Description());
  }
  const std::vector<std::string> wants = PyYamlReads(texts);
  ASSERT_EQ(wants.size(), texts.size());
  std::size_t parted = 0;
  std::size_t read = 0;
  for (std::size_t idx = 0; idx < texts.size(); ++idx) {
    // The generator writes valid YAML only.
    ASSERT_EQ(wants[idx].rfind("refused:", 0), std::string::npos) << wants[idx] << "\n" << texts[idx];
    Value tree;
    const std::string refusal = Read(texts[idx], &tree);
    const Value want = Value::parse(wants[idx]);
    // PyYAML writes JSON with its keys in document order, so the trees compare as they are.
    const bool same = refusal.empty() && Shown(tree) == want.dump();
    read += refusal.empty() ? 1 : 0;
    if (!same && ++parted <= 10) {
      ADD_FAILURE() << "text " << idx << ":\n" << texts[idx] << "PyYAML reads " << Shown(want) << "\nwe "
                    << (refusal.empty() ? "read " + Shown(tree) : refusal) << EachReader(texts[idx]);
    }
  }
  EXPECT_EQ(parted, 0U) << "of " << texts.size() << " texts";
  EXPECT_EQ(read, texts.size());
}

// The forms of one text that must read alike.
std::vector<std::pair<std::string, std::string>> FormsOf(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> forms;
  std::string unbroken = text;
  if (unbroken.size() >= 2 && unbroken.compare(unbroken.size() - 2, 2, "\r\n") == 0) {
    unbroken.resize(unbroken.size() - 2);
  } else if (!unbroken.empty() && unbroken.back() == '\n') {
    unbroken.pop_back();
  }
  forms.emplace_back("without the final line break", unbroken);
  std::string lf;
  for (std::size_t idx = 0; idx < text.size(); ++idx) {
    if (!(text[idx] == '\r' && idx + 1 < text.size() && text[idx + 1] == '\n')) lf += text[idx];
  }
  forms.emplace_back("in CRLF", ScalarStyles::Crlf(lf));
  forms.emplace_back("in LF", lf);
  // One more top-level key, before the line that names the version: an escape that no fast reader
  // takes sends the whole text to the reference reader.
  const bool crlf = text.find("\r\n") != std::string::npos;
  const std::string note = std::string("x-note: \"a\\_b\"") + (crlf ? "\r\n" : "\n");
  std::string noted = text;
  std::size_t at = std::string::npos;
  for (const char* key : {"openapi:", "swagger:"}) {
    if (noted.compare(0, std::strlen(key), key) == 0) at = 0;
    const std::size_t found = noted.find(std::string("\n") + key);
    if (at == std::string::npos && found != std::string::npos) at = found + 1;
  }
  if (at == std::string::npos) {
    if (!noted.empty() && noted.back() != '\n') noted += crlf ? "\r\n" : "\n";
    at = noted.size();
  }
  noted.insert(at, note);
  forms.emplace_back("with a key no fast reader takes", noted);
  return forms;
}

// Checks that every form of `text` reads as the text does; false when the text itself is refused
// (then every form must be refused too).
bool ExpectFormsReadAlike(const std::string& name, const std::string& text) {
  Value tree;
  const std::string refusal = Read(text, &tree);
  for (const auto& [form, form_text] : FormsOf(text)) {
    Value form_tree;
    const std::string form_refusal = Read(form_text, &form_tree);
    if (!refusal.empty() || !form_refusal.empty()) {
      EXPECT_EQ(refusal.empty(), form_refusal.empty())
          << name << " " << form << ": as it is " << (refusal.empty() ? "read" : refusal) << "; "
          << (form_refusal.empty() ? "read" : form_refusal);
      continue;
    }
    if (form_tree.is_object() && form_tree.contains("x-note")) {
      EXPECT_EQ(form_tree["x-note"], "a\u00a0b") << name << " " << form;
      form_tree.erase("x-note");
    }
    EXPECT_TRUE(Same(form_tree, tree)) << name << " " << form << ":\n" << Shown(form_tree).substr(0, 3000)
                                       << "\nas it is:\n" << Shown(tree).substr(0, 3000);
  }
  return refusal.empty();
}

TEST(YamlForms, EachDescriptionOfTheCorpusReadsAlikeInEveryForm) {
  std::size_t files = 0;
  std::size_t read = 0;
  for (const char* folder : {"openapi3", "swagger2"}) {
    const std::filesystem::path root = testing::CorpusPath(folder);
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".yaml" && extension != ".yml")) continue;
      ++files;
      read += ExpectFormsReadAlike(entry.path().string(), testing::ReadFileBytes(entry.path().string())) ? 1 : 0;
    }
  }
  EXPECT_GT(files, 10U);
  EXPECT_GT(read, files / 2);
}

TEST(YamlForms, EachSeededDescriptionReadsAlikeInEveryForm) {
  std::mt19937 seeds(3);
  for (std::size_t idx = 0; idx < 500; ++idx) {
    const std::string text = ScalarStyles(seeds()).Description();
    EXPECT_TRUE(ExpectFormsReadAlike("seeded text " + std::to_string(idx) + ":\n" + text, text));
  }
}

}  // namespace
}  // namespace corvantis::common::apidoc
