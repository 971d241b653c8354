#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json_text.h"

// The preferences file must stay byte for byte what the library would write, so that older
// and newer versions read it alike and unchanged values give unchanged files.
TEST(JsonText, WritesWhatTheLibraryWrites) {
    std::string everyControl;
    for (int c = 0; c < 0x20; ++c) {
        everyControl += static_cast<char>(c);
    }
    const std::string cases[] = {
        "",
        "plain",
        everyControl,
        "quote \" backslash \\ slash / delete \x7f",
        "[{\"id\":\"a\",\"title\":\"x\\ny\"}]",
        "\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa",
        "\"\"\\\\\n\n",
    };
    for (const std::string& text : cases) {
        std::string out = "prefix";
        JsonText::append(out, text);
        EXPECT_EQ(out, "prefix" + nlohmann::ordered_json(text).dump()) << text;
    }
}
