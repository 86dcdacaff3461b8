/*
 * Checks the text fixup pass, which turns bracketed tags in a resolved string into articles,
 * plural suffixes, digit separators, gender forms and particles, language by language. Each check
 * wraps plain text as one literal segment with Resolved, runs TextFixup on the current text
 * context through Fix and compares the wide-string result. Fix also requires that the call leaves
 * the context's fixup items empty and the output zero-terminated. RunCases walks tables of rows.
 * The table test pins every tag row's language, kind and position through TextFixupFind, and the
 * language tests cross articles or particles with each marker, cell by cell.
 */
#include "TextTestSupport.h"
#include "Str.h"

namespace {

// The names the string tables write for the two form markers; found once by
// find_tag_names.c, a search over short names for the two hashes.
const wchar_t kMasculineForm[] = L"masciuefacm";
const wchar_t kFeminineForm[] = L"femdjoiflk";

// The resolved string of one literal segment, as decoding hands it over.
Words Resolved(const std::wstring& text) {
    // The stream is CONCAT_LITERAL, one 16-bit word per character, TERM_INTERMEDIATE and a zero
    // word; for "ab" that is five words.
    Words w = {CONCAT_LITERAL};
    for (wchar_t c : text)
        w.push_back(uint16_t(c));
    w.push_back(TERM_INTERMEDIATE);
    w.push_back(0);
    return w;
}

class TextFixupTest : public TextPropsTest {
protected:
    // In the cases below, language 0 is English, 1 Korean, 2 French, 3 German, 4 Italian and 5
    // Spanish. feminine is nonzero only in the gender-form test.
    static std::wstring Fix(const std::wstring& text, uint32_t language, uint32_t feminine = 0) {
        Words in = Resolved(text);
        Array<uint16_t> out;
        TextFixup(TextContextGet(), &out, in.data(), language, feminine);
        // Every call in a test shares the same context, so each run must leave its fixupItems list
        // empty.
        EXPECT_TRUE(TextContextGet()->fixupItems.Empty());
        // The wstring built below finds its end by this zero word.
        EXPECT_EQ(0, out.Last());
        // The 16-bit output words are read in place as wchar_t, which is 16 bits wide in this
        // Windows build.
        return std::wstring(reinterpret_cast<const wchar_t*>(out.data));
    }
};

struct Case {
    const wchar_t* in;
    uint32_t language;
    const wchar_t* out;
};

// Each row runs with feminine 0, and the trace names the row's index and language, so a failure
// points at its row.
void RunCases(const Case* cases, size_t n, std::wstring (*fix)(const std::wstring&, uint32_t, uint32_t)) {
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << " language " << cases[i].language);
        EXPECT_EQ(cases[i].out, fix(cases[i].in, cases[i].language, 0));
    }
}

// [an] picks its form from the word after it; with no word it gives "a(n)". [proper] and [u] drop
// the article. [sep] gives ',' in languages 0 and 1 and '.' in 3, and a [nosep] earlier in the
// string drops every separator. A backslash escapes a bracket or itself.
TEST_F(TextFixupTest, EnglishArticlesAndPlurals) {
    static const Case kCases[] = {
        {L"[an] apple", 0, L"an apple"},
        {L"[an] 8", 0, L"an 8"},
        {L"[an] Egg", 0, L"an Egg"},
        {L"[an] sword", 0, L"a sword"},
        {L"take [an]", 0, L"take a(n)"},
        {L"[the] sword", 0, L"the sword"},
        {L"[the] [proper]Rurik", 0, L"Rurik"},
        {L"[an] [u]gold", 0, L"gold"},
        {L"3[plur] apple[s]", 0, L"3 apples"},
        {L"1[sing] apple[s]", 0, L"1 apple"},
        {L"apple[s]", 0, L"apple"},
        {L"[p]apple[s]", 0, L"apples"},
        {L"1[sep]000[plur]", 0, L"1,000"},
        {L"1[sep]000[plur]", 3, L"1.000"},
        {L"1[sep]000[plur]", 1, L"1,000"},
        {L"[nosep]1[sep]000[plur]", 0, L"1000"},
        {L"[nosep]1[sep]234[sep]567[plur]", 3, L"1234567"},
        {L"[nosep] 1[sep]000[plur]", 0, L" 1,000"},
        {L"a \\[b\\] \\\\ c", 0, L"a [b] \\ c"},
        {L"[lbracket]x[rbracket][null][b]", 0, L"[x]"},
        {L"<c=#B0B0B0>red</c>", 0, L"<c=#B0B0B0>red</c>"},
        // [pl:"text"] and ["text"] replace the word before them when plural.
        {L"2[plur] mouse[pl:\"mice\"]", 0, L"2 mice"},
        {L"1[sing] mouse[\"mice\"]", 0, L"1 mouse"},
        {L"5[plur] Maus[\"M\u00e4use\"]", 3, L"5 M\u00e4use"},
    };
    // Fix is a protected member, reachable from this test body; the lambda captures nothing, so it
    // converts to RunCases's function pointer.
    RunCases(kCases, std::size(kCases), [](const std::wstring& t, uint32_t l, uint32_t f) { return Fix(t, l, f); });
}

