// The public C header held against the two refusal tables of CapiCallTables.h:
// every rs_* function that takes a context handle has a row in the
// unknown-handle table, and each of its pointer parameters a row in the
// null-argument table, unless it is exempt below for a stated reason. A
// function added to the header without its rows fails here.
//
// "Takes a context handle": the first parameter is an RSHD passed by value
// (rs_create_context, whose first parameter is RSHD*, hands one out instead).
// "Pointer parameter": a parameter declared with `*` or `[]`, or of one of the
// header's function-pointer types (the callbacks and hooks).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "capi/CapiCallTables.h"

namespace {

using namespace capi_test;

// Functions with no row in the unknown-handle table, and why.
const std::map<std::string, std::string> kNoUnknownHandleRow = {
    {"rs_login",
     "logs a line of its own before the unknown-handle line (LoginOfUnknownHandleWritesItsLineFirst)"},
    {"rs_destory_context",
     "logs \"RSHD n no found!\" instead of the unknown-handle line "
     "(DestroyOfUnknownHandleLogsItsOwnLine)"},
};

// Pointer parameters with no row in the null-argument table, and why;
// position 1 is the first parameter after the handle.
std::map<std::pair<std::string, int>, std::string> noNullArgumentRow() {
    // Exemptions are keyed by (function, position), with position 1 the first parameter after the
    // handle.
    std::map<std::pair<std::string, int>, std::string> exempt = {
        {{"rs_set_user_coord", 1},
         "a null frame is refused with 1002 and the unknown-handle line (ContextTableTest)"},
    };
    // Each registration takes the callback at position 1 and the caller's pointer at position 2,
    // and both are exempt.
    const char* const registrations[] = {
        "rs_setcallback_realtime_roadpoint", "rs_setcallback_realtime_joint_status",
        "rs_setcallback_realtime_end_speed", "rs_setcallback_robot_event", "rs_setcallback_robot_event_info"};
    for (const char* registration : registrations) {
        exempt[{registration, 1}] = "a null callback unregisters the callback";
        exempt[{registration, 2}] = "the caller's own pointer, handed back to the callback; null is valid";
    }
    return exempt;
}

struct Declaration {
    std::string name;
    std::vector<std::string> parameters;  // as written, whitespace collapsed, names included
};

// The text without comments and preprocessor lines (continuations included);
// string and character literals are emptied.
std::string codeOnly(const std::string& text) {
    // Characters are walked one at a time. A block comment becomes one space so the tokens on
    // either side cannot join, and an unterminated one runs to the end. A line comment is dropped
    // up to, but not including, its newline, so lines keep their ends.
    std::string out;
    bool lineStart = true;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
            out += ' ';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // The newline itself is copied by the last branch on the next pass, which also sets
            // lineStart.
            i = text.find('\n', i);
            i = i == std::string::npos ? text.size() : i;
        } else if (c == '#' && lineStart) {
            while (i < text.size() && text[i] != '\n') {
                // A backslash skips two characters, so "\\\n" keeps a #define's continuation lines
                // inside the skipped directive.
                i += text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
            }
        } else if (c == '"' || c == '\'') {
            // Escapes skip two characters, so an escaped quote does not end the literal. The
            // literal is reduced to its two quotes, which hides any rs_ name inside it but keeps a
            // token in place.
            for (++i; i < text.size() && text[i] != c;) i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, text.size());
            out += c;
            out += c;
            lineStart = false;
        } else {
            out += c;
            if (c == '\n') {
                lineStart = true;
            } else if (!std::isspace(static_cast<unsigned char>(c))) {
                lineStart = false;
            }
            ++i;
        }
    }
    return out;
}

// Runs of whitespace become one space and the ends are trimmed; "  RSHD\n   rshd " becomes "RSHD
// rshd".
std::string collapsed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool identifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Every `rs_*( ... )` of the code, with its parameters split at the commas of its own level.
std::vector<Declaration> declarations(const std::string& code) {
    std::vector<Declaration> found;
    for (size_t at = code.find("rs_"); at != std::string::npos; at = code.find("rs_", at + 1)) {
        // Skips "rs_" when it sits inside a longer identifier.
        if (at > 0 && identifierChar(code[at - 1])) continue;
        size_t end = at;
        while (end < code.size() && identifierChar(code[end])) ++end;
        size_t open = end;
        while (open < code.size() && std::isspace(static_cast<unsigned char>(code[open]))) ++open;
        // A name not followed, after blanks, by '(' is not a call or declaration.
        if (open >= code.size() || code[open] != '(') continue;
        Declaration d{code.substr(at, end - at), {}};
        // Depth counts (, < and [, so commas inside a function-pointer type, template arguments or
        // array bounds do not split parameters. For example, rs_hook(RSHD rshd, RS_HOOK hook,
        // const double joints[6], std::vector<int>* all) yields four parameters.
        int depth = 0;
        std::string current;
        size_t i = open + 1;
        for (; i < code.size(); ++i) {
            const char c = code[i];
            if (c == ')' && depth == 0) break;
            if (c == '(' || c == '<' || c == '[') ++depth;
            if (c == ')' || c == '>' || c == ']') --depth;
            if (c == ',' && depth == 0) {
                d.parameters.push_back(collapsed(current));
                current.clear();
            } else {
                current += c;
            }
        }
        // The last parameter is pushed after the loop, so an empty list "()" still yields one
        // empty parameter and parameters is never empty.
        d.parameters.push_back(collapsed(current));
        found.push_back(std::move(d));
        // The search goes on after the closing parenthesis, so rs_ names inside the parameter list
        // are not reported as functions.
        at = i;
    }
    return found;
}

