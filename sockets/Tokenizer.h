// Cuts a text into words at whitespace and separator characters, left to right, and hands out
// words, numbers, the rest, lines and name tokens on demand. A zero byte inside the text ends it.
#pragma once

#include <cstdint>
#include <string>

class Tokenizer {
public:
    Tokenizer() = default;
    explicit Tokenizer(const std::string& text);
    // Mode 0: whitespace (space, tab, CR, LF) and separators both end words.
    Tokenizer(const std::string& text, const std::string& separators);
    // Mode 1: only separators end words; the value only selects the mode.
    Tokenizer(const std::string& text, const std::string& separators, int16_t);

    bool IsSeparator(char c) const;

    const std::string& NextWord();
    void NextWord(std::string& out);
    // The next word read as a decimal number with optional sign (0 without digits). Digits
    // beyond 64 bits wrap, so the low bits of the value are always those of the number.
    int64_t NextNumber();
    // The rest of the text after skipping spaces, tabs and separators; the position stays.
    std::string Rest();
    void Rest(std::string& out);
    void NextName(std::string& out);
    // The next word right-aligned with copies of fill to at least width characters. An empty
    // fill pads nothing.
    void NextWordPadded(std::string& out, const std::string& fill, int32_t width);
    int32_t NextWordLength();
    int32_t RestLength();
    const std::string& NextLine();
    void NextLine(std::string& out);
    void SetQuote(char quote);

    // The word (or name or line) most recently taken.
    const std::string& LastWord() const { return m_last; }
    uint32_t Position() const { return m_pos; }

private:
    // The character at index i, or 0 past the end (a zero byte ends the text too).
    char At(uint32_t i) const { return i < m_end ? m_text[i] : '\0'; }
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    std::string Slice(uint32_t start, uint32_t length) const;
    // Mode-0 scan: the start and length of the next word, without moving the position.
    void ScanWord(uint32_t& start, uint32_t& length) const;

    std::string m_text;
    std::string m_separators;
    std::string m_last;
    uint32_t m_pos = 0;
    uint32_t m_end = 0; // the text's length up to its first zero byte
    char m_quote = '\0';
    int16_t m_mode = 0;
};
