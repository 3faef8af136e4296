/*
 * Checks how subtitle text becomes a list of cues, each a start and end in milliseconds plus text,
 * and how such a list is written out as SRT. The parser is given no format name, so the text
 * itself has to tell it whether it reads SRT, WebVTT or ASS. Short literals cover each dialect,
 * then megabyte inputs cover malformed times and overrides. The last test closes the loop: written
 * SRT goes through the ffmpeg program into ASS and WebVTT, and parsing those must give the
 * starting cues.
 */
#include "features/converter/domain/services/subtitle_utils.h"

#include "conversion_test_support.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(SubtitleUtils, SrtAndWebVttCues)
{
    EXPECT_TRUE(parseSubtitles(QString()).isEmpty());
    EXPECT_TRUE(parseSubtitles(QStringLiteral("just words\n\nmore")).isEmpty());
    // A cue that says "Dialogue:" keeps its file an SRT file.
    for (const char* cue : {"Say Dialogue: hi", "DIALOGUE: hi", "dialogue: 0,1,2,3,4,5,6,7,8,9"})
        EXPECT_EQ(parseSubtitles(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n") + QLatin1String(cue) + QStringLiteral("\n")),
                  (QList<SubtitleLine>{{1000, 2000, QLatin1String(cue)}}))
            << cue;

    // CRLF line ends leave no trace in the text, the coordinates after the end time are ignored,
    // and markup such as <i> is kept as typed.
    const QList<SubtitleLine> hints =
        parseSubtitles(QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,500 X1:10 X2:20 Y1:5 Y2:8\r\n<i>Hi</i>\r\n"));
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints[0], (SubtitleLine{1000, 2500, QStringLiteral("<i>Hi</i>")}));

    // The NOTE block, the cue's name and the align setting all stay out of the text. Hours are
    // optional in WebVTT: 00:01.000 is 1000 ms, the same as 00:00:01.000.
    const QList<SubtitleLine> vtt = parseSubtitles(QStringLiteral(
        "WEBVTT\n\nNOTE a note\n\ncue-1\n00:00:01.000 --> 00:00:04.000 align:start\nOne\ntwo\n\n00:01.000 --> 00:04.000\nShort\n"));
    ASSERT_EQ(vtt.size(), 2);
    EXPECT_EQ(vtt[0], (SubtitleLine{1000, 4000, QStringLiteral("One\ntwo")}));
    EXPECT_EQ(vtt[1], (SubtitleLine{1000, 4000, QStringLiteral("Short")}));

    // A short fraction is filled up on its right, so ",5" is 500 ms and ",05" is 50 ms. A timed
    // cue without text is still kept, with an empty text.
    const QList<SubtitleLine> empty = parseSubtitles(QStringLiteral("1\n00:00:05,5 --> 00:00:06,05\n\n"));
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0], (SubtitleLine{5500, 6050, QString()}));
    // With a bare carriage return as the only line end, two timed blocks count as one cue.
    EXPECT_EQ(parseSubtitles(QStringLiteral("1\r00:00:01,000 --> 00:00:02,000\rA\r\r2\r00:00:03,000 --> 00:00:04,000\rB")).size(), 1);
}

TEST(SubtitleUtils, AssEvents)
{
    const QList<SubtitleLine> lines = parseSubtitles(QStringLiteral(
        "[Script Info]\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,Later\n"
        "Dialogue: 0,0:00:01.50,0:00:03.00,Default,,0,0,0,,{\\i1}Hello,{\\i0} world\\Nagain\\h!\n"
        "Dialogue: 0,0:00:01.50,0:00:03.00,Default,,0,0,0\n"));
    // Of the three events the last has nine fields and so no Text; it is dropped.
    ASSERT_EQ(lines.size(), 2);
    // Cues come out by start time, not file order. Text is the tenth field and keeps its own
    // commas; the {\i1} overrides go, \N becomes a line break and \h stays as written.
    EXPECT_EQ(lines[0], (SubtitleLine{1500, 3000, QStringLiteral("Hello, world\nagain\\h!")}));
    EXPECT_EQ(lines[1].startMs, 5000);
}

