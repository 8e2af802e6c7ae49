/*
 * Tests the font module in two groups. First, the code page 1250 byte-to-Unicode table is checked
 * against iconv and against a hand list of Polish letters. Second, a parameterised suite runs over
 * several family/height pairs and checks that a face's file lookup survives ReleaseFaceLookups.
 * The same suite checks that glyph boxes sit inside the line, that Measure sums advances over the
 * widest line, that Draw keeps its ink inside the measured box, and that the atlas holds each
 * glyph's coverage. Clipping and alpha scaling are tested at a single size.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/font/Font.h"

namespace {

// glibc's converter is the independent reference for the code page.
TEST(Cp1250, EveryDefinedByteMatchesIconv) {
    // UTF-32LE makes each accepted byte convert to exactly one four-byte code point, which is read
    // back into out.
    iconv_t cd = iconv_open("UTF-32LE", "CP1250");
    ASSERT_NE(cd, iconv_t(-1));
    int checked = 0;
    // The loop starts at 1, so byte 0 is left to the atlas test, which expects it to have no ink
    // and no advance.
    for (int c = 1; c < 256; ++c) {
        char in = char(c);
        char32_t out = 0;
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(&out);
        size_t inLeft = 1, outLeft = sizeof out;
        // Resetting the state before every byte stops a failed conversion from leaking shift or
        // error state into the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv returns size_t(-1) when the byte has no mapping in its table. In that case the
        // function under test must return the byte's own value as the code point.
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1)) {
            // Undefined in the code page: the byte stands for itself.
            EXPECT_EQ(font::Cp1250ToUnicode(uint8_t(c)), char32_t(c)) << "byte " << c;
            continue;
        }
        EXPECT_EQ(font::Cp1250ToUnicode(uint8_t(c)), out) << "byte " << c;
        ++checked;
    }
    iconv_close(cd);
    // Most bytes must have been compared against iconv. This keeps a converter that rejects every
    // byte from passing through the fallback branch alone.
    EXPECT_GT(checked, 240);
}

TEST(Cp1250, PolishLetters) {
    struct Case {
        uint8_t byte;
        char32_t unicode;
    } cases[] = {
        {0xA5, U'Ą'}, {0xC6, U'Ć'}, {0xCA, U'Ę'}, {0xA3, U'Ł'}, {0xD1, U'Ń'}, {0xD3, U'Ó'},
        {0x8C, U'Ś'}, {0x8F, U'Ź'}, {0xAF, U'Ż'}, {0xB9, U'ą'}, {0xE6, U'ć'}, {0xEA, U'ę'},
        {0xB3, U'ł'}, {0xF1, U'ń'}, {0xF3, U'ó'}, {0x9C, U'ś'}, {0x9F, U'ź'}, {0xBF, U'ż'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font::Cp1250ToUnicode(c.byte), c.unicode) << int(c.byte);
}

// The three families the game asks for, each at the heights it uses.
struct FaceCase {
    const char* family;
    int height;
};
// Each entry becomes a separate instantiation of every FaceTest test.
const FaceCase kFaces[] = {{"Tahoma", 18}, {"Tahoma", 25}, {"Trebuchet MS", 32}, {"Palatino linotype", 32}};

// Polish text in code page 1250: "Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ".
const char kPolish[] = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 \xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF";

class FaceTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceTest, FoundAndSizedAsAsked) {
    const FaceCase& c = GetParam();
    // The lookup must name a file that exists, and Create must load that same path, checked at 69.
    const std::string file = font::FindFaceFile(c.family, 500);
    ASSERT_FALSE(file.empty()) << c.family;
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    std::unique_ptr<font::Face> face = font::Face::Create(c.family, c.height, 500);
    ASSERT_TRUE(face) << c.family;
    EXPECT_EQ(face->File(), file);
    EXPECT_EQ(face->PixelHeight(), c.height);
    // Line height must lie between the pixel height and a quarter above it. For height 32 that is
    // 32 to 40.
    EXPECT_GE(face->LineHeight(), c.height);
    EXPECT_LE(face->LineHeight(), c.height + c.height / 4);
    // A capital's ink lies between the line's top and its baseline.
    const font::Glyph& h = face->GlyphOf('H');
    EXPECT_GT(h.h, c.height / 2);
    EXPECT_GE(h.top, 0);
    // Glyph top is measured from the line's top. The +1 allows for one pixel of rounding against
    // Ascent.
    EXPECT_LE(h.top + h.h, face->Ascent() + 1);
}

// The program's end releases the lookups; a process that goes on (a test,
// a second game in one process) finds the same faces again.
TEST_P(FaceTest, FoundAgainAfterTheLookupsAreReleased) {
    const FaceCase& c = GetParam();
    const std::string file = font::FindFaceFile(c.family, 500);
    ASSERT_FALSE(file.empty()) << c.family;
    // Two rounds show that the release can be repeated and that each new lookup resolves to the
    // path found before any release.
    for (int round = 0; round < 2; ++round) {
        font::ReleaseFaceLookups();
        EXPECT_EQ(font::FindFaceFile(c.family, 500), file) << "round " << round;
        std::unique_ptr<font::Face> face = font::Face::Create(c.family, c.height, 500);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->File(), file);
    }
}

TEST_P(FaceTest, EveryPolishLetterHasInk) {
    std::unique_ptr<font::Face> face = font::Face::Create(GetParam().family, GetParam().height, 500);
    ASSERT_TRUE(face);
    for (const char* p = kPolish; *p; ++p) {
        // Spaces are skipped because they have an advance but no ink.
        if (*p == ' ') continue;
        const font::Glyph& g = face->GlyphOf(uint8_t(*p));
        // The product is zero if either dimension is zero, so one check covers both.
        EXPECT_GT(g.w * g.h, 0) << "byte " << int(uint8_t(*p));
        EXPECT_GT(g.advance, 0) << "byte " << int(uint8_t(*p));
        // The accented capitals reach above the plain ones.
    }
    EXPECT_LT(face->GlyphOf(0xA3).top + 0, face->GlyphOf('a').top); // 'Ł' starts higher than 'a'
}

TEST_P(FaceTest, WidthIsTheSumOfAdvancesOfTheWidestLine) {
    std::unique_ptr<font::Face> face = font::Face::Create(GetParam().family, GetParam().height, 500);
    ASSERT_TRUE(face);
    // Expected widths are built from these advances. For example, "aWa" must measure 2*a + w.
    const int a = face->GlyphOf('a').advance, w = face->GlyphOf('W').advance, sp = face->GlyphOf(' ').advance;
    EXPECT_GT(sp, 0);
    struct Case {
        const char* text;
        int width;
        int lines;
    } cases[] = {
        {"", 0, 0},
        {"a", a, 1},
        {"aWa", 2 * a + w, 1},
        {"a a", 2 * a + sp, 1},
        {"aW\na", a + w, 2},
        {"a\naWW", a + 2 * w, 2},
        {"\x01\x02", 0, 1}, // controls take no room
    };
    // Height is the line count times LineHeight. "aW\na" is two lines whose width is the wider
    // first line, a + w. The empty string counts as zero lines.
    for (const Case& c : cases) {
        // Starting at -1 proves Measure writes both outputs, including the zero cases.
        int width = -1, height = -1;
        face->Measure(c.text, &width, &height);
        EXPECT_EQ(width, c.width) << c.text;
        EXPECT_EQ(height, c.lines * face->LineHeight()) << c.text;
    }
    int width = -1, height = -1;
    // A null text must measure like the empty string.
    face->Measure(nullptr, &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST_P(FaceTest, DrawnInkStaysInsideTheMeasuredBox) {
    std::unique_ptr<font::Face> face = font::Face::Create(GetParam().family, GetParam().height, 500);
    ASSERT_TRUE(face);
    int tw = 0, th = 0;
    face->Measure(kPolish, &tw, &th);
    image::Image img;
    // A 20-pixel margin on every side means ink that strays outside the measured box lands in the
    // picture instead of being clipped.
    img.width = uint32_t(tw + 40);
    img.height = uint32_t(th + 40);
    img.pixels.assign(size_t(img.width) * img.height, 0xFF000000);
    face->Draw(img, 20, 20, kPolish, 0xFFFFFFFF);
    int lit = 0, minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    for (uint32_t y = 0; y < img.height; ++y) {
        for (uint32_t x = 0; x < img.width; ++x) {
            const uint32_t p = img.At(x, y);
            // Alpha must stay opaque over the opaque black background.
            EXPECT_EQ(p >> 24, 0xFFu);
            // White over black: grey levels only.
            EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
            // A pixel counts as ink when its blue channel is above half brightness.
            if ((p & 0xFF) > 128) {
                ++lit;
                minX = std::min(minX, int(x));
                maxX = std::max(maxX, int(x));
                minY = std::min(minY, int(y));
                maxY = std::max(maxY, int(y));
            }
        }
    }
    EXPECT_GT(lit, 200);
    // Two pixels of slack on the left and one on the right allow for glyphs overhanging their
    // advance.
    EXPECT_GE(minX, 20 - 2);
    EXPECT_LE(maxX, 20 + tw + 1);
    EXPECT_GE(minY, 20);
    EXPECT_LE(maxY, 20 + th);
    // The ink spans most of the measured width (the text ends in a capital).
    EXPECT_GT(maxX - 20, tw * 9 / 10);
}

TEST_P(FaceTest, AtlasHoldsEachGlyphsCoverage) {
    std::unique_ptr<font::Face> face = font::Face::Create(GetParam().family, GetParam().height, 500);
    ASSERT_TRUE(face);
    const image::Image atlas = face->AtlasImage();
    ASSERT_EQ(atlas.width, uint32_t(face->AtlasWidth()));
    ASSERT_EQ(atlas.height, uint32_t(face->AtlasHeight()));
    for (int c = 0; c < 256; ++c) {
        const font::Glyph& g = face->GlyphOf(uint8_t(c));
        // Glyphs without ink are skipped. Their x and y are not checked against the atlas bounds.
        if (g.w == 0) continue;
        ASSERT_LE(g.x + g.w, face->AtlasWidth());
        ASSERT_LE(g.y + g.h, face->AtlasHeight());
        uint32_t sum = 0;
        for (int y = 0; y < g.h; ++y) {
            for (int x = 0; x < g.w; ++x) {
                // The coverage buffer is row-major with a stride of AtlasWidth. AtlasImage must
                // keep the RGB bits white wherever a glyph lies, whatever the coverage there.
                sum += face->Atlas()[size_t(g.y + y) * face->AtlasWidth() + g.x + x];
                EXPECT_EQ(atlas.At(uint32_t(g.x + x), uint32_t(g.y + y)) & 0xFFFFFF, 0xFFFFFFu);
            }
        }
        EXPECT_GT(sum, 0u) << "glyph " << c;
    }
    EXPECT_EQ(face->GlyphOf(0).w, 0);
    EXPECT_EQ(face->GlyphOf(0).advance, 0);
}

// Parameter names may hold only letters, digits and '_', so other characters become '_'. For
// example, family "A B" at 32 gives "A_B32".
INSTANTIATE_TEST_SUITE_P(GameFaces, FaceTest, ::testing::ValuesIn(kFaces), [](const auto& info) {
    std::string n = std::string(info.param.family) + std::to_string(info.param.height);
    for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return n;
});

TEST(Face, DrawingOffThePictureIsClipped) {
    std::unique_ptr<font::Face> face = font::Face::Create("Tahoma", 18);
    ASSERT_TRUE(face);
    image::Image img;
    img.width = 8;
    img.height = 8;
    img.pixels.assign(64, 0);
    // Twelve origins put the text partly or wholly off the 8×8 picture. The test relies on Draw
    // clipping, so no write falls outside the pixel buffer.
    for (int x : {-30, -5, 3, 7}) {
        for (int y : {-20, -4, 5})
            face->Draw(img, x, y, "WWW", 0xFFFFFFFF);
    }
    // Half-transparent colour: the coverage is scaled by the colour's alpha.
    auto brightest = [&](uint32_t color) {
        image::Image img2;
        img2.width = 40;
        img2.height = 30;
        img2.pixels.assign(1200, 0xFF000000);
        face->Draw(img2, 2, 2, "I", color);
        uint32_t most = 0;
        for (uint32_t p : img2.pixels)
            most = std::max(most, p & 0xFF);
        return most;
    };
    // Alpha 0x80 must scale the peak by 128/255. A full peak of 255 should give about 128, within
    // 1.5.
    const uint32_t full = brightest(0xFFFFFFFF), half = brightest(0x80FFFFFF);
    EXPECT_GT(full, 100u);
    EXPECT_NEAR(double(half), full * 128.0 / 255.0, 1.5);
    // A zero height must make Create return null.
    EXPECT_FALSE(font::Face::Create("Tahoma", 0));
}

} // namespace
