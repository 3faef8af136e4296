/*
 * Turns conversion settings into ordered JSON and back, and maps their enumerations to stored
 * names, display labels and encoder names through constant tables indexed by enumerator value.
 * Writing goes through toJson, which leaves out absent optional fields. Reading goes through a
 * ConfigReader that checks the type of each known key and throws FormatException on a mismatch.
 * The two directions share their key strings, so a field has to be added to both under the same
 * key. Equality and hashing use the compact JSON text, which makes the writing order and the
 * choice of keys part of a record's identity.
 */
#include "core/conversion/conversion_config.h"
#include "core/conversion/optional_change.h"

#include "core/errors/general_errors.h"

#include <QHash>

#include <array>

namespace tarvo {

namespace {

// One table row. The pointers refer to string literals, so rows can be constexpr and need no
// cleanup.
template <class E>
struct NamedValue {
    // Has to equal the row's own index in its table, because nameIn and labelIn index by value
    // while valueIn returns this field.
    E value;
    // The text that goes into JSON. Renaming it makes previously written text unknown to valueIn,
    // which the readers then replace by a fallback.
    const char* name;
    // Display text; it is not written to JSON by this code, so it can change without affecting
    // stored records.
    const char* label;
};

// Uses the enumerator's number as the row index, without a search or bounds check. Rows therefore
// have to follow the declaration order of the enum, and the value has to be a declared enumerator.
// VideoCodecOption::vp9 is 2, so it reads the third row and gives "vp9".
template <class E, size_t N>
QString nameIn(const std::array<NamedValue<E>, N>& table, E value)
{
    return QString::fromUtf8(table[size_t(value)].name);
}

template <class E, size_t N>
QString labelIn(const std::array<NamedValue<E>, N>& table, E value)
{
    // Decoding as UTF-8 matters here: the rotation labels contain a degree sign, which takes two
    // bytes in UTF-8 and would come out as two characters under Latin-1.
    return QString::fromUtf8(table[size_t(value)].label);
}

// The inverse of nameIn, by linear search instead of by index. The match is exact and
// case-sensitive: "h264" finds a row, "H264" does not.
template <class E, size_t N>
std::optional<E> valueIn(const std::array<NamedValue<E>, N>& table, const QString& name)
{
    for (const auto& row : table)
        if (name == QLatin1String(row.name))
            return row.value;
    // An unknown name is reported as empty rather than as an error, which leaves the choice of
    // fallback to the caller.
    return std::nullopt;
}

// Row order mirrors VideoCodecOption. Inserting an enumerator in the middle shifts the numbers of
// those after it, so this table and kVideoEncoders need the new entry at the same position.
constexpr std::array<NamedValue<VideoCodecOption>, 6> kVideoCodecs{{
    {VideoCodecOption::h264, "h264", "H.264 (AVC)"},
    {VideoCodecOption::h265, "h265", "H.265 (HEVC)"},
    {VideoCodecOption::vp9, "vp9", "VP9"},
    {VideoCodecOption::av1, "av1", "AV1"},
    {VideoCodecOption::copy, "copy", "Copy (no re-encode)"},
    {VideoCodecOption::none, "none", "No video"},
}};
// Runs parallel to kVideoCodecs but carries no enumerator to check against: entry 1 belongs to
// h265 merely because h265 has the value 1. A swapped pair would compile and select the wrong
// encoder.
constexpr std::array<const char*, 6> kVideoEncoders{"libx264", "libx265", "libvpx-vp9", "libaom-av1", "copy", "none"};

// Row order mirrors AudioCodecOption, and kAudioEncoders shares the same indexes.
constexpr std::array<NamedValue<AudioCodecOption>, 8> kAudioCodecs{{
    {AudioCodecOption::aac, "aac", "AAC"},
    {AudioCodecOption::mp3, "mp3", "MP3"},
    {AudioCodecOption::opus, "opus", "Opus"},
    {AudioCodecOption::flac, "flac", "FLAC"},
    {AudioCodecOption::vorbis, "vorbis", "Vorbis"},
    {AudioCodecOption::pcm, "pcm", "PCM (WAV)"},
    {AudioCodecOption::copy, "copy", "Copy (no re-encode)"},
    {AudioCodecOption::none, "none", "No audio"},
}};
// Encoder names can differ from the stored names: index 1 is stored as "mp3" but encoded by
// "libmp3lame", and index 5 is stored as "pcm" but encoded as "pcm_s16le", signed 16-bit
// little-endian samples.
constexpr std::array<const char*, 8> kAudioEncoders{"aac", "libmp3lame", "libopus", "flac",
                                                    "libvorbis", "pcm_s16le", "copy", "none"};

// Row order mirrors ResolutionOption and is shared with kResolutionHeights.
constexpr std::array<NamedValue<ResolutionOption>, 8> kResolutions{{
    {ResolutionOption::original, "original", "Original"},
    {ResolutionOption::p2160, "p2160", "4K (2160p)"},
    {ResolutionOption::p1440, "p1440", "2K (1440p)"},
    {ResolutionOption::p1080, "p1080", "1080p"},
    {ResolutionOption::p720, "p720", "720p"},
    {ResolutionOption::p480, "p480", "480p"},
    {ResolutionOption::p360, "p360", "360p"},
    {ResolutionOption::custom, "custom", "Custom"},
}};
// Heights by ResolutionOption index: p720 is 4 and gives 720. The first and last entries are
// markers rather than heights, so callers have to handle 0 and -1 before calculating with the
// result.
constexpr std::array<int, 8> kResolutionHeights{0, 2160, 1440, 1080, 720, 480, 360, -1};

// Row order mirrors RotateOption. The flips sit in the same enumeration as the turns, so one
// record holds either a turn or a flip, not both.
constexpr std::array<NamedValue<RotateOption>, 5> kRotations{{
    {RotateOption::cw90, "cw90", "90° CW"},
    {RotateOption::ccw90, "ccw90", "90° CCW"},
    {RotateOption::rotate180, "rotate180", "180°"},
    {RotateOption::flipH, "flipH", "Flip Horizontal"},
    {RotateOption::flipV, "flipV", "Flip Vertical"},
}};

// Row order mirrors WatermarkPosition.
constexpr std::array<NamedValue<WatermarkPosition>, 5> kWatermarkPositions{{
    {WatermarkPosition::topLeft, "topLeft", "Top Left"},
    {WatermarkPosition::topRight, "topRight", "Top Right"},
    {WatermarkPosition::bottomLeft, "bottomLeft", "Bottom Left"},
    {WatermarkPosition::bottomRight, "bottomRight", "Bottom Right"},
    {WatermarkPosition::center, "center", "Center"},
}};

// Typed reads of one JSON object; a wrong type throws, so no partial record escapes.
class ConfigReader {
public:
    // Rejects a non-object at once, so the getters can look up keys without testing again. Calling
    // fail from the body works because both members are already initialised by then. For a bad
    // trim record the message reads "TrimRange.(object) must be an object".
    ConfigReader(const OrderedJson& json, const char* record) : m_json(json), m_record(record)
    {
        if (!json.isObject())
            fail(QStringLiteral("(object)"), QStringLiteral("an object"));
    }

