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
    const int sortedScore = tokenSortRatio(a, b, true);
    // Without repeated tokens and without common ones, one of the token-set comparisons is the
    // token-sort one again; the search meets that case for most titles, so it is not redone.
    _known = {&a.sortedTokens, &b.sortedTokens, sortedScore};
    const double sorted = sortedScore * tokenScale * partialScale;
    const double set = tokenSetRatio(a, b, true) * tokenScale * partialScale;
    _known = {};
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
    if (shorter.size() == 1) {
        // A shortest edit script keeps the letter wherever the longer text has it, and that
        // one-letter window is a full match.
        return longer.find(shorter[0]) == std::u32string_view::npos ? 0 : 100;
    }
    _matchingBlocks(shorter, longer);
    double best = 0;
    const bool bitParallel = shorter.size() <= 64;
    if (bitParallel) {
        // Every window is scored against the same shorter text: find each letter's places in it
        // once, then each window costs one step per letter.
        _masks.resize(longer.size());
        _setPattern(shorter);
        for (size_t k = 0; k < longer.size(); ++k) {
            _masks[k] = _maskOf(longer[k]);
        }
    }
    for (const Block& block : _blocks) {
        const size_t start = block.b > block.a ? block.b - block.a : 0;
        const std::u32string_view window = longer.substr(start, shorter.size());
        double similarity = 0;
        if (bitParallel) {
            const size_t lcs = _lcs(_masks.data() + start, window.size(), shorter.size());
            similarity =
                static_cast<double>(2 * lcs) / static_cast<double>(shorter.size() + window.size());
        } else {
            similarity = _similarity(shorter, window);
        }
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
    std::vector<const std::u32string*>& common = _common;
    std::vector<const std::u32string*>& onlyA = _onlyA;
    std::vector<const std::u32string*>& onlyB = _onlyB;
    common.clear();
    onlyA.clear();
    onlyB.clear();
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
        if (partial && _known.a && x == *_known.a && y == *_known.b) {
            return _known.score;
        }
        return partial ? partialRatio(x, y) : ratio(x, y);
    };
    return std::max(
        {score(_sect, _combined1), score(_sect, _combined2), score(_combined1, _combined2)});
}

void FuzzyMatcher::_setPattern(std::u32string_view pattern) {
    // A new stamp empties the direct table without touching its 128 entries.
    ++_stamp;
    _pattern.clear();
    for (size_t k = 0; k < pattern.size(); ++k) {
        const uint64_t bit = uint64_t{1} << k;
        const char32_t c = pattern[k];
        if (c < _ascii.size()) {
            AsciiEntry& entry = _ascii[c];
            entry.mask = entry.stamp == _stamp ? entry.mask | bit : bit;
            entry.stamp = _stamp;
            continue;
        }
        auto found = std::find_if(_pattern.begin(), _pattern.end(),
                                  [&](const auto& entry) { return entry.first == c; });
        if (found == _pattern.end()) {
            _pattern.emplace_back(c, bit);
        } else {
            found->second |= bit;
        }
    }
}

uint64_t FuzzyMatcher::_otherMaskOf(char32_t c) const {
    for (const auto& [letter, mask] : _pattern) {
        if (letter == c) {
            return mask;
        }
    }
    return 0;
}

