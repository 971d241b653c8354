#!/usr/bin/python3
# Prints the rows of the table in fuzzy_matcher_test.cpp: each pair's weighted ratio by the
# standard implementation (Debian's python3-fuzzywuzzy on python3-levenshtein).
#
# The location search lower-cases both texts and does nothing else to them, so the pairs are
# lower-cased here and scored with full_process=False: no punctuation removal, no ASCII-only
# filter (force_ascii only acts inside full_process), no trimming.
#
# Run: /usr/bin/python3 tests/unit/keys/make_fuzzy_table.py
from fuzzywuzzy import fuzz

PAIRS = [
    # empty texts
    ("", ""), ("", "germany"), ("fin", ""),
    # equal texts
    ("finland", "finland"), ("germany 17 frankfurt", "germany 17 frankfurt"),
    # one letter
    ("a", "a"), ("a", "b"), ("f", "finland"), ("z", "finland"), ("g", "germany 17 frankfurt"),
    ("n", "netherlands 3 amsterdam"),
    # the picker's example and typical typing
    ("fin", "germany"), ("fin", "austria"), ("fin", "finland"), ("fin", "finland 2 helsinki"),
    ("ger", "germany 17 frankfurt"), ("germ", "germany 17 frankfurt"),
    ("frankfurt", "germany 17 frankfurt"), ("frankfurt germany", "germany 17 frankfurt"),
    ("17", "germany 17 frankfurt"), ("usa", "usa 5 new york"), ("new york", "usa 5 new york"),
    ("helsnki", "finland 2 helsinki"), ("finalnd", "finland"), ("swden", "sweden 4 stockholm"),
    ("united kingdom", "united kingdom 1 london"), ("kingdom united", "united kingdom 1 london"),
    ("hong kong", "hong kong 2"), ("amsterdam", "netherlands 3 amsterdam"),
    # similar lengths, token order
    ("new york usa", "usa new york"), ("york new", "new york"), ("germany frankfurt", "frankfurt germany"),
    # very unequal lengths (ratio above 8, and between 1.5 and 8)
    ("x", "germany 17 frankfurt am main premium fast"),
    ("de", "germany 17 frankfurt am main premium fast"),
    ("fra", "germany 17 frankfurt am main premium fast streaming"),
    ("premium", "germany 17 frankfurt am main premium fast streaming 10 gbit"),
    ("germany 17 frankfurt am main premium fast streaming 10 gbit", "main"),
    # both texts beyond 64 letters
    ("germany 17 frankfurt am main premium fast streaming 10 gbit ipv6 only backup",
     "backup node: germany 17 frankfurt am main premium fast streaming 10 gbit ipv6 only, "
     "then germany 18 frankfurt am main standard slow 1 gbit ipv4 and ipv6 for everyone"),
    # repeated tokens
    ("fast fast fast", "fast"), ("fast", "fast fast server"), ("de de", "de 1 de 2"),
    ("a a a a", "a"), ("1 1 2", "2 1"),
    # alignments where several shortest edit scripts exist
    ("abcd", "xxabxxcdxx"), ("ab", "ba ab b a"), ("aab", "abaabba"), ("lond", "london ldn"),
    # white space only, and texts with extra spaces
    (" ", "a"), ("  ", "  "), ("fin ", "finland"), (" fin", "finland"),
    # punctuation kept as typed
    ("u.s.a.", "usa 5 new york"), ("sao-paulo", "brazil 1 são paulo"),
    # non-ASCII titles
    ("мос", "россия 1 москва"), ("москва", "россия 1 москва"), ("são", "brazil 1 são paulo"),
    ("zurich", "switzerland 2 zürich"), ("zürich", "switzerland 2 zürich"),
    ("東京", "japan 3 東京"), ("tokyo", "japan 3 東京"), ("istanbul", "turkey 1 i̇stanbul"),
    ("🇩🇪", "🇩🇪 germany 17 frankfurt"), ("😀😀", "finland 😀"), ("ελλάδα", "greece 1 αθήνα"),
]

for a, b in PAIRS:
    a, b = a.lower(), b.lower()
    score = fuzz.WRatio(a, b, full_process=False)
    print('    {u8"%s", u8"%s", %d},' % (a.replace('"', '\\"'), b.replace('"', '\\"'), score))
print("// %d pairs" % len(PAIRS))
