// The JSON the gateway publishes carries the controller's own texts (event
// contents), which are untrusted: every text must come out as one valid JSON
// string, and numbers a JSON reader accepts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "JsonText.h"

namespace {

using gateway::JsonText;

TEST(JsonText, EscapesEveryTextIntoOneJsonString) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"say \"stop\"", "\"say \\\"stop\\\"\""},
        {"C:\\arm", "\"C:\\\\arm\""},
        {"two\nlines\r\tend", "\"two\\nlines\\r\\tend\""},
        {std::string("nul\0and\x01\x1f", 9), "\"nul\\u0000and\\u0001\\u001f\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonText::quoted(c.text), c.json);
    }
}

TEST(JsonText, WritesNumbersAJsonReaderTakesAndNullForTheRest) {
    struct Case {
        double value;
        const char* json;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.5, "-0.5"},
        {1.2345678, "1.23457"},
        {1e-9, "1e-09"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonText::number(c.value), c.json) << c.value;
    }
    const double joints[3] = {0.1, std::nan(""), -2};
    EXPECT_EQ(JsonText().field("ok", true).field("n", 7).array("j", joints, 3).null("e").field("t", "x").text(),
              "{\"ok\":true,\"n\":7,\"j\":[0.1,null,-2],\"e\":null,\"t\":\"x\"}");
}

}  // namespace