// Names of the function-pointer types the code declares: `typedef R (*NAME)(...)`.
std::set<std::string> functionPointerTypes(const std::string& code) {
    std::set<std::string> names;
    // For each "(*", the statement is taken from just after the previous ';', '{' or '}'. Only
    // statements that begin with "typedef " count, and the identifier after "(*", blanks allowed,
    // is the name; `typedef void (*RS_HOOK)(void* arg);` gives RS_HOOK.
    for (size_t at = code.find("(*"); at != std::string::npos; at = code.find("(*", at + 2)) {
        const size_t statement = code.find_last_of(";{}", at);
        const size_t start = statement == std::string::npos ? 0 : statement + 1;
        const std::string before = code.substr(start, at - start);
        // rfind at position 0 is a starts-with test; collapsing first drops the newlines and
        // indentation before "typedef".
        if (collapsed(before).rfind("typedef ", 0) != 0) continue;
        size_t end = at + 2;
        while (end < code.size() && std::isspace(static_cast<unsigned char>(code[end]))) ++end;
        const size_t name = end;
        while (end < code.size() && identifierChar(code[end])) ++end;
        names.insert(code.substr(name, end - name));
    }
    return names;
}

// The parameter's words, its punctuation as words of their own.
std::vector<std::string> words(const std::string& parameter) {
    // Identifier runs are words, and every other non-blank character is a word of its own; "const
    // double joints[6]" gives const, double, joints, [, 6, ].
    std::vector<std::string> out;
    std::string word;
    for (const char c : parameter) {
        if (identifierChar(c)) {
            word += c;
            continue;
        }
        if (!word.empty()) out.push_back(word);
        word.clear();
        if (!std::isspace(static_cast<unsigned char>(c))) out.emplace_back(1, c);
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

bool takesHandle(const Declaration& d) {
    const std::vector<std::string> w = words(d.parameters.front());
    // An optional "const" and then RSHD must be followed by nothing or by one identifier. "RSHD
    // rshd" passes, while "RSHD* rshd" gives three words and fails, and an empty first parameter
    // gives no words and fails.
    const size_t type = !w.empty() && w[0] == "const" ? 1 : 0;
    return w.size() > type && w[type] == "RSHD" && w.size() <= type + 2 &&
           (w.size() == type + 1 || identifierChar(w[type + 1][0]));
}

bool isPointer(const std::string& parameter, const std::set<std::string>& pointerTypes) {
    for (const std::string& w : words(parameter)) {
        // "VV7_REC(Desc)* out" counts through its '*', but "VV7_REC(Type) kind" has no pointer
        // word and does not.
        if (w == "*" || w == "[" || pointerTypes.count(w) != 0) return true;
    }
    return false;
}

// Positions in pointerParameters follow the parameter index, so the handle itself is 0 and never
// listed.
struct HeaderSurvey {
    std::set<std::string> handleFunctions;
    std::set<std::pair<std::string, int>> pointerParameters;
    std::set<std::string> allFunctions;
};

HeaderSurvey survey(const std::string& headerText) {
    const std::string code = codeOnly(headerText);
    const std::set<std::string> pointerTypes = functionPointerTypes(code);
    HeaderSurvey s;
    for (const Declaration& d : declarations(code)) {
        s.allFunctions.insert(d.name);
        if (!takesHandle(d)) continue;
        s.handleFunctions.insert(d.name);
        // Only handle-taking functions have their pointer parameters collected.
        for (size_t i = 1; i < d.parameters.size(); ++i) {
            if (isPointer(d.parameters[i], pointerTypes))
                s.pointerParameters.insert({d.name, static_cast<int>(i)});
        }
    }
    return s;
}

std::string publicHeader() {
    // If the file named by VV7_PUBLIC_C_HEADER cannot be opened, the text is empty, and the tests'
    // ASSERT on a known function stops them instead of letting them pass on an empty survey.
    std::ifstream file(VV7_PUBLIC_C_HEADER);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// "rs_foo_arg3" -> {"rs_foo", 3}
std::pair<std::string, int> nullRowKey(const std::string& row) {
    // The last "_arg" is used, so a function name that itself contains "_arg" still splits at the
    // suffix. A name without it maps to position 0, which no pointer parameter has, so such a row
    // is reported as naming none.
    const size_t at = row.rfind("_arg");
    if (at == std::string::npos) return {row, 0};
    return {row.substr(0, at), std::atoi(row.c_str() + at + 4)};
}

TEST(HandleTableCompletenessTest, ParserReadsMultiLineDeclarationsAndSkipsCommentsAndDirectives) {
    const std::string text = R"header(
typedef void (*RS_HOOK)(void* arg);
typedef uint16_t RSHD;
/* rs_in_block_comment(RSHD rshd, int* p); */
// rs_in_line_comment(RSHD rshd, int* p);
#define RS_MACRO(x) rs_in_macro(x, \
    "rs_in_macro_string(RSHD rshd)")
const char* kText = "rs_in_string(RSHD rshd, int* p)";
VV7_API int rs_plain(RSHD rshd);
VV7_API int rs_spread(RSHD rshd, VV7_REC(Type) kind,  // a comment inside
                      VV7_REC(Desc)* out, /* another */ int capacity,
                      int* count);
VV7_API int rs_hands_one_out(RSHD* rshd);
VV7_API int rs_no_handle(int code, const char* text);
VV7_API int rs_hook(RSHD rshd, RS_HOOK hook, const double joints[6], std::vector<int>* all);
)header";
    // The sample shows that names in block comments, line comments, a continued macro and string
    // literals are skipped. rs_hands_one_out is found but takes no handle (RSHD*). rs_spread's
    // pointers sit at positions 2 and 4, with the comments between its parameters removed, and
    // rs_hook's at 1 (typedef), 2 (array) and 3 (template).
    const HeaderSurvey s = survey(text);
    EXPECT_EQ(s.allFunctions, (std::set<std::string>{"rs_plain", "rs_spread", "rs_hands_one_out",
                                                     "rs_no_handle", "rs_hook"}));
    EXPECT_EQ(s.handleFunctions, (std::set<std::string>{"rs_plain", "rs_spread", "rs_hook"}));
    EXPECT_EQ(s.pointerParameters,
              (std::set<std::pair<std::string, int>>{
                  {"rs_spread", 2}, {"rs_spread", 4}, {"rs_hook", 1}, {"rs_hook", 2}, {"rs_hook", 3}}));
}

TEST(HandleTableCompletenessTest, EveryHandleTakingFunctionHasAnUnknownHandleRow) {
    const HeaderSurvey header = survey(publicHeader());
    // rs_logout must be present, or an unread header would make every check below pass on an empty
    // set.
    ASSERT_TRUE(header.handleFunctions.count("rs_logout"))
        << "the header was not read: " << VV7_PUBLIC_C_HEADER;
    std::set<std::string> rows;
    for (const Case& c : unknownHandleCases()) rows.insert(c.name);

    // Checks run both ways: each handle function has a row unless exempt, exempt ones have none,
    // every row names a handle function, and every exemption still exists.
    for (const std::string& function : header.handleFunctions) {
        if (kNoUnknownHandleRow.count(function) != 0) {
            EXPECT_EQ(rows.count(function), 0u) << function << " is exempt and has a row as well";
            continue;
        }
        EXPECT_EQ(rows.count(function), 1u) << function << " takes a handle but has no unknown-handle row";
    }
    for (const std::string& row : rows) {
        EXPECT_EQ(header.handleFunctions.count(row), 1u)
            << "row " << row << " names no handle-taking function";
    }
    for (const auto& exempt : kNoUnknownHandleRow) {
        EXPECT_EQ(header.handleFunctions.count(exempt.first), 1u) << "exempt " << exempt.first << " is gone";
    }
}

TEST(HandleTableCompletenessTest, EveryPointerParameterHasANullArgumentRow) {
    const HeaderSurvey header = survey(publicHeader());
    // rs_login's first pointer parameter serves as the proof that the header was read.
    ASSERT_TRUE(header.pointerParameters.count({"rs_login", 1}))
        << "the header was not read: " << VV7_PUBLIC_C_HEADER;
    std::set<std::pair<std::string, int>> rows;
    for (const Case& c : nullArgumentCases()) rows.insert(nullRowKey(c.name));

    const auto exempt = noNullArgumentRow();
    // The same four checks as for unknown-handle rows, at the level of single parameters.
    for (const auto& parameter : header.pointerParameters) {
        const std::string where = parameter.first + " parameter " + std::to_string(parameter.second);
        if (exempt.count(parameter) != 0) {
            EXPECT_EQ(rows.count(parameter), 0u) << where << " is exempt and has a row as well";
            continue;
        }
        EXPECT_EQ(rows.count(parameter), 1u) << where << " is a pointer but has no null-argument row";
    }
    for (const auto& row : rows) {
        EXPECT_EQ(header.pointerParameters.count(row), 1u)
            << "row " << row.first << "_arg" << row.second << " names no pointer parameter";
    }
    for (const auto& entry : exempt) {
        EXPECT_EQ(header.pointerParameters.count(entry.first), 1u)
            << "exempt " << entry.first.first << " parameter " << entry.first.second << " is gone";
    }
}

}  // namespace
