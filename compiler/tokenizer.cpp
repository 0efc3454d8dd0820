#include "compiler/tokenizer.h"

#include <algorithm>
#include <iterator>

namespace wyrmeld {
Tokenizer::Tokenizer(std::string_view delimiters, std::string_view skipCharacters)
    : delimiters_(delimiters), skipCharacters_(skipCharacters)
{
    Classify();
    Cut();
}

void Tokenizer::SetText(std::string_view text)
{
    if (text_.size() < text.size())
        text_.resize(text.size());
    text.copy(text_.data(), text.size());
    textSize_ = text.size();
    Cut();
}

void Tokenizer::SetDelimiters(std::string_view delimiters)
{
    delimiters_.assign(delimiters);
    Classify();
    Cut();
}

void Tokenizer::SetSkipCharacters(std::string_view skipCharacters)
{
    skipCharacters_.assign(skipCharacters);
    Classify();
    Cut();
}

void Tokenizer::Classify()
{
    std::fill(std::begin(classes_), std::end(classes_), kWordCharacter);
    for (const char character : skipCharacters_)
        classes_[static_cast<unsigned char>(character)] = kSkipped;
    for (const char character : delimiters_)
        classes_[static_cast<unsigned char>(character)] = kDelimiter;
}

Tokenizer::Piece& Tokenizer::NewPiece(char delimiter, bool hasDelimiter, std::size_t start)
{
    if (count_ == tokens_.size())
        tokens_.emplace_back();
    Piece& piece = tokens_[count_++];
    piece.start = start;
    piece.length = 0;
    piece.delimiter = delimiter;
    piece.hasDelimiter = hasDelimiter;
    piece.joined = false;
    return piece;
}

void Tokenizer::Cut()
{
    count_ = 0;
    current_ = 0;
    const char* const text = text_.data();
    const std::size_t size = textSize_;
    // Joined words are never longer than the text; the buffer keeps its
    // storage from cut to cut.
    if (words_.size() < size)
        words_.resize(size);
    std::size_t joinedEnd = 0;
    std::size_t i = 0;
    // A text that begins with a delimiter has no piece before it.
    Piece* piece =
        size != 0 && classes_[static_cast<unsigned char>(text[0])] == kDelimiter ? nullptr : &NewPiece('\0', false, 0);
    while (i < size) {
        const char character = text[i];
        const unsigned char kind = classes_[static_cast<unsigned char>(character)];
        if (kind == kDelimiter) {
            piece = &NewPiece(character, true, i + 1);
            ++i;
            continue;
        }
        if (kind == kSkipped) {
            ++i;
            continue;
        }
        // A run of word characters goes in at once.
        std::size_t end = i + 1;
        while (end < size && classes_[static_cast<unsigned char>(text[end])] == kWordCharacter)
            ++end;
        // Not null: a text that starts with a delimiter made its piece in the first round.
        Piece& current = *piece;  // NOLINT(clang-analyzer-core.NullDereference)
        if (current.length == 0) {
            // The word's first run: it stays where it is.
            current.start = i;
        } else {
            // A later run: the word so far moves to words_ (once), the run after it.
            if (!current.joined) {
                std::copy(text + current.start, text + current.start + current.length, words_.data() + joinedEnd);
                current.start = joinedEnd;
                current.joined = true;
                joinedEnd += current.length;
            }
            std::copy(text + i, text + end, words_.data() + joinedEnd);
            joinedEnd += end - i;
        }
        current.length += end - i;
        i = end;
    }
}

}  // namespace wyrmeld
