/*
 * Turns the studio's visual settings into ffmpeg work: caption and logo overlays, fixed or moving
 * blur, still frames, and audio drawn as video. Editing functions take StudioSettings by value and
 * return a changed copy, so the caller's settings stay as they were until it stores the result.
 * Config functions then read those settings and fill a ConversionConfig, either through its own
 * fields or as filter text in extraArgs. Positions and boxes are fractions of the frame and become
 * pixels or filter expressions only when a config is built. The blur preview geometry and the
 * exported graph both work from the selected region and the time-sorted keys.
 */
#include "features/converter/domain/services/studio_recipes.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

QString visualFixed(double value, int decimals)
{
    // The 'f' format never gives an exponent, and QString::number ignores the user's locale, so
    // the decimal mark is always a dot. A decimal comma would split a filter's arguments.
    return QString::number(value, 'f', decimals);
}

double visualClamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

// The re-encoded picture every overlay and blur job shares, with the sound copied.
ConversionConfig visualVideoOut(const StudioSource& source)
{
    ConversionConfig config = studioPictureReencode(source);
    config.audioCodec = AudioCodecOption::copy;
    return config;
}

// A colour name goes into a filter graph: anything but letters is not a name.
QString visualColorName(const QString& name)
{
    // isLetter() is also true for letters outside ASCII, hence the extra bound. The empty test is
    // needed because all_of holds for an empty range.
    const bool letters = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) { return c.isLetter() && c.unicode() < 128; });
    return letters ? name : QStringLiteral("white");
}

bool visualValidCaption(const StudioSettings& s)
{
    // False for a selection of -1 and for an empty list, so callers can index captions right after
    // it.
    return s.selCaption >= 0 && s.selCaption < s.captions.size();
}

} // namespace

// ---- caption and logo overlay

unsigned studioNamedColor(const QString& name)
{
    if (name == QLatin1String("black"))
        return 0x000000;
    if (name == QLatin1String("yellow"))
        return 0xFFEB3B;
    if (name == QLatin1String("red"))
        return 0xF44336;
    if (name == QLatin1String("cyan"))
        return 0x00E5FF;
    if (name == QLatin1String("green"))
        return 0x4CAF50;
    // Colours are packed as 0xRRGGBB; a name not listed above gives white.
    return 0xFFFFFF;
}

