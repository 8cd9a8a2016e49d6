/*
 * Appends JSON members to a growing text that starts as "{". Each field, array or raw call writes
 * a comma when one is needed, then the quoted key and its value. text() adds the closing brace
 * without changing the builder, so it can be called more than once.
 */
#include "JsonText.h"

#include <cmath>
#include <cstdio>

namespace gateway {

std::string JsonText::quoted(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                    out += escaped;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

// Keeps six significant digits: 3.14159265 gives "3.14159" and 1234567 gives "1.23457e+06". NaN
// and the infinities become null.
std::string JsonText::number(double value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", value);
    return text;
}

void JsonText::key(const char* name) {
    // A body longer than "{" already holds a member, so a comma goes before the next key.
    if (m_body.size() > 1) m_body += ",";
    m_body += quoted(name);
    m_body += ":";
}

JsonText& JsonText::field(const char* name, bool value) {
    key(name);
    m_body += value ? "true" : "false";
    return *this;
}

JsonText& JsonText::field(const char* name, int64_t value) {
    key(name);
    m_body += std::to_string(value);
    return *this;
}

JsonText& JsonText::field(const char* name, double value) {
    key(name);
    m_body += number(value);
    return *this;
}

JsonText& JsonText::field(const char* name, const std::string& value) {
    key(name);
    m_body += quoted(value);
    return *this;
}

JsonText& JsonText::array(const char* name, const double* values, int count) {
    key(name);
    m_body += "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0) m_body += ",";
        m_body += number(values[i]);
    }
    m_body += "]";
    return *this;
}

// The json text is inserted unchecked, so it must already be a complete JSON value.
JsonText& JsonText::raw(const char* name, const std::string& json) {
    key(name);
    m_body += json;
    return *this;
}

}  // namespace gateway