    // The common lookup behind the getters. A missing key and an explicit null both give nullptr,
    // so the two mean "absent" everywhere this is used. The pointer refers into the document being
    // read and does not own anything.
    const OrderedJson* present(const QString& key) const
    {
        const OrderedJson* value = m_json.find(key);
        return value && !value->isNull() ? value : nullptr;
    }

    // Three outcomes: absent gives nullopt, a wrong type throws, and an integer is returned. A
    // wrong type is thus kept apart from a value that was simply not given.
    std::optional<qint64> integer(const QString& key) const
    {
        const OrderedJson* value = present(key);
        if (!value)
            return std::nullopt;
        if (!value->isInteger())
            fail(key, QStringLiteral("an integer"));
        return value->toInteger();
    }

    // Builds on integer, so a text under this key is reported as "must be an integer" and a
    // missing or null one as "must be a required integer".
    qint64 requiredInteger(const QString& key) const
    {
        const auto value = integer(key);
        if (!value)
            fail(key, QStringLiteral("a required integer"));
        // Reached only with a value present, since fail does not return.
        return *value;
    }

    // Tests isNumber where integer tests isInteger; otherwise absent and wrong-typed values are
    // treated the same way.
    std::optional<double> real(const QString& key) const
    {
        const OrderedJson* value = present(key);
        if (!value)
            return std::nullopt;
        if (!value->isNumber())
            fail(key, QStringLiteral("a number"));
        return value->toReal();
    }

    // An empty text is a present value and comes back as an empty QString, not as nullopt.
    std::optional<QString> text(const QString& key) const
    {
        const OrderedJson* value = present(key);
        if (!value)
            return std::nullopt;
        if (!value->isString())
            fail(key, QStringLiteral("a text"));
        return value->toText();
    }

    QString requiredText(const QString& key) const
    {
        const auto value = text(key);
        if (!value)
            fail(key, QStringLiteral("a required text"));
        return *value;
    }

    // Returns a plain bool, so absent, null and false look the same to the caller. That fits the
    // record, whose booleans default to false.
    bool boolean(const QString& key) const
    {
        const OrderedJson* value = present(key);
        if (!value)
            return false;
        if (!value->isBool())
            fail(key, QStringLiteral("true or false"));
        return value->toBool();
    }

