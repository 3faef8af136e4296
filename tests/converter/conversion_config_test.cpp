/*
 * Pins how a conversion's settings are read from JSON, written back, copied and classified, and
 * how numbers become decimal text. Most JSON tests start from a literal, pass it through
 * fromJsonString and look at fields or at the text toJsonString gives back. An unknown enumeration
 * name is replaced by a fallback, while a value of the wrong type makes the whole read throw
 * FormatException. The tests share no state, so they can run in any order.
 */
#include "core/conversion/conversion_config.h"

#include "core/errors/general_errors.h"
#include "core/utils/decimal_text.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// The boolean part of the written text, compared character by character, so the order of the keys
// counts as well as their values. It has no braces and no comma at the end, which lets a test put
// the format in front and a closing brace right behind it.
const char* const kAllFalse =
    R"("hwAccel":false,"twoPass":false,"normalize":false,"removeAudio":false,"removeVideo":false,"denoise":false,)"
    R"("stabilize":false,"fadeIn":false,"fadeOut":false,"vignette":false,"filmGrain":false,"interpolate":false,)"
    R"("hdrToSdr":false,"deinterlace":false,"reverse":false,"sharpen":false,"negate":false,"audioCompressor":false,)"
    R"("extractThumbnail":false,"extractSubtitles":false,"splitAsFrames":false,"musicReplace":false,"fadeVideo":false,)"
    R"("concatWithTransition":false)";

TEST(ConversionConfigJson, UnknownFormatReadsAsMp4AndWritesOnlyTheBooleans)
{
    // The unknown name is lost on reading: writing the record again gives mp4, not xyz. The exact
    // comparison also shows that settings without a value leave no key behind, not even a null,
    // while a boolean is written even when false.
    const ConversionConfig c = ConversionConfig::fromJsonString(QStringLiteral(R"({"outputFormat":"xyz"})"));
    EXPECT_EQ(c.outputFormat, OutputFormat::mp4);
    EXPECT_EQ(c.toJsonString(), QStringLiteral(R"({"outputFormat":"mp4",)") + QLatin1String(kAllFalse) + QLatin1Char('}'));
}

TEST(ConversionConfigJson, EnumerationsNullsAndFallbacks)
{
    // A null means no codec was chosen and leaves the field unset. That differs from a name that
    // is not recognised, such as hevc here, which sets the field to a fallback, and each
    // enumeration has a fallback of its own.
    EXPECT_FALSE(ConversionConfig::fromJsonString(QStringLiteral(R"({"videoCodec":null})")).videoCodec);
    EXPECT_EQ(ConversionConfig::fromJsonString(QStringLiteral(R"({"videoCodec":"hevc"})")).videoCodec, VideoCodecOption::h264);
    EXPECT_EQ(ConversionConfig::fromJsonString(QStringLiteral(R"({"resolution":"8k"})")).resolution, ResolutionOption::original);
    EXPECT_EQ(ConversionConfig::fromJsonString(QStringLiteral(R"({"audioCodec":"x"})")).audioCodec, AudioCodecOption::aac);
    EXPECT_EQ(ConversionConfig::fromJsonString(QStringLiteral(R"({"rotate":"x"})")).rotate, RotateOption::cw90);
    EXPECT_EQ(ConversionConfig::fromJsonString(QStringLiteral(R"({"watermarkPosition":"x"})")).watermarkPosition,
              WatermarkPosition::bottomRight);
}

TEST(ConversionConfigJson, WholeRealsKeepTheirPointAndIntegersStayIntegers)
{
    // The same JSON number form is treated by the field it lands in. The integer 2 is accepted for
    // the real field speed and comes back as 2.0, while crf stays 23 without a point.
    const ConversionConfig c = ConversionConfig::fromJsonString(QStringLiteral(R"({"speed":2,"crf":23})"));
    ASSERT_TRUE(c.speed);
    EXPECT_EQ(*c.speed, 2.0);
    EXPECT_TRUE(c.toJsonString().contains(QLatin1String(R"("speed":2.0)")));
    EXPECT_TRUE(c.toJsonString().contains(QLatin1String(R"("crf":23)")));
    // The leniency goes one way: an integer field refuses 23.0 even though its value is whole.
    EXPECT_THROW(ConversionConfig::fromJsonString(QStringLiteral(R"({"crf":23.0})")), FormatException);
}

