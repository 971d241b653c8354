#pragma once

#include <string>

// Texts handed across the library's boundary. AssignToJobObject hands over text that the caller
// gives back through FreeString; every other export keeps its text, valid until the next call of
// the same export.
namespace AnswerText {

// Keeps `value` in `slot` and answers a pointer to it.
const char* kept(std::string& slot, std::string value);

// A copy the caller owns, released through release(); null only when memory ran out.
char* handedOver(const std::string& value);
void release(char* text);

}  // namespace AnswerText
