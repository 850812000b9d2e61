/*
 * Checks the exact text that JsonWriter builds, first for single strings and then for a nested
 * document. Each case starts a new writer, feeds it in document order and compares the whole of
 * Text(), so layout counts as much as content.
 */
#include "cli/Json.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonWriter, AnyNameBecomesAValidString)
{
    // Each byte that belongs to no valid character becomes one U+FFFD: the cut E6 97 gives two,
    // and so does C0 AF.
    const std::pair<std::string, std::string> cases[] = {
        {"20140217 - 221959.Tvl", R"("20140217 - 221959.Tvl")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"line\nbreak\ttab\x01", R"("line\nbreak\ttab\u0001")"},
        {"a\xC3\xA7\xC3\xA3o \xE6\x97\xA5", "\"a\xC3\xA7\xC3\xA3o \xE6\x97\xA5\""}, // UTF-8 as is
        // Bytes that are no UTF-8: a lone Latin-1 byte, a cut character, an overlong slash.
        {"caf\xE9 \xE6\x97 \xC0\xAF", "\"caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD "
                                      "\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& [text, json] : cases) {
        JsonWriter w;
        w.String(text);
        EXPECT_EQ(w.Text(), json);
    }
}

TEST(JsonWriter, NestsWithCommasAndNulls)
{
    JsonWriter w;
    w.BeginObject();
    w.Key("a");
    w.BeginArray();
    w.Number(std::int64_t{1});
    // An empty optional still takes its place in the array, as null.
    w.Optional(std::optional<double>{});
    w.EndArray();
    w.Key("b");
    w.BeginArray();
    w.EndArray();
    w.Key("c");
    w.Number(0.25);
    w.EndObject();
    // An empty array stays on its key's line, and a line break ends the document.
    EXPECT_EQ(w.Text(), "{\n  \"a\": [\n    1,\n    null\n  ],\n  \"b\": [],\n  \"c\": 0.25\n}\n");
}

} // namespace
