#include "session/DocumentReader.h"

#include <cstdint>
#include <cstdio>
#include <vector>

using nlohmann::json;

namespace
{
// A document builder for nlohmann's SAX interface that refuses depth, oversized declarations and
// repeated keys as they are met. The library's own builder recurses nowhere either, but its
// CBOR reader descends once per opened container, so the limit has to act on the way in.
class BoundedBuilder
{
public:
    BoundedBuilder(json& root, size_t inputBytes) : root(root), inputBytes(inputBytes) {}

    std::string error; // the first fault met, or empty

    bool null() { return Value(nullptr); }
    bool boolean(bool value) { return Value(value); }
    bool number_integer(json::number_integer_t value) { return Value(value); }
    bool number_unsigned(json::number_unsigned_t value) { return Value(value); }
    bool number_float(json::number_float_t value, const std::string&) { return Value(value); }
    bool string(std::string& value) { return Value(std::move(value)); }
    bool binary(json::binary_t& value) { return Value(std::move(value)); }

    bool start_object(size_t declared) { return Open(json::object(), declared); }
    bool end_object() { return Close(); }
    bool start_array(size_t declared) { return Open(json::array(), declared); }
    bool end_array() { return Close(); }

    bool key(std::string& name)
    {
        json& object = *stack.back();
        if (object.contains(name))
            return Fail("the key \"" + PrintableKey(name) + "\" appears twice in one object");
        pendingKey = &object[name];
        return true;
    }

    bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception&)
    {
        if (error.empty())
            error = position >= inputBytes ? "truncated: the file ends inside a value"
                                           : "damaged at byte " + std::to_string(position) +
                                                 " (or another kind of file)";
        return false;
    }

private:
    json& root;
    size_t inputBytes;
    std::vector<json*> stack; // the open arrays and objects, outermost first
    json* pendingKey = nullptr;

    bool Fail(std::string text)
    {
        if (error.empty())
            error = std::move(text);
        return false;
    }

    json* Place(json&& value)
    {
        if (stack.empty())
        {
            root = std::move(value);
            return &root;
        }
        json& parent = *stack.back();
        if (parent.is_array())
        {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *pendingKey = std::move(value);
        return pendingKey;
    }

    template <typename Value_> bool Value(Value_&& value)
    {
        Place(json(std::forward<Value_>(value)));
        return true;
    }

    bool Open(json&& container, size_t declared)
    {
        if (stack.size() >= static_cast<size_t>(kMaxDocumentDepth))
            return Fail("nested deeper than " + std::to_string(kMaxDocumentDepth) + " levels");
        // Every entry takes at least one byte, so a larger count can only be a damaged header;
        // it is refused before anything is made for it. (-1 stands for "not declared".)
        if (declared != static_cast<size_t>(-1) && declared > inputBytes)
            return Fail("truncated or damaged: a list declares " + std::to_string(declared) +
                        " entries, more than the file's " + std::to_string(inputBytes) + " bytes");
        stack.push_back(Place(std::move(container)));
        return true;
    }

    bool Close()
    {
        stack.pop_back();
        return true;
    }
};

// Reads bytes of format through the bounded builder into document, which changes only on
// success; a fault reads "not a readable <what>: <the fault>". Strict: bytes after the one item
// are a fault, as is any CBOR tag.
std::string Parse(std::string_view bytes, json::input_format_t format, const char* what, json& document)
{
    json read;
    BoundedBuilder builder(read, bytes.size());
    bool parsed = false;
    try
    {
        parsed = json::sax_parse(bytes.begin(), bytes.end(), &builder, format, true, false);
    }
    catch (const std::exception&)
    {
        parsed = false;
    }
    if (!parsed || !builder.error.empty())
        return std::string("not a readable ") + what + ": " +
               (builder.error.empty() ? "damaged (or another kind of file)" : builder.error);
    document = std::move(read);
    return "";
}
} // namespace

std::string PrintableKey(std::string_view text)
{
    constexpr size_t kShown = 40;
    std::string shown;
    for (const char c : text.substr(0, kShown))
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '"')
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        }
        else
            shown += c;
    }
    return text.size() > kShown ? shown + "..." : shown;
}

std::string ParseJsonDocument(std::string_view bytes, json& document)
{
    // The library's JSON reader takes a NUL byte for the end of the text, so whatever follows one
    // would pass unread; no JSON text holds one.
    if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        return "a NUL byte at byte " + std::to_string(nul) + ": not a JSON text";
    return Parse(bytes, json::input_format_t::json, "JSON text", document);
}

std::string ParseCborDocument(std::string_view bytes, json& document)
{
    return Parse(bytes, json::input_format_t::cbor, "CBOR item", document);
}
