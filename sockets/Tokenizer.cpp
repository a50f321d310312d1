// Word, number, rest, name and line cutting of a text.
#include "sockets/Tokenizer.h"

#include <algorithm>

namespace {

// Moves one position, m_pos, through a private copy of the text. Words, names and lines are cut
// from there into m_last, so the different calls can be mixed on one text. The end is found once
// at construction; At and Slice check against it and give a zero or an empty string beyond it,
// which lets m_pos run past the end. The references that NextWord and NextLine return point at
// m_last and change with the next cut.
uint32_t textEnd(const std::string& text)
{
    const size_t zero = text.find('\0');
    return static_cast<uint32_t>(zero == std::string::npos ? text.size() : zero);
}

} // namespace

Tokenizer::Tokenizer(const std::string& text) : m_text(text), m_end(textEnd(m_text)) {}

Tokenizer::Tokenizer(const std::string& text, const std::string& separators)
    : m_text(text), m_separators(separators), m_end(textEnd(m_text))
{
}

Tokenizer::Tokenizer(const std::string& text, const std::string& separators, int16_t)
    : m_text(text), m_separators(separators), m_end(textEnd(m_text)), m_mode(1)
{
}

bool Tokenizer::IsSeparator(char c) const
{
    // At gives a zero past the end, so a zero must not count as a separator even if the separator
    // string holds one.
    return c != '\0' && m_separators.find(c) != std::string::npos;
}

std::string Tokenizer::Slice(uint32_t start, uint32_t length) const
{
    // The position can lie beyond the end, where substr would throw.
    if (start >= m_end)
        return {};
    return m_text.substr(start, std::min(length, m_end - start));
}

void Tokenizer::ScanWord(uint32_t& start, uint32_t& length) const
{
    uint32_t i = m_pos;
    while (i < m_end && (IsSpace(At(i)) || IsSeparator(At(i))))
        ++i;
    start = i;
    while (i < m_end && !IsSpace(At(i)) && !IsSeparator(At(i)) && (m_quote == '\0' || At(i) != m_quote))
        ++i;
    length = i - start;
}

const std::string& Tokenizer::NextWord()
{
    // A quote at the position is a token of its own: it is consumed and reported as an empty word.
    if (m_quote != '\0' && m_pos < m_end && At(m_pos) == m_quote) {
        ++m_pos;
        m_last.clear();
        return m_last;
    }
    if (m_mode == 0) {
        uint32_t start = 0;
        uint32_t length = 0;
        ScanWord(start, length);
        // The character that ended the word is consumed too. With "ab, cd" and a comma separator,
        // the first call gives "ab" and position 3, the second "cd" and position 7, one past the
        // end of 6.
        m_pos = start + length + 1;
        m_last = Slice(start, length);
        return m_last;
    }
    while (m_pos < m_end && IsSeparator(At(m_pos)))
        ++m_pos;
    const uint32_t start = m_pos;
    // Mode 1 keeps whitespace inside words and stops on the separator without consuming it: "a
    // b;c" cut at semicolons gives "a b", then "c".
    while (m_pos < m_end && !IsSeparator(At(m_pos)) && (m_quote == '\0' || At(m_pos) != m_quote))
        ++m_pos;
    m_last = Slice(start, m_pos - start);
    return m_last;
}

void Tokenizer::NextWord(std::string& out)
{
    out = NextWord();
}

int64_t Tokenizer::NextNumber()
{
    const std::string& word = NextWord();
    size_t i = 0;
    // Mode-1 words may begin with whitespace, which mode 0 has already removed.
    while (i < word.size() && IsSpace(word[i]))
        ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '-' || word[i] == '+'))
        negative = word[i++] == '-';
    uint64_t value = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint64_t>(word[i] - '0');
    // Negating in unsigned arithmetic avoids signed overflow for the smallest 64-bit value.
    if (negative)
        value = ~value + 1;
    return static_cast<int64_t>(value);
}

std::string Tokenizer::Rest()
{
    while (m_pos < m_end && (At(m_pos) == ' ' || At(m_pos) == '\t' || IsSeparator(At(m_pos))))
        ++m_pos;
    // The position now stands on the first character returned, so a second call gives the same
    // text.
    return Slice(m_pos, m_end > m_pos ? m_end - m_pos : 0);
}

void Tokenizer::Rest(std::string& out)
{
    out = Rest();
}

void Tokenizer::NextName(std::string& out)
{
    // An equals sign is a token of its own: "a=b" gives "a", "=" and "b" in three calls.
    if (At(m_pos) == '=') {
        ++m_pos;
        m_last.assign(1, '='); // GCC 12 misreads the assignment of a literal (-Wrestrict)
        out = m_last;
        return;
    }
    while (m_pos < m_end && IsSeparator(At(m_pos)))
        ++m_pos;
    const uint32_t start = m_pos;
    while (m_pos < m_end && !IsSeparator(At(m_pos)) && At(m_pos) != '=')
        ++m_pos;
    m_last = Slice(start, m_pos - start);
    if (m_last.empty() && At(m_pos) == '=')
        ++m_pos;
    out = m_last;
}

void Tokenizer::NextWordPadded(std::string& out, const std::string& fill, int32_t width)
{
    const std::string word = NextWord();
    out.clear();
    if (!fill.empty()) {
        // Whole copies of fill are added, so a longer fill can overshoot: "7" with fill "ab" and
        // width 4 becomes "abab7".
        while (static_cast<int64_t>(out.size() + word.size()) < width)
            out += fill;
    }
    out += word;
}

int32_t Tokenizer::NextWordLength()
{
    if (m_quote != '\0' && m_pos < m_end && At(m_pos) == m_quote)
        return 1;
    uint32_t start = 0;
    uint32_t length = 0;
    ScanWord(start, length);
    return static_cast<int32_t>(length);
}

int32_t Tokenizer::RestLength()
{
    // Rest moves the position over leading blanks and separators, so it is put back afterwards.
    const uint32_t saved = m_pos;
    const int32_t length = static_cast<int32_t>(Rest().size());
    m_pos = saved;
    return length;
}

const std::string& Tokenizer::NextLine()
{
    const uint32_t start = m_pos;
    while (m_pos < m_end && At(m_pos) != '\r' && At(m_pos) != '\n')
        ++m_pos;
    m_last = Slice(start, m_pos - start);
    // CR, LF and CR LF each end one line, so "a\r\n\r\nb" gives "a", an empty line and "b".
    if (At(m_pos) == '\r')
        ++m_pos;
    if (At(m_pos) == '\n')
        ++m_pos;
    return m_last;
}

void Tokenizer::NextLine(std::string& out)
{
    out = NextLine();
}

void Tokenizer::SetQuote(char quote)
{
    m_quote = quote;
}
