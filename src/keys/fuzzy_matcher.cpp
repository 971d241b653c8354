#include "keys/fuzzy_matcher.h"

#include <algorithm>
#include <cmath>

namespace {

// The standard implementation rounds half to even; nearbyint does too in the default mode.
int rounded(double value) {
    return static_cast<int>(std::nearbyint(value));
}

// The white space that separates tokens: every Unicode space, as the standard tokenizer sees it.
bool isSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::vector<std::u32string> tokens(const std::u32string& text) {
    std::vector<std::u32string> result;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && !isSpace(text[i])) {
            ++i;
        }
        if (i > start) {
            result.emplace_back(text, start, i - start);
        }
    }
    return result;
}

void join(std::u32string& out, const std::vector<const std::u32string*>& parts) {
    for (const std::u32string* part : parts) {
        if (!out.empty()) {
            out += U' ';
        }
        out += *part;
    }
}

}  // namespace

FuzzyMatcher::Prepared FuzzyMatcher::prepare(const QString& text) {
    Prepared prepared;
    // Code points, not UTF-16 units: an emoji counts as one letter, as it looks.
    const qsizetype units = text.size();
    for (qsizetype i = 0; i < units && prepared.text.size() < size_t{maxLength}; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < units && text[i + 1].isLowSurrogate()) {
            prepared.text += static_cast<char32_t>(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            prepared.text += static_cast<char32_t>(c.unicode());
        }
    }
    std::vector<std::u32string> sorted = tokens(prepared.text);
    std::sort(sorted.begin(), sorted.end());
    for (const std::u32string& token : sorted) {
        if (!prepared.sortedTokens.empty()) {
            prepared.sortedTokens += U' ';
        }
        prepared.sortedTokens += token;
    }
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    prepared.tokenSet = std::move(sorted);
    return prepared;
}

int FuzzyMatcher::weightedRatio(const QString& a, const QString& b) {
    FuzzyMatcher matcher;
    return matcher.weightedRatio(prepare(a), prepare(b));
}

int FuzzyMatcher::weightedRatio(const Prepared& a, const Prepared& b) {
    if (a.text.empty() || b.text.empty()) {
        return 0;
    }
    const double base = ratio(a.text, b.text);
    const double lengthRatio = static_cast<double>(std::max(a.text.size(), b.text.size())) /
                               static_cast<double>(std::min(a.text.size(), b.text.size()));
    constexpr double tokenScale = 0.95;
    if (lengthRatio < 1.5) {
        const double sorted = tokenSortRatio(a, b, false) * tokenScale;
        const double set = tokenSetRatio(a, b, false) * tokenScale;
        return rounded(std::max({base, sorted, set}));
    }
    const double partialScale = lengthRatio > 8 ? 0.6 : 0.9;
    const double partial = partialRatio(a.text, b.text) * partialScale;
    const double sorted = tokenSortRatio(a, b, true) * tokenScale * partialScale;
    const double set = tokenSetRatio(a, b, true) * tokenScale * partialScale;
    return rounded(std::max({base, partial, sorted, set}));
}

int FuzzyMatcher::ratio(std::u32string_view a, std::u32string_view b) {
    if (a == b) {
        return 100;
    }
    if (a.empty() || b.empty()) {
        return 0;
    }
    return rounded(100 * _similarity(a, b));
}

int FuzzyMatcher::partialRatio(std::u32string_view a, std::u32string_view b) {
    if (a == b) {
        return 100;
    }
    if (a.empty() || b.empty()) {
        return 0;
    }
    const std::u32string_view shorter = a.size() <= b.size() ? a : b;
    const std::u32string_view longer = a.size() <= b.size() ? b : a;
    _matchingBlocks(shorter, longer);
    double best = 0;
    // _similarity reuses no state that _blocks depends on, so the loop may call it.
    for (const Block& block : _blocks) {
        const size_t start = block.b > block.a ? block.b - block.a : 0;
        const std::u32string_view window = longer.substr(start, shorter.size());
        const double similarity = _similarity(shorter, window);
        if (similarity > 0.995) {
            return 100;
        }
        best = std::max(best, similarity);
    }
    return rounded(100 * best);
}

int FuzzyMatcher::tokenSortRatio(const Prepared& a, const Prepared& b, bool partial) {
    return partial ? partialRatio(a.sortedTokens, b.sortedTokens)
                   : ratio(a.sortedTokens, b.sortedTokens);
}

int FuzzyMatcher::tokenSetRatio(const Prepared& a, const Prepared& b, bool partial) {
    if (a.text == b.text) {
        return 100;
    }
    if (a.text.empty() || b.text.empty()) {
        return 0;
    }
    std::vector<const std::u32string*> common;
    std::vector<const std::u32string*> onlyA;
    std::vector<const std::u32string*> onlyB;
    auto i = a.tokenSet.begin();
    auto j = b.tokenSet.begin();
    while (i != a.tokenSet.end() || j != b.tokenSet.end()) {
        if (j == b.tokenSet.end() || (i != a.tokenSet.end() && *i < *j)) {
            onlyA.push_back(&*i++);
        } else if (i == a.tokenSet.end() || *j < *i) {
            onlyB.push_back(&*j++);
        } else {
            common.push_back(&*i++);
            ++j;
        }
    }
    _sect.clear();
    join(_sect, common);
    _combined1 = _sect;
    join(_combined1, onlyA);
    _combined2 = _sect;
    join(_combined2, onlyB);
    auto score = [&](std::u32string_view x, std::u32string_view y) {
        return partial ? partialRatio(x, y) : ratio(x, y);
    };
    return std::max(
        {score(_sect, _combined1), score(_sect, _combined2), score(_combined1, _combined2)});
}