    // An empty array gives a present but empty list, distinct from nullopt for an absent key. One
    // element that is not a text rejects the whole list, and the error names the key, not the
    // position.
    std::optional<QStringList> texts(const QString& key) const
    {
        const OrderedJson* value = present(key);
        if (!value)
            return std::nullopt;
        if (!value->isArray())
            fail(key, QStringLiteral("a list of texts"));
        QStringList out;
        for (int i = 0; i < value->size(); ++i) {
            if (!value->at(i).isString())
                fail(key, QStringLiteral("a list of texts"));
            out.append(value->at(i).toText());
        }
        return out;
    }

    // Returns nullptr when absent, so callers can test and read a nested record in one if
    // statement. The result points into the document and is valid only as long as that is.
    const OrderedJson* object(const QString& key) const
    {
        const OrderedJson* value = present(key);
        if (value && !value->isObject())
            fail(key, QStringLiteral("an object"));
        return value;
    }

    // Keeps "not given" apart from "not recognised". An absent key gives nullopt, while an unknown
    // name gives the fallback: "vp10" under videoCodec becomes h264 instead of failing the load. A
    // value that is not a text still throws, through text.
    template <class E>
    std::optional<E> enumeration(const QString& key, std::optional<E> (*fromName)(const QString&), E fallback) const
    {
        const auto name = text(key);
        if (!name)
            return std::nullopt;
        return fromName(*name).value_or(fallback);
    }

    // Marked noreturn so the getters can dereference their value right after the check. Passing
    // the three parts in one arg call substitutes them together, so a percent sign inside a key is
    // not taken for a placeholder. Example: "CropConfig.width must be a required integer".
    [[noreturn]] void fail(const QString& key, const QString& expected) const
    {
        throw FormatException(QStringLiteral("%1.%2 must be %3").arg(QLatin1String(m_record), key, expected));
    }

private:
    // A reference, not a copy: the document has to outlive the reader and the pointers it hands
    // out. The fromJson methods meet this by keeping their reader local.
    const OrderedJson& m_json;
    // Record name used as the prefix of error messages; the callers pass string literals, which
    // live for the whole program.
    const char* m_record;
};

// Absent writes no key at all, not a null. A present zero is written, so 0 and "not set" stay
// distinct after a round trip.
void putInteger(OrderedJson& json, const char* key, const std::optional<qint64>& value)
{
    if (value)
        json.insert(QLatin1String(key), OrderedJson::integer(*value));
}

void putReal(OrderedJson& json, const char* key, const std::optional<double>& value)
{
    if (value)
        json.insert(QLatin1String(key), OrderedJson::real(*value));
}

void putText(OrderedJson& json, const char* key, const std::optional<QString>& value)
{
    if (value)
        json.insert(QLatin1String(key), OrderedJson::string(*value));
}

// Takes a plain bool and writes false as well, unlike the helpers for optional values.
void putBool(OrderedJson& json, const char* key, bool value)
{
    json.insert(QLatin1String(key), OrderedJson::boolean(value));
}

// Works for any type with a toJson method; the nested object is built only when the value is
// present.
template <class T>
void putRecord(OrderedJson& json, const char* key, const std::optional<T>& value)
{
    if (value)
        json.insert(QLatin1String(key), value->toJson());
}

// Shortens the conversion of key literals to QString. Keys are read as Latin-1, which covers the
// ASCII names used here.
QString key(const char* name) { return QString::fromLatin1(name); }

} // namespace

// In this group the Name functions give the stored text, the FromName functions reverse it and
// return nullopt for an unknown name, and the Label functions give display text.
QString videoCodecName(VideoCodecOption codec) { return nameIn(kVideoCodecs, codec); }
std::optional<VideoCodecOption> videoCodecFromName(const QString& name) { return valueIn(kVideoCodecs, name); }
// Returns "copy" and "none" for those options too; "none" stands for no video and is not an
// encoder, so callers have to test for it.
QString videoCodecEncoder(VideoCodecOption codec) { return QString::fromLatin1(kVideoEncoders[size_t(codec)]); }
QString videoCodecLabel(VideoCodecOption codec) { return labelIn(kVideoCodecs, codec); }

QString audioCodecName(AudioCodecOption codec) { return nameIn(kAudioCodecs, codec); }
std::optional<AudioCodecOption> audioCodecFromName(const QString& name) { return valueIn(kAudioCodecs, name); }
QString audioCodecEncoder(AudioCodecOption codec) { return QString::fromLatin1(kAudioEncoders[size_t(codec)]); }
QString audioCodecLabel(AudioCodecOption codec) { return labelIn(kAudioCodecs, codec); }

QString resolutionName(ResolutionOption resolution) { return nameIn(kResolutions, resolution); }
std::optional<ResolutionOption> resolutionFromName(const QString& name) { return valueIn(kResolutions, name); }
// The result needs a test before use as a size, because original and custom give 0 and -1.
int resolutionHeight(ResolutionOption resolution) { return kResolutionHeights[size_t(resolution)]; }
QString resolutionLabel(ResolutionOption resolution) { return labelIn(kResolutions, resolution); }

QString rotateName(RotateOption rotate) { return nameIn(kRotations, rotate); }
std::optional<RotateOption> rotateFromName(const QString& name) { return valueIn(kRotations, name); }
QString rotateLabel(RotateOption rotate) { return labelIn(kRotations, rotate); }

QString watermarkPositionName(WatermarkPosition position) { return nameIn(kWatermarkPositions, position); }
std::optional<WatermarkPosition> watermarkPositionFromName(const QString& name)
{
    return valueIn(kWatermarkPositions, name);
}
QString watermarkPositionLabel(WatermarkPosition position) { return labelIn(kWatermarkPositions, position); }

// Both bounds are written even when zero, because fromJson requires both keys.
OrderedJson TrimRange::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(key("startMs"), OrderedJson::integer(startMs));
    json.insert(key("endMs"), OrderedJson::integer(endMs));
    return json;
}

