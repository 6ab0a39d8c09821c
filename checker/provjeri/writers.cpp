/*
 * Turns calls into XML, JSON, TAP and CSV text, written to the caller's stream as the calls
 * arrive, so the order of calls is the order of the output. Each writer holds only a reference to
 * that stream, which must outlive it, and just enough state (the open levels, a few flags) to
 * place separators, indentation and closing marks. Text passes through an escaper for its format,
 * which walks it piece by piece with utf8::for_each. Element names, YAML keys and ready-made
 * decimals go out as given, so callers must pass ones that are valid there.
 */
#include "checker/provjeri/writers.h"

#include "checker/provjeri/utf8.h"

namespace provjeri {

namespace {

const char hex_digits[] = "0123456789abcdef";

// "\u" and four hexadecimal digits of `code`.
std::string u_escape(char32_t code)
{
    // Takes four bits at a time from the top, so 0x2028 gives 2, 0, 2, 8. Bits above the lowest
    // sixteen would be lost: callers pass only codes up to 0xffff.
    std::string text = "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += hex_digits[(code >> shift) & 15];
    return text;
}

std::string x_escape(char32_t code)
{
    return std::string("\\x") + hex_digits[(code >> 4) & 15] + hex_digits[code & 15];
}

// The low surrogate that stands for a byte NN that is no UTF-8 ("surrogateescape").
std::string byte_escape(char32_t byte)
{
    return u_escape(0xdc00 + byte);
}

bool noncharacter(char32_t code)
{
    return code == 0xfffe || code == 0xffff;
}

// The order of the branches matters: a tab or line feed in element text is taken out raw before
// the branch that writes references, which then sees them only in attributes ("&#10;"). What is
// still below 0x20 after that has no XML form, so an escape character becomes the text "\x1b".
std::string xml_escaped(std::string_view text, bool attribute)
{
    std::string out;
    utf8::for_each(text, [&](const utf8::Piece &piece) {
        char32_t c = piece.code;
        if (!piece.valid) {
            out += x_escape(c);
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"' && attribute) {
            out += "&quot;";
        } else if ((c == '\t' || c == '\n') && !attribute) {
            out += static_cast<char>(c);
        } else if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x7f && c <= 0x9f)) {
            // A parser would turn a raw one into a space (in an attribute) or a line feed.
            out += "&#" + std::to_string(c) + ";";
        } else if (c < 0x20) {
            out += x_escape(c);
        } else if (noncharacter(c)) {
            out += u_escape(c);
        } else {
            out += piece.bytes;
        }
    });
    return out;
}

// Inside a TAP description, a directive's reason or a comment.
std::string tap_safe(std::string_view text)
{
    // Doubling the backslash keeps a backslash followed by "n" in the text apart from the "\n"
    // that stands for a real line break.
    std::string out;
    utf8::for_each(text, [&](const utf8::Piece &piece) {
        if (piece.valid && piece.code == '\\')
            out += "\\\\";
        else if (piece.valid && piece.code == '#')
            out += "\\#";
        else if (piece.valid && !utf8::control(piece.code))
            out += piece.bytes;
        else
            out += utf8::visible(piece.bytes);
    });
    return out;
}

} // namespace

