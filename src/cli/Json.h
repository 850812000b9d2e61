// A JSON document for scripts (RFC 8259), written as it is built, indented by two spaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class JsonWriter
{
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next member of the object being written.
    void Key(const std::string& name);
    // Text in the program's encoding (Console.h), written as UTF-8.
    void String(const std::string& text);
    void Number(std::int64_t value);
    void Number(double value);
    void Bool(bool value);
    void Null();
    // A value, or null when there is none.
    template <class T> void Optional(const std::optional<T>& value)
    {
        if (value)
            Value(*value);
        else
            Null();
    }

    // The document so far; whole once every object and array has ended.
    const std::string& Text() const { return m_text; }

private:
    void Value(const std::string& v) { String(v); }
    void Value(std::int64_t v) { Number(v); }
    void Value(double v) { Number(v); }
    void Value(bool v) { Bool(v); }
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);

    std::string m_text;
    // Per open object or array: whether it has a member yet.
    std::vector<bool> m_hasMembers;
    bool m_afterKey = false;
};