TrimRange TrimRange::fromJson(const OrderedJson& json)
{
    const ConfigReader r(json, "TrimRange");
    // Braced initialisers are evaluated left to right, so startMs is read first and reported first
    // if both are missing. The order has to match the member order in the struct, since both are
    // plain qint64 and a swap would compile.
    return TrimRange{r.requiredInteger(key("startMs")), r.requiredInteger(key("endMs"))};
}

OrderedJson CropConfig::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(key("x"), OrderedJson::integer(x));
    json.insert(key("y"), OrderedJson::integer(y));
    json.insert(key("width"), OrderedJson::integer(width));
    json.insert(key("height"), OrderedJson::integer(height));
    return json;
}

CropConfig CropConfig::fromJson(const OrderedJson& json)
{
    const ConfigReader r(json, "CropConfig");
    // Positional initialisation of four members of one type: x, y, width, height has to stay in
    // declaration order.
    return CropConfig{r.requiredInteger(key("x")), r.requiredInteger(key("y")), r.requiredInteger(key("width")),
                      r.requiredInteger(key("height"))};
}

OrderedJson BlurRegion::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(key("x"), OrderedJson::integer(x));
    json.insert(key("y"), OrderedJson::integer(y));
    json.insert(key("width"), OrderedJson::integer(width));
    json.insert(key("height"), OrderedJson::integer(height));
    json.insert(key("type"), OrderedJson::string(type));
    json.insert(key("strength"), OrderedJson::integer(strength));
    return json;
}

// Position and size are required, while type and strength may be missing. Text without them yields
// "blur" and 10, and toJson then writes both out, so a reread and rewritten region can hold more
// keys than its source.
BlurRegion BlurRegion::fromJson(const OrderedJson& json)
{
    const ConfigReader r(json, "BlurRegion");
    BlurRegion region;
    region.x = r.requiredInteger(key("x"));
    region.y = r.requiredInteger(key("y"));
    region.width = r.requiredInteger(key("width"));
    region.height = r.requiredInteger(key("height"));
    // These two fallbacks repeat the member initialisers in the header; a changed default has to
    // be changed in both places.
    region.type = r.text(key("type")).value_or(QStringLiteral("blur"));
    region.strength = r.integer(key("strength")).value_or(10);
    return region;
}

OrderedJson PipConfig::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(key("overlayPath"), OrderedJson::string(overlayPath));
    json.insert(key("position"), OrderedJson::string(position));
    json.insert(key("scale"), OrderedJson::real(scale));
    return json;
}

// Only overlayPath is required. Missing position and scale become "bottomRight" and 0.25, the same
// values as the member initialisers.
PipConfig PipConfig::fromJson(const OrderedJson& json)
{
    const ConfigReader r(json, "PipConfig");
    PipConfig pip;
    pip.overlayPath = r.requiredText(key("overlayPath"));
    pip.position = r.text(key("position")).value_or(QStringLiteral("bottomRight"));
    pip.scale = r.real(key("scale")).value_or(0.25);
    return pip;
}

OrderedJson SplitScreenConfig::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(key("filePaths"), OrderedJson::stringArray(filePaths));
    json.insert(key("layout"), OrderedJson::string(layout));
    return json;
}

SplitScreenConfig SplitScreenConfig::fromJson(const OrderedJson& json)
{
    const ConfigReader r(json, "SplitScreenConfig");
    SplitScreenConfig split;
    const auto paths = r.texts(key("filePaths"));
    // The texts getter treats an absent list as acceptable, so the requirement is enforced here.
    // An empty array passes, because it is present.
    if (!paths)
        r.fail(key("filePaths"), QStringLiteral("a required list of texts"));
    split.filePaths = *paths;
    split.layout = r.text(key("layout")).value_or(QStringLiteral("horizontal"));
    return split;
}

