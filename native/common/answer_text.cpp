#include "answer_text.h"

#include <cstdlib>
#include <cstring>

namespace AnswerText {

const char* kept(std::string& slot, std::string value) {
    slot = std::move(value);
    return slot.c_str();
}

// malloc and free of this library's own runtime, so the caller's allocator never meets it.
char* handedOver(const std::string& value) {
    char* copy = static_cast<char*>(std::malloc(value.size() + 1));
    if (copy) {
        std::memcpy(copy, value.c_str(), value.size() + 1);
    }
    return copy;
}

void release(char* text) {
    std::free(text);
}

}  // namespace AnswerText
