/*
 * Turns the map of typed values into JSON text and back. Writing assembles the text by hand, one
 * entry per key, and takes the JSON library only for quoting strings. Reading lets the library
 * parse the whole text, checks the root and its format version, then passes each entry to a
 * Reader, which picks the decoding by the entry's kind name and reports a fault as
 * ExceptionDamagedFile. One table of kind names serves both directions, so a kind must be in it to
 * be written under its name and read again.
 */
#include "ara/per/detail/file_format.h"

#include "ara/per/detail/kvs_type_access.h"
#include "ara/per/exceptions.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <type_traits>

namespace ara::per::detail {

namespace {

using Json = nlohmann::json;

constexpr std::uint64_t kFormatVersion = 1;
constexpr const char* kFormatVersionMember = "formatVersion";
constexpr const char* kValuesMember = "values";
constexpr const char* kTypeMember = "type";
constexpr const char* kValueMember = "value";
constexpr const char* kNan = "nan";
constexpr const char* kInfinity = "inf";
constexpr const char* kNegativeInfinity = "-inf";
constexpr char kHexDigits[] = "0123456789abcdef";

// The kind names of the file.
struct KindName {
    KvsType::Type type;
    const char* name;
};
// A new kind needs an entry here, a case in Reader::decode and a form in valueText that decode
// accepts.
constexpr KindName kKindNames[] = {
    {KvsType::kBoolean, "bool"},   {KvsType::kUInt8, "uint8"},   {KvsType::kUInt16, "uint16"},
    {KvsType::kUInt32, "uint32"},  {KvsType::kUInt64, "uint64"}, {KvsType::kDouble, "double"},
    {KvsType::kString, "string"},  {KvsType::kBinary, "binary"},
};

// A JSON string literal; throws Json::type_error for text that is not UTF-8.
std::string quoted(const std::string& text)
{
    return Json(text).dump();
}

// JSON has no literals for NaN and the infinities, so they are stored as strings, which
// doubleValue turns back. Finite values get 17 significant digits, enough for a double to read
// back exactly: 0.1 becomes 0.10000000000000001, and 1.0 comes out as "1" and is then completed to
// "1.0".
std::string doubleText(double v)
{
    if (std::isnan(v)) {
        return quoted(kNan);
    }
    if (std::isinf(v)) {
        return quoted(v > 0 ? kInfinity : kNegativeInfinity);
    }
    // The longest result has 24 characters (sign, 17 digits, point, exponent such as e-308), so
    // to_chars cannot run out of room and its error code is not looked at. It writes no
    // terminating zero, hence the string built from the two pointers.
    char buf[40];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17).ptr;
    std::string text(buf, end);
    // Keeps the number a JSON float, so that -0.0 stays negative when read back.
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string hexText(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    // Two digits for each byte plus the two quotes.
    text.reserve(bytes.size() * 2 + 2);
    text += '"';
    for (const auto b : bytes) {
        // The upper half of the byte goes first, the order binaryValue relies on: 0x3c gives "3c".
        text += kHexDigits[b >> 4];
        text += kHexDigits[b & 0x0f];
    }
    text += '"';
    return text;
}

std::string valueText(const KvsType& value)
{
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                throw ExceptionLogicError("an empty value cannot be stored");
            } else if constexpr (std::is_same_v<T, bool>) {
                // Needs its own branch before the last one, as std::to_string(true) would give 1,
                // which decode refuses for a boolean.
                return v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, double>) {
                return doubleText(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return quoted(v);
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                return hexText(v);
            } else {
                // A std::uint8_t is promoted to int here, so 65 is written as the digits 65 and
                // not as the letter A.
                return std::to_string(v);
            }
        },
        KvsTypeAccess::value(value));
}

std::string keyText(const std::string& key)
{
    try {
        return quoted(key);
    } catch (const Json::type_error&) {
        // The message leaves the key out, since quoting it is just what failed.
        throw ExceptionLogicError("key is not UTF-8 text");
    }
}

// Reading ---------------------------------------------------------------------------------------

class Reader {
public:
    explicit Reader(const std::string& fileName) : m_fileName(fileName) {}

    [[noreturn]] void fail(const std::string& fault) const { throw ExceptionDamagedFile(m_fileName + ": " + fault); }

    [[noreturn]] void failKey(const std::string& key, const std::string& fault) const
    {
        fail("key " + quoted(key) + ": " + fault);
    }

