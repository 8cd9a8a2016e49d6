#pragma once

// Builds the small JSON objects the gateway publishes, without a JSON library:
//   JsonText json; json.field("connected", true).field("robot_state", 3); json.text()
// Numbers are written in the C locale; a value that is not finite becomes null.

#include <cstdint>
#include <string>

namespace gateway {

class JsonText {
public:
    JsonText& field(const char* key, bool value);
    JsonText& field(const char* key, int64_t value);
    JsonText& field(const char* key, int value) { return field(key, static_cast<int64_t>(value)); }
    JsonText& field(const char* key, double value);
    JsonText& field(const char* key, const std::string& value);
    JsonText& field(const char* key, const char* value) { return field(key, std::string(value)); }
    JsonText& array(const char* key, const double* values, int count);
    // A value that is already JSON text (an object, or null).
    JsonText& raw(const char* key, const std::string& json);
    JsonText& null(const char* key) { return raw(key, "null"); }

    std::string text() const { return m_body + "}"; }

    static std::string quoted(const std::string& text);
    static std::string number(double value);

private:
    void key(const char* name);
    std::string m_body = "{";
};

}  // namespace gateway
