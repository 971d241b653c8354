#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The weighted similarity ratio (0 to 100) of two texts, as the location search ranks servers:
// the plain ratio, the partial ratio over the best-aligned window, and the token-sort and
// token-set ratios with their partial forms, weighted by how unequal the lengths are. Scores are
// the standard algorithm's to the digit, including its choice among equally short alignments,
// so that users who compare with other tools see the same numbers.
//
// Texts are taken as given (no case folding, no punctuation removal) and compared by code
// point. Each text is cut to its first `maxLength` code points: the work per pair grows with the
// product of the lengths, and no title or search text a person types comes near it.
class FuzzyMatcher {
public:
    static constexpr int maxLength = 256;

    // A text split up once, so that scoring it against many others repeats no work.
    struct Prepared {
        std::u32string text;
        std::u32string sortedTokens;
        std::vector<std::u32string> tokenSet;  // sorted, without repeats
    };

    static Prepared prepare(const QString& text);
    static int weightedRatio(const QString& a, const QString& b);

    int weightedRatio(const Prepared& a, const Prepared& b);

    // The parts, on code-point texts; each follows the standard rules for equal and empty texts.
    int ratio(std::u32string_view a, std::u32string_view b);
    int partialRatio(std::u32string_view a, std::u32string_view b);
    int tokenSortRatio(const Prepared& a, const Prepared& b, bool partial);
    int tokenSetRatio(const Prepared& a, const Prepared& b, bool partial);

private:
    // Steps of one column of the cost matrix: bit r says whether row r + 1 is one more
    // (...Up) or one less (...Down) than the row above (down...) or the column before (right...).
    struct ColumnSteps {
        uint64_t downUp;
        uint64_t downDown;
        uint64_t rightUp;
        uint64_t rightDown;
    };

    struct Block {
        size_t a;
        size_t b;
    };

    double _similarity(std::u32string_view a, std::u32string_view b);
    void _matchingBlocks(std::u32string_view a, std::u32string_view b);
    void _setPattern(std::u32string_view pattern);
    // Each letter's places in the pattern last given to _setPattern, as bits.
    uint64_t _maskOf(char32_t c) const {
        if (c < _ascii.size()) {
            return _ascii[c].stamp == _stamp ? _ascii[c].mask : 0;
        }
        return _otherMaskOf(c);
    }
    uint64_t _otherMaskOf(char32_t c) const;
    static size_t _lcs(const uint64_t* masks, size_t count, size_t patternLength);

    // Scratch space kept between calls: a search scores thousands of pairs per keystroke.
    std::vector<uint32_t> _row;
    std::vector<uint32_t> _matrix;
    std::vector<Block> _blocks;
    struct AsciiEntry {
        uint64_t mask = 0;
        uint32_t stamp = 0;
    };
    std::array<AsciiEntry, 128> _ascii{};  // the pattern's ASCII letters, looked up directly
    uint32_t _stamp = 0;
    std::vector<std::pair<char32_t, uint64_t>> _pattern;  // its other letters
    std::vector<uint64_t> _masks;
    std::vector<ColumnSteps> _columns;
    std::vector<const std::u32string*> _common;
    std::vector<const std::u32string*> _onlyA;
    std::vector<const std::u32string*> _onlyB;
    struct KnownPartial {
        const std::u32string* a = nullptr;
        const std::u32string* b = nullptr;
        int score = 0;
    };
    KnownPartial _known;  // the partial ratio of these two texts, while one pair is scored
    std::u32string _sect;
    std::u32string _combined1;
    std::u32string _combined2;
};