// "[s]" after a space is looked up at position 1, but English has "s" only at position 0, so the
// tag is unknown. It stays in the output as written, and two lines are logged for it.
TEST_F(TextFixupTest, UnknownTagsAreLoggedAndShown) {
    LogCapture log;
    EXPECT_EQ(L"apple [s]", Fix(L"apple [s]", 0));
    wchar_t first[100];
    swprintf(first, 100, L"Invalid text fixup [s] hash %u language 0 position 1", StrHashNoCaseW(L"s"));
    EXPECT_EQ(std::vector<std::wstring>({first, L"in text string \"\x03" L"apple [s]\x01\""}), log.Lines());
    // At most 15 characters of the tag; the empty tag hashes to 0.
    log.Clear();
    // The 17-letter tag is logged with its first 14 letters after the bracket, but its hash covers
    // all 17. The empty tag logs hash 0.
    EXPECT_EQ(L"x[abcdefghijklmnopq][]", Fix(L"x[abcdefghijklmnopq][]", 2));
    std::vector<std::wstring> lines = log.Lines();
    // Each unknown tag logs two lines, so lines[0] and lines[2] are the first lines of the two
    // tags.
    ASSERT_EQ(4u, lines.size());
    swprintf(first, 100, L"Invalid text fixup [abcdefghijklmn hash %u language 2 position 0",
             StrHashNoCaseW(L"abcdefghijklmnopq"));
    EXPECT_EQ(first, lines[0]);
    EXPECT_EQ(L"Invalid text fixup [] hash 0 language 2 position 1", lines[2]);
    // Escaped brackets are never looked up.
    log.Clear();
    // An escaped bracket is written out as a plain character and starts no lookup, so nothing is
    // logged.
    EXPECT_EQ(L"[s]", Fix(L"\\[s\\]", 0));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(TextFixupTest, TheTagTable) {
    // The table must hold 59 rows in non-decreasing hash order, and each named row must store its
    // own name's hash.
    ASSERT_EQ(59u, TextFixupTagCount());
    for (uint32_t i = 1; i < 59; ++i)
        EXPECT_LE(TextFixupTagHash(TextFixupTagAt(i - 1)), TextFixupTagHash(TextFixupTagAt(i)));
    for (uint32_t i = 0; i < 59; ++i) {
        const Text::CTag* tag = TextFixupTagAt(i);
        // A row may have a null name; only named rows are checked against their hash.
        if (tag->name) {
            EXPECT_EQ(StrHashNoCaseW(tag->name), tag->hash) << i;
        }
    }
    // These are the two hashes that find_tag_names.c searched for; the marker names must produce
    // them.
    EXPECT_EQ(0x0477E01Au, StrHashNoCaseW(kMasculineForm));
    EXPECT_EQ(0x7E23DCAAu, StrHashNoCaseW(kFeminineForm));
    // Every row of the table: (name, language, kind, position).
    static const struct {
        const wchar_t* name;
        // position 0 means after a word, 1 means after a space and 2 means either. Language 18
        // marks a row for every language. Rows of one sort share a kind: every article is 5, every
        // plural suffix 3, every Korean particle 6.
        uint8_t language, kind, position;
    } kRows[] = {
        {L"b", 18, 0, 2}, {L"lbracket", 18, 1, 2}, {L"rbracket", 18, 1, 2}, {L"sep", 18, 1, 2},
        {L"null", 18, 1, 2}, {L"f:\"", 18, 2, 0}, {L"\"", 18, 3, 0}, {L"pl:\"", 18, 3, 0},
        {L"s", 0, 3, 0}, {L"s", 2, 3, 0}, {L"x", 2, 3, 0}, {L"al", 2, 3, 0},
        {L"s", 3, 3, 0}, {L"e", 3, 3, 0}, {L"en", 3, 3, 0}, {L"er", 3, 3, 0}, {L"n", 3, 3, 0},
        {L"a", 4, 3, 0}, {L"e", 4, 3, 0}, {L"i", 4, 3, 0}, {L"hi", 4, 3, 0}, {L"_", 4, 3, 0},
        {L"s", 5, 3, 0}, {L"es", 5, 3, 0},
        {L"m", 18, 4, 1}, {L"f", 18, 4, 1}, {L"n", 18, 4, 1}, {L"pm", 18, 4, 1}, {L"pf", 18, 4, 1},
        {L"pn", 18, 4, 1}, {L"p", 18, 4, 1}, {L"proper", 18, 4, 1}, {L"u", 18, 4, 1},
        {L"nosep", 18, 4, 1}, {kMasculineForm, 18, 4, 1}, {kFeminineForm, 18, 4, 1},
        {L"plur", 18, 4, 2}, {L"sing", 18, 4, 2},
        {L"the", 0, 5, 2}, {L"an", 0, 5, 2}, {L"le", 2, 5, 2}, {L"un", 2, 5, 2},
        {L"der", 3, 5, 2}, {L"den", 3, 5, 2}, {L"dem", 3, 5, 2}, {L"des", 3, 5, 2},
        {L"ein", 3, 5, 2}, {L"einen", 3, 5, 2}, {L"einem", 3, 5, 2}, {L"eines", 3, 5, 2},
        {L"il", 4, 5, 2}, {L"un", 4, 5, 2}, {L"el", 5, 5, 2}, {L"un", 5, 5, 2},
        {L"\uC774\uAC00", 1, 6, 2}, {L"\uC740\uB294", 1, 6, 2}, {L"\uC744\uB97C", 1, 6, 2},
        {L"\uACFC\uC640", 1, 6, 2}, {L"\uC73C\uB85C\uB85C", 1, 6, 2},
    };
    // Keeps kRows in step with the 59-row count asserted above.
    static_assert(std::size(kRows) == 59);
    for (const auto& r : kRows) {
        SCOPED_TRACE(testing::Message() << r.name << " " << int(r.language));
        uint32_t hash = StrHashNoCaseW(r.name);
        // Language 9 has no rows of its own, so it probes the rows for every language, which must
        // still report 18.
        uint32_t language = r.language == 18 ? 9 : r.language;  // any language finds the general rows
        for (uint32_t position = 0; position < 2; ++position) {
            const Text::CTag* tag = TextFixupFind(hash, language, position);
            // A row tied to one position is checked only there; at the other position a lookup is
            // not required to miss.
            bool fits = r.position == 2 || r.position == position;
            if (!fits)
                continue;
            ASSERT_TRUE(tag);
            EXPECT_EQ(r.language, tag->language);
            EXPECT_EQ(r.kind, tag->kind);
            EXPECT_EQ(r.position, tag->position);
        }
    }
    // Upper case names match: the hash folds a-z.
    EXPECT_TRUE(TextFixupFind(StrHashNoCaseW(L"PLUR"), 0, 0));
    // The marker n after a space and the German suffix n after a word.
    uint32_t n = StrHashNoCaseW(L"n");
    // The same name gives two rows: after a space "n" is the neuter marker (kind 4), and after a
    // word it is the German suffix (kind 3).
    EXPECT_EQ(4, TextFixupFind(n, 3, 1)->kind);
    EXPECT_EQ(3, TextFixupFind(n, 3, 0)->kind);
    // English has no "n" after a word, and it has no fall-back.
    EXPECT_EQ(nullptr, TextFixupFind(n, 0, 0));
    // Other languages fall back to English; English has no fall-back.
    const Text::CTag* an = TextFixupFind(StrHashNoCaseW(L"an"), 3, 1);
    ASSERT_TRUE(an);
    EXPECT_EQ(0, an->language);
    EXPECT_EQ(nullptr, TextFixupFind(StrHashNoCaseW(L"der"), 0, 1));
    // The fall-back reaches output too: a German string with [an] gets the English article.
    EXPECT_EQ(L"an apple", Fix(L"[an] apple", 3));
}

// The feminine flag swaps in the f:"..." word. A masculine marker anywhere keeps the word, and a
// feminine marker written first forces the swap; the markers print nothing, but the space before
// them stays.
TEST_F(TextFixupTest, FeminineForms) {
    std::wstring masc = std::wstring(L"[") + kMasculineForm + L"]";
    std::wstring fem = std::wstring(L"[") + kFeminineForm + L"]";
    EXPECT_EQ(L"the Actress", Fix(L"the Actor[f:\"Actress\"]", 0, 1));
    EXPECT_EQ(L"the Actor", Fix(L"the Actor[f:\"Actress\"]", 0, 0));
    // A masculine-form marker anywhere keeps the word; a feminine-form one
    // that comes first forces the replacement.
    EXPECT_EQ(L"the Actor ", Fix(L"the Actor[f:\"Actress\"] " + masc, 0, 1));
    EXPECT_EQ(L"Actress", Fix(fem + L"Actor[f:\"Actress\"]", 0, 0));
    EXPECT_EQ(L"Actor ", Fix(masc + L"Actor[f:\"Actress\"] " + fem, 0, 1));
    // Here the feminine marker comes first and feminine is 0, yet "Actress" wins over the later
    // masculine marker.
    EXPECT_EQ(L"Actress ", Fix(fem + L"Actor[f:\"Actress\"] " + masc, 0, 0));
}

// Crosses the eight German articles with the plural, masculine, feminine and neuter markers.
TEST_F(TextFixupTest, GermanArticlesCellByCell) {
    static const wchar_t* const kTags[] = {L"der", L"den", L"dem", L"des", L"ein", L"einen", L"einem", L"eines"};
    // Plural noun, masculine, feminine, neuter; null: suppressed.
    static const wchar_t* const kForms[8][4] = {
        {L"die", L"der", L"die", L"das"}, {L"die", L"den", L"die", L"das"},
        {L"den", L"dem", L"der", L"dem"}, {L"der", L"des", L"der", L"des"},
        {nullptr, L"ein", L"eine", L"ein"}, {nullptr, L"einen", L"eine", L"ein"},
        {nullptr, L"einem", L"einer", L"einem"}, {nullptr, L"eines", L"einer", L"eines"},
    };
    static const wchar_t* const kMarkers[] = {L"[p]", L"[m]", L"[f]", L"[n]"};
    for (int t = 0; t < 8; ++t) {
        for (int g = 0; g < 4; ++g) {
            // For example "[den] [f]Wort" must give "die Wort".
            std::wstring in = std::wstring(L"[") + kTags[t] + L"] " + kMarkers[g] + L"Wort";
            SCOPED_TRACE(in);
            // A null cell means no plural indefinite article: the tag and its following space both
            // vanish, so "[ein] [p]Wort" gives "Wort".
            std::wstring expected = kForms[t][g] ? std::wstring(kForms[t][g]) + L" Wort" : L"Wort";
            EXPECT_EQ(expected, Fix(in, 3));
        }
    }
    // No marker: neuter; a proper noun turns the indefinite one definite.
    EXPECT_EQ(L"das Ding", Fix(L"[der] Ding", 3));
    EXPECT_EQ(L"der Rurik", Fix(L"[ein] [proper][m]Rurik", 3));
    EXPECT_EQ(L"Gold", Fix(L"[der] [u]Gold", 3));
    // Plural by number: 3[plur] before the noun, but not after a word.
    EXPECT_EQ(L"die 3 Wort", Fix(L"[der] 3[plur] [m]Wort", 3));
    EXPECT_EQ(L"der Wort 3", Fix(L"[der] [m]Wort 3[plur]", 3));
    static const Case kSuffixes[] = {
        {L"3[plur] Bauer[n]", 3, L"3 Bauern"}, {L"1[sing] Bauer[n]", 3, L"1 Bauer"},
        {L"[p]Tag[e]", 3, L"Tage"}, {L"[p]Frau[en]", 3, L"Frauen"}, {L"[p]Kind[er]", 3, L"Kinder"},
        {L"[p]Auto[s]", 3, L"Autos"},
        // The marker n after a space is the neuter marker.
        {L"[der] [n]Kind", 3, L"das Kind"},
    };
    RunCases(kSuffixes, std::size(kSuffixes), [](const std::wstring& t, uint32_t l, uint32_t f) { return Fix(t, l, f); });
}

// A vowel or "Y" at the start gives the elided "l'". An unmarked noun prints both forms, as in
// "le(la)". The suffix [al] turns the final "l" into "ux": "cheval" becomes "chevaux".
TEST_F(TextFixupTest, FrenchArticlesAndSuffixes) {
    static const Case kCases[] = {
        {L"[le] [m]chat", 2, L"le chat"},
        {L"[le] [f]maison", 2, L"la maison"},
        {L"[le] chose", 2, L"le(la) chose"},
        {L"[le] [m]arbre", 2, L"l'arbre"},
        {L"[le] [f]Yole", 2, L"l'Yole"},
        {L"[le] [pm]chats", 2, L"les chats"},
        {L"[le] 2[plur] chats", 2, L"les 2 chats"},
        {L"[un] [m]chat", 2, L"un chat"},
        {L"[un] [f]maison", 2, L"une maison"},
        {L"[un] chose", 2, L"un(e) chose"},
        {L"[un] [pf]maisons", 2, L"des maisons"},
        {L"[un] [proper][f]Lune", 2, L"la Lune"},
        {L"[un] [u]or", 2, L"or"},
        {L"3[plur] chat[s]", 2, L"3 chats"},
        {L"3[plur] jeu[x]", 2, L"3 jeux"},
        {L"1[sing] jeu[x]", 2, L"1 jeu"},
        // Nouns in -al: the final l gives way to "ux".
        {L"3[plur] cheval[al]", 2, L"3 chevaux"},
        {L"1[sing] cheval[al]", 2, L"1 cheval"},
        {L"[pm]journal[al]", 2, L"journaux"},
    };
    RunCases(kCases, std::size(kCases), [](const std::wstring& t, uint32_t l, uint32_t f) { return Fix(t, l, f); });
}

// cane, albero and zaino stand for word classes 0, 1 and 2. The [n] column matches [m], and [il]
// followed by nothing prints nothing.
TEST_F(TextFixupTest, ItalianArticlesCellByCell) {
    // Words of class 0, 1 and 2.
    static const wchar_t* const kWords[] = {L"cane", L"albero", L"zaino"};
    static const wchar_t* const kMarkers[] = {L"[m]", L"[f]", L"[pm]", L"[pf]", L"[n]"};
    static const wchar_t* const kIl[3][5] = {
        {L"il", L"la", L"i", L"le", L"il"},
        {L"l'", L"l'", L"gli", L"le", L"l'"},
        {L"lo", L"la", L"gli", L"le", L"lo"},
    };
    static const wchar_t* const kUn[3][5] = {
        {L"un", L"una", L"dei", L"delle", L"un"},
        {L"un", L"un'", L"degli", L"delle", L"un"},
        {L"uno", L"una", L"degli", L"delle", L"uno"},
    };
    for (int article = 0; article < 2; ++article) {
        for (int c = 0; c < 3; ++c) {
            for (int g = 0; g < 5; ++g) {
                std::wstring in = std::wstring(article ? L"[un] " : L"[il] ") + kMarkers[g] + kWords[c];
                SCOPED_TRACE(in);
                std::wstring form = (article ? kUn : kIl)[c][g];
                // A form ending in an apostrophe joins the word with no space, as in "l'albero"
                // and "un'albero".
                std::wstring expected = form + (form.back() == L'\'' ? L"" : L" ") + kWords[c];
                EXPECT_EQ(expected, Fix(in, 4));
            }
        }
    }
    // "h", "y" and an accented capital vowel take "l'"; "ie", "x", "s" before a consonant, "gn",
    // "pn" and "ps" take "lo"; "sale" stays in class 0.
    static const Case kClasses[] = {
        {L"[il] [m]hotel", 4, L"l'hotel"},     {L"[il] [m]yogurt", 4, L"l'yogurt"},
        {L"[il] [m]ieri", 4, L"lo ieri"},      {L"[il] [m]xilofono", 4, L"lo xilofono"},
        {L"[il] [m]studente", 4, L"lo studente"}, {L"[il] [m]sale", 4, L"il sale"},
        {L"[il] [m]gnomo", 4, L"lo gnomo"},    {L"[il] [m]gatto", 4, L"il gatto"},
        {L"[il] [m]pneumatico", 4, L"lo pneumatico"}, {L"[il] [m]psicologo", 4, L"lo psicologo"},
        {L"[il] [m]\u00C8lfo", 4, L"l'\u00C8lfo"}, {L"[il]", 4, L""},
        {L"[un] [proper][f]Roma", 4, L"la Roma"}, {L"[il] 3[plur] [m]cani", 4, L"i 3 cani"},
        {L"3[plur] gatto[i]", 4, L"3 gatti"}, {L"3[plur] casa[e]", 4, L"3 case"},
        {L"3[plur] uovo[a]", 4, L"3 uova"},   {L"3[plur] fungo[hi]", 4, L"3 funghi"},
        {L"3[plur] re[_]", 4, L"3 r"},        {L"1[sing] gatto[i]", 4, L"1 gatto"},
        {L"3[plur] bar[i]", 4, L"3 bar"},
    };
    RunCases(kClasses, std::size(kClasses), [](const std::wstring& t, uint32_t l, uint32_t f) { return Fix(t, l, f); });
}

// [n] takes the masculine article. A marked noun with a number before it takes the plural article.
// [s] and [es] are appended as written.
TEST_F(TextFixupTest, SpanishArticles) {
    static const Case kCases[] = {
        {L"[el] [m]perro", 5, L"el perro"},   {L"[el] [f]casa", 5, L"la casa"},
        {L"[el] [pm]perros", 5, L"los perros"}, {L"[el] [pf]casas", 5, L"las casas"},
        {L"[el] [n]algo", 5, L"el algo"},     {L"[el] [m]3[plur] perros", 5, L"los 3 perros"},
        {L"[un] [m]perro", 5, L"un perro"},   {L"[un] [f]casa", 5, L"una casa"},
        {L"[un] [pm]perros", 5, L"unos perros"}, {L"[un] [pf]casas", 5, L"unas casas"},
        {L"[un] [proper][f]Luna", 5, L"la Luna"}, {L"[un] [u]oro", 5, L"oro"},
        {L"3[plur] perro[s]", 5, L"3 perros"}, {L"3[plur] flor[es]", 5, L"3 flores"},
    };
    RunCases(kCases, std::size(kCases), [](const std::wstring& t, uint32_t l, uint32_t f) { return Fix(t, l, f); });
}

// Each particle has a consonant form, a vowel form and a combined form, picked by how the word
// before it ends. 2[plur] takes the vowel form and 3[plur] the consonant form; Latin words and the
// empty word take the combined form.
TEST_F(TextFixupTest, KoreanParticlesCellByCell) {
    static const wchar_t* const kTags[] = {L"\uC774\uAC00", L"\uC740\uB294", L"\uC744\uB97C", L"\uACFC\uC640",
                                           L"\uC73C\uB85C\uB85C"};
    // Consonant, vowel and combined forms.
    static const wchar_t* const kForms[5][3] = {
        {L"\uC774", L"\uAC00", L"\uC774(\uAC00)"},
        {L"\uC740", L"\uB294", L"\uC740(\uB294)"},
        {L"\uC744", L"\uB97C", L"\uC744(\uB97C)"},
        {L"\uACFC", L"\uC640", L"\uACFC(\uC640)"},
        {L"\uC73C\uB85C", L"\uB85C", L"(\uC73C)\uB85C"},
    };
    // 산 ends in a consonant, 사 does not; Latin words take the combined form.
    static const struct {
        const wchar_t* word;
        int form;
    } kWords[] = {
        {L"\uC0B0", 0}, {L"\uC0AC", 1}, {L"Rurik", 2}, {L"2[plur]", 1}, {L"3[plur]", 0},
        {L"\uAC00", 1}, {L"\uD7A3", 0}, {L"", 2},
    };
    for (int t = 0; t < 5; ++t) {
        for (const auto& w : kWords) {
            std::wstring in = std::wstring(w.word) + L"[" + kTags[t] + L"]";
            SCOPED_TRACE(in);
            std::wstring word = w.word;
            // The expected word drops its "[plur]" tag, which prints nothing.
            if (word.find(L'[') != std::wstring::npos)
                word = word.substr(0, word.find(L'['));
            EXPECT_EQ(word + kForms[t][w.form], Fix(in, 1));
        }
    }
    // The u marker is no concern of theirs.
    EXPECT_EQ(L"\uC0AC\uAC00", Fix(L"[u]\uC0AC[\uC774\uAC00]", 1));
}

}  // namespace
