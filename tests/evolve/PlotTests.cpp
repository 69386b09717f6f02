#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <stb_image.h>

#include "evolve/BitmapFont.h"
#include "evolve/FitnessPlot.h"
#include "evolve/RasterImage.h"

namespace
{
// The three series colours of the plot, in plotting order.
constexpr Colour8 kAverage{76, 114, 176};
constexpr Colour8 kMaximum{221, 132, 82};
constexpr Colour8 kMinimum{85, 168, 104};

bool Is(const RasterImage& image, int x, int y, Colour8 colour)
{
    const uint8_t* pixel = image.Row(y) + x * 3;
    return pixel[0] == colour.r && pixel[1] == colour.g && pixel[2] == colour.b;
}

// Topmost row, in the image column x, holding exactly the colour; -1 if none.
int FirstRowOf(const RasterImage& image, int x, Colour8 colour)
{
    for (int y = 0; y < image.height; ++y)
        if (Is(image, x, y, colour))
            return y;
    return -1;
}

std::vector<GenerationRow> Rows(int count)
{
    std::vector<GenerationRow> rows;
    for (int i = 1; i <= count; ++i)
    {
        GenerationRow row;
        row.generation = static_cast<uint32_t>(i);
        row.maximum = 100.0f;
        row.average = 50.0f;
        row.minimum = 0.0f;
        rows.push_back(row);
    }
    return rows;
}
} // namespace

TEST(BitmapFont, DrawsDigitsLettersAndPunctuation)
{
    for (char c : std::string("0123456789AZaz.-#+,:"))
    {
        const uint8_t* glyph = BitmapFont::Glyph(c);
        int lit = 0;
        for (int row = 0; row < BitmapFont::kGlyphHeight; ++row)
        {
            EXPECT_EQ(glyph[row] & ~0x1F, 0) << c; // five columns only
            lit += glyph[row] != 0;
        }
        EXPECT_GT(lit, 0) << "no glyph for '" << c << "'";
    }
    // Digits must be told apart.
    for (char a = '0'; a <= '9'; ++a)
        for (char b = static_cast<char>(a + 1); b <= '9'; ++b)
            EXPECT_NE(std::memcmp(BitmapFont::Glyph(a), BitmapFont::Glyph(b), BitmapFont::kGlyphHeight), 0) << a << b;
    EXPECT_EQ(BitmapFont::TextWidth("", 2), 0);
    EXPECT_EQ(BitmapFont::TextWidth("12", 2), (2 * BitmapFont::kAdvance - 1) * 2);
}

TEST(BitmapFont, TextLandsWhereItIsPlaced)
{
    RasterImage image(40, 20, {0, 0, 0});
    image.DrawText("1", 10, 5, 1, {255, 255, 255});
    int lit = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (Is(image, x, y, {255, 255, 255}))
            {
                ++lit;
                EXPECT_GE(x, 10);
                EXPECT_LT(x, 10 + BitmapFont::kGlyphWidth);
                EXPECT_GE(y, 5);
                EXPECT_LT(y, 5 + BitmapFont::kAscent);
            }
    EXPECT_GT(lit, 5);
}

TEST(FitnessPlot, HigherFitnessIsDrawnHigherAndInTheSeriesColours)
{
    const RasterImage image = DrawFitnessPlot(Rows(10), "test");
    ASSERT_EQ(image.width, kPlotWidth);
    ASSERT_EQ(image.height, kPlotHeight);
    // A column in the right half of the plot, clear of the legend and the markers' gaps.
    int maximumY = -1, averageY = -1, minimumY = -1;
    for (int x = kPlotWidth * 3 / 4; x < kPlotWidth * 3 / 4 + 20 && (maximumY < 0 || averageY < 0 || minimumY < 0); ++x)
    {
        maximumY = std::max(maximumY, FirstRowOf(image, x, kMaximum));
        averageY = std::max(averageY, FirstRowOf(image, x, kAverage));
        minimumY = std::max(minimumY, FirstRowOf(image, x, kMinimum));
    }
    ASSERT_GT(maximumY, 0);
    ASSERT_GT(averageY, 0);
    ASSERT_GT(minimumY, 0);
    EXPECT_LT(maximumY, averageY);
    EXPECT_LT(averageY, minimumY);
    // Average sits halfway between the two (fitness 50 between 0 and 100), within a pixel or two.
    EXPECT_NEAR(averageY, (maximumY + minimumY) / 2.0, 2.0);
}

TEST(FitnessPlot, SurvivesOneGenerationAndExtremeOrNonFiniteFitness)
{
    std::vector<GenerationRow> rows = Rows(1);
    const RasterImage one = DrawFitnessPlot(rows, "one");
    bool averageShown = false;
    for (int y = 0; y < one.height && !averageShown; ++y)
        for (int x = one.width / 4; x < one.width && !averageShown; ++x)
            averageShown = Is(one, x, y, kAverage);
    EXPECT_TRUE(averageShown) << "a single generation must still be visible";

    rows = Rows(5);
    rows[1].maximum = std::numeric_limits<float>::max();
    rows[2].minimum = -std::numeric_limits<float>::max();
    rows[3].average = std::numeric_limits<float>::quiet_NaN();
    rows[4].maximum = std::numeric_limits<float>::infinity();
    const RasterImage extreme = DrawFitnessPlot(rows, "extreme");
    EXPECT_EQ(extreme.pixels.size(), static_cast<size_t>(kPlotWidth) * kPlotHeight * 3);
}

TEST(FitnessPlot, PngDecodesToTheDrawnPixels)
{
    const RasterImage image = DrawFitnessPlot(Rows(30), "Racer - population 100, hidden 10, seed 1");
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    ASSERT_TRUE(WritePng(image, stream));
    std::fclose(stream);

    int width = 0, height = 0, channels = 0;
    stbi_set_flip_vertically_on_load(0);
    unsigned char* decoded = stbi_load_from_memory(reinterpret_cast<unsigned char*>(buffer),
                                                   static_cast<int>(size), &width, &height, &channels, 3);
    std::free(buffer);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(width, kPlotWidth);
    EXPECT_EQ(height, kPlotHeight);
    EXPECT_EQ(std::memcmp(decoded, image.pixels.data(), image.pixels.size()), 0);
    stbi_image_free(decoded);
}
