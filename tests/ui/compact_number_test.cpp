// Compact counts ("1.2K views") in the language on show: plain digits as in every text, the
// magnitude and the word in the language's own words, and English behind a language without them.
#include "core/l10n/compact_number.h"
#include "core/l10n/localization.h"

#include <gtest/gtest.h>

using namespace tarvo;

TEST(CompactNumber, MagnitudesAndViewsAreWrittenInTheLanguageOnShow)
{
    struct Case {
        const char* language;
        qint64 count;
        const char* number;
        const char* views;
    };
    const Case cases[] = {
        {"en", 1, "1", "1 view"},
        {"en", 999, "999", "999 views"},
        {"en", 1234, "1.2K", "1.2K views"},
        {"en", 999999, "1000.0K", "1000.0K views"},
        {"en", 3400000, "3.4M", "3.4M views"},
        {"en", 2500000000, "2.5B", "2.5B views"},
        {"ar", 1234, "1.2 ألف", "1.2 ألف مشاهدة"},
        {"ar", 3400000, "3.4 مليون", "3.4 مليون مشاهدة"},
        {"ar", 7, "7", "7 مشاهدة"},
        {"de", 1234, "1.2 Tsd.", "1.2 Tsd. Aufrufe"},
        {"de", 1, "1", "1 Aufruf"},
        {"ja", 2500000000, "2.5十億", "2.5十億 回視聴"},
        {"ko", 1234, "1.2천", "조회수 1.2천회"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.count);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.language)));
        EXPECT_EQ(compactNumber(c.count), QString::fromUtf8(c.number));
        EXPECT_EQ(compactViewCount(c.count), QString::fromUtf8(c.views));
    }
    Localization::instance().load(QStringLiteral("en"));
}
