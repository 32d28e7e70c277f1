// The driver's and the server's failures as values, redacted: no value the server quotes, and no
// part of the connection string or its password, reaches an error.

#include <memory>
#include <string>
#include <string_view>

#include <pqxx/pqxx>

#include "platform/pg/connection.hpp"
#include "platform/pg/database.hpp"

namespace corvantis::platform::pg {

using common::Failure;

namespace {

// The server's primary message, without the severity, DETAIL, HINT, statement or position lines.
std::string PrimaryMessage(std::string_view full) {
  std::string_view line = full.substr(0, full.find('\n'));
  for (std::string_view severity : {"ERROR:  ", "FATAL:  ", "PANIC:  "}) {
    if (line.substr(0, severity.size()) == severity) {
      line.remove_prefix(severity.size());
      break;
    }
  }
  // A terse message ends with the position in the statement, which says nothing to the caller.
  const std::size_t position = line.rfind(" at character ");
  if (position != std::string_view::npos &&
      line.find_first_not_of("0123456789", position + 14) == std::string_view::npos) {
    line = line.substr(0, position);
  }
  return std::string(line);
}

// The server's message with every quoted value replaced by an ellipsis (U+2026): the server
// quotes the input it could not read (invalid input syntax for type bigint: "<value>", value
// "<value>" is out of range), which may be a stored secret. A name after a word for a schema
// object (relation "globals", constraint "<name>") is kept. A value is quoted without escaping its
// own quotes, so it runs to the last quote of the message.
std::string RedactQuotedValues(std::string_view message) {
  static constexpr std::string_view kNameWords[] = {"column", "constraint", "database", "function", "index",
                                                     "relation", "role", "schema", "sequence", "table", "type",
                                                     "view"};
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  std::string out;
  std::size_t at = 0;
  for (std::size_t open = message.find('"'); open != std::string_view::npos; open = message.find('"', at)) {
    out.append(message.substr(at, open + 1 - at));
    std::string_view before = message.substr(0, open);
    bool named = false;
    if (!before.empty() && before.back() == ' ') {
      before.remove_suffix(1);
      const std::size_t space = before.rfind(' ');
      const std::string_view word = space == std::string_view::npos ? before : before.substr(space + 1);
      for (std::string_view name_word : kNameWords) named = named || word == name_word;
    }
    const std::size_t close = message.find('"', open + 1);
    if (named && close != std::string_view::npos) {
      out.append(message.substr(open + 1, close - open));
      at = close + 1;
      continue;
    }
    out.append(kEllipsis);
    out += '"';
    const std::size_t last = message.rfind('"');
    at = last > open ? last + 1 : message.size();
  }
  out.append(message.substr(at));
  return out;
}

// Takes every occurrence of `secret` out of `text`.
std::string Redact(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
    text.replace(at, secret.size(), "xxxxx");
  }
  return text;
}

// Takes every double-quoted fragment of `text` that is a piece of `source` out of it: libpq quotes
// the part of a connection string it cannot read. The name of the option libpq quotes after the
// word "option" (invalid integer value "..." for connection option "connect_timeout") is kept: it
// tells which setting is wrong, and a name is no value.
std::string RedactQuoted(std::string text, std::string_view source) {
  static constexpr std::string_view kOptionWord = "option ";
  for (std::size_t open = text.find('"'); open != std::string::npos; open = text.find('"', open + 1)) {
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string fragment = text.substr(open + 1, close - open - 1);
    const bool option_name =
        open >= kOptionWord.size() && std::string_view(text).substr(open - kOptionWord.size(), kOptionWord.size()) == kOptionWord;
    if (!fragment.empty() && !option_name && source.find(fragment) != std::string_view::npos) {
      text.replace(open + 1, fragment.size(), "xxxxx");
      open += 6;
    } else {
      open = close;
    }
  }
  return text;
}

// The password of a URL "postgresql://user:password@host..." (empty when it has none).
std::string PasswordOf(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?"));
  const std::size_t at = rest.rfind('@');
  if (at == std::string_view::npos) return {};
  const std::string_view user_info = rest.substr(0, at);
  const std::size_t colon = user_info.find(':');
  if (colon == std::string_view::npos) return {};
  return std::string(user_info.substr(colon + 1));
}


}  // namespace

Failure FromDriver(const std::exception& e) {
  if (dynamic_cast<const NoAnswer*>(&e) != nullptr) return Failure::New(e.what());
  if (const auto* sql = dynamic_cast<const pqxx::sql_error*>(&e)) {
    return Failure(std::make_shared<DatabaseError>(sql->sqlstate(), RedactQuotedValues(PrimaryMessage(sql->what()))));
  }
  if (dynamic_cast<const pqxx::broken_connection*>(&e) != nullptr) {
    return Failure::New("pg: the connection to the database was lost");
  }
  if (dynamic_cast<const pqxx::in_doubt_error*>(&e) != nullptr) {
    return Failure::New("pg: the connection was lost while committing; the outcome is unknown");
  }
  return Failure::New("pg: " + RedactQuotedValues(PrimaryMessage(e.what())));
}

std::string RedactConnectFailure(std::string_view what, const std::string& conninfo, const std::string& url) {
  // libpq may quote the connection string in its message.
  return RedactQuoted(
      RedactQuoted(Redact(Redact(Redact(PrimaryMessage(what), conninfo), url), PasswordOf(url)), url), conninfo);
}

// libpq reads text parameters up to a NUL byte and silently drops the rest.
Failure RefuseNul(const Values& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i].IsNull() && values[i].Text().find('\0') != std::string::npos) {
      return Failure::New("pg: parameter $" + std::to_string(i + 1) +
                          " holds a NUL byte, which PostgreSQL cannot store in text");
    }
  }
  return {};
}

std::string DatabaseError::Text() const { return "ERROR #" + sqlstate_ + " " + message_; }

const Failure& ErrOutcomeUnknown() {
  static const Failure kOutcomeUnknown = Failure::New("pg: the outcome of the transaction is unknown");
  return kOutcomeUnknown;
}

const Failure& ErrNoRows() {
  static const Failure kNoRows = Failure::New("no rows in result set");
  return kNoRows;
}

std::string SqlState(const Failure& failure) {
  if (auto error = failure.As<DatabaseError>()) return error->SqlState();
  return {};
}

bool IsUniqueViolation(const Failure& failure) { return SqlState(failure) == "23505"; }

}  // namespace corvantis::platform::pg
