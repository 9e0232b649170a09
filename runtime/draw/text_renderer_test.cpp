/*
 * Checks the text renderer against the real installed fonts: the pinned DejaVu Sans and its
 * oblique face, fallback to other fonts and the missing-glyph box, line heights and widths under
 * the text scale, the measurement cache, scene recording by draw_text, caret positions and
 * grapheme-safe elision. Each test builds its own TextRenderer. The helpers chars, family_of and
 * ends_with_ellipsis inspect shaped runs and elided UTF-8 strings.
 */
#include "runtime/draw/text_renderer.h"

#include <cairo-ft.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "runtime/draw/shaped_text.h"

namespace orvo {
namespace {

// Code points in a UTF-8 text.
std::size_t chars(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// The family name of the font a shaped run is drawn with.
std::string family_of(const ShapedGlyphRun& run) {
  // The face stays locked until the unlock below; a null face or family name gives an empty
  // string.
  FT_Face face = cairo_ft_scaled_font_lock_face(run.font);
  std::string family = face && face->family_name ? face->family_name : "";
  cairo_ft_scaled_font_unlock_face(run.font);
  return family;
}

// U+2026 takes three bytes in UTF-8, so only the last three bytes are compared.
bool ends_with_ellipsis(const std::string& s) { return s.size() >= 3 && s.substr(s.size() - 3) == "\u2026"; }

TEST(TextRenderer, UsesThePinnedDejaVuSans) {
  TextRenderer text;
  // The family is pinned rather than left to whatever the system would pick.
  EXPECT_TRUE(text.font_pinned());
  EXPECT_EQ(text.font_family(), "DejaVu Sans");
}

// The oblique faces are real ones: a machine without them would slant
// nothing, and the "fx" label of every screenshot would stand upright.
TEST(TextRenderer, ItalicTextUsesDejaVuSansOblique) {
  TextRenderer text;
  TextStyle style = renderer_input_style(12.0f);
  style.italic = true;
  const auto shaped = text.shape("fx", style);
  ASSERT_EQ(shaped->runs.size(), 1u);
  // Locking the scaled font's FreeType face exposes its family and style flags; it is unlocked at
  // the end.
  FT_Face face = cairo_ft_scaled_font_lock_face(shaped->runs[0].font);
  ASSERT_NE(face, nullptr);
  EXPECT_STREQ(face->family_name, "DejaVu Sans");
  EXPECT_TRUE(face->style_flags & FT_STYLE_FLAG_ITALIC) << face->style_name;
  cairo_ft_scaled_font_unlock_face(shaped->runs[0].font);
}

// Characters that DejaVu Sans lacks come from another installed font (the
// test machine has one covering CJK); DejaVu Sans still draws everything it
// has, at the same widths.
TEST(TextRenderer, CharactersDejaVuSansLacksComeFromAnotherFont) {
  TextRenderer text;
  const TextStyle style = renderer_input_style(12.0f);
  const auto cjk = text.shape("\u65E5\u672C\u8A9E", style);  // 日本語
  ASSERT_EQ(cjk->runs.size(), 1u);
  ASSERT_EQ(cjk->runs[0].glyphs.size(), 3u);
  // Glyph index 0 is a font's missing glyph, so each of the three glyphs must come from a font
  // that has it.
  for (const cairo_glyph_t& glyph : cjk->runs[0].glyphs) EXPECT_NE(glyph.index, 0u);
  EXPECT_NE(family_of(cjk->runs[0]), "DejaVu Sans");
  EXPECT_GT(cjk->width, 0.0f);

  const auto latin = text.shape("Tokyo ", style);
  const auto mixed = text.shape("Tokyo \u6771\u4EAC", style);  // Tokyo 東京
  ASSERT_EQ(mixed->runs.size(), 2u);
  EXPECT_EQ(family_of(mixed->runs[0]), "DejaVu Sans");
  EXPECT_NE(family_of(mixed->runs[1]), "DejaVu Sans");
  ASSERT_EQ(mixed->runs[1].glyphs.size(), 2u);
  // The fallback run starts where the DejaVu part ends: its first glyph sits at the width of
  // "Tokyo " shaped alone, so mixing fonts does not move the Latin text.
  EXPECT_DOUBLE_EQ(mixed->runs[1].glyphs[0].x, latin->width);
}

// A character that no installed font has (the last private-use code point)
// is drawn as the missing-glyph box, not as nothing.
TEST(TextRenderer, CharactersNoFontHasDrawTheMissingGlyphBox) {
  TextRenderer text;
  const auto shaped = text.shape("a\U0010FFFD", renderer_input_style(12.0f));
  std::size_t boxes = 0, glyphs = 0;
  for (const ShapedGlyphRun& run : shaped->runs)
    for (const cairo_glyph_t& glyph : run.glyphs) {
      ++glyphs;
      // Counts glyph index 0, the missing-glyph box, across all runs.
      boxes += glyph.index == 0 ? 1 : 0;
    }
  EXPECT_EQ(glyphs, 2u);
  EXPECT_EQ(boxes, 1u);
  // The box takes space, so the pair is wider than "a" alone.
  EXPECT_GT(shaped->width, text.measure("a", 12.0f).width);
}

TEST(TextRenderer, LineHeightIsSizeTimesOneQuarterMoreTimesScale) {
  TextRenderer text;
  // Height is size x 1.25 x text scale: 10 gives 12.5, 12 gives 15, 14 gives 17.5, whatever the
  // text, even when empty.
  EXPECT_EQ(text.measure("Ag", 10.0f).height, 12.5f);
  EXPECT_EQ(text.measure("Ag", 12.0f).height, 15.0f);
  EXPECT_EQ(text.measure("Ag", 14.0f).height, 17.5f);
  EXPECT_EQ(text.measure("", 14.0f).height, 17.5f);
  // Weight does not change the height: 16 x 1.25 = 20.
  EXPECT_EQ(text.measure_weighted("Ag", 16.0f, 3).height, 20.0f);
  text.set_text_scale(1.5f);
  // 12 x 1.25 x 1.5 = 22.5.
  EXPECT_EQ(text.measure("Ag", 12.0f).height, 22.5f);
  // NaN and zero are ignored, so the earlier 1.5 stays in force.
  text.set_text_scale(std::numeric_limits<float>::quiet_NaN());
  text.set_text_scale(0.0f);
  EXPECT_EQ(text.text_scale(), 1.5f);
}

TEST(TextRenderer, WidthsAreStableAndLinearInTheScale) {
  TextRenderer text;
  const float one = text.measure("Sum 1,234.50", 12.0f).width;
  EXPECT_GT(one, 40.0f);
  EXPECT_EQ(text.measure("Sum 1,234.50", 12.0f).width, one);
  TextRenderer other;
  // A second renderer gives the same width, so a width depends on text, size and scale, not on the
  // instance.
  EXPECT_EQ(other.measure("Sum 1,234.50", 12.0f).width, one);
  text.set_text_scale(2.0f);
  // Doubling the scale doubles the width, to within 0.01.
  EXPECT_NEAR(text.measure("Sum 1,234.50", 12.0f).width, 2.0f * one, 0.01f);
  // DejaVu Sans has tabular digits: every digit is as wide as every other.
  text.set_text_scale(1.0f);
  const float zeros = text.measure("0000", 14.0f).width;
  for (const char* digits : {"1111", "4444", "8888"}) EXPECT_NEAR(text.measure(digits, 14.0f).width, zeros, 0.01f);
  // Weight 3 makes the same text wider than weight 0.
  EXPECT_GT(text.measure_weighted("Format", 12.0f, 3).width, text.measure_weighted("Format", 12.0f, 0).width);
  TextStyle italic = renderer_input_style(14.0f);
  italic.italic = true;
  EXPECT_GT(text.measure_style("fx", italic).width, 0.0f);
}

TEST(TextRenderer, MeasurementsAreCachedByTextStyleAndScale) {
  TextRenderer text;
  // The first call is a miss that fills the cache; the counts are taken after it.
  text.measure("Doc settings", 12.0f);
  TextCacheStats before = text.cache_stats();
  text.measure("Doc settings", 12.0f);
  EXPECT_EQ(text.cache_stats().hits, before.hits + 1);
  EXPECT_EQ(text.cache_stats().misses, before.misses);
  text.measure_weighted("Doc settings", 12.0f, 2);
  text.set_text_scale(1.5f);
  text.measure("Doc settings", 12.0f);
  // A new weight and a new scale are one miss each, giving 2 more misses and 3 entries: (weight 0,
  // scale 1), (weight 2, scale 1), (weight 0, scale 1.5).
  EXPECT_EQ(text.cache_stats().misses, before.misses + 2);
  EXPECT_EQ(text.cache_stats().entries, 3u);
}

TEST(TextRenderer, CacheStaysBoundedAndKeepsRecentTexts) {
  TextRenderer text;
  // 20000 distinct texts, more than the 16384 entries the cache may hold.
  for (int i = 0; i < 20000; ++i) text.measure(std::to_string(i), 12.0f);
  EXPECT_LE(text.cache_stats().entries, 16384u);
  const std::size_t misses = text.cache_stats().misses;
  // "19999" was measured last, so it must still be cached and cause no new miss.
  text.measure("19999", 12.0f);
  EXPECT_EQ(text.cache_stats().misses, misses);
}

TEST(TextRenderer, InvalidUtf8IsMeasuredAsReplacementCharacters) {
  TextRenderer text;
  // Two bytes that are not valid UTF-8 still take width.
  EXPECT_GT(text.measure("\xff\xfe", 12.0f).width, 0.0f);
  // "a" plus one bad byte counts as two characters, so three caret positions.
  EXPECT_EQ(text.caret_positions("a\xff", renderer_input_style(12.0f)).size(), 3u);
}

TEST(TextRenderer, DrawRecordsARunAtTheTopLeftOfItsLineBox) {
  TextRenderer text;
  Scene scene;
  text.draw_text(scene, Affine::translate(10, 20), "Ready", 12.0f, Color::hex(0x112233));
  text.draw_text_weighted(scene, Affine::translate(1, 2), "B", 12.0f, Color::hex(0x000000), 2);
  // Empty text records nothing: three calls leave two commands.
  text.draw_text(scene, Affine::translate(1, 2), "", 12.0f, Color::hex(0x000000));
  ASSERT_EQ(scene.size(), 2u);
  const auto& run = std::get<TextRun>(scene.commands()[0]);
  EXPECT_EQ(run.text, "Ready");
  // A pure translation is folded into the run's origin, here (10, 20).
  EXPECT_EQ(run.origin, (Point{10, 20}));
  EXPECT_EQ(run.style, renderer_input_style(12.0f));
  EXPECT_EQ(run.color, Color::hex(0x112233));
  // The recorded width equals what measure gives for the same text and size.
  EXPECT_FLOAT_EQ(static_cast<float>(run.width), text.measure("Ready", 12.0f).width);
  EXPECT_NE(run.shaped, nullptr);
  EXPECT_EQ(std::get<TextRun>(scene.commands()[1]).style.weight, 2);

  Scene scaled;
  // A scaling transform cannot fold into an origin, so the run is wrapped in a push and pop of the
  // transform and placed at (0, 0).
  text.draw_text(scaled, Affine::scale(2, 2).then(Affine::translate(5, 5)), "x", 12.0f, Color::hex(0x000000));
  ASSERT_EQ(scaled.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<PushTransform>(scaled.commands()[0]));
  EXPECT_EQ(std::get<TextRun>(scaled.commands()[1]).origin, (Point{0, 0}));
  EXPECT_TRUE(std::holds_alternative<PopTransform>(scaled.commands()[2]));
}

TEST(TextRenderer, CaretPositionsCoverEveryCharacterBoundary) {
  TextRenderer text;
  const TextStyle style = renderer_input_style(14.0f);
  const std::vector<float> plain = text.caret_positions("=B2+C2", style);
  // Six characters give seven boundaries, from 0 up to the full width, strictly increasing.
  ASSERT_EQ(plain.size(), 7u);
  EXPECT_EQ(plain.front(), 0.0f);
  for (std::size_t i = 1; i < plain.size(); ++i) EXPECT_GT(plain[i], plain[i - 1]);
  EXPECT_NEAR(plain.back(), text.measure("=B2+C2", 14.0f).width, 0.01f);
  // The boundary after "=B2" matches that prefix measured alone, under a looser 0.5 tolerance.
  EXPECT_NEAR(plain[3], text.measure("=B2", 14.0f).width, 0.5f);
  // "é" as e + combining acute: two characters, three boundaries.
  EXPECT_EQ(text.caret_positions("e\u0301x", style).size(), 4u);
  // Empty text still has one caret, at 0.
  EXPECT_EQ(text.caret_positions("", style), (std::vector<float>{0.0f}));
}

TEST(TextRenderer, ElisionKeepsWholeGraphemes) {
  TextRenderer text;
  struct Row {
    const char* why;
    std::string unit;  // one grapheme
  };
  const Row rows[] = {
      {"ASCII", "a"},
      {"combining acute", "e\u0301"},
      {"two combining marks", "o\u0308\u0323"},
      {"flag (two regional indicators)", "\U0001F1EB\U0001F1F7"},
      {"emoji with skin tone", "\U0001F44D\U0001F3FD"},
      {"ZWJ family", "\U0001F469\u200D\U0001F467"},
  };
  for (const Row& row : rows) {
    std::string long_text;
    // 40 copies of one grapheme, cut to a third of their width, so the cut lands well inside the
    // text.
    for (int i = 0; i < 40; ++i) long_text += row.unit;
    const double max_width = text.measure(long_text, 12.0f).width / 3.0;
    const std::string elided = text.elide_to_width_weighted(long_text, 12.0f, 0, max_width);
    ASSERT_TRUE(ends_with_ellipsis(elided)) << row.why;
    EXPECT_LE(text.measure(elided, 12.0f).width, max_width) << row.why;
    // Dropping the three ellipsis bytes leaves the kept prefix.
    const std::string prefix = elided.substr(0, elided.size() - 3);
    ASSERT_FALSE(prefix.empty()) << row.why;
    EXPECT_EQ(long_text.compare(0, prefix.size(), prefix), 0) << row.why;
    // Byte length and code point count both being whole multiples of the unit means no grapheme
    // was split.
    EXPECT_EQ(prefix.size() % row.unit.size(), 0u) << row.why << ": cut inside a grapheme";
    EXPECT_EQ(chars(prefix) % chars(row.unit), 0u) << row.why;
  }
}

TEST(TextRenderer, ElisionAtTheLimits) {
  TextRenderer text;
  const float full = text.measure_weighted("Quarterly spend", 12.0f, 2).width;
  // A width that exactly fits the whole text returns it unchanged.
  EXPECT_EQ(text.elide_to_width_weighted("Quarterly spend", 12.0f, 2, full), "Quarterly spend");
  const float ellipsis = text.measure_weighted("\u2026", 12.0f, 2).width;
  // Room for the ellipsis alone gives only the ellipsis; half a pixel less gives nothing.
  EXPECT_EQ(text.elide_to_width_weighted("Quarterly spend", 12.0f, 2, ellipsis), "\u2026");
  EXPECT_EQ(text.elide_to_width_weighted("Quarterly spend", 12.0f, 2, ellipsis - 0.5), "");
  // A NaN width gives an empty string, as does empty text at width 0.
  EXPECT_EQ(text.elide_to_width_weighted("Quarterly spend", 12.0f, 2, std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(text.elide_to_width_weighted("", 12.0f, 2, 0.0), "");
  // A weight makes the text wider, so it is cut earlier.
  const double width = text.measure("Quarterly spend", 12.0f).width - 1.0;
  // Just under the unweighted full width, the weight-3 cut is never longer than the weight-0 one.
  EXPECT_LE(text.elide_to_width_weighted("Quarterly spend", 12.0f, 3, width).size(),
            text.elide_to_width_weighted("Quarterly spend", 12.0f, 0, width).size());
}

}  // namespace
}  // namespace orvo
