// Character-level rules of MVSCRIPT: the parse cursor, blanks and comments, names, number and
// string literals and operator tokens. The parser reads text through these; there is no token
// stream.
#pragma once

#include <cstdint>
#include <string>

// Parse position: the current character of a NUL-terminated text and the line counter. The
// cursor never moves past the terminating NUL.
struct mvCursor {
    const char* pos;
    int32_t line;
    // Where a "/*" comment that the text ends inside begins; null while there is none.
    const char* openComment = nullptr;
    // Set when the text ends inside a token (a "/*" comment or a string literal): whatever
    // statement is being read then is left open.
    bool endedInToken = false;

    char peek() const { return *pos; }
    // The character n places ahead, or NUL when the text ends before it.
    char peekAt(int n) const;
    bool atEnd() const { return *pos == '\0'; }
    // Steps over one character (not over the end); counts a newline only when asked.
    void step() {
        if (*pos != '\0')
            ++pos;
    }
    // True when the text at the cursor begins with `word` (no NUL inside `word`).
    bool lookingAt(const char* word) const;
    void countLine() { line = static_cast<int32_t>(static_cast<uint32_t>(line) + 1); }
};

// Character classes; every byte from 128 up is a blank.
bool isBlankChar(char c);
bool isNameStart(char c);
bool isNameChar(char c);
bool isOperatorChar(char c);
bool isQuoteChar(char c);

// A character as a parse message names it: itself, or "end of text" for the NUL that ends the
// text.
std::string foundText(char c);

// Moves over blanks, "//" line comments and "/*" block comments, counting newlines; a block
// comment the text ends inside sets openComment and endedInToken.
void skipBlanks(mvCursor& cursor);

// The longest run of name characters at the cursor (possibly empty).
std::string readName(mvCursor& cursor);

enum class mvNumberKind { Int, Float, Invalid };

// Reads a number literal (digits and at most one "."); the cursor must be on a digit. A second
// "." gives Invalid and leaves the cursor on it.
mvNumberKind readNumber(mvCursor& cursor, int32_t& intValue, float& floatValue);

// Reads a string literal; the cursor must be on a quote. False when the text ends before the
// closing quote (the text read so far is in `text`; endedInToken is set). Newlines inside are
// not counted.
bool readString(mvCursor& cursor, std::string& text);

// Reads an operator token at an operator character: the longest of the three-, two- and
// one-character tokens. Gives the token's index in the operator table, or -1 when the characters
// form no token; then `collected` holds up to three characters for the message and exactly one
// has been consumed.
int readOperatorToken(mvCursor& cursor, std::string& collected);
