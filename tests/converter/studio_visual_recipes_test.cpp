// The overlay, blur, frames and audio-to-video recipes, by the cases where a rule turns.
#include "features/converter/domain/services/studio_recipes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace tarvo;

// Builds a probed source in memory, with no file behind it. Sound is present in each one, so video
// = false gives an audio-only source, and width and height then stay unset whatever the caller
// passed. A null duration leaves the length unknown, as after a probe that could not tell it.
StudioSource visualSource(std::optional<qint64> durationMs, std::optional<int> width = 1920, std::optional<int> height = 1080,
                          bool video = true, const QString& path = QStringLiteral("clip.mp4"))
{
    MediaInfo info;
    info.path = path;
    info.hasVideo = video;
    info.hasAudio = true;
    if (durationMs)
        info.duration = std::chrono::milliseconds(*durationMs);
    if (video) {
        info.width = width;
        info.height = height;
    }
    return StudioSource{path, 1000, info};
}

// Font files differ from machine to machine, so the expected filters take the path from the same
// lookup the recipe uses. When the lookup finds no file the whole fontfile part drops out, and the
// comparisons still hold there.
QString visualFontPart(const QString& key)
{
    const QString file = studioCaptionFontFile(key);
    return file.isEmpty() ? QString() : QStringLiteral("fontfile='") + studioEscapeForFilter(file) + QStringLiteral("':");
}

