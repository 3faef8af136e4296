// The check the program tests run over every text a screen shows: what it takes for a raw text (a
// text key, an internal id, an unfilled placeholder, a six-decimal number, an exception's class, a
// name whose "&" a button ate) and what it leaves alone (file and host names, addresses, sentences,
// counts, times), so that a tour fails on the first and never on the second.
#include "support/raw_texts_check.h"

#include <gtest/gtest.h>

using namespace tarvo::test;

namespace {

TEST(RawTextsCheck, FlagsWhatIsRawAndLeavesWhatReadsWell)
{
    struct Case {
        const char* value;
        bool raw;
    };
    const Case cases[] = {
        {"library.closeSearch", true},
        {"Held clip.mp4, converter.status.paused", true},
        {"player.speedNormal", true},
        {"structured:2:http://127.0.0.1:8080/e2.mp4", true},
        {"Downloading %1 of %2", true},
        {"{count} files", true},
        {"0.250000x", true},
        {"Move #4: std::exception", true},
        {"QUnhandledException", true},
        {"Move #4: Cannot move file, path = '/a/b.mp4' (OS Error: Not a directory, errno = 20)", false},
        {"Sample clip.mp4", false},
        {"home.mp4", false},
        {"www.youtube.com", false},
        {"youtube.com", false},
        {"http://127.0.0.1:8080/media/one.mp4", false},
        {"Three clips (2)", false},
        {"42.5%  \u00B7  2.1x  \u00B7  1m 5s left", false},
        {"0:00 / 0:03", false},
        {"1.25x", false},
        {"Version 1.0.0", false},
        {"Close search.", false},
    };
    for (const Case& c : cases) {
        const QStringList faults = rawTextFaults({ShownText{QStringLiteral("label"), QStringLiteral("Tarvo"), QStringLiteral("name"),
                                                            QString::fromUtf8(c.value)}});
        EXPECT_EQ(!faults.isEmpty(), c.raw) << c.value << ": " << faults.join(QLatin1Char('|')).toStdString();
    }
}

TEST(RawTextsCheck, ANameWithAnAmpersandMustShowAsTyped)
{
    const auto faultsFor = [](const char* shown) {
        return rawTextFaults({ShownText{QStringLiteral("push button"), QStringLiteral("Tarvo"), QStringLiteral("name"),
                                        QString::fromUtf8(shown)}},
                             {QStringLiteral("Voice & music")});
    };
    EXPECT_FALSE(faultsFor("Voice  music").isEmpty());
    EXPECT_TRUE(faultsFor("Voice & music").isEmpty());
    EXPECT_TRUE(faultsFor("Compress").isEmpty());
}

} // namespace
