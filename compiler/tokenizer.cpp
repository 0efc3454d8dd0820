#include "compiler/tokenizer.h"

#include <algorithm>

namespace wyrmeld {
namespace {

bool Contains(std::string_view set, char character)
{
    return set.find(character) != std::string_view::npos;
}

}  // namespace

Tokenizer::Tokenizer(std::string_view delimiters, std::string_view skipCharacters)
    : delimiters_(delimiters), skipCharacters_(skipCharacters)
{
    Cut();
}

void Tokenizer::SetText(std::string_view text)
{
    text_.assign(text);
    Cut();
}

void Tokenizer::SetDelimiters(std::string_view delimiters)
{
    delimiters_.assign(delimiters);
    Cut();
}

void Tokenizer::SetSkipCharacters(std::string_view skipCharacters)
{
    skipCharacters_.assign(skipCharacters);
    Cut();
}

void Tokenizer::Cut()
{
    tokens_.clear();
    current_ = 0;
    Piece piece;
    for (std::size_t i = 0; i < text_.size(); ++i) {
        const char character = text_[i];
        if (Contains(delimiters_, character)) {
            // A text that begins with a delimiter has no piece before it.
            if (i != 0)
                tokens_.push_back(std::move(piece));
            piece = Piece{{}, character, true};
            continue;
        }
        if (!Contains(skipCharacters_, character))
            piece.word.push_back(character);
    }
    tokens_.push_back(std::move(piece));
}

int Tokenizer::Next()
{
    if (current_ + 1 >= tokens_.size())
        return -1;
    ++current_;
    return 1;
}

int Tokenizer::Previous()
{
    if (current_ == 0)
        return -1;
    --current_;
    return 1;
}

std::string_view Tokenizer::Delimiter() const
{
    const Piece& piece = tokens_[current_];
    return {&piece.delimiter, piece.hasDelimiter ? 1u : 0u};
}

void Tokenizer::MoveTo(std::size_t index)
{
    current_ = std::min(index, tokens_.size() - 1);
}

}  // namespace wyrmeld