    // Refuses an object with a member outside `names`, so that nothing in the file is dropped
    // silently. `key` is the entry the object belongs to, or null for the root, and decides
    // whether the fault names a key.
    void onlyMembers(const Json& object, std::initializer_list<const char*> names, const std::string* key) const
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool known = false;
            for (const char* n : names) {
                known = known || it.key() == n;
            }
            if (!known) {
                const std::string fault = "unexpected member " + quoted(it.key());
                key ? failKey(*key, fault) : fail(fault);
            }
        }
    }

    // Checks the entry's shape before its content: object, no foreign members, a type that is a
    // string, a value that is there. The later steps depend on this order, as get_ref needs the
    // type to be a string and decode needs a value to look at.
    KvsType value(const std::string& key, const Json& entry) const
    {
        if (!entry.is_object()) {
            failKey(key, "not an object with a type and a value");
        }
        onlyMembers(entry, {kTypeMember, kValueMember}, &key);
        const auto type = entry.find(kTypeMember);
        if (type == entry.end() || !type->is_string()) {
            failKey(key, "no type");
        }
        const auto v = entry.find(kValueMember);
        if (v == entry.end()) {
            failKey(key, "no value");
        }
        const auto& name = type->get_ref<const std::string&>();
        for (const auto& k : kKindNames) {
            if (name == k.name) {
                return decode(key, k.type, *v);
            }
        }
        failKey(key, "unknown type " + quoted(name));
    }

private:
    // Each case checks the JSON kind before it converts, so a mismatch becomes a fault naming the
    // key instead of an exception of the JSON library.
    KvsType decode(const std::string& key, KvsType::Type type, const Json& v) const
    {
        switch (type) {
        case KvsType::kBoolean:
            if (!v.is_boolean()) {
                failKey(key, "value is not true or false");
            }
            return KvsType(v.get<bool>());
        case KvsType::kUInt8:
            return KvsType(unsignedValue<std::uint8_t>(key, type, v));
        case KvsType::kUInt16:
            return KvsType(unsignedValue<std::uint16_t>(key, type, v));
        case KvsType::kUInt32:
            return KvsType(unsignedValue<std::uint32_t>(key, type, v));
        case KvsType::kUInt64:
            return KvsType(unsignedValue<std::uint64_t>(key, type, v));
        case KvsType::kDouble:
            return KvsType(doubleValue(key, v));
        case KvsType::kString:
            if (!v.is_string()) {
                failKey(key, "value is not a string");
            }
            return KvsType(v.get<std::string>());
        case KvsType::kBinary:
            return binaryValue(key, v);
        default:
            break;
        }
        // Does not return, which is why the function may end without a value after the switch.
        failKey(key, "unknown type");
    }

    template <typename T>
    T unsignedValue(const std::string& key, KvsType::Type type, const Json& v) const
    {
        if (!v.is_number()) {
            failKey(key, "value is not a number");
        }
        // The parser marks only whole numbers without a sign that fit 64 bits as unsigned, so -1
        // and 5.0 stop at the first test. The limit is compared in 64 bits before the cast: for
        // uint8, 300 is refused here, while casting it first would give 44.
        if (!v.is_number_unsigned() || v.get<std::uint64_t>() > std::numeric_limits<T>::max()) {
            failKey(key, "value " + v.dump() + " outside the range of " + kindName(type));
        }
        return static_cast<T>(v.get<std::uint64_t>());
    }

    double doubleValue(const std::string& key, const Json& v) const
    {
        // Whole numbers are accepted too: 3 reads as 3.0. The three string spellings below must
        // match exactly, including case.
        if (v.is_number()) {
            return v.get<double>();
        }
        if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            if (s == kNan) {
                return std::numeric_limits<double>::quiet_NaN();
            }
            if (s == kInfinity) {
                return std::numeric_limits<double>::infinity();
            }
            if (s == kNegativeInfinity) {
                return -std::numeric_limits<double>::infinity();
            }
        }
        failKey(key, "value is not a number, \"nan\", \"inf\" or \"-inf\"");
    }

    KvsType binaryValue(const std::string& key, const Json& v) const
    {
        if (!v.is_string()) {
            failKey(key, "value is not a string of hex digits");
        }
        const auto& s = v.get_ref<const std::string&>();
        // Checked before the loop, since the buffer has half as many bytes as there are digits and
        // a last odd digit would index past its end.
        if (s.size() % 2 != 0) {
            failKey(key, "odd number of hex digits (" + std::to_string(s.size()) + ")");
        }
        std::vector<std::uint8_t> bytes(s.size() / 2);
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Capital digits are accepted as well, although hexText writes small ones.
            const int d = hexDigit(s[i]);
            if (d < 0) {
                failKey(key, "not a hex digit at position " + std::to_string(i));
            }
            // Two digits share the byte i / 2, which starts at zero. For "3c", i = 0 stores 3,
            // then i = 1 shifts it to 0x30 and adds 12, giving 0x3c.
            bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] << 4 | d);
        }
        return KvsType(bytes.data(), bytes.size());
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    // A reference, not a copy: the string must outlive the Reader. In readStorageText it does, as
    // the Reader is local to the call that receives the name.
    const std::string& m_fileName;
};