// Captions live in a list with one selected index. Adding a caption selects it, text changes go to
// the selected one, and captionText mirrors that caption's text. The helpers take settings and
// return changed settings, so each result has to be assigned back.
TEST(StudioVisualRecipes, CaptionsAddSelectRemoveAndTheirFilter)
{
    StudioSettings s;
    // A new caption starts at the playhead and lasts three seconds. From 58500 ms it would end at
    // 61500, past the 60000 ms clip, so its end is cut to 60000.
    s.overlayPosMs = 58500;
    s = studioWithCaptionAdded(s, 60000);
    ASSERT_EQ(s.captions.size(), 1);
    EXPECT_EQ(s.captions[0].startMs, 58500);
    EXPECT_EQ(s.captions[0].endMs, 60000);
    EXPECT_TRUE(s.captions[0].timed);
    EXPECT_EQ(s.selCaption, 0);

    // Unprobed: three seconds from the start, and no enable part.
    StudioSettings unprobed = studioWithCaptionAdded(StudioSettings{}, 0);
    unprobed = studioWithCaptionText(unprobed, QStringLiteral("Hi"));
    EXPECT_EQ(unprobed.captions[0].startMs, 0);
    EXPECT_EQ(unprobed.captions[0].endMs, 3000);
    EXPECT_FALSE(unprobed.captions[0].timed);
    EXPECT_FALSE(studioCaptionFilter(unprobed.captions[0]).contains(QLatin1String("enable")));

    // The example caption: Hello at 0 on a 60 s video.
    StudioSettings hello = studioWithCaptionText(studioWithCaptionAdded(StudioSettings{}, 60000), QStringLiteral("Hello"));
    // The whole string is compared, so the order of the options and the number formats are fixed
    // too: positions with four decimals, times with two. x and y name the caption's centre, hence
    // the half text width and height taken off.
    EXPECT_EQ(studioCaptionFilter(hello.captions[0]),
              QStringLiteral("drawtext=") + visualFontPart(QStringLiteral("sans"))
                  + QStringLiteral("text='Hello':expansion=none:fontsize=40:fontcolor=white:x=(w*0.5000-text_w/2):y=(h*0.8500-text_h/2)"
                                   ":borderw=2:bordercolor=black:enable='between(t,0.00,3.00)'"));
    // Inside the quoted text value a straight apostrophe would end the quote, so it becomes a
    // typographic one. The percent sign and the colon each get one backslash; the doubled ones
    // here are C++ escapes.
    EXPECT_EQ(studioEscapeDrawtext(QStringLiteral("It's 50%: 10")), QStringLiteral("It\u2019s 50\\%\\: 10"));
    // A backslash is doubled and a line break turns into a space, so a caption stays on one line.
    EXPECT_EQ(studioEscapeDrawtext(QStringLiteral("a\\b\nc")), QStringLiteral("a\\\\b c"));

    // The font table: impact has its own file where one is installed, an unknown key is sans.
    EXPECT_EQ(studioCaptionFontFile(QStringLiteral("nope")), studioCaptionFontFile(QStringLiteral("sans")));
    StudioCaption boxed;
    boxed.font = QStringLiteral("impact");
    boxed.bgBar = true;
    boxed.outline = false;
    boxed.timed = false;
    // Passed on unchanged, the colon would end fontcolor and start a second x option inside the
    // filter.
    boxed.color = QStringLiteral("red:x=0");
    const QString boxedFilter = studioCaptionFilter(boxed);
    EXPECT_TRUE(boxedFilter.startsWith(QStringLiteral("drawtext=") + visualFontPart(QStringLiteral("impact"))));
    EXPECT_TRUE(boxedFilter.contains(QLatin1String(":box=1:boxcolor=black@0.5:boxborderw=14")));
    // The value belongs to the search text: the box option boxborderw=14 also contains "borderw=",
    // so a search without the 2 would match it even with the outline off.
    EXPECT_FALSE(boxedFilter.contains(QLatin1String("borderw=2")));
    // A colour that is not a name never reaches the graph.
    EXPECT_TRUE(boxedFilter.contains(QLatin1String("fontcolor=white")));

    // Three captions, the second selected, remove the first: index 1 is now the former third.
    StudioSettings three;
    // Each round adds a caption, which becomes the selected one, and then writes the text into it.
    // Setting the text first would change the previous caption instead.
    for (const char* text : {"one", "two", "three"})
        three = studioWithCaptionText(studioWithCaptionAdded(three, 60000), QString::fromLatin1(text));
    three = studioWithCaptionSelected(three, 1);
    EXPECT_EQ(three.captionText, QStringLiteral("two"));
    three = studioWithCaptionRemoved(three, 0);
    EXPECT_EQ(three.selCaption, 1);
    EXPECT_EQ(three.captionText, QStringLiteral("three"));
    // An index outside the list leaves the selection where it was.
    EXPECT_EQ(studioWithCaptionSelected(three, 7).selCaption, 1);
    // The inner call runs first and removes "three" at index 1, then the outer one removes "one"
    // at index 0. With the list empty the selection becomes -1 and the mirrored text is emptied.
    three = studioWithCaptionRemoved(studioWithCaptionRemoved(three, 1), 0);
    EXPECT_EQ(three.selCaption, -1);
    EXPECT_TRUE(three.captionText.isEmpty());
    // No selection: a change does nothing.
    EXPECT_EQ(studioWithCaptionMoved(three, 0.1, 0.1), three);

    // Positions are fractions of the frame and are held to 0 to 1: 1.7 becomes 1.0 and -0.2
    // becomes 0.0. The logo below follows the same rule.
    StudioSettings dragged = studioWithCaptionMoved(hello, 1.7, -0.2);
    EXPECT_EQ(dragged.captions[0].x, 1.0);
    EXPECT_EQ(dragged.captions[0].y, 0.0);
    dragged = studioWithLogoMoved(dragged, -3, 4);
    EXPECT_EQ(dragged.logoX, 0.0);
    EXPECT_EQ(dragged.logoY, 1.0);
}