XmlWriter::XmlWriter(std::ostream &out) : out_(out)
{
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

XmlWriter::~XmlWriter()
{
    // Each end() pops one name, so the loop finishes; it still writes, so the stream must be alive
    // here.
    while (!open_.empty())
        end();
}

void XmlWriter::close_start_tag()
{
    // start() leaves its tag without the ">", so that attributes can follow and end() can still
    // choose "/>".
    if (in_start_tag_)
        out_ << ">";
    in_start_tag_ = false;
}

XmlWriter &XmlWriter::start(std::string_view name)
{
    close_start_tag();
    // The depth is taken before the new name is pushed: the root gets no indentation, its children
    // two spaces.
    if (!open_.empty())
        out_ << "\n" << std::string(2 * open_.size(), ' ');
    out_ << "<" << name;
    open_.emplace_back(name);
    in_start_tag_ = true;
    // One flag serves all depths: a new element holds none yet, and end() sets it again for the
    // parent.
    has_elements_ = false;
    return *this;
}

XmlWriter &XmlWriter::attribute(std::string_view name, std::string_view value)
{
    out_ << " " << name << "=\"" << xml_escaped(value, true) << "\"";
    return *this;
}

XmlWriter &XmlWriter::attribute(std::string_view name, long long value)
{
    out_ << " " << name << "=\"" << value << "\"";
    return *this;
}

XmlWriter &XmlWriter::text(std::string_view text)
{
    close_start_tag();
    out_ << xml_escaped(text, false);
    return *this;
}

XmlWriter &XmlWriter::end()
{
    // Needs an open element, since back() on an empty vector is undefined. The name is copied
    // because pop_back() destroys it before the closing tag is written.
    std::string name = open_.back();
    open_.pop_back();
    if (in_start_tag_)
        out_ << "/>";
    else if (has_elements_)
        out_ << "\n" << std::string(2 * open_.size(), ' ') << "</" << name << ">";
    else
        out_ << "</" << name << ">";
    in_start_tag_ = false;
    // The element that holds this one holds an element.
    has_elements_ = true;
    if (open_.empty())
        out_ << "\n";
    return *this;
}

JsonWriter::JsonWriter(std::ostream &out) : out_(out) {}

void JsonWriter::before_value()
{
    // key() has already written the comma and indentation for the whole member, so its value only
    // clears the flag. Thus key("a"), number(1), key("b"), number(2) in an object give two lines,
    // "a": 1 with a comma and "b": 2.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (open_.empty())
        return;
    Level &level = open_.back();
    out_ << (level.empty ? "\n" : ",\n") << std::string(2 * open_.size(), ' ');
    level.empty = false;
}

JsonWriter &JsonWriter::object()
{
    // Must come before the push: the separator belongs to the level that holds this object, not to
    // the new one.
    before_value();
    out_ << "{";
    open_.push_back({false});
    return *this;
}

JsonWriter &JsonWriter::array()
{
    before_value();
    out_ << "[";
    open_.push_back({true});
    return *this;
}

JsonWriter &JsonWriter::end()
{
    Level level = open_.back();
    open_.pop_back();
    // A level that never got a value closes on the same line, as "{}" or "[]".
    if (!level.empty)
        out_ << "\n" << std::string(2 * open_.size(), ' ');
    out_ << (level.array ? "]" : "}");
    if (open_.empty())
        out_ << "\n";
    return *this;
}

JsonWriter &JsonWriter::key(std::string_view name)
{
    before_value();
    out_ << json_quoted(name) << ": ";
    after_key_ = true;
    return *this;
}

JsonWriter &JsonWriter::string(std::string_view text)
{
    before_value();
    out_ << json_quoted(text);
    return *this;
}

JsonWriter &JsonWriter::number(long long value)
{
    before_value();
    out_ << value;
    return *this;
}

JsonWriter &JsonWriter::decimal(std::string_view digits)
{
    // Neither quoted nor checked, so the digits must already form a JSON number.
    before_value();
    out_ << digits;
    return *this;
}

JsonWriter &JsonWriter::boolean(bool value)
{
    before_value();
    out_ << (value ? "true" : "false");
    return *this;
}

std::string json_quoted(std::string_view text)
{
    std::string out = "\"";
    utf8::for_each(text, [&](const utf8::Piece &piece) {
        char32_t c = piece.code;
        if (!piece.valid)
            out += byte_escape(c);
        else if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\b')
            out += "\\b";
        else if (c == '\f')
            out += "\\f";
        else if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029)
            out += u_escape(c);
        else
            out += piece.bytes;
    });
    return out + "\"";
}

TapWriter::TapWriter(std::ostream &out) : out_(out)
{
    out_ << "TAP version 13\n";
}

void TapWriter::plan(int tests)
{
    out_ << "1.." << tests << "\n";
}