OrderedJson TextOverlayConfig::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(key("position"), OrderedJson::string(position));
    json.insert(key("fontSize"), OrderedJson::integer(fontSize));
    json.insert(key("fontColor"), OrderedJson::string(fontColor));
    // The one optional member of this record: without a border colour the key is left out, while
    // borderWidth is written regardless.
    putText(json, "borderColor", borderColor);
    json.insert(key("borderWidth"), OrderedJson::integer(borderWidth));
    return json;
}

// Nothing is required, so an empty object gives the default style. borderColor has no fallback and
// stays absent.
TextOverlayConfig TextOverlayConfig::fromJson(const OrderedJson& json)
{
    const ConfigReader r(json, "TextOverlayConfig");
    TextOverlayConfig style;
    style.position = r.text(key("position")).value_or(QStringLiteral("bottom"));
    style.fontSize = r.integer(key("fontSize")).value_or(24);
    style.fontColor = r.text(key("fontColor")).value_or(QStringLiteral("white"));
    style.borderColor = r.text(key("borderColor"));
    style.borderWidth = r.integer(key("borderWidth")).value_or(2);
    return style;
}

// Writes sourceIndex and filePath independently, each only when set, so the text shows which kind
// of source the track has.
OrderedJson SubtitleTrackSpec::toJson() const
{
    OrderedJson json = OrderedJson::object();
    putInteger(json, "sourceIndex", sourceIndex);
    putText(json, "filePath", filePath);
    json.insert(key("language"), OrderedJson::string(language));
    putText(json, "title", title);
    return json;
}

SubtitleTrackSpec SubtitleTrackSpec::fromJson(const OrderedJson& json)
{
    const ConfigReader r(json, "SubtitleTrackSpec");
    SubtitleTrackSpec track;
    track.sourceIndex = r.integer(key("sourceIndex"));
    track.filePath = r.text(key("filePath"));
    // "und" is the ISO 639 code for an undetermined language.
    track.language = r.text(key("language")).value_or(QStringLiteral("und"));
    track.title = r.text(key("title"));
    return track;
}

// An absent audio codec counts as copied here, but an absent video codec does not, because an
// empty optional never equals copy. With twoPass set on a video output, copy with no audio codec
// gives false, while copy with aac gives true, since one stream is still encoded.
bool ConversionConfig::needsTwoPass() const
{
    const bool bothCopied =
        videoCodec == VideoCodecOption::copy && (audioCodec == AudioCodecOption::copy || !audioCodec);
    return twoPass && !isAudioOnly() && !bothCopied;
}

// Any one of the three conditions is enough. An absent videoCodec does not count as none, and
// removeAudio plays no part.
bool ConversionConfig::isAudioOnly() const
{
    return outputFormatCategory(outputFormat) == OutputFormatCategory::audio || videoCodec == VideoCodecOption::none ||
        removeVideo;
}