TEST(StudioVisualRecipes, OverlayConfigsAndRefusals)
{
    const StudioSource video = visualSource(60000);
    StudioSettings s = studioWithCaptionAdded(StudioSettings{}, 60000);
    // Text of spaces alone does not count as a caption, so a list holding just this one is refused
    // like an empty one.
    s = studioWithCaptionText(s, QStringLiteral("   "));
    EXPECT_EQ(studioRefusal(StudioToolId::overlay, video, s), QStringLiteral("converter.studio.error.needCaption"));
    // The new caption is selected on adding, so "B" lands in it and the blank one stays at index
    // 0. One caption with text is enough for the tool to run.
    s = studioWithCaptionText(studioWithCaptionAdded(s, 60000), QStringLiteral("B"));
    EXPECT_FALSE(studioRefusal(StudioToolId::overlay, video, s));
    ConversionConfig config = studioOverlayConfig(video, s);
    ASSERT_TRUE(config.extraArgs);
    ASSERT_EQ(config.extraArgs->size(), 2);
    EXPECT_EQ(config.extraArgs->at(0), QStringLiteral("-vf"));
    // The blank caption is left out of the chain.
    EXPECT_EQ(config.extraArgs->at(1), studioCaptionFilter(s.captions[1]));
    // Drawing touches the picture alone, so the sound is copied and not encoded again.
    EXPECT_EQ(config.audioCodec, AudioCodecOption::copy);
    EXPECT_EQ(config.encoderPreset, QStringLiteral("medium"));
    EXPECT_EQ(config.crf, 20);
    EXPECT_EQ(studioSuffixForTool(StudioToolId::overlay, s), QStringLiteral("captioned"));

    // The list still holds caption "B", yet logo mode asks for a logo: what the tool requires
    // depends on the mode, not on what the other mode has left in the settings.
    s.overlayMode = StudioOverlayMode::logo;
    EXPECT_EQ(studioRefusal(StudioToolId::overlay, video, s), QStringLiteral("converter.studio.error.needLogo"));
    s.logoPath = QStringLiteral("/tmp/logo.png");
    // A webm source keeps its container, and the codec follows, because WebM does not hold H.264.
    // The logo travels in the watermark fields, so no -vf argument is written in this mode.
    config = studioOverlayConfig(visualSource(60000, 640, 360, true, QStringLiteral("clip.webm")), s);
    EXPECT_EQ(config.outputFormat, OutputFormat::webm);
    EXPECT_EQ(config.videoCodec, VideoCodecOption::vp9);
    EXPECT_EQ(config.watermarkPath, s.logoPath);
    EXPECT_EQ(config.watermarkPosition, WatermarkPosition::bottomRight);
    EXPECT_EQ(config.watermarkX, 0.92);
    EXPECT_EQ(config.watermarkScale, 0.2);
    EXPECT_FALSE(config.extraArgs);
    EXPECT_EQ(studioSuffixForTool(StudioToolId::overlay, s), QStringLiteral("watermarked"));
    EXPECT_EQ(studioRefusal(StudioToolId::overlay, visualSource(1000, std::nullopt, std::nullopt, false), s),
              QStringLiteral("converter.studio.error.overlayVideoOnly"));
    // The probe failed: the kind of file is not held against the user.
    EXPECT_FALSE(studioRefusal(StudioToolId::overlay, StudioSource{QStringLiteral("x.mp4"), 1, std::nullopt}, s));

    EXPECT_EQ(studioNamedColor(QStringLiteral("yellow")), 0xFFEB3Bu);
    EXPECT_EQ(studioNamedColor(QStringLiteral("green")), 0x4CAF50u);
    // A name outside the colour table gives white, the same fallback the caption colour takes.
    EXPECT_EQ(studioNamedColor(QStringLiteral("purple")), 0xFFFFFFu);
}

