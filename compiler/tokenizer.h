#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wyrmeld {

// Splits a text into tokens. The text is cut before every delimiter
// character; each piece that begins with a delimiter is a token whose
// delimiter is that character and whose word is the rest of the piece with
// the skip characters removed. The piece before the first delimiter is a
// token with an empty delimiter (absent when the text begins with a
// delimiter); the empty text is one token with an empty word and delimiter.
// Skip characters never split a word: "A B" with the blank skipped is "AB".
class Tokenizer {
public:
    Tokenizer() = default;
    Tokenizer(std::string_view delimiters, std::string_view skipCharacters);

    // Each of these cuts the text again; the current token becomes the first.
    void SetText(std::string_view text);
    void SetDelimiters(std::string_view delimiters);
    void SetSkipCharacters(std::string_view skipCharacters);

    // Moves to the following token: 1, or -1 at the last token (nothing moves).
    int Next()
    {
        if (current_ + 1 >= count_)
            return -1;
        ++current_;
        return 1;
    }
    // Moves to the preceding token: 1, or -1 at the first token (nothing moves).
    int Previous()
    {
        if (current_ == 0)
            return -1;
        --current_;
        return 1;
    }

    // The current token's word and delimiter (empty or one character). The
    // word stays valid until the text is cut again.
    std::string_view Token() const
    {
        const Piece& piece = tokens_[current_];
        return {(piece.joined ? words_.data() : text_.data()) + piece.start, piece.length};
    }
    std::string_view Delimiter() const
    {
        const Piece& piece = tokens_[current_];
        return {&piece.delimiter, piece.hasDelimiter ? 1u : 0u};
    }
    bool HasDelimiter() const { return tokens_[current_].hasDelimiter; }
    char DelimiterCharacter() const { return tokens_[current_].delimiter; }

    // Position of the current token, counted from 0, and the number of tokens.
    std::size_t Index() const { return current_; }
    std::size_t Count() const { return count_; }
    // Moves to a token by its position (clamped to the last token).
    void MoveTo(std::size_t index) { current_ = std::min(index, count_ - 1); }

private:
    // A word is held as its place in the text when its characters stand
    // together there (most words); a word cut apart by skipped characters is
    // joined in words_.
    struct Piece {
        std::size_t start = 0;
        std::size_t length = 0;
        char delimiter = '\0';
        bool hasDelimiter = false;
        bool joined = false;  // the word lies in words_, not in text_
    };

    // What each byte is to Cut: a delimiter (it wins when a byte is both), a
    // skip character, or part of a word.
    enum CharacterClass : unsigned char { kWordCharacter = 0, kDelimiter = 1, kSkipped = 2 };

    void Classify();
    void Cut();
    // The next piece to fill, its word starting at start.
    Piece& NewPiece(char delimiter, bool hasDelimiter, std::size_t start);

    // The text's characters are text_[0, textSize_); the buffer only grows.
    std::string text_;
    std::size_t textSize_ = 0;
    std::string words_;
    std::string delimiters_;
    std::string skipCharacters_;
    unsigned char classes_[256] = {};
    // tokens_[0, count_) are the tokens; the pieces after them are spare.
    std::vector<Piece> tokens_{Piece{}};
    std::size_t count_ = 1;
    std::size_t current_ = 0;
};

}  // namespace wyrmeld
