/*
 * Keeps string settings in a text file that is read afresh on each call, so no state but the
 * file's path lives in the store. Reading parses the text into a list of keys with their values
 * and looks the wanted one up. Changing goes through Modify, which takes the lock, loads, applies
 * a callback and writes the whole text back. Parsing is strict: one malformed line makes the whole
 * document unreadable, and then neither a read nor a change goes ahead.
 */
#include "platform/RegistryStore.h"

#include "platform/FileLock.h"
#include "platform/FileUtil.h"
#include "platform/Text.h"
#include "platform/XdgDirs.h"

#include <cstdlib>
#include <functional>
#include <vector>

namespace qm::platform {

namespace {

struct Value {
    std::string name;
    std::string data;
};

// Values stay in file order, and so do the keys in a Document; lookups are linear and take the
// first match.
struct Key {
    std::string path; // hive name, then the key path, separated by '\'
    std::vector<Value> values;
};

using Document = std::vector<Key>;

std::string_view HiveName(Hive hive) {
    return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// "HIVE\a\b" with empty segments dropped; empty when a segment holds a control byte.
std::optional<std::string> FullKeyPath(Hive hive, std::string_view keyPath) {
    // Splits at backslashes and joins the segments again under the hive name, so that different
    // spellings reach the same key: "\SOFTWARE\\Quillmark\" in LocalMachine gives
    // "HKEY_LOCAL_MACHINE\SOFTWARE\Quillmark". Control bytes are refused because key paths are
    // written without escaping, and a line feed would break the "[...]" line in two.
    std::string path(HiveName(hive));
    size_t start = 0;
    // The test is <= so that an empty rest after a final backslash is still a valid substr; start
    // then becomes size + 1 and ends the loop.
    while (start <= keyPath.size()) {
        size_t end = keyPath.find('\\', start);
        if (end == std::string_view::npos) end = keyPath.size();
        const std::string_view segment = keyPath.substr(start, end - start);
        for (char c : segment)
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
        if (!segment.empty()) path.append("\\").append(segment);
        start = end + 1;
    }
    return path;
}

// The inverse of Unquote. Line feeds are escaped, so a value always fits on one line, which
// ParseDocument relies on. Bytes from 0x80 up are written as they are, which keeps UTF-8 text
// readable.
std::string Quote(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char ch : s) {
        // Unsigned, because the shift below must give an index of 0 to 15; byte 0x1B becomes \x1B
        // by the digits 1 and 11.
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

// Reads a quoted string at the front of s and removes it from s.
std::optional<std::string> Unquote(std::string_view& s) {
    if (s.empty() || s.front() != '"') return std::nullopt;
    std::string out;
    size_t i = 1;
    for (; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i >= s.size()) return std::nullopt;
        switch (s[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // i stands on the 'x', so both digits must lie at i + 1 and i + 2. "1B" is parsed as
            // "0x1B" and gives the byte 27.
            if (i + 2 >= s.size()) return std::nullopt;
            const auto code = ParseInt("0x" + std::string(s.substr(i + 1, 2)));
            if (!code || *code < 0) return std::nullopt;
            out += static_cast<char>(*code);
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    if (i >= s.size()) return std::nullopt;
    s.remove_prefix(i + 1);
    return out;
}

// Empty on the first line that is not blank, a comment, a key or a value. An empty text is a valid
// document without keys.
std::optional<Document> ParseDocument(std::string_view text) {
    Document doc;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // Trimming also takes off a carriage return, so files with CRLF line ends parse too.
        std::string_view line = TrimView(text.substr(start, end - start));
        start = end + 1;
        // Comment lines are not stored, so the next rewrite of the file leaves them out.
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return std::nullopt;
            doc.push_back(Key{std::string(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        // A value belongs to the last key line above it, so one that comes before any key is an
        // error.
        if (doc.empty()) return std::nullopt;
        auto name = Unquote(line);
        // The '=' must follow the name's closing quote directly, with no blanks on either side,
        // just as FormatDocument writes it.
        if (!name || line.empty() || line.front() != '=') return std::nullopt;
        line.remove_prefix(1);
        auto data = Unquote(line);
        if (!data || !line.empty()) return std::nullopt;
        doc.back().values.push_back(Value{std::move(*name), std::move(*data)});
    }
    return doc;
}

std::string FormatDocument(const Document& doc) {
    std::string text;
    for (const auto& key : doc) {
        if (!text.empty()) text += "\n";
        text += "[" + key.path + "]\n";
        for (const auto& value : key.values)
            text += Quote(value.name) + "=" + Quote(value.data) + "\n";
    }
    return text;
}

Key* FindKey(Document& doc, std::string_view path) {
    for (auto& key : doc)
        if (EqualsNoCase(key.path, path)) return &key;
    return nullptr;
}

Value* FindValue(Key& key, std::string_view name) {
    for (auto& value : key.values)
        if (EqualsNoCase(value.name, name)) return &value;
    return nullptr;
}

// Keeps two cases apart: a missing file is an empty document that may be filled and stored, while
// an unreadable or malformed one gives no document, so that Modify leaves it alone.
std::optional<Document> LoadDocument(const std::filesystem::path& file) {
    try {
        const auto text = ReadFileIfExists(file);
        return text ? ParseDocument(*text) : Document{};
    } catch (const FileError&) {
        return std::nullopt;
    }
}

// Runs change on the document under the writers' lock and stores the result.
bool Modify(const std::filesystem::path& file, const std::function<bool(Document&)>& change) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The lock is on a sibling file because the data file itself is replaced by each write. It is
    // held until the function returns, so that load, change and write form one step among writers.
    const FileLock lock(file.string() + ".lock");
    if (!lock.Held()) return false;
    auto doc = LoadDocument(file);
    if (!doc) return false;
    if (!change(*doc)) return true; // nothing to change
    try {
        WriteFileAtomically(file, FormatDocument(*doc));
        return true;
    } catch (const FileError&) {
        return false;
    }
}

} // namespace

RegistryStore::RegistryStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path RegistryStore::DefaultPath() {
    // A variable that is set but empty counts as unset.
    if (const char* own = std::getenv("QUILLMARK_REGISTRY"); own && *own) return own;
    return XdgConfigHome() / "quillmark" / "registry.reg";
}

std::optional<std::string> RegistryStore::Read(Hive hive, std::string_view keyPath,
                                               std::string_view name) const {
    const auto path = FullKeyPath(hive, keyPath);
    // No lock is taken here: writers replace the file atomically, so a reader meets either the old
    // text or the new one.
    auto doc = LoadDocument(file_);
    if (!path || !doc) return std::nullopt;
    Key* key = FindKey(*doc, *path);
    if (!key) return std::nullopt;
    const Value* value = FindValue(*key, name);
    return value ? std::optional<std::string>(value->data) : std::nullopt;
}

bool RegistryStore::Write(Hive hive, std::string_view keyPath, std::string_view name,
                          std::string_view value) {
    const auto path = FullKeyPath(hive, keyPath);
    if (!path) return false;
    return Modify(file_, [&](Document& doc) {
        Key* key = FindKey(doc, *path);
        // emplace_back may move the other keys, so the pointer is taken from its result and no
        // earlier one is used afterwards.
        if (!key) key = &doc.emplace_back(Key{*path, {}});
        // An existing value keeps the spelling of its name and only gets new data.
        if (Value* existing = FindValue(*key, name))
            existing->data = value;
        else
            key->values.push_back(Value{std::string(name), std::string(value)});
        return true;
    });
}

bool RegistryStore::DeleteValue(Hive hive, std::string_view keyPath, std::string_view name) {
    const auto path = FullKeyPath(hive, keyPath);
    if (!path) return false;
    return Modify(file_, [&](Document& doc) {
        Key* key = FindKey(doc, *path);
        if (!key) return false;
        const auto before = key->values.size();
        // Removes all values of that name, also duplicates in a file edited by hand. When none was
        // there, the false below spares the write and DeleteValue still reports success.
        std::erase_if(key->values, [&](const Value& v) { return EqualsNoCase(v.name, name); });
        return key->values.size() != before;
    });
}

} // namespace qm::platform