// Covers the blur settings before any graph is built. Keys pair a time with a centre, regions are
// fractions of the frame, and the box at a given moment is the first region's size placed around
// the centre worked out from the keys.
TEST(StudioVisualRecipes, BlurKeysPathAndRegions)
{
    StudioSettings s;
    // No keys: the primary region's centre.
    EXPECT_EQ(studioBlurCenterAt(s, 999), (StudioRelPoint{0.5, 0.5}));
    // Keys 150 ms apart count as one: the second call replaces the first key, time and centre
    // together, and its x of 1.4 is held to 1.0. The pair below is 250 ms apart and stays two
    // keys.
    s.blurPosMs = 5150;
    s = studioWithBlurKeyUpserted(s, {0.2, 0.4});
    s.blurPosMs = 5000;
    s = studioWithBlurKeyUpserted(s, {1.4, 0.6});
    ASSERT_EQ(s.blurKeys.size(), 1);
    EXPECT_EQ(s.blurKeys[0], (StudioBlurKey{5000, 1.0, 0.6}));
    StudioSettings apart;
    apart.blurPosMs = 5250;
    apart = studioWithBlurKeyUpserted(apart, {0.5, 0.5});
    // The earlier key is added last and still comes first, because the list is kept in time order.
    // The lookup between keys relies on that order.
    apart.blurPosMs = 5000;
    apart = studioWithBlurKeyUpserted(apart, {0.1, 0.1});
    ASSERT_EQ(apart.blurKeys.size(), 2);
    EXPECT_EQ(apart.blurKeys[0].timeMs, 5000);

    // Between keys the centre moves straight; the box never leaves the frame.
    StudioSettings path;
    // At 2000 ms the position is halfway between the keys: x is 0.2 + 0.4 / 2 = 0.4 and y is 0.2 +
    // 0.6 / 2 = 0.5. Before the first key and after the last one the nearest key's centre holds.
    path.blurKeys = {{1000, 0.2, 0.2}, {3000, 0.6, 0.8}};
    const StudioRelPoint mid = studioBlurCenterAt(path, 2000);
    EXPECT_DOUBLE_EQ(mid.x, 0.4);
    EXPECT_DOUBLE_EQ(mid.y, 0.5);
    EXPECT_EQ(studioBlurCenterAt(path, 0), (StudioRelPoint{0.2, 0.2}));
    EXPECT_EQ(studioBlurCenterAt(path, 9000), (StudioRelPoint{0.6, 0.8}));
    // The default region is 0.4 of the frame high, so a centre at y 0.8 puts its top at 0.6 and
    // its bottom exactly on the frame's edge at 1.0.
    const StudioRelRect edge = studioBlurRectAt(path, 9000);
    EXPECT_DOUBLE_EQ(edge.bottom, 1.0);
    EXPECT_DOUBLE_EQ(edge.top, 0.6);
    // Two keys at one time: the later key's value, no division by zero.
    StudioSettings same;
    same.blurKeys = {{1000, 0.2, 0.2}, {1000, 0.4, 0.4}, {2000, 0.6, 0.6}};
    EXPECT_EQ(studioBlurCenterAt(same, 1000), (StudioRelPoint{0.2, 0.2}));
    // A segment of zero length is written as a plain value, since its slope would divide by a span
    // of 0. At t = 1 both comparisons fail and the expression gives 200.
    EXPECT_EQ(studioBlurInterpExpr({1.0, 1.0}, {100, 200}, 500),
              QStringLiteral("min(500.0,max(0,if(lt(t,1.000),100.0,if(lt(t,1.000),200.0,200.0))))"));
    // The rise of 960 pixels is spread over 2 seconds, so at t = 2 the result is 288 + 960 * 1 / 2
    // = 768. The outer min and max hold the box between 0 and the largest offset that fits.
    EXPECT_EQ(studioBlurInterpExpr({1.0, 3.0}, {288, 1248}, 1536),
              QStringLiteral("min(1536.0,max(0,if(lt(t,1.000),288.0,if(lt(t,3.000),288.0+(960.0)*(t-1.000)/2.000,1248.0))))"));
    EXPECT_EQ(studioBlurInterpExpr({4.0}, {42}, 100), QStringLiteral("min(100.0,max(0,42.0))"));

    // Regions: never fewer than one; removing keeps the selection inside the list.
    StudioSettings regions;
    EXPECT_EQ(studioWithBlurRegionRemoved(regions, 0).blurRegions.size(), 1);
    regions = studioWithBlurRegionAdded(regions);
    EXPECT_EQ(regions.selBlurRegion, 1);
    EXPECT_EQ(regions.blurRegions[1], (StudioRelRect{0.35, 0.35, 0.65, 0.65}));
    regions = studioWithBlurRegionRemoved(regions, 1);
    EXPECT_EQ(regions.selBlurRegion, 0);
    // Index 5 is outside the two keys, so the settings come back unchanged.
    EXPECT_EQ(studioWithBlurKeyRemoved(path, 5), path);

    // A tracking box edit: the region takes the new size around its own centre, a key the new centre.
    StudioSettings tracked;
    tracked.blurTracking = true;
    tracked.blurPosMs = 2500;
    // The default region is centred on 0.5. The edit gives it a size of 0.2 by 0.1 around that
    // centre, so left is 0.5 - 0.1 = 0.4 and bottom is 0.5 + 0.05 = 0.55. The edited box's own
    // centre (0.1, 0.05) goes into the key.
    tracked = studioWithBlurBoxEdited(tracked, {0.0, 0.0, 0.2, 0.1});
    EXPECT_NEAR(tracked.blurRegions[0].left, 0.4, 1e-9);
    EXPECT_NEAR(tracked.blurRegions[0].bottom, 0.55, 1e-9);
    ASSERT_EQ(tracked.blurKeys.size(), 1);
    EXPECT_EQ(tracked.blurKeys[0], (StudioBlurKey{2500, 0.1, 0.05}));
    // Pin here takes the tracked centre of the position.
    tracked.blurPosMs = 8000;
    tracked = studioWithBlurPinned(tracked);
    EXPECT_EQ(tracked.blurKeys.last(), (StudioBlurKey{8000, 0.1, 0.05}));
}