TEST(SubtitleUtils, WritesSortedNumberedSrtWithoutBlankCues)
{
    const QList<SubtitleLine> lines{{5000, 6000, QStringLiteral("third")},
                                    {-40, 1000, QStringLiteral(" first ")},
                                    {2000, 2500, QStringLiteral("  ")},
                                    {3723004, 360000000, QStringLiteral("two\nrows")}};
    // The start of -40 is raised to zero, texts are trimmed, and the blank cue takes no number.
    // 3723004 ms is 1 h 2 min 3 s 4 ms, and 360000000 ms is 100 hours, so the hours may grow past
    // two digits.
    EXPECT_EQ(serializeSrt(lines), QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\nfirst\n\n"
                                                  "2\n00:00:05,000 --> 00:00:06,000\nthird\n\n"
                                                  "3\n01:02:03,004 --> 100:00:00,000\ntwo\nrows\n\n"));
    EXPECT_EQ(lines[0].text, QStringLiteral("third"));
}

// Files shaped to make a parser retry at every position: about a megabyte each, read in one pass,
// and the ordinary cues around the hostile part come out as they are.
TEST(SubtitleUtils, HostileFilesOfAMegabyteReadInOnePassAndKeepTheirGoodCues)
{
    const QString digits(1 << 20, QLatin1Char('7'));
    const QString braces(1 << 20, QLatin1Char('{'));
    const QString spaces(1 << 20, QLatin1Char(' '));
    const QString good = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nBefore\n\n");
    const QString tail = QStringLiteral("\n\n3\n00:00:05,000 --> 00:00:06,000\nAfter\n");
    // What the broken SRT files must give: the cue with the bad time is lost together with its X,
    // and neither neighbour takes up its text.
    const QList<SubtitleLine> both{{1000, 2000, QStringLiteral("Before")}, {5000, 6000, QStringLiteral("After")}};
    // There is no Format line here, so the events have to be read in the usual field order.
    const QString ass = QStringLiteral("[Script Info]\n[Events]\n"
                                       "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Before\n");
    // Only a closed override is cut from a text, which is why the run of opening braces comes back
    // whole as the cue's words.
    const struct {
        const char* what;
        QString text;
        QList<SubtitleLine> cues;
    } cases[] = {
        {"digits as the start time", good + QStringLiteral("2\n") + digits + QStringLiteral(" --> 00:00:04,000\nX") + tail, both},
        {"digits as the end time", good + QStringLiteral("2\n00:00:03,000 --> ") + digits + QStringLiteral("\nX") + tail, both},
        {"digits as hours", good + QStringLiteral("2\n") + digits + QStringLiteral(":00:03,000 --> 00:00:04,000\nX") + tail, both},
        {"spaces before the arrow", good + QStringLiteral("2\n00:00:03,000") + spaces + QStringLiteral("x-->00:00:04,000\nX") + tail,
         both},
        {"a blank run between cues", good + spaces + QStringLiteral("\n") + spaces + tail, both},
        {"digits as an event's start", ass + QStringLiteral("Dialogue: 0,") + digits + QStringLiteral(",0:00:04.00,D,,0,0,0,,X\n"),
         {{1000, 2000, QStringLiteral("Before")}}},
        {"an override never closed", ass + QStringLiteral("Dialogue: 0,0:00:03.00,0:00:04.00,D,,0,0,0,,") + braces + QStringLiteral("\n"),
         {{1000, 2000, QStringLiteral("Before")}, {3000, 4000, braces}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSubtitles(c.text), c.cues) << c.what;
}

class SubtitleFormatsByFfmpeg : public test::TempEnvTest {};

TEST_F(SubtitleFormatsByFfmpeg, AssAndWebVttMadeFromOurSrtGiveTheSameCues)
{
    // The times are whole tenths of a second because ASS stores hundredths: a start of 1234 ms
    // could not come back equal.
    const QList<SubtitleLine> cues{{0, 1200, QStringLiteral("Hello, world")},
                                   {1500, 3000, QStringLiteral("Two\nrows")},
                                   {3600000, 3601000, QStringLiteral("An hour in")}};
    const QString srt = env.writeFile(QStringLiteral("ours.srt"), serializeSrt(cues).toUtf8());
    for (const char* format : {"ass", "vtt"}) {
        const QString made = env.path(QStringLiteral("made.") + QLatin1String(format));
        QProcess ffmpeg;
        // ffmpeg chooses the output format from the file name's ending, so "made.ass" and
        // "made.vtt" need no format option.
        ffmpeg.start(test::systemFfmpeg(), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-i"), srt, made});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        QFile file(made);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(parseSubtitles(QString::fromUtf8(file.readAll())), cues) << format;
    }
}

} // namespace
} // namespace tarvo