void TapWriter::result(bool ok, std::string_view description, Directive directive,
                       std::string_view reason)
{
    // A block still open belongs to the previous result and must be closed before a new result
    // line.
    if (in_block_)
        end_block();
    // Counts up before writing, so the first result is 1, as the plan's "1..N" expects.
    out_ << (ok ? "ok " : "not ok ") << ++number_;
    if (!description.empty())
        out_ << " - " << tap_safe(description);
    if (directive != Directive::none)
        out_ << (directive == Directive::skip ? " # SKIP" : " # TODO")
             << (reason.empty() ? "" : " ") << tap_safe(reason);
    out_ << "\n";
}

void TapWriter::comment(std::string_view text)
{
    if (in_block_)
        end_block();
    out_ << "# " << tap_safe(text) << "\n";
}

void TapWriter::begin_block()
{
    // The first field opens the block, so a result without fields gets none.
    if (!in_block_)
        out_ << "  ---\n";
    in_block_ = true;
}

void TapWriter::field(std::string_view key, std::string_view text)
{
    begin_block();
    out_ << "  " << key << ": " << yaml_quoted(text) << "\n";
}

void TapWriter::field(std::string_view key, long long number)
{
    begin_block();
    out_ << "  " << key << ": " << number << "\n";
}

void TapWriter::field(std::string_view key, const std::vector<std::string> &texts)
{
    begin_block();
    // A bare key would read as null in YAML, so an empty list is written out as "[]".
    out_ << "  " << key << ":" << (texts.empty() ? " []" : "") << "\n";
    for (const std::string &text : texts)
        out_ << "    - " << yaml_quoted(text) << "\n";
}

void TapWriter::end_block()
{
    if (in_block_)
        out_ << "  ...\n";
    in_block_ = false;
}

std::string yaml_quoted(std::string_view text)
{
    std::string out = "\"";
    utf8::for_each(text, [&](const utf8::Piece &piece) {
        char32_t c = piece.code;
        // Indexed by the control code itself: 7 gives "a", 10 gives "n", 13 gives "r". A dot marks
        // a code with no letter, which falls through to "\x01" and the like.
        static const char c_escapes[] = "0......abtnvfr";
        if (!piece.valid)
            out += byte_escape(c);
        else if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (c < 14 && c_escapes[c] != '.')
            out += std::string("\\") + c_escapes[c];
        else if (c == 0x1b)
            out += "\\e";
        else if (c == 0x85)
            out += "\\N";
        else if (c == 0x2028)
            out += "\\L";
        else if (c == 0x2029)
            out += "\\P";
        else if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            out += x_escape(c);
        else if (noncharacter(c) || c == 0xfeff)
            out += u_escape(c);
        else
            out += piece.bytes;
    });
    return out + "\"";
}

CsvWriter::CsvWriter(std::ostream &out) : out_(out) {}

void CsvWriter::separate()
{
    // Tracks cells, not characters: an empty first cell still counts, so the next one gets its
    // comma.
    if (!row_empty_)
        out_ << ",";
    row_empty_ = false;
}

CsvWriter &CsvWriter::cell(std::string_view text)
{
    separate();
    std::string kept;
    utf8::for_each(text, [&](const utf8::Piece &piece) {
        bool line = piece.code == '\t' || piece.code == '\n' || piece.code == '\r';
        if (piece.valid && (line || !utf8::control(piece.code)))
            kept += piece.bytes;
        else
            kept += utf8::visible(piece.bytes);
    });
    // Done before quoting, so the apostrophe lands inside the quotes: =A1,"x" becomes
    // "'=A1,""x""". A text cell "-5" becomes '-5.
    if (!kept.empty() && std::string_view("=+-@\t\r").find(kept[0]) != std::string_view::npos)
        kept.insert(0, "'");
    if (kept.find_first_of(",\"\r\n") == std::string::npos) {
        out_ << kept;
        return *this;
    }
    out_ << '"';
    for (char c : kept)
        out_ << (c == '"' ? "\"\"" : std::string(1, c));
    out_ << '"';
    return *this;
}

CsvWriter &CsvWriter::cell(long long number)
{
    separate();
    // Numbers bypass the apostrophe, so -5 stays a number to a spreadsheet.
    out_ << number;
    return *this;
}

void CsvWriter::end_row()
{
    out_ << "\r\n";
    row_empty_ = true;
}

} // namespace provjeri