TEST(StudioVisualRecipes, BlurGraphsAndRegionsInPixels)
{
    // Two regions on 1920 × 1080: the second reads b0 and writes out, and nothing trails.
    StudioSettings two = studioWithBlurRegionAdded(StudioSettings{});
    // The first region covers 0.3 to 0.7 of each side: x 576 and width 768 on 1920, y 324 and
    // height 432 on 1080. The added one covers 0.35 to 0.65, which gives 672, 576, 378 and 324.
    ConversionConfig config = studioBlurConfig(visualSource(5000), two);
    ASSERT_TRUE(config.extraArgs);
    ASSERT_EQ(config.extraArgs->size(), 6);
    const QString graph = config.extraArgs->at(1);
    EXPECT_EQ(graph, QStringLiteral("[0:v]split[base0][c0];[c0]crop=768:432:576:324,boxblur=12[bl0];[base0][bl0]overlay=576:324[b0];"
                                    "[b0]split[base1][c1];[c1]crop=576:324:672:378,boxblur=12[bl1];[base1][bl1]overlay=672:378[out]"));
    // The picture comes from a labelled graph output, so the streams have to be mapped by hand.
    // The question mark makes the sound optional; without it ffmpeg would fail on a clip that has
    // none.
    EXPECT_EQ(config.extraArgs->mid(2), (QStringList{"-map", "[out]", "-map", "0:a?"}));
    EXPECT_FALSE(config.blurRegion);

    // Left edge at 0.5 of 1918 pixels: 959 brought down to 958.
    StudioSettings odd;
    // One region without tracking goes through the blurRegion field and needs no graph. Even
    // offsets matter because 4:2:0 video stores colour for blocks of two by two pixels.
    odd.blurRegions = {{0.5, 0.1, 0.6, 0.2}};
    EXPECT_EQ(studioBlurConfig(visualSource(5000, 1918, 1080), odd).blurRegion->x, 958);
    // A sliver at the right edge among two regions: raised to 2 and pulled back inside.
    StudioSettings sliver;
    // The sliver spans 999.5 to 1000, half a pixel. Raised to a width of 2 it would pass the edge,
    // so its x moves back to 1000 - 2 = 998.
    sliver.blurRegions = {{0.9995, 0.0, 1.0, 0.5}, {0.1, 0.1, 0.2, 0.2}};
    const QString sliverGraph = studioBlurConfig(visualSource(5000, 1000, 1000), sliver).extraArgs->at(1);
    EXPECT_TRUE(sliverGraph.contains(QLatin1String("crop=2:500:998:0,"))) << sliverGraph.toStdString();

    // Pixelate clamps its step to [4, 30]; a 6-pixel box shrinks to 1.
    StudioSettings pix;
    pix.blurType = StudioBlurType::pixelate;
    // Strength 2 is raised to a step of 4: 6 / 4 rounds down to 1 and 40 / 4 is 10. Strength 40 is
    // lowered to 30, so 600 by 300 shrinks to 20 by 10. Scaling back up with neighbor gives the
    // hard blocks.
    pix.blurStrength = 2;
    EXPECT_EQ(studioBlurEffect(pix, 6, 40), QStringLiteral("scale=1:10,scale=6:40:flags=neighbor"));
    pix.blurStrength = 40;
    EXPECT_EQ(studioBlurEffect(pix, 600, 300), QStringLiteral("scale=20:10,scale=600:300:flags=neighbor"));
    const ConversionConfig single = studioBlurConfig(visualSource(5000), pix);
    ASSERT_TRUE(single.blurRegion);
    EXPECT_EQ(single.blurRegion->type, QStringLiteral("pixelate"));
    // The config carries the strength as it was set; the limit of 30 is applied where the filter
    // text is made.
    EXPECT_EQ(single.blurRegion->strength, 40);
    EXPECT_EQ(single.blurRegion->width, 768);

    // Tracking: crop and overlay follow the keys' expressions.
    StudioSettings tracking;
    tracking.blurTracking = true;
    EXPECT_EQ(studioRefusal(StudioToolId::blur, visualSource(5000), tracking), QStringLiteral("converter.studio.error.needTrackingPoint"));
    tracking.blurKeys = {{1000, 0.3, 0.5}, {3000, 0.8, 0.5}};
    EXPECT_FALSE(studioRefusal(StudioToolId::blur, visualSource(5000), tracking));
    const QString trackGraph = studioBlurConfig(visualSource(5000), tracking).extraArgs->at(1);
    // A key names the box's centre while crop wants the top left corner, so half the box, 384 by
    // 216, is taken off. The second key gives 1536 - 384 = 1152, which is also the largest x that
    // fits.
    const QString x = studioBlurInterpExpr({1.0, 3.0}, {0.3 * 1920 - 384, 0.8 * 1920 - 384}, 1920 - 768);
    const QString y = studioBlurInterpExpr({1.0, 3.0}, {540 - 216, 540 - 216}, 1080 - 432);
    // Crop and overlay share the same two expressions. If they differed, the blurred patch would
    // be laid over another place than the one it was cut from.
    EXPECT_EQ(trackGraph, QStringLiteral("[0:v]split[base][t];[t]crop=768:432:x='%1':y='%2',boxblur=12[b];[base][b]overlay=x='%1':y='%2'[out]")
                              .arg(x, y));
    // Unprobed with keys: a 2 × 2 region at the corner.
    const ConversionConfig unprobed = studioBlurConfig(StudioSource{QStringLiteral("x.mp4"), 1, std::nullopt}, tracking);
    ASSERT_TRUE(unprobed.blurRegion);
    EXPECT_EQ(unprobed.blurRegion->width, 2);
    EXPECT_EQ(unprobed.blurRegion->height, 2);
    EXPECT_EQ(unprobed.blurRegion->x, 0);
    EXPECT_EQ(studioRefusal(StudioToolId::blur, visualSource(1000, std::nullopt, std::nullopt, false), tracking),
              QStringLiteral("converter.studio.error.blurVideoOnly"));
    EXPECT_EQ(studioSuffixForTool(StudioToolId::blur, tracking), QStringLiteral("blurred"));
}