/// The first key that an object of the text holds twice; nothing when there is none.
std::optional<std::string> duplicateKey(std::string_view text)
{
    // One set of keys for each object still open, innermost last. A key counts as a duplicate only
    // within its own object, so "type" may occur in every entry. A parsed Json object holds each
    // key once, so repetition can be seen only while parsing.
    std::vector<std::set<std::string>> objects;
    std::optional<std::string> duplicate;
    const Json::parser_callback_t seen = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            objects.emplace_back();
        } else if (event == Json::parse_event_t::object_end && !objects.empty()) {
            // Leaving an object drops its keys, and the enclosing object's set is the last one
            // again.
            objects.pop_back();
        } else if (event == Json::parse_event_t::key && !objects.empty() && !duplicate &&
                   !objects.back().insert(parsed.get<std::string>()).second) {
            duplicate = parsed.get<std::string>();
        }
        // True keeps the element; false would make the parser discard it.
        return true;
    };
    try {
        const Json parsed = Json::parse(text.begin(), text.end(), seen);
        static_cast<void>(parsed);
    } catch (const Json::exception&) {
        // the text's faults are named by the reading itself
    }
    return duplicate;
}

}  // namespace

const char* kindName(KvsType::Type type)
{
    for (const auto& k : kKindNames) {
        if (k.type == type) {
            return k.name;
        }
    }
    return "none";
}

// Encodes the key and a text value with the helpers that writing uses, so that unsuitable text is
// refused when the value is set and not later during a save.
void checkStorable(const std::string& key, const KvsType& value)
{
    // Called only for its exception. It comes first because the messages below quote the key.
    keyText(key);
    if (value.GetStatus() != KvsType::kSuccess) {
        throw ExceptionLogicError("an empty value cannot be stored under " + keyText(key));
    }
    if (value.GetType() == KvsType::kString) {
        try {
            quoted(std::get<std::string>(KvsTypeAccess::value(value)));
        } catch (const Json::type_error&) {
            throw ExceptionLogicError("text of " + keyText(key) + " is not UTF-8");
        }
    }
}

// The map is sorted by key, so equal values give equal text. One boolean under "a" becomes the
// line "a": {"type": "bool", "value": true} inside the "values" object.
std::string writeStorageText(const Values& values)
{
    std::string text = "{\n  \"";
    text += kFormatVersionMember;
    text += "\": " + std::to_string(kFormatVersion) + ",\n  \"";
    text += kValuesMember;
    text += "\": {";
    // Put before each entry instead of after it, so the last entry gets no trailing comma.
    const char* separator = "\n";
    for (const auto& [key, value] : values) {
        text += separator;
        text += "    " + keyText(key) + ": {\"" + kTypeMember + "\": \"" + kindName(value.GetType()) + "\", \"" +
                kValueMember + "\": " + valueText(value) + "}";
        separator = ",\n";
    }
    // An empty map closes the brace on the same line, as "values": {}.
    text += values.empty() ? "}\n}\n" : "\n  }\n}\n";
    return text;
}

Values readStorageText(std::string_view text, const std::string& fileName, std::vector<std::string>* refused)
{
    const Reader reader(fileName);
    Json root;
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        reader.fail("byte " + std::to_string(e.byte) + ": not valid JSON (" + e.what() + ")");
    } catch (const Json::exception& e) {
        // A number beyond the range of a double.
        reader.fail(std::string("not valid JSON (") + e.what() + ")");
    }
    if (!root.is_object()) {
        reader.fail("not a JSON object");
    }
    reader.onlyMembers(root, {kFormatVersionMember, kValuesMember}, nullptr);
    const auto version = root.find(kFormatVersionMember);
    if (version == root.end()) {
        reader.fail("no format version");
    }
    // The kind is tested before the number is fetched, so a version given as a string or as 1.0 is
    // reported as unsupported.
    if (!version->is_number_unsigned() || version->get<std::uint64_t>() != kFormatVersion) {
        reader.fail("unsupported format version " + version->dump());
    }
    const auto entries = root.find(kValuesMember);
    if (entries == root.end() || !entries->is_object()) {
        reader.fail("no object of values");
    }
    // Strict reading only, at the cost of a second parse. It covers the whole text, so a member
    // repeated in the root or inside an entry is found as well as a repeated key.
    if (refused == nullptr) {
        if (const auto duplicate = duplicateKey(text)) {
            reader.failKey(*duplicate, "given twice");
        }
    }
    Values values;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        // Without a list for the faults, the first bad entry ends the reading with its exception.
        if (refused == nullptr) {
            values.emplace(it.key(), reader.value(it.key(), it.value()));
            continue;
        }
        try {
            values.emplace(it.key(), reader.value(it.key(), it.value()));
        } catch (const ExceptionDamagedFile& e) {
            // The text already names the file and the key, so the caller can log it as it is.
            refused->push_back(e.what());
        }
    }
    return values;
}

}  // namespace ara::per::detail