QString studioEscapeDrawtext(const QString& text)
{
    QString out = text;
    // Backslashes must be doubled first: done later, this would also double the ones added before
    // % and :. For example, "5:30" becomes "5\:30".
    out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    out.replace(QLatin1String("%"), QLatin1String("\\%"));
    out.replace(QLatin1String(":"), QLatin1String("\\:"));
    // The text is placed between single quotes in the filter, where a straight apostrophe would
    // end it early, so a typographic one is drawn instead.
    out.replace(QLatin1Char('\''), QChar(0x2019));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

namespace {

// One selectable caption font, with a way to name it when no file can be found.
struct StudioCaptionFontEntry {
    const char* key;
    // fontconfig's family, asked when no file below is installed.
    const char* family;
    // Candidate files, the first found wins.
    QStringList files;
};

// The order matters in two ways: the first entry is the fallback for unknown keys, and
// studioCaptionFontFile relies on that entry being "sans".
const QList<StudioCaptionFontEntry>& studioCaptionFontTable()
{
    static const QList<StudioCaptionFontEntry> fonts{
        {"sans", "Sans", {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf"}},
        {"bold", "Sans:style=Bold", {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"}},
        {"serif", "Serif", {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "/usr/share/fonts/TTF/DejaVuSerif.ttf"}},
        {"mono", "Monospace", {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "/usr/share/fonts/TTF/DejaVuSansMono.ttf"}},
        {"impact", "Sans:style=Bold",
         {"/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
          "/usr/share/fonts/TTF/DejaVuSansCondensed-Bold.ttf"}},
    };
    return fonts;
}

// Returns a reference into the static table, so entries can be compared by address and the
// reference stays valid.
const StudioCaptionFontEntry& studioCaptionFontEntry(const QString& key)
{
    for (const StudioCaptionFontEntry& font : studioCaptionFontTable())
        if (key == QLatin1String(font.key))
            return font;
    return studioCaptionFontTable().first();
}

} // namespace

// Looks on disk at each call, so the answer depends on the fonts installed on this machine. An
// empty result means that neither the wanted font nor the sans one has a file here.
QString studioCaptionFontFile(const QString& fontKey)
{
    const StudioCaptionFontEntry& font = studioCaptionFontEntry(fontKey);
    for (const QString& file : font.files)
        if (QFileInfo(file).isFile())
            return file;
    // The recursion goes at most one level deep, because "sans" is the first entry and fails this
    // test. A missing "mono" file thus gives the sans file before any family name is tried.
    if (&font != &studioCaptionFontTable().first())
        return studioCaptionFontFile(QStringLiteral("sans"));
    return {};
}

// Builds one drawtext filter; studioOverlayConfig joins several with commas. Options are separated
// by colons, so each optional part below brings its own leading colon.
QString studioCaptionFilter(const StudioCaption& c)
{
    QString filter = QStringLiteral("drawtext=");
    const QString file = studioCaptionFontFile(c.font);
    if (!file.isEmpty())
        filter += QStringLiteral("fontfile='") + studioEscapeForFilter(file) + QStringLiteral("':");
    else
        filter += QStringLiteral("font='") + QLatin1String(studioCaptionFontEntry(c.font).family) + QStringLiteral("':");
    // The typed text is drawn as it is: no %{...} expansion of what the user wrote.
    filter += QStringLiteral("text='") + studioEscapeDrawtext(c.text) + QStringLiteral("':expansion=none:fontsize=")
              + QString::number(c.fontSize) + QStringLiteral(":fontcolor=") + visualColorName(c.color);
    // The stored point is the centre of the text, while drawtext wants its top left corner, so
    // half the text size is taken off. With x = 0.5, a frame 1280 wide and text 200 wide, drawing
    // starts at 640 - 100 = 540.
    filter += QStringLiteral(":x=(w*") + visualFixed(c.x, 4) + QStringLiteral("-text_w/2):y=(h*") + visualFixed(c.y, 4)
              + QStringLiteral("-text_h/2)");
    if (c.outline)
        filter += QStringLiteral(":borderw=2:bordercolor=black");
    if (c.bgBar)
        filter += QStringLiteral(":box=1:boxcolor=black@0.5:boxborderw=14");
    // The quotes keep the commas of between() from being read as the end of the filter.
    // Milliseconds become seconds with two decimals: 1500 to 4250 gives between(t,1.50,4.25).
    if (c.timed)
        filter += QStringLiteral(":enable='between(t,") + visualFixed(double(c.startMs) / 1000.0, 2) + QLatin1Char(',')
                  + visualFixed(double(c.endMs) / 1000.0, 2) + QStringLiteral(")'");
    return filter;
}

// Adds a caption at the overlay position, lasting three seconds or up to the end of the video, and
// selects it. At 9000 ms of a 10000 ms video the range is 9000 to 10000.
StudioSettings studioWithCaptionAdded(StudioSettings s, qint64 durationMs)
{
    const qint64 total = std::max<qint64>(0, durationMs);
    const qint64 start = std::clamp<qint64>(s.overlayPosMs, 0, total);
    // With an unknown duration total is 0, so start is 0 and the end becomes 3000. The caption is
    // then untimed and shows throughout, but still holds a usable range.
    const qint64 end = std::clamp<qint64>(start + 3000, 0, total > 0 ? total : 3000);
    StudioCaption caption;
    caption.timed = total > 0;
    caption.startMs = start;
    caption.endMs = end;
    s.captions << caption;
    s.selCaption = int(s.captions.size()) - 1;
    s.captionText.clear();
    return s;
}

StudioSettings studioWithCaptionSelected(StudioSettings s, int index)
{
    if (index < 0 || index >= s.captions.size())
        return s;
    s.selCaption = index;
    // captionText mirrors the text of the selected caption, so it has to change together with the
    // selection.
    s.captionText = s.captions[index].text;
    return s;
}

StudioSettings studioWithCaptionRemoved(StudioSettings s, int index)
{
    if (index < 0 || index >= s.captions.size())
        return s;
    s.captions.removeAt(index);
    // Removing the last caption left gives -1, which visualValidCaption rejects, so the mirrored
    // text below becomes empty.
    if (s.selCaption >= s.captions.size())
        s.selCaption = int(s.captions.size()) - 1;
    s.captionText = visualValidCaption(s) ? s.captions[s.selCaption].text : QString();
    return s;
}

// Shared path for edits of the selected caption: the change runs on this function's own copy, and
// is not called when the selection is invalid.
StudioSettings studioWithSelCaption(StudioSettings s, const std::function<void(StudioCaption&)>& change)
{
    if (visualValidCaption(s))
        change(s.captions[s.selCaption]);
    return s;
}

StudioSettings studioWithCaptionText(StudioSettings s, const QString& text)
{
    if (!visualValidCaption(s))
        return s;
    // Both copies of the text are written together; changing one alone would leave the mirrored
    // text out of step with the caption that gets drawn.
    s.captionText = text;
    s.captions[s.selCaption].text = text;
    return s;
}

StudioSettings studioWithCaptionMoved(StudioSettings s, double x, double y)
{
    return studioWithSelCaption(std::move(s), [x, y](StudioCaption& c) {
        c.x = visualClamp01(x);
        c.y = visualClamp01(y);
    });
}

StudioSettings studioWithCaptionRange(StudioSettings s, qint64 startMs, qint64 endMs)
{
    return studioWithSelCaption(std::move(s), [startMs, endMs](StudioCaption& c) {
        c.startMs = startMs;
        c.endMs = endMs;
    });
}

StudioSettings studioWithLogoMoved(StudioSettings s, double x, double y)
{
    s.logoX = visualClamp01(x);
    s.logoY = visualClamp01(y);
    return s;
}

// Applies the same blank test as studioOverlayConfig, so true means that text mode has at least
// one caption to draw.
bool studioHasCaptionText(const StudioSettings& s)
{
    return std::any_of(s.captions.begin(), s.captions.end(), [](const StudioCaption& c) { return !c.text.trimmed().isEmpty(); });
}

ConversionConfig studioOverlayConfig(const StudioSource& source, const StudioSettings& s)
{
    ConversionConfig config = visualVideoOut(source);
    if (s.overlayMode == StudioOverlayMode::text) {
        QStringList chain;
        // Captions are drawn in list order, so where they overlap a later one covers an earlier
        // one.
        for (const StudioCaption& caption : s.captions)
            if (!caption.text.trimmed().isEmpty())
                chain << studioCaptionFilter(caption);
        config.extraArgs = QStringList{QStringLiteral("-vf"), chain.join(QLatin1Char(','))};
    } else {
        config.watermarkPath = s.logoPath;
        config.watermarkPosition = WatermarkPosition::bottomRight;
        config.watermarkX = s.logoX;
        config.watermarkY = s.logoY;
        config.watermarkScale = s.logoScale;
    }
    return config;
}

// ---- blur with motion keys

qint64 studioEvenDown(double value)
{
    // Rounds to the nearest whole number first, then steps down to an even one: 101.4 gives 100
    // and 2.6 gives 2. Negative values end at 0.
    qint64 rounded = std::llround(value);
    if (rounded % 2 != 0)
        rounded -= 1;
    return std::max<qint64>(0, rounded);
}

// The region that sets the blur box's size, and its place when there are no keys. A selection out
// of range is pulled to the nearest region (5 of 2 regions gives index 1), and an empty list gives
// a box in the middle of the frame.
StudioRelRect studioBlurPrimary(const StudioSettings& s)
{
    if (s.blurRegions.isEmpty())
        return StudioRelRect{0.3, 0.3, 0.7, 0.7};
    return s.blurRegions[std::clamp(s.selBlurRegion, 0, int(s.blurRegions.size()) - 1)];
}

namespace {

QList<StudioBlurKey> studioBlurKeysByTime(QList<StudioBlurKey> keys)
{
    // The stable sort keeps keys with equal times in their existing order.
    std::stable_sort(keys.begin(), keys.end(), [](const StudioBlurKey& a, const StudioBlurKey& b) { return a.timeMs < b.timeMs; });
    return keys;
}

} // namespace

// Gives the box centre at time t: held at the first key before it, held at the last key after it,
// and moved in a straight line between neighbours. With x 0.2 at 1000 ms and 0.6 at 3000 ms, t =
// 1500 gives f = 0.25 and x = 0.3.
StudioRelPoint studioBlurCenterAt(const StudioSettings& s, qint64 t)
{
    if (s.blurKeys.isEmpty()) {
        const StudioRelRect r = studioBlurPrimary(s);
        return {(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0};
    }
    const QList<StudioBlurKey> keys = studioBlurKeysByTime(s.blurKeys);
    if (t <= keys.first().timeMs)
        return {keys.first().x, keys.first().y};
    if (t >= keys.last().timeMs)
        return {keys.last().x, keys.last().y};
    for (int i = 0; i + 1 < keys.size(); ++i) {
        const StudioBlurKey& k = keys[i];
        const StudioBlurKey& n = keys[i + 1];
        if (k.timeMs <= t && t <= n.timeMs) {
            // Two keys at the same time would divide by zero, so the earlier one in the list is
            // taken.
            const double f = n.timeMs == k.timeMs ? 0.0 : double(t - k.timeMs) / double(n.timeMs - k.timeMs);
            return {k.x + (n.x - k.x) * f, k.y + (n.y - k.y) * f};
        }
    }
    return {keys.last().x, keys.last().y};
}

StudioRelRect studioBlurRectAt(const StudioSettings& s, qint64 t)
{
    const StudioRelPoint c = studioBlurCenterAt(s, t);
    const StudioRelRect r = studioBlurPrimary(s);
    const double w = r.right - r.left;
    const double h = r.bottom - r.top;
    // The box is shifted to stay in the frame, not shrunk: width 0.4 around centre 0.1 would start
    // at -0.1 and starts at 0 instead. The inner max keeps the upper limit from falling below the
    // lower one, which std::clamp requires.
    const double left = std::clamp(c.x - w / 2.0, 0.0, std::max(0.0, 1.0 - w));
    const double top = std::clamp(c.y - h / 2.0, 0.0, std::max(0.0, 1.0 - h));
    return {left, top, left + w, top + h};
}

// Sets the box centre at the current blur position. A key within 200 ms is replaced, time
// included, so small seeks don't pile up keys: at 1000 ms, a key at 1150 ms moves to 1000 ms.
StudioSettings studioWithBlurKeyUpserted(StudioSettings s, StudioRelPoint centre)
{
    const qint64 t = s.blurPosMs;
    const StudioBlurKey key{t, visualClamp01(centre.x), visualClamp01(centre.y)};
    const auto near = std::find_if(s.blurKeys.begin(), s.blurKeys.end(),
                                   [t](const StudioBlurKey& k) { return std::abs(k.timeMs - t) <= 200; });
    if (near == s.blurKeys.end())
        s.blurKeys << key;
    else
        *near = key;
    // The replaced key may have changed its time and a new one is appended at the end, so the list
    // is sorted again.
    s.blurKeys = studioBlurKeysByTime(s.blurKeys);
    return s;
}

StudioSettings studioWithBlurPinned(StudioSettings s)
{
    // The centre is read before s is moved from. Pinning leaves the box where it already is at
    // this time, but fixes it there with a key.
    const StudioRelPoint centre = studioBlurCenterAt(s, s.blurPosMs);
    return studioWithBlurKeyUpserted(std::move(s), centre);
}

StudioSettings studioWithBlurKeyRemoved(StudioSettings s, int index)
{
    if (index >= 0 && index < s.blurKeys.size())
        s.blurKeys.removeAt(index);
    return s;
}

StudioSettings studioWithBlurRegionAdded(StudioSettings s)
{
    s.blurRegions << StudioRelRect{0.35, 0.35, 0.65, 0.65};
    s.selBlurRegion = int(s.blurRegions.size()) - 1;
    return s;
}

StudioSettings studioWithBlurRegionRemoved(StudioSettings s, int index)
{
    // The last region can't be removed, so the studio keeps a box to edit.
    if (s.blurRegions.size() <= 1 || index < 0 || index >= s.blurRegions.size())
        return s;
    s.blurRegions.removeAt(index);
    if (s.selBlurRegion >= s.blurRegions.size())
        s.selBlurRegion = int(s.blurRegions.size()) - 1;
    return s;
}

StudioSettings studioWithBlurRegionEdited(StudioSettings s, StudioRelRect rect)
{
    if (s.blurRegions.isEmpty())
        return s;
    // Clamped in the same way as in studioBlurPrimary, so the region edited is the one that
    // function reports.
    s.blurRegions[std::clamp(s.selBlurRegion, 0, int(s.blurRegions.size()) - 1)] = rect;
    return s;
}

// Splits an edited box into two parts: its size goes to the selected region, which keeps its own
// centre, and its centre goes to a key at the current time. If the region spans 0.3 to 0.7 and the
// box is set to 0.1 to 0.3, the region becomes 0.4 to 0.6 and the key gets 0.2.
StudioSettings studioWithBlurBoxEdited(StudioSettings s, StudioRelRect rect)
{
    if (s.blurRegions.isEmpty())
        return s;
    const StudioRelRect primary = studioBlurPrimary(s);
    const double cx = (primary.left + primary.right) / 2.0;
    const double cy = (primary.top + primary.bottom) / 2.0;
    const double w = rect.right - rect.left;
    const double h = rect.bottom - rect.top;
    s.blurRegions[std::clamp(s.selBlurRegion, 0, int(s.blurRegions.size()) - 1)] =
        StudioRelRect{cx - w / 2.0, cy - h / 2.0, cx + w / 2.0, cy + h / 2.0};
    return studioWithBlurKeyUpserted(std::move(s), {(rect.left + rect.right) / 2.0, (rect.top + rect.bottom) / 2.0});
}

// Writes the straight-line motion of studioBlurCenterAt as an ffmpeg expression of t in seconds,
// limited to 0 through bound. Times must be in ascending order. For times 1 and 3, values 100 and
// 200 and bound 500 it gives
// min(500.0,max(0,if(lt(t,1.000),100.0,if(lt(t,3.000),100.0+(100.0)*(t-1.000)/2.000,200.0)))).
QString studioBlurInterpExpr(const QList<double>& ts, const QList<double>& vs, double bound)
{
    const auto v = [](double value) { return visualFixed(value, 1); };
    const auto t = [](double value) { return visualFixed(value, 3); };
    const qsizetype n = std::min(ts.size(), vs.size());
    QString e;
    if (n <= 0)
        e = v(0);
    else if (n == 1)
        e = v(vs[0]);
    else {
        // Built from the last key backwards: the value held after the end is the innermost part,
        // and each earlier segment wraps it as the else branch. The first condition that holds
        // therefore belongs to the earliest matching segment.
        QString a = v(vs[n - 1]);
        for (qsizetype i = n - 2; i >= 0; --i) {
            // Keys at the same time have no span to divide by, so the later value is used.
            const double span = ts[i + 1] - ts[i];
            const QString segment = span > 0 ? v(vs[i]) + QStringLiteral("+(") + v(vs[i + 1] - vs[i]) + QStringLiteral(")*(t-") + t(ts[i])
                                                   + QStringLiteral(")/") + t(span)
                                             : v(vs[i + 1]);
            a = QStringLiteral("if(lt(t,") + t(ts[i + 1]) + QStringLiteral("),") + segment + QLatin1Char(',') + a + QLatin1Char(')');
        }
        e = QStringLiteral("if(lt(t,") + t(ts[0]) + QStringLiteral("),") + v(vs[0]) + QLatin1Char(',') + a + QLatin1Char(')');
    }
    return QStringLiteral("min(") + v(bound) + QStringLiteral(",max(0,") + e + QStringLiteral("))");
}

// The filters applied to a cropped box of w by h pixels. Both kinds keep the box's size, so the
// result can be laid back over its source.
QString studioBlurEffect(const StudioSettings& s, qint64 w, qint64 h)
{
    if (s.blurType == StudioBlurType::blur)
        return QStringLiteral("boxblur=") + QString::number(s.blurStrength);
    const qint64 step = std::clamp(s.blurStrength, 4, 30);
    // Pixelation shrinks the box and enlarges it again without smoothing, so step is roughly the
    // size of a block: 200 by 100 with step 10 goes through 20 by 10. The lower limit of 1 matters
    // for boxes smaller than step, where the division gives 0.
    const qint64 sw = std::clamp<qint64>(w / step, 1, std::max<qint64>(1, w));
    const qint64 sh = std::clamp<qint64>(h / step, 1, std::max<qint64>(1, h));
    return QStringLiteral("scale=%1:%2,scale=%3:%4:flags=neighbor").arg(sw).arg(sh).arg(w).arg(h);
}

// Chooses between three ways: a graph with moving expressions for tracking with keys, the config's
// own blurRegion for a single box, and a chain of overlays for several boxes.
ConversionConfig studioBlurConfig(const StudioSource& source, const StudioSettings& s)
{
    ConversionConfig config = visualVideoOut(source);
    const qint64 W = source.info && source.info->width ? *source.info->width : 0;
    const qint64 H = source.info && source.info->height ? *source.info->height : 0;
    const StudioRelRect primary = studioBlurPrimary(s);
    const qint64 bw = std::max<qint64>(2, studioEvenDown((primary.right - primary.left) * double(W)));
    const qint64 bh = std::max<qint64>(2, studioEvenDown((primary.bottom - primary.top) * double(H)));
    // An explicit -map turns off ffmpeg's automatic stream choice, so the sound has to be mapped
    // too. The question mark lets inputs without sound through.
    const auto graphArgs = [](const QString& graph) {
        return QStringList{QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"), QStringLiteral("[out]"),
                           QStringLiteral("-map"), QStringLiteral("0:a?")};
    };

    if (s.blurTracking && !s.blurKeys.isEmpty() && W > 0 && H > 0) {
        QList<double> ts, xs, ys;
        for (const StudioBlurKey& key : studioBlurKeysByTime(s.blurKeys)) {
            ts << double(key.timeMs) / 1000.0;
            // Keys hold centres, but crop and overlay take the top left corner: x 0.5 in a frame
            // 1920 wide with a box 400 wide gives 960 - 200 = 760.
            xs << key.x * double(W) - double(bw) / 2.0;
            ys << key.y * double(H) - double(bh) / 2.0;
        }
        const QString x = studioBlurInterpExpr(ts, xs, double(W - bw));
        const QString y = studioBlurInterpExpr(ts, ys, double(H - bh));
        // Crop and overlay get the same expressions, so the blurred piece follows the motion and
        // lands exactly where it was cut. The quotes protect the commas inside them.
        const QString graph = QStringLiteral("[0:v]split[base][t];[t]crop=%1:%2:x='%3':y='%4',").arg(bw).arg(bh).arg(x, y)
                              + studioBlurEffect(s, bw, bh) + QStringLiteral("[b];[base][b]overlay=x='%1':y='%2'[out]").arg(x, y);
        config.extraArgs = graphArgs(graph);
        return config;
    }
    // Tracking without keys also ends here, with the selected region standing still.
    if (s.blurTracking || s.blurRegions.size() < 2 || W < 1 || H < 1) {
        BlurRegion region;
        region.x = studioEvenDown(primary.left * double(W));
        region.y = studioEvenDown(primary.top * double(H));
        region.width = bw;
        region.height = bh;
        region.type = s.blurType == StudioBlurType::pixelate ? QStringLiteral("pixelate") : QStringLiteral("blur");
        region.strength = s.blurStrength;
        config.blurRegion = region;
        return config;
    }
    QStringList pieces;
    const int count = int(s.blurRegions.size());
    for (int i = 0; i < count; ++i) {
        const StudioRelRect& r = s.blurRegions[i];
        const qint64 w = std::max<qint64>(2, studioEvenDown((r.right - r.left) * double(W)));
        const qint64 h = std::max<qint64>(2, studioEvenDown((r.bottom - r.top) * double(H)));
        qint64 x = studioEvenDown(r.left * double(W));
        qint64 y = studioEvenDown(r.top * double(H));
        // Pulls a box that sticks out back inside, since crop can't read past the frame: x 1200
        // with width 200 in a 1280 wide frame becomes 1080.
        if (x + w > W)
            x = W - w;
        if (y + h > H)
            y = H - h;
        x = std::max<qint64>(0, x);
        y = std::max<qint64>(0, y);
        // Each region works on the picture left by the one before. With two regions the first
        // reads 0:v and writes b0, the second reads b0 and writes out, the label that graphArgs
        // maps. Other labels carry the index because a label must be unique in the graph.
        const QString input = i == 0 ? QStringLiteral("0:v") : QStringLiteral("b%1").arg(i - 1);
        const QString output = i == count - 1 ? QStringLiteral("out") : QStringLiteral("b%1").arg(i);
        pieces << QStringLiteral("[%1]split[base%2][c%2];[c%2]crop=%3:%4:%5:%6,").arg(input).arg(i).arg(w).arg(h).arg(x).arg(y)
                      + studioBlurEffect(s, w, h)
                      + QStringLiteral("[bl%1];[base%1][bl%1]overlay=%2:%3[%4]").arg(i).arg(x).arg(y).arg(output);
    }
    config.extraArgs = graphArgs(pieces.join(QLatin1Char(';')));
    return config;
}

// ---- frames and audio to video

ConversionConfig studioFramesConfig(const StudioSettings& s)
{
    ConversionConfig config;
    config.outputFormat = OutputFormat::mp4;
    // Either a series of frames at a fixed interval or one frame at the chosen position, with
    // milliseconds turned into seconds (2500 gives 2.5).
    if (s.framesInterval) {
        config.splitInterval = s.framesEverySec;
        config.splitAsFrames = true;
    } else {
        config.extractThumbnail = true;
        config.thumbnailTimestamp = double(s.framesPosMs) / 1000.0;
    }
    config.framesImageExt = s.framesFormat;
    return config;
}

ConversionConfig studioAudioVidConfig(const StudioSettings& s)
{
    ConversionConfig config;
    config.outputFormat = OutputFormat::mp4;
    config.crf = 20;
    // Cover mode sets only the picture, the container and the quality; the codec choices and the
    // filter graph below belong to the waveform mode.
    if (s.audioVidMode == StudioAudioVidMode::cover) {
        config.coverImagePath = s.coverPath;
        return config;
    }
    config.videoCodec = VideoCodecOption::h264;
    config.encoderPreset = QStringLiteral("medium");
    config.audioCodec = AudioCodecOption::aac;
    config.audioBitrate = 192;
    // The picture is drawn from the sound itself, so 0:a is mapped without a question mark: an
    // input with no audio has nothing to show. The colour goes through visualColorName because it
    // lands inside the graph text.
    config.extraArgs = QStringList{QStringLiteral("-filter_complex"),
                                   QStringLiteral("[0:a]showwaves=s=1280x720:mode=cline:colors=") + visualColorName(s.waveColor)
                                       + QStringLiteral(",format=yuv420p[v]"),
                                   QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-map"), QStringLiteral("0:a")};
    return config;
}

QStringList studioImageExtensions()
{
    // Lower case and without a dot, so a suffix has to be brought to that form before it is
    // compared.
    return {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp"), QStringLiteral("bmp")};
}

} // namespace tarvo
