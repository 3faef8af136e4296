/*
 * Turns one line of yt-dlp output into a progress record, or into nothing when the line has no
 * known form. The bracketed tag picks the path: a known post-processor gives a fixed 100 percent
 * record, while a download line is cut into words. The first word then decides between the form
 * with a percentage and the form with an unknown total, and a scan for keywords fills in speed,
 * remaining time and completion. The helpers work on views into the caller's text and keep no
 * state between calls.
 */
#include "ytdlp/ytdlp_progress_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tarvo::native {

namespace {

// The result is a view into the same buffer, so it lives only as long as the caller's line.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr cuts the count to what is there, so a text shorter than the prefix compares unequal
    // instead of failing.
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size test has to come first: for a shorter text the subtraction would wrap and substr
    // would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<double> parseNumber(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12.3x" is refused. from_chars also accepts "inf" and
    // "nan", which the finite test turns away.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "12.34MiB", "900.00KiB", "1.2GB", "512B", "10bytes".
std::optional<double> parseSize(std::string_view text)
{
    // An estimated size can carry its tilde glued to the number, as in "~12.34MiB". A tilde
    // standing alone as a word is skipped by parseYtDlpProgressLine.
    if (startsWith(text, "~"))
        text.remove_prefix(1);
    size_t split = 0;
    // Only digits and dots count as the number, so a sign or a word such as "Unknown" leaves split
    // at 0 and is refused. "1.2.3MiB" gets past here but fails in parseNumber, which stops at the
    // second dot.
    while (split < text.size() && ((text[split] >= '0' && text[split] <= '9') || text[split] == '.'))
        ++split;
    if (split == 0)
        return std::nullopt;
    const auto number = parseNumber(text.substr(0, split));
    if (!number)
        return std::nullopt;
    struct Unit {
        std::string_view name;
        double factor;
    };
    // Names match exactly and by case: "1.5MiB" gives 1572864, "1.5MB" gives 1500000. Single
    // letters are binary units, and the empty name takes a bare number as bytes.
    static constexpr std::array<Unit, 16> units{{{"B", 1},
                                                 {"bytes", 1},
                                                 {"KiB", 1024.0},
                                                 {"MiB", 1024.0 * 1024},
                                                 {"GiB", 1024.0 * 1024 * 1024},
                                                 {"TiB", 1024.0 * 1024 * 1024 * 1024},
                                                 {"kB", 1000.0},
                                                 {"KB", 1000.0},
                                                 {"MB", 1e6},
                                                 {"GB", 1e9},
                                                 {"TB", 1e12},
                                                 {"K", 1024.0},
                                                 {"k", 1024.0},
                                                 {"M", 1024.0 * 1024},
                                                 {"G", 1024.0 * 1024 * 1024},
                                                 {"", 1}}};
    const std::string_view unit = text.substr(split);
    for (const auto& u : units)
        if (unit == u.name)
            return *number * u.factor;
    return std::nullopt;
}

// "05", "01:02", "1:02:03", "1:00:00:00".
std::optional<uint64_t> parseDuration(std::string_view text)
{
    uint64_t total = 0;
    int parts = 0;
    while (!text.empty()) {
        const size_t colon = text.find(':');
        const std::string_view part = text.substr(0, colon);
        uint64_t value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // A leading or doubled colon makes an empty part and refuses the text, as do words such as
        // "Unknown" and placeholders such as "--:--".
        if (part.empty() || error != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        total = total * (parts == 3 ? 24 : 60) + value;
        if (++parts > 4)
            return std::nullopt;
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
    }
    // An empty text has no parts and answers nothing rather than a duration of 0.
    return parts ? std::optional(total) : std::nullopt;
}

uint64_t toBytes(double value)
{
    return value <= 0 ? 0 : value >= 1.8e19 ? UINT64_MAX : uint64_t(std::llround(value));
}

// Tags are compared whole, so a line from a post-processor not listed here reports no progress.
// Keep the array size equal to the number of names: a larger size would leave empty names at the
// end, and those would match a "[]" tag.
constexpr std::array<std::string_view, 20> kPostProcessors{
    "Merger", "ExtractAudio", "VideoConvertor", "VideoRemuxer", "FixupM3u8", "FixupM4a", "FixupStretched",
    "FixupDuplicateMoov", "FixupTimestamp", "FixupDuration", "EmbedSubtitle", "EmbedThumbnail", "Metadata",
    "ffmpeg", "SponsorBlock", "ModifyChapters", "SplitChapters", "ThumbnailsConvertor", "SubtitlesConvertor", "Exec"};

} // namespace

std::optional<YtDlpProgress> parseYtDlpProgressLine(std::string_view line)
{
    line = trim(line);
    if (!startsWith(line, "["))
        return std::nullopt;
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    // The line starts with '[', so close is at least 1 and the length cannot wrap. For
    // "[download]" close is 9 and the tag is the 8 characters from index 1.
    const std::string_view tag = line.substr(1, close - 1);
    const std::string_view rest = trim(line.substr(close + 1));

    if (tag != "download") {
        for (auto processor : kPostProcessors)
            if (tag == processor)
                return YtDlpProgress{100, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "postprocessing"};
        return std::nullopt;
    }
    // Tested before the words are split, because this line starts with a file name and would be
    // refused below for having no percentage or size in front.
    if (endsWith(rest, "has already been downloaded"))
        return YtDlpProgress{100, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "finished"};

    // A fixed array keeps the split free of heap allocation. Words after the 24th are dropped.
    std::array<std::string_view, 24> tokens{};
    size_t count = 0;
    for (std::string_view remaining = rest; !remaining.empty() && count < tokens.size();) {
        const size_t start = remaining.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            break;
        remaining.remove_prefix(start);
        const size_t end = remaining.find_first_of(" \t");
        tokens[count++] = remaining.substr(0, end);
        remaining.remove_prefix(end == std::string_view::npos ? remaining.size() : end);
    }
    // The unknown-size branch reads tokens[1], so two words are the minimum; a lone "100%" answers
    // nothing.
    if (count < 2)
        return std::nullopt;

    YtDlpProgress progress;
    progress.status = "downloading";
    size_t i = 0;
    if (endsWith(tokens[0], "%")) {
        const auto percent = parseNumber(tokens[0].substr(0, tokens[0].size() - 1));
        if (!percent)
            return std::nullopt;
        progress.percent = std::clamp(*percent, 0.0, 100.0);
        i = 1;
        if (i < count && tokens[i] == "of") {
            ++i;
            // yt-dlp can pad an estimated size, which makes the tilde a word of its own: "of ~
            // 12.34MiB".
            if (i < count && tokens[i] == "~")
                ++i;
            if (i < count) {
                if (auto total = parseSize(tokens[i]))
                    progress.totalBytes = toBytes(*total);
                // The size word is passed over even when it does not parse; totalBytes then stays
                // empty and the rest of the line is still read.
                ++i;
            }
        }
    } else if (auto downloaded = parseSize(tokens[0]); downloaded && tokens[1] == "at") {
        // Unknown total size: "<bytes> at <speed> (<elapsed>)".
        progress.downloadedBytes = toBytes(*downloaded);
        // Leaves i on the "at" word so that the scan below picks up the speed. percent stays 0 in
        // this form.
        i = 1;
    } else {
        return std::nullopt;
    }
    bool finishedIn = false;
    for (; i < count; ++i) {
        if (tokens[i] == "at" && i + 1 < count) {
            // For "at Unknown B/s" the next word is "Unknown", which lacks the "/s" ending, so
            // speed stays empty.
            std::string_view speed = tokens[i + 1];
            if (endsWith(speed, "/s"))
                if (auto value = parseSize(speed.substr(0, speed.size() - 2)))
                    progress.speed = *value;
        } else if (tokens[i] == "ETA" && i + 1 < count) {
            progress.eta = parseDuration(tokens[i + 1]);
        } else if (tokens[i] == "in" && i + 1 < count) {
            // Only the closing line has "in" followed by a time, as in "100% of 10.00MiB in
            // 00:05".
            finishedIn = parseDuration(tokens[i + 1]).has_value();
        }
    }
    // yt-dlp prints the percentage and the total, so the byte count is worked out: 25 percent of
    // 10.00MiB (10485760) gives 2621440. It is as coarse as the printed percentage.
    if (progress.totalBytes && !progress.downloadedBytes)
        progress.downloadedBytes = toBytes(double(*progress.totalBytes) * progress.percent / 100.0);
    // Both signs are needed: a running report can show 100% with an ETA and remains "downloading".
    if (finishedIn && progress.percent >= 100)
        progress.status = "finished";
    return progress;
}

} // namespace tarvo::native