// Length of the longest common subsequence of a pattern of at most 64 letters and a text given
// by each letter's places in the pattern (Hyyrö's bit-vector method: one word per column).
size_t FuzzyMatcher::_lcs(const uint64_t* masks, size_t count, size_t patternLength) {
    uint64_t v = ~uint64_t{0};
    for (size_t k = 0; k < count; ++k) {
        const uint64_t u = v & masks[k];
        v = (v + u) | (v - u);
    }
    const uint64_t all = patternLength == 64 ? ~uint64_t{0} : (uint64_t{1} << patternLength) - 1;
    return static_cast<size_t>(__builtin_popcountll(~v & all));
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
            _setPattern(a);
            _masks.resize(b.size());
            for (size_t k = 0; k < b.size(); ++k) {
                _masks[k] = _maskOf(b[k]);
            }
            lcs = _lcs(_masks.data(), b.size(), a.size());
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

    // Walk back from the last cell, collecting the runs of kept positions from the end. The walk
    // only needs the steps between neighbouring cells: `across(i, j)` is cell (i, j) minus its left
    // neighbour, `down(i, j)` the cell minus the one above.
    std::vector<Block>& kept = _blocks;
    // A kept position right before the run found last extends that run.
    auto keep = [&kept](size_t i, size_t j) {
        if (!kept.empty() && kept.back().a == i + 1 && kept.back().b == j + 1) {
            kept.back() = {i, j};
        } else {
            kept.push_back({i, j});
        }
    };
    if (suffix > 0) {
        kept.push_back({a.size() - suffix, b.size() - suffix});
    }
    auto walkBack = [&](auto across, auto down) {
        size_t i = rows - 1;
        size_t j = cols - 1;
        int direction = 0;
        while (i || j) {
            if (direction < 0 && j && across(i, j) == 1) {
                --j;
            } else if (direction > 0 && i && down(i, j) == 1) {
                --i;
            } else if (i && j && down(i, j) + across(i - 1, j) == 0 &&
                       a[prefix + i - 1] == b[prefix + j - 1]) {
                keep(prefix + i - 1, prefix + j - 1);
                --i;
                --j;
                direction = 0;
            } else if (i && j && down(i, j) + across(i - 1, j) == 1) {
                --i;
                --j;
                direction = 0;
            } else if (direction == 0 && j && across(i, j) == 1) {
                --j;
                direction = -1;
            } else if (direction == 0 && i && down(i, j) == 1) {
                --i;
                direction = 1;
            } else {
                break;  // cannot happen with a consistent matrix
            }
        }
    };

    if (rows - 1 <= 64) {
        // Up to 64 rows, each column of the cost matrix is four words of +1/-1 steps (Hyyrö's
        // bit-vector form of the edit distance) instead of a column of numbers. This is what
        // keeps a keystroke over thousands of titles within a frame.
        _setPattern(a.substr(prefix, rows - 1));
        _columns.resize(cols);
        uint64_t vp = rows - 1 == 64 ? ~uint64_t{0} : (uint64_t{1} << (rows - 1)) - 1;
        uint64_t vn = 0;
        _columns[0] = {vp, 0, 0, 0};
        for (size_t j = 1; j < cols; ++j) {
            const uint64_t eq = _maskOf(b[prefix + j - 1]);
            const uint64_t x = eq | vn;
            const uint64_t d0 = (((x & vp) + vp) ^ vp) | x;
            const uint64_t hp = vn | ~(d0 | vp);
            const uint64_t hn = vp & d0;
            const uint64_t shifted = (hp << 1) | 1;
            vn = shifted & d0;
            vp = (hn << 1) | ~(shifted | d0);
            _columns[j] = {vp, vn, hp, hn};
        }
        const ColumnSteps* columns = _columns.data();
        auto bit = [](uint64_t word, size_t r) { return static_cast<int>((word >> r) & 1); };
        walkBack(
            [columns, bit](size_t i, size_t j) {
                return i == 0 ? 1
                              : bit(columns[j].rightUp, i - 1) - bit(columns[j].rightDown, i - 1);
            },
            [columns, bit](size_t i, size_t j) {
                return bit(columns[j].downUp, i - 1) - bit(columns[j].downDown, i - 1);
            });
    } else {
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
        auto cell = [m, cols](size_t i, size_t j) { return static_cast<int>(m[i * cols + j]); };
        walkBack([cell](size_t i, size_t j) { return cell(i, j) - cell(i, j - 1); },
                 [cell](size_t i, size_t j) { return cell(i, j) - cell(i - 1, j); });
    }

    if (prefix > 0) {
        if (!kept.empty() && kept.back().a == prefix && kept.back().b == prefix) {
            kept.back() = {0, 0};
        } else {
            kept.push_back({0, 0});
        }
    }
    std::reverse(kept.begin(), kept.end());
    kept.push_back({a.size(), b.size()});
}
