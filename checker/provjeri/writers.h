#pragma once

// Small writers for the machine formats, kept apart from the reporters that use them (as Catch2
// keeps its XmlWriter and JsonWriter): each knows its format's syntax and its escapes, and
// nothing of what a report holds. Every string passes as UTF-8 where it is valid UTF-8; only
// what the format cannot hold, or what would change the meaning around it, is escaped.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace provjeri {

// XML 1.0. Elements nest; text goes inside the element last started. XML 1.0 cannot hold most
// C0 controls, U+FFFE and U+FFFF at all, not even as references, nor a byte that is no UTF-8:
// those are written as the text "\xNN" ("\uFFFE"). C1 controls and DEL go as references.
class XmlWriter {
public:
    explicit XmlWriter(std::ostream &out); // writes the XML declaration
    ~XmlWriter();                          // ends the elements still open
    XmlWriter(const XmlWriter &) = delete;
    XmlWriter &operator=(const XmlWriter &) = delete;

    XmlWriter &start(std::string_view name);
    // Only right after start().
    XmlWriter &attribute(std::string_view name, std::string_view value);
    XmlWriter &attribute(std::string_view name, long long value);
    XmlWriter &text(std::string_view text);
    XmlWriter &end();

private:
    void close_start_tag();

    std::ostream &out_;
    std::vector<std::string> open_;
    bool in_start_tag_ = false;
    bool has_elements_ = false; // the element last ended or started holds elements, not text
};

// JSON (RFC 8259), an object member or array element a line. Strings: valid UTF-8 as it is, C0
// controls, DEL, C1 and U+2028/U+2029 as "\u00NN"-style escapes of their code points, and a
// byte NN that is no UTF-8 as "\udcNN": a lone low surrogate, which no valid text holds, so it
// cannot be taken for a character (Python's "surrogateescape" reads it back as the byte; a
// strict reader shows U+FFFD).
class JsonWriter {
public:
    explicit JsonWriter(std::ostream &out);
    JsonWriter(const JsonWriter &) = delete;
    JsonWriter &operator=(const JsonWriter &) = delete;

    JsonWriter &object();
    JsonWriter &array();
    JsonWriter &end();
    // In an object, before each value.
    JsonWriter &key(std::string_view name);
    JsonWriter &string(std::string_view text);
    JsonWriter &number(long long value);
    // A number already formatted ("0.002").
    JsonWriter &decimal(std::string_view digits);
    JsonWriter &boolean(bool value);

private:
    void before_value();

    std::ostream &out_;
    struct Level {
        bool array;
        bool empty = true;
    };
    std::vector<Level> open_;
    bool after_key_ = false;
};

// The string as JSON writes it, quotes included.
std::string json_quoted(std::string_view text);

// TAP version 13, with a YAML block after a result line. A description can change nothing: "#"
// is written "\#" (it would start a SKIP or TODO directive), "\" as "\\", and line breaks and
// other controls as "\n", "\x1b", "\u2028", a byte that is no UTF-8 as "\xNN". A directive's
// reason and a comment are made safe alike.
class TapWriter {
public:
    explicit TapWriter(std::ostream &out); // writes "TAP version 13"
    TapWriter(const TapWriter &) = delete;
    TapWriter &operator=(const TapWriter &) = delete;

    void plan(int tests);
    enum class Directive { none, skip, todo };
    void result(bool ok, std::string_view description, Directive directive = Directive::none,
                std::string_view reason = {});
    void comment(std::string_view text);

    // The YAML block of the result just written: fields, then end_block().
    void field(std::string_view key, std::string_view text);
    void field(std::string_view key, long long number);
    void field(std::string_view key, const std::vector<std::string> &texts);
    void end_block();

private:
    void begin_block();

    std::ostream &out_;
    int number_ = 0;
    bool in_block_ = false;
};

// The text as a YAML double-quoted scalar (YAML 1.1 and 1.2): valid UTF-8 as it is, C escapes
// and "\xNN" for controls (YAML's "\x" is the code point, which a control's byte is), "\N",
// "\L", "\P" for the line breaks YAML would fold, "\uFFFE", and a byte that is no UTF-8 as
// "\udcNN", as JSON writes it.
std::string yaml_quoted(std::string_view text);

// CSV as RFC 4180 writes it, rows ending in "\r\n". A cell holding a comma, a quote or a line
// break is quoted, its quotes doubled. A text cell that begins with "=", "+", "-", "@", a tab or
// a carriage return would be read as a formula by a spreadsheet: it gets a "'" before it (as
// OWASP advises for CSV injection), which the spreadsheet shows as text. Controls other than
// the tab and the line breaks, and bytes that are no UTF-8, are written as utf8::visible()
// writes them.
class CsvWriter {
public:
    explicit CsvWriter(std::ostream &out);
    CsvWriter(const CsvWriter &) = delete;
    CsvWriter &operator=(const CsvWriter &) = delete;

    CsvWriter &cell(std::string_view text);
    CsvWriter &cell(long long number);
    void end_row();

private:
    void separate();

    std::ostream &out_;
    bool row_empty_ = true;
};

} // namespace provjeri
