#include "JsonLine.h"

#include <utility>

namespace quelvar::test {

namespace {

using Json = nlohmann::json;

// Builds the object from the library's parse events (its SAX interface), one level deep,
// refusing a name given twice and every value that is not a string or an integer.
class FlatObjectBuilder {
public:
    explicit FlatObjectBuilder(std::string& error) : m_error(error) {}

    Json TakeObject() { return std::move(m_object); }

    bool null() { return Refuse("null"); }
    bool boolean(bool) { return Refuse("a boolean"); }
    bool number_integer(Json::number_integer_t value) { return Member(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return Member(value); }
    bool number_float(Json::number_float_t, const Json::string_t& text) {
        return Refuse("the number " + text);
    }
    bool string(Json::string_t& value) { return Member(std::move(value)); }
    bool binary(Json::binary_t&) { return Refuse("binary data"); }
    bool start_object(std::size_t) {
        if (m_opened)
            return Fail("an object inside the object");
        m_opened = true;
        return true;
    }
    bool key(Json::string_t& name) {
        if (m_object.contains(name))
            return Fail("name given twice: " + name);
        m_name = std::move(name);
        return true;
    }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return Refuse("an array"); }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const Json::exception& exception) {
        return Fail(exception.what());
    }

private:
    bool Member(Json value) {
        if (!m_opened)
            return Fail("no object");
        m_object[m_name] = std::move(value);
        return true;
    }
    bool Refuse(const std::string& what) {
        return Fail(m_opened ? "neither a string nor an integer: " + what : "no object");
    }
    bool Fail(std::string reason) {
        m_error = std::move(reason);
        return false;
    }

    std::string& m_error;
    Json m_object = Json::object();
    std::string m_name;
    bool m_opened = false;
};

} // namespace

std::optional<nlohmann::json> ParseJsonObjectLine(std::string_view line, std::string& error) {
    // The library skips a byte order mark at the start and takes a raw NUL byte for the end
    // of the text, so "{}\0junk" would pass; neither byte sequence is in a valid line.
    if (line.starts_with("\xEF\xBB\xBF")) {
        error = "byte order mark";
        return std::nullopt;
    }
    if (line.find('\0') != std::string_view::npos) {
        error = "raw NUL byte";
        return std::nullopt;
    }
    FlatObjectBuilder builder(error);
    if (!Json::sax_parse(line.begin(), line.end(), &builder))
        return std::nullopt;
    return builder.TakeObject();
}

} // namespace quelvar::test