TEST(ConversionConfigJson, WrongTypesAndBadTextFailWhole)
{
    // One bad member spoils the whole read, and no partly filled record comes back. The list
    // covers a number given as text, a scalar where an object belongs, an object with members
    // missing, a 1 in place of a boolean, wrong element types inside lists and maps, a top level
    // that is no object, and text after a complete object.
    for (const char* text : {R"({"crf":"20"})", R"({"trim":5})", R"({"trim":{"startMs":1}})", R"({"hwAccel":1})",
                             R"({"metadata":{"a":1}})", R"({"extraArgs":[1]})", R"({"subtitleTracks":[3]})",
                             R"({"crop":{"x":0,"y":0,"width":1}})", R"({"pipConfig":{}})", R"([1,2])", "not json",
                             R"({"outputFormat":"mp4"} x)"})
        EXPECT_THROW(ConversionConfig::fromJsonString(QString::fromUtf8(text)), FormatException) << text;
}

TEST(ConversionConfigJson, NestedDefaultsWhenReadFromElsewhere)
{
    // Nested records are looser than they look: members left out take defaults as long as the
    // required ones are there. Here overlayPath alone is enough for pipConfig, though an empty
    // pipConfig object throws, and textOverlayConfig can be entirely empty.
    const ConversionConfig c = ConversionConfig::fromJsonString(QStringLiteral(
        R"({"blurRegion":{"x":1,"y":2,"width":3,"height":4},"subtitleTracks":[{"sourceIndex":0}],)"
        R"("pipConfig":{"overlayPath":"/o.mp4"},"splitScreen":{"filePaths":["a","b"]},"textOverlayConfig":{}})"));
    EXPECT_EQ(c.blurRegion->type, QStringLiteral("blur"));
    EXPECT_EQ(c.blurRegion->strength, 10);
    EXPECT_EQ(c.subtitleTracks->at(0).language, QStringLiteral("und"));
    EXPECT_EQ(c.pipConfig->position, QStringLiteral("bottomRight"));
    EXPECT_EQ(c.pipConfig->scale, 0.25);
    EXPECT_EQ(c.splitScreen->layout, QStringLiteral("horizontal"));
    EXPECT_EQ(c.textOverlayConfig->fontSize, 24);
    // Some nested members have no default and stay unset, so a reader has to tell a missing border
    // colour from a chosen one.
    EXPECT_FALSE(c.textOverlayConfig->borderColor);
}

TEST(ConversionConfigJson, FullRecordRoundTripsAndMetadataOrderCounts)
{
    // The values are picked to strain the writer: quotes, a letter outside ASCII, a line break, a
    // fraction, and a subtitle track with one member left unset.
    ConversionConfig c;
    c.outputFormat = OutputFormat::webm;
    c.videoCodec = VideoCodecOption::vp9;
    c.crf = 31;
    c.trim = TrimRange{1000, 4500};
    c.speed = 1.5;
    c.metadata = MetadataPairs{{QStringLiteral("title"), QStringLiteral("Clip \"1\"")}, {QStringLiteral("artist"), QStringLiteral("Ä")}};
    c.extraArgs = QStringList{QStringLiteral("-threads"), QStringLiteral("2")};
    c.textOverlay = QStringLiteral("line\nbreak");
    c.textOverlayConfig = TextOverlayConfig{};
    c.subtitleTracks = QList<SubtitleTrackSpec>{SubtitleTrackSpec{1, std::nullopt, QStringLiteral("eng"), QStringLiteral("Main")}};
    c.vignetteAngle = 0.6283;
    c.twoPass = true;
    // Equality of the records alone would miss a writer whose output drifts, so the text of the
    // second writing must match the first as well. Equal records must also hash alike, or lookups
    // in a QHash would fail.
    const QString text = c.toJsonString();
    const ConversionConfig back = ConversionConfig::fromJsonString(text);
    EXPECT_EQ(back, c);
    EXPECT_EQ(back.toJsonString(), text);
    EXPECT_EQ(qHash(back), qHash(c));

    // Metadata is a list of pairs, not a map: the same two pairs in another order make a different
    // record.
    ConversionConfig swapped = c;
    swapped.metadata = MetadataPairs{c.metadata->at(1), c.metadata->at(0)};
    EXPECT_NE(swapped, c);
    // Keys are written in a fixed order and metadata in the order it was given. Sorting by key
    // would fail both lines, since crf comes before videoCodec and artist before title in the
    // alphabet.
    EXPECT_LT(text.indexOf(QLatin1String("\"videoCodec\"")), text.indexOf(QLatin1String("\"crf\"")));
    EXPECT_LT(text.indexOf(QLatin1String("\"title\"")), text.indexOf(QLatin1String("\"artist\"")));
}

