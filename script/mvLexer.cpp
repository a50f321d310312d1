// Character-level rules of MVSCRIPT.
#include "script/mvLexer.h"

#include "script/mvOperators.h"
#include "script/mvTextConv.h"

#include <cstring>

// Tests every character before the wanted one, so nothing beyond the NUL is read: with "a" left,
// peekAt(2) finds the NUL at index 1 and returns it.
char mvCursor::peekAt(int n) const {
    for (int i = 0; i < n; ++i)
        if (pos[i] == '\0')
            return '\0';
    return pos[n];
}

bool mvCursor::lookingAt(const char* word) const {
    for (size_t i = 0; word[i] != '\0'; ++i)
        if (pos[i] != word[i])
            return false; // also stops at the text's NUL
    return true;
}

bool isBlankChar(char c) {
    // Where char is signed, bytes from 128 up are negative and would fail both range tests without
    // this cast. NUL is not a blank, which is what ends skipBlanks at the end of the text.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 1 && u <= 32) || u >= 128;
}

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// strchr also finds the terminating NUL of its list, so NUL has to be excluded first.
bool isOperatorChar(char c) { return c != '\0' && std::strchr("+-*/%!~&|^<=>?@#", c) != nullptr; }

bool isQuoteChar(char c) { return c == '\'' || c == '"'; }

std::string foundText(char c) { return c == '\0' ? std::string("end of text") : std::string(1, c); }

void skipBlanks(mvCursor& cursor) {
    for (;;) {
        // Stops on the newline without consuming it; the next pass takes it as a blank and counts
        // it once.
        if (cursor.lookingAt("//")) {
            while (!cursor.atEnd() && cursor.peek() != '\n')
                cursor.step();
        } else if (cursor.lookingAt("/*")) {
            const char* start = cursor.pos;
            cursor.step();
            cursor.step();
            // The "*" of the opening pair cannot close the comment.
            while (!cursor.atEnd() && !cursor.lookingAt("*/")) {
                if (cursor.peek() == '\n')
                    cursor.countLine();
                cursor.step();
            }
            if (cursor.atEnd()) {
                cursor.openComment = start;
                cursor.endedInToken = true;
            }
            // Steps over the closing pair; at the end of the text both steps do nothing.
            cursor.step();
            cursor.step();
        } else if (isBlankChar(cursor.peek())) {
            if (cursor.peek() == '\n')
                cursor.countLine();
            cursor.step();
        } else {
            return;
        }
    }
}

std::string readName(mvCursor& cursor) {
    const char* start = cursor.pos;
    while (isNameChar(cursor.peek()))
        cursor.step();
    return std::string(start, cursor.pos);
}

mvNumberKind readNumber(mvCursor& cursor, int32_t& intValue, float& floatValue) {
    const char* start = cursor.pos;
    bool point = false;
    for (char c = cursor.peek(); (c >= '0' && c <= '9') || c == '.'; c = cursor.peek()) {
        if (c == '.') {
            // For "1.2.3" this returns with the cursor on the second point and neither output
            // written. A trailing point is accepted, so "5." is a Float.
            if (point)
                return mvNumberKind::Invalid;
            point = true;
        }
        cursor.step();
    }
    const std::string text(start, cursor.pos);
    if (point) {
        floatValue = textToFloat(text);
        return mvNumberKind::Float;
    }
    intValue = textToInt(text);
    return mvNumberKind::Int;
}

bool readString(mvCursor& cursor, std::string& text) {
    // Only the same quote character closes the literal, so "it's" in double quotes keeps its
    // apostrophe. A backslash has no special meaning: a quote after it still ends the text.
    const char quote = cursor.peek();
    cursor.step();
    const char* start = cursor.pos;
    while (!cursor.atEnd() && cursor.peek() != quote)
        cursor.step();
    text.assign(start, cursor.pos);
    if (cursor.atEnd()) {
        cursor.endedInToken = true;
        return false;
    }
    cursor.step();
    return true;
}

int readOperatorToken(mvCursor& cursor, std::string& collected) {
    collected.clear();
    // Only peeks, because how many characters to consume is not known until a token matches.
    while (collected.size() < 3 && isOperatorChar(cursor.peekAt(int(collected.size()))))
        collected += cursor.peekAt(int(collected.size()));
    // Drops one character from the end per pass, so a three-character token wins over its own
    // prefix. Only the matched length is consumed; collected may hold more.
    for (size_t length = collected.size(); length > 0; --length) {
        const int index = findOperatorToken(std::string_view(collected).substr(0, length));
        if (index >= 0) {
            for (size_t i = 0; i < length; ++i)
                cursor.step();
            return index;
        }
    }
    // Consuming one character even on failure moves the cursor on, so a caller that carries on
    // does not meet the same character again.
    cursor.step();
    return -1;
}