TEST(StudioVisualRecipes, FramesAndAudioToVideo)
{
    StudioSettings s;
    s.framesPosMs = 83456;
    ConversionConfig frame = studioFramesConfig(s);
    EXPECT_TRUE(frame.extractThumbnail);
    EXPECT_DOUBLE_EQ(*frame.thumbnailTimestamp, 83.456);
    EXPECT_EQ(frame.framesImageExt, QStringLiteral("jpg"));
    EXPECT_FALSE(frame.splitInterval);
    // Interval mode uses the splitting fields in place of the thumbnail ones, so just one of the
    // two ways is switched on. The default distance is 2 seconds, and outputFormat stays mp4
    // because the picture type has a field of its own.
    s.framesInterval = true;
    const ConversionConfig every = studioFramesConfig(s);
    EXPECT_EQ(every.splitInterval, 2);
    EXPECT_TRUE(every.splitAsFrames);
    EXPECT_FALSE(every.extractThumbnail);
    EXPECT_EQ(every.outputFormat, OutputFormat::mp4);
    EXPECT_EQ(studioRefusal(StudioToolId::frames, visualSource(1000, std::nullopt, std::nullopt, false), s),
              QStringLiteral("converter.studio.error.framesVideoOnly"));
    EXPECT_FALSE(studioSuffixForTool(StudioToolId::frames, s));

    StudioSettings wave;
    wave.waveColor = QStringLiteral("red");
    const ConversionConfig waveform = studioAudioVidConfig(wave);
    ASSERT_TRUE(waveform.extraArgs);
    EXPECT_EQ(waveform.extraArgs->at(1), QStringLiteral("[0:a]showwaves=s=1280x720:mode=cline:colors=red,format=yuv420p[v]"));
    EXPECT_EQ(waveform.audioBitrate, 192);
    EXPECT_EQ(studioSuffixForTool(StudioToolId::tovideo, wave), QStringLiteral("waveform"));

    const StudioSource song = visualSource(3000, std::nullopt, std::nullopt, false, QStringLiteral("song.mp3"));
    // An unprobed file is refused here, while the overlay tool accepts one: without a probe
    // nothing shows that the file is sound alone.
    EXPECT_EQ(studioRefusal(StudioToolId::tovideo, StudioSource{QStringLiteral("song.mp3"), 1, std::nullopt}, wave),
              QStringLiteral("converter.studio.error.toVideoAudioOnly"));
    EXPECT_EQ(studioRefusal(StudioToolId::tovideo, visualSource(3000), wave), QStringLiteral("converter.studio.error.toVideoAudioOnly"));
    EXPECT_FALSE(studioRefusal(StudioToolId::tovideo, song, wave));

    QTemporaryDir dir;
    const QString cover = QDir(dir.path()).filePath(QStringLiteral("cover.png"));
    QFile file(cover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes are no real picture. The refusal depends on the file being there, not on what it
    // contains, which is why deleting it below brings the refusal back.
    file.write("png");
    file.close();
    StudioSettings still;
    still.audioVidMode = StudioAudioVidMode::cover;
    EXPECT_EQ(studioRefusal(StudioToolId::tovideo, song, still), QStringLiteral("converter.studio.error.needCover"));
    still.coverPath = cover;
    EXPECT_FALSE(studioRefusal(StudioToolId::tovideo, song, still));
    const ConversionConfig coverConfig = studioAudioVidConfig(still);
    EXPECT_EQ(coverConfig.coverImagePath, cover);
    EXPECT_EQ(coverConfig.crf, 20);
    EXPECT_FALSE(coverConfig.extraArgs);
    EXPECT_EQ(studioSuffixForTool(StudioToolId::tovideo, still), QStringLiteral("cover"));
    // The chosen cover was deleted afterwards.
    QFile::remove(cover);
    EXPECT_EQ(studioRefusal(StudioToolId::tovideo, song, still), QStringLiteral("converter.studio.error.needCover"));
}

} // namespace