// The order of the insertions is fixed because operator== and qHash compare the resulting text. A
// field left out here would be lost on saving and also ignored by equality, so two records
// differing only in it would count as equal.
OrderedJson ConversionConfig::toJson() const
{
    OrderedJson j = OrderedJson::object();
    j.insert(key("outputFormat"), OrderedJson::string(outputFormatName(outputFormat)));
    // Enumerations are stored by name rather than number, so reordering an enum together with its
    // table does not change the meaning of stored text.
    if (videoCodec)
        j.insert(key("videoCodec"), OrderedJson::string(videoCodecName(*videoCodec)));
    putInteger(j, "videoBitrate", videoBitrate);
    putInteger(j, "crf", crf);
    putText(j, "encoderPreset", encoderPreset);
    if (resolution)
        j.insert(key("resolution"), OrderedJson::string(resolutionName(*resolution)));
    putInteger(j, "customWidth", customWidth);
    putInteger(j, "customHeight", customHeight);
    putInteger(j, "fps", fps);
    if (audioCodec)
        j.insert(key("audioCodec"), OrderedJson::string(audioCodecName(*audioCodec)));
    putInteger(j, "audioBitrate", audioBitrate);
    putInteger(j, "audioSampleRate", audioSampleRate);
    putInteger(j, "audioChannels", audioChannels);
    // Booleans are written even when false. A default record therefore goes straight from
    // outputFormat to hwAccel, twoPass and normalize, as the optional fields between them are
    // absent.
    putBool(j, "hwAccel", hwAccel);
    putBool(j, "twoPass", twoPass);
    putBool(j, "normalize", normalize);
    putRecord(j, "trim", trim);
    putReal(j, "speed", speed);
    putText(j, "subtitlePath", subtitlePath);
    putText(j, "watermarkPath", watermarkPath);
    if (watermarkPosition)
        j.insert(key("watermarkPosition"), OrderedJson::string(watermarkPositionName(*watermarkPosition)));
    putReal(j, "watermarkX", watermarkX);
    putReal(j, "watermarkY", watermarkY);
    putReal(j, "watermarkScale", watermarkScale);
    // A present but empty map is written as an empty object, which keeps it distinct from absent
    // metadata. Pairs are inserted in list order, so the same pairs in another order can make a
    // different text.
    if (metadata) {
        OrderedJson map = OrderedJson::object();
        for (const auto& [name, value] : *metadata)
            map.insert(name, OrderedJson::string(value));
        j.insert(key("metadata"), map);
    }
    if (extraArgs)
        j.insert(key("extraArgs"), OrderedJson::stringArray(*extraArgs));
    putRecord(j, "crop", crop);
    if (rotate)
        j.insert(key("rotate"), OrderedJson::string(rotateName(*rotate)));
    putBool(j, "removeAudio", removeAudio);
    putBool(j, "removeVideo", removeVideo);
    putText(j, "textOverlay", textOverlay);
    putRecord(j, "textOverlayConfig", textOverlayConfig);
    putText(j, "lutPath", lutPath);
    putText(j, "colorEffect", colorEffect);
    putBool(j, "denoise", denoise);
    putText(j, "denoiseStrength", denoiseStrength);
    putBool(j, "stabilize", stabilize);
    putBool(j, "fadeIn", fadeIn);
    putBool(j, "fadeOut", fadeOut);
    putReal(j, "fadeDuration", fadeDuration);
    putBool(j, "vignette", vignette);
    putReal(j, "vignetteAngle", vignetteAngle);
    putBool(j, "filmGrain", filmGrain);
    putReal(j, "grainIntensity", grainIntensity);
    // Values are written whether or not their switch is on: targetFps stays in the text while
    // interpolate is false. Two records that differ only in such an idle value are therefore
    // unequal.
    putBool(j, "interpolate", interpolate);
    putInteger(j, "targetFps", targetFps);
    if (concatFiles)
        j.insert(key("concatFiles"), OrderedJson::stringArray(*concatFiles));
    putRecord(j, "blurRegion", blurRegion);
    putRecord(j, "pipConfig", pipConfig);
    putRecord(j, "splitScreen", splitScreen);
    putBool(j, "hdrToSdr", hdrToSdr);
    putBool(j, "deinterlace", deinterlace);
    putBool(j, "reverse", reverse);
    putReal(j, "volumeDb", volumeDb);
    putText(j, "audioEqPreset", audioEqPreset);
    putText(j, "channelLayout", channelLayout);
    putText(j, "letterbox", letterbox);
    putInteger(j, "loopCount", loopCount);
    putBool(j, "sharpen", sharpen);
    putReal(j, "sharpenStrength", sharpenStrength);
    putReal(j, "brightness", brightness);
    putReal(j, "contrast", contrast);
    putReal(j, "saturation", saturation);
    putReal(j, "gamma", gamma);
    putBool(j, "negate", negate);
    putBool(j, "audioCompressor", audioCompressor);
    putBool(j, "extractThumbnail", extractThumbnail);
    putReal(j, "thumbnailTimestamp", thumbnailTimestamp);
    putBool(j, "extractSubtitles", extractSubtitles);
    putInteger(j, "subtitleTrackIndex", subtitleTrackIndex);
    putInteger(j, "splitInterval", splitInterval);
    putBool(j, "splitAsFrames", splitAsFrames);
    putText(j, "framesImageExt", framesImageExt);
    putText(j, "coverImagePath", coverImagePath);
    putText(j, "musicPath", musicPath);
    putReal(j, "musicVolume", musicVolume);
    putBool(j, "musicReplace", musicReplace);
    putReal(j, "fadeSeconds", fadeSeconds);
    putBool(j, "fadeVideo", fadeVideo);
    putText(j, "deepFilterPath", deepFilterPath);
    putReal(j, "deepFilterMix", deepFilterMix);
    // Tracks keep their list order, so the same tracks in another order make an unequal record. A
    // present empty list is written as an empty array.
    if (subtitleTracks) {
        OrderedJson tracks = OrderedJson::array();
        for (const SubtitleTrackSpec& track : *subtitleTracks)
            tracks.append(track.toJson());
        j.insert(key("subtitleTracks"), tracks);
    }
    putBool(j, "concatWithTransition", concatWithTransition);
    putReal(j, "transitionDuration", transitionDuration);
    return j;
}

// The canonical text of a record, used by operator== and qHash. Each call builds the whole JSON
// tree anew, so comparing in a tight loop is costly.
QString ConversionConfig::toJsonString() const
{
    return toJson().toCompactString();
}