// The share of both texts that their longest common subsequence covers: 1 - indel distance /
// total length.
double FuzzyMatcher::_similarity(std::u32string_view a, std::u32string_view b) {
    const size_t total = a.size() + b.size();
    if (total == 0) {
        return 1.0;
    }
    while (!a.empty() && !b.empty() && a.front() == b.front()) {
        a.remove_prefix(1);
        b.remove_prefix(1);
    }
    while (!a.empty() && !b.empty() && a.back() == b.back()) {
        a.remove_suffix(1);
        b.remove_suffix(1);
    }
    const size_t common = (total - a.size() - b.size()) / 2;
    size_t lcs = 0;
    if (!a.empty() && !b.empty()) {
        if (a.size() > b.size()) {
            std::swap(a, b);
        }
        if (a.size() <= 64) {
            // Bit-parallel subsequence count over the shorter text (one word per column).
            uint64_t v = ~uint64_t{0};
            for (const char32_t c : b) {
                uint64_t match = 0;
                for (size_t k = 0; k < a.size(); ++k) {
                    match |= uint64_t{a[k] == c} << k;
                }
                const uint64_t u = v & match;
                v = (v + u) | (v - u);
            }
            const uint64_t mask = a.size() == 64 ? ~uint64_t{0} : (uint64_t{1} << a.size()) - 1;
            lcs = static_cast<size_t>(__builtin_popcountll(~v & mask));
        } else {
            _row.assign(a.size() + 1, 0);
            for (const char32_t c : b) {
                uint32_t diagonal = 0;
                for (size_t k = 1; k <= a.size(); ++k) {
                    const uint32_t up = _row[k];
                    _row[k] = a[k - 1] == c ? diagonal + 1 : std::max(up, _row[k - 1]);
                    diagonal = up;
                }
            }
            lcs = _row[a.size()];
        }
    }
    const size_t matched = 2 * (common + lcs);
    return static_cast<double>(matched) / static_cast<double>(total);
}

// The runs of characters that one shortest edit script (substitutions cost one) keeps. Among
// equally short scripts the standard one is chosen: walking back from the end, keep going in
// the direction of the last insertion or deletion, else prefer a match, then a substitution,
// then an insertion, then a deletion. Each run is given by its start in both texts; the list
// ends with the two lengths.
void FuzzyMatcher::_matchingBlocks(std::u32string_view a, std::u32string_view b) {
    _blocks.clear();
    size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
        ++prefix;
    }
    size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    const size_t rows = a.size() - prefix - suffix + 1;
    const size_t cols = b.size() - prefix - suffix + 1;
    _matrix.resize(rows * cols);
    uint32_t* m = _matrix.data();
    for (size_t j = 0; j < cols; ++j) {
        m[j] = static_cast<uint32_t>(j);
    }
    for (size_t i = 1; i < rows; ++i) {
        uint32_t* prev = m + (i - 1) * cols;
        uint32_t* cur = m + i * cols;
        cur[0] = static_cast<uint32_t>(i);
        const char32_t ca = a[prefix + i - 1];
        for (size_t j = 1; j < cols; ++j) {
            const uint32_t diagonal = prev[j - 1] + (ca != b[prefix + j - 1] ? 1 : 0);
            cur[j] = std::min({cur[j - 1] + 1, diagonal, prev[j] + 1});
        }
    }

    // Walk back, noting kept positions (in reverse) as blocks of length one; merged below.
    std::vector<Block>& kept = _blocks;
    for (size_t k = suffix; k > 0; --k) {
        kept.push_back({a.size() - k, b.size() - k});
    }
    std::reverse(kept.begin(), kept.end());
    size_t i = rows - 1;
    size_t j = cols - 1;
    int direction = 0;
    auto at = [&](size_t r, size_t c) { return m[r * cols + c]; };
    while (i || j) {
        const uint32_t here = at(i, j);
        if (direction < 0 && j && here == at(i, j - 1) + 1) {
            --j;
        } else if (direction > 0 && i && here == at(i - 1, j) + 1) {
            --i;
        } else if (i && j && here == at(i - 1, j - 1) && a[prefix + i - 1] == b[prefix + j - 1]) {
            kept.push_back({prefix + i - 1, prefix + j - 1});
            --i;
            --j;
            direction = 0;
        } else if (i && j && here == at(i - 1, j - 1) + 1) {
            --i;
            --j;
            direction = 0;
        } else if (direction == 0 && j && here == at(i, j - 1) + 1) {
            --j;
            direction = -1;
        } else if (direction == 0 && i && here == at(i - 1, j) + 1) {
            --i;
            direction = 1;
        } else {
            break;  // cannot happen with a consistent matrix
        }
    }
    for (size_t k = prefix; k > 0; --k) {
        kept.push_back({k - 1, k - 1});
    }
    std::reverse(kept.begin(), kept.end());

    // Keep the first position of every run of consecutive kept positions.
    size_t runs = 0;
    for (size_t k = 0; k < kept.size(); ++k) {
        if (k == 0 || kept[k].a != kept[k - 1].a + 1 || kept[k].b != kept[k - 1].b + 1) {
            kept[runs++] = kept[k];
        }
    }
    kept.resize(runs);
    kept.push_back({a.size(), b.size()});
}