TEST(ConversionConfig, CopyWithClearFlagsWinAndAudioOnly)
{
    ConversionConfig c;
    c.trim = TrimRange{0, 10};
    c.brightness = 0.1;
    // A clear flag beats a new value for the same field, so trim ends up unset although a range is
    // supplied beside it. A field with neither, or with a value only, follows the usual path, as
    // contrast does.
    ConversionConfigChanges changes;
    changes.trim = TrimRange{5, 6};
    changes.clearTrim = true;
    changes.contrast = 1.2;
    changes.clearBrightness = true;
    const ConversionConfig d = c.copyWith(changes);
    EXPECT_FALSE(d.trim);
    EXPECT_FALSE(d.brightness);
    EXPECT_EQ(d.contrast, 1.2);
    // copyWith leaves its source alone: the original still has its brightness after the copy
    // dropped it.
    EXPECT_EQ(c.brightness, 0.1);

    // Three separate ways lead to audio only: the removeVideo flag on a video format, the codec
    // choice none, or an audio format by itself. A GIF with no codec set is not one of them.
    ConversionConfig mp4;
    mp4.removeVideo = true;
    EXPECT_TRUE(mp4.isAudioOnly());
    ConversionConfig gif;
    gif.outputFormat = OutputFormat::gif;
    EXPECT_FALSE(gif.isAudioOnly());
    gif.videoCodec = VideoCodecOption::none;
    EXPECT_TRUE(gif.isAudioOnly());
    ConversionConfig mp3;
    mp3.outputFormat = OutputFormat::mp3;
    EXPECT_TRUE(mp3.isAudioOnly());
}

TEST(OutputFormat, FromExtension)
{
    // Matching ignores case and accepts a leading dot. An extension without a format gives an
    // empty optional here, unlike the JSON reader, which falls back to mp4.
    EXPECT_EQ(outputFormatFromExtension(QStringLiteral("MP4")), OutputFormat::mp4);
    EXPECT_EQ(outputFormatFromExtension(QStringLiteral(".mp4")), OutputFormat::mp4);
    EXPECT_EQ(outputFormatFromExtension(QStringLiteral("m4a")), OutputFormat::m4a);
    EXPECT_FALSE(outputFormatFromExtension(QStringLiteral("jpeg")));
    // The muxer name is what ffmpeg calls the container, and that can differ from the extension:
    // m4a files are written by its ipod muxer.
    EXPECT_EQ(outputFormatMuxer(OutputFormat::m4a), QStringLiteral("ipod"));
    EXPECT_EQ(outputFormatCategory(OutputFormat::webp), OutputFormatCategory::animatedImage);
}

TEST(DecimalText, FixedTiesGoAwayFromZeroAndShortestKeepsAPoint)
{
    // 0.125 is exact in binary, so it is a real tie: rounding half to even would give 0.12,
    // rounding away from zero gives 0.13, and the negative value mirrors it.
    EXPECT_EQ(fixedDecimal(0.125, 2), QStringLiteral("0.13"));
    EXPECT_EQ(fixedDecimal(-0.125, 2), QStringLiteral("-0.13"));
    EXPECT_EQ(fixedDecimal(2.675, 2), QStringLiteral("2.67")); // the double lies below the tie
    EXPECT_EQ(fixedDecimal(-3.24, 1), QStringLiteral("-3.2"));
    EXPECT_EQ(fixedDecimal(1.0 / 1.5, 6), QStringLiteral("0.666667"));
    // A whole number keeps its point, which is what lets a real setting be told from an integer in
    // JSON text. Other values get the fewest digits that still stand for them, so 0.6283 does not
    // grow a tail.
    EXPECT_EQ(shortestDecimal(1.0), QStringLiteral("1.0"));
    EXPECT_EQ(shortestDecimal(0.6283), QStringLiteral("0.6283"));
    EXPECT_EQ(shortestDecimal(2.5), QStringLiteral("2.5"));
}

} // namespace
} // namespace tarvo