// Fills a local record and returns it only at the end, so an exception at any key leaves the
// caller with nothing half-read. Errors inside nested records carry the nested name, such as
// "TrimRange.endMs", not the path from the outer record.
ConversionConfig ConversionConfig::fromJson(const OrderedJson& json)
{
    const ConfigReader r(json, "ConversionConfig");
    ConversionConfig c;
    {
        // Read by hand because outputFormat is not optional: missing, null and unknown names all
        // become mp4. A value that is not a text also passes through mp4 for a moment, but the
        // check below throws before the record can leave.
        const OrderedJson* format = r.present(key("outputFormat"));
        c.outputFormat = format && format->isString() ? outputFormatFromName(format->toText()).value_or(OutputFormat::mp4)
                                                      : OutputFormat::mp4;
        if (format && !format->isString())
            r.fail(key("outputFormat"), QStringLiteral("a text"));
    }
    // The last argument applies to unknown names alone; a missing codec stays absent and is not
    // turned into h264.
    c.videoCodec = r.enumeration(key("videoCodec"), &videoCodecFromName, VideoCodecOption::h264);
    // Numbers are checked for type, not range, so zero or a negative value is stored as given.
    c.videoBitrate = r.integer(key("videoBitrate"));
    c.crf = r.integer(key("crf"));
    c.encoderPreset = r.text(key("encoderPreset"));
    c.resolution = r.enumeration(key("resolution"), &resolutionFromName, ResolutionOption::original);
    c.customWidth = r.integer(key("customWidth"));
    c.customHeight = r.integer(key("customHeight"));
    c.fps = r.integer(key("fps"));
    c.audioCodec = r.enumeration(key("audioCodec"), &audioCodecFromName, AudioCodecOption::aac);
    c.audioBitrate = r.integer(key("audioBitrate"));
    c.audioSampleRate = r.integer(key("audioSampleRate"));
    c.audioChannels = r.integer(key("audioChannels"));
    c.hwAccel = r.boolean(key("hwAccel"));
    c.twoPass = r.boolean(key("twoPass"));
    c.normalize = r.boolean(key("normalize"));
    // The object getter rejects a non-object under the outer name first, so the nested reader is
    // given an object or is not called at all.
    if (const OrderedJson* trim = r.object(key("trim")))
        c.trim = TrimRange::fromJson(*trim);
    c.speed = r.real(key("speed"));
    c.subtitlePath = r.text(key("subtitlePath"));
    c.watermarkPath = r.text(key("watermarkPath"));
    c.watermarkPosition =
        r.enumeration(key("watermarkPosition"), &watermarkPositionFromName, WatermarkPosition::bottomRight);
    c.watermarkX = r.real(key("watermarkX"));
    c.watermarkY = r.real(key("watermarkY"));
    c.watermarkScale = r.real(key("watermarkScale"));
    // Pairs follow the order returned by keys, which lets the order survive into MetadataPairs.
    if (const OrderedJson* map = r.object(key("metadata"))) {
        MetadataPairs pairs;
        for (const QString& name : map->keys()) {
            const OrderedJson* value = map->find(name);
            // The value comes from find, not present, so a null inside the map is rejected like
            // any other value that is not a text. The pointer needs no null test because the name
            // was just listed by the same map.
            if (!value->isString())
                r.fail(key("metadata"), QStringLiteral("a map of texts"));
            pairs.append({name, value->toText()});
        }
        c.metadata = pairs;
    }
    c.extraArgs = r.texts(key("extraArgs"));
    if (const OrderedJson* crop = r.object(key("crop")))
        c.crop = CropConfig::fromJson(*crop);
    // An unknown rotation name becomes a clockwise quarter turn, not "no rotation"; leaving the
    // key out is what means no rotation.
    c.rotate = r.enumeration(key("rotate"), &rotateFromName, RotateOption::cw90);
    c.removeAudio = r.boolean(key("removeAudio"));
    c.removeVideo = r.boolean(key("removeVideo"));
    c.textOverlay = r.text(key("textOverlay"));
    if (const OrderedJson* style = r.object(key("textOverlayConfig")))
        c.textOverlayConfig = TextOverlayConfig::fromJson(*style);
    c.lutPath = r.text(key("lutPath"));
    c.colorEffect = r.text(key("colorEffect"));
    c.denoise = r.boolean(key("denoise"));
    c.denoiseStrength = r.text(key("denoiseStrength"));
    c.stabilize = r.boolean(key("stabilize"));
    c.fadeIn = r.boolean(key("fadeIn"));
    c.fadeOut = r.boolean(key("fadeOut"));
    c.fadeDuration = r.real(key("fadeDuration"));
    c.vignette = r.boolean(key("vignette"));
    c.vignetteAngle = r.real(key("vignetteAngle"));
    c.filmGrain = r.boolean(key("filmGrain"));
    c.grainIntensity = r.real(key("grainIntensity"));
    c.interpolate = r.boolean(key("interpolate"));
    c.targetFps = r.integer(key("targetFps"));
    // An empty array is kept as a present empty list, and isConcat treats that the same as no
    // list.
    c.concatFiles = r.texts(key("concatFiles"));
    if (const OrderedJson* blur = r.object(key("blurRegion")))
        c.blurRegion = BlurRegion::fromJson(*blur);
    if (const OrderedJson* pip = r.object(key("pipConfig")))
        c.pipConfig = PipConfig::fromJson(*pip);
    if (const OrderedJson* split = r.object(key("splitScreen")))
        c.splitScreen = SplitScreenConfig::fromJson(*split);
    c.hdrToSdr = r.boolean(key("hdrToSdr"));
    c.deinterlace = r.boolean(key("deinterlace"));
    c.reverse = r.boolean(key("reverse"));
    c.volumeDb = r.real(key("volumeDb"));
    c.audioEqPreset = r.text(key("audioEqPreset"));
    c.channelLayout = r.text(key("channelLayout"));
    c.letterbox = r.text(key("letterbox"));
    c.loopCount = r.integer(key("loopCount"));
    c.sharpen = r.boolean(key("sharpen"));
    c.sharpenStrength = r.real(key("sharpenStrength"));
    c.brightness = r.real(key("brightness"));
    c.contrast = r.real(key("contrast"));
    c.saturation = r.real(key("saturation"));
    c.gamma = r.real(key("gamma"));
    c.negate = r.boolean(key("negate"));
    c.audioCompressor = r.boolean(key("audioCompressor"));
    c.extractThumbnail = r.boolean(key("extractThumbnail"));
    c.thumbnailTimestamp = r.real(key("thumbnailTimestamp"));
    c.extractSubtitles = r.boolean(key("extractSubtitles"));
    c.subtitleTrackIndex = r.integer(key("subtitleTrackIndex"));
    c.splitInterval = r.integer(key("splitInterval"));
    c.splitAsFrames = r.boolean(key("splitAsFrames"));
    c.framesImageExt = r.text(key("framesImageExt"));
    c.coverImagePath = r.text(key("coverImagePath"));
    c.musicPath = r.text(key("musicPath"));
    c.musicVolume = r.real(key("musicVolume"));
    c.musicReplace = r.boolean(key("musicReplace"));
    c.fadeSeconds = r.real(key("fadeSeconds"));
    c.fadeVideo = r.boolean(key("fadeVideo"));
    c.deepFilterPath = r.text(key("deepFilterPath"));
    c.deepFilterMix = r.real(key("deepFilterMix"));
    // Uses present and its own array check because the reader has no getter for lists of objects.
    // Each element gets its own SubtitleTrackSpec reader, so one element that is not an object
    // rejects the whole configuration.
    if (const OrderedJson* tracks = r.present(key("subtitleTracks"))) {
        if (!tracks->isArray())
            r.fail(key("subtitleTracks"), QStringLiteral("a list"));
        QList<SubtitleTrackSpec> list;
        for (int i = 0; i < tracks->size(); ++i)
            list.append(SubtitleTrackSpec::fromJson(tracks->at(i)));
        // Assigned even when the list is empty, so an empty array in the text stays distinct from
        // a missing key.
        c.subtitleTracks = list;
    }
    c.concatWithTransition = r.boolean(key("concatWithTransition"));
    c.transitionDuration = r.real(key("transitionDuration"));
    return c;
}

ConversionConfig ConversionConfig::fromJsonString(const QString& text)
{
    const OrderedJson json = OrderedJson::parse(text);
    // Valid JSON such as [1, 2] ends here with a message about the text as a whole, before a
    // reader is created.
    if (!json.isObject())
        throw FormatException(QStringLiteral("ConversionConfig text must hold a JSON object"));
    return fromJson(json);
}

// Starts from a full copy, so fields that ConversionConfigChanges does not list carry over
// unchanged.
ConversionConfig ConversionConfig::copyWith(const ConversionConfigChanges& changes) const
{
    ConversionConfig c = *this;
    // videoCodec and crf have no clear flag: an absent change means "keep", so this method can
    // replace them but cannot make them absent again.
    if (changes.videoCodec)
        c.videoCodec = changes.videoCodec;
    if (changes.crf)
        c.crf = changes.crf;
    // The arguments are the current value, the new value and the clear flag of the same field.
    // Each line has to name one field three times; a mix-up between the double fields would still
    // compile.
    applyOptionalChange(c.trim, changes.trim, changes.clearTrim);
    applyOptionalChange(c.crop, changes.crop, changes.clearCrop);
    applyOptionalChange(c.volumeDb, changes.volumeDb, changes.clearVolumeDb);
    applyOptionalChange(c.brightness, changes.brightness, changes.clearBrightness);
    applyOptionalChange(c.contrast, changes.contrast, changes.clearContrast);
    applyOptionalChange(c.saturation, changes.saturation, changes.clearSaturation);
    applyOptionalChange(c.gamma, changes.gamma, changes.clearGamma);
    return c;
}

// Hashes the same text that operator== compares, so equal records get equal hashes, as QHash
// requires. If equality is ever based on something else, this has to change with it.
size_t qHash(const ConversionConfig& config, size_t seed)
{
    return ::qHash(config.toJsonString(), seed);
}

} // namespace tarvo
