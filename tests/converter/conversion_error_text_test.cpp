// The studio's own failure messages are stored as text keys with their values and read in the
// language shown at the time, in every language; what a tool printed stays as it was.
#include "core/l10n/localization.h"
#include "features/converter/domain/entities/conversion_error_text.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

class ConversionErrorTextTest : public ::testing::Test {
protected:
    void TearDown() override { Localization::instance().load(QStringLiteral("en")); }
};

TEST_F(ConversionErrorTextTest, AStoredFailureReadsInTheLanguageShownWithItsValues)
{
    const QString grown = conversion_error_text::stored(
        QStringLiteral("alreadySmaller"), {{QStringLiteral("result"), QStringLiteral("10.5 MB")}, {QStringLiteral("original"), QStringLiteral("9 MB & more")}});
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    EXPECT_EQ(conversion_error_text::shown(grown),
              QStringLiteral("Already smaller than compressing can make it — the result was 10.5 MB against 9 MB & more, so it "
                             "was discarded. Try a stronger level, a lower resolution, or H.265."));
    const QString english = conversion_error_text::shown(grown);
    const QStringList names{QStringLiteral("alreadySmaller"), QStringLiteral("interrupted"), QStringLiteral("interruptedKept"),
                            QStringLiteral("outputFolderMissing"), QStringLiteral("noSegments"), QStringLiteral("outputMissing"),
                            QStringLiteral("outputEmpty"), QStringLiteral("outputInvalid"), QStringLiteral("inputMissing")};
    QHash<QString, QString> englishOf;
    for (const QString& name : names)
        englishOf.insert(name, conversion_error_text::shown(conversion_error_text::stored(name)));
    for (const char* language : {"ar", "de", "es", "fr", "hi", "id", "ja", "ko", "pt", "ru", "th", "tr", "vi", "zh"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        const QString shown = conversion_error_text::shown(grown);
        EXPECT_NE(shown, english);
        EXPECT_TRUE(shown.contains(QStringLiteral("10.5 MB")) && shown.contains(QStringLiteral("9 MB & more"))) << shown.toStdString();
        for (const QString& name : names)
            EXPECT_NE(conversion_error_text::shown(conversion_error_text::stored(name)), englishOf.value(name)) << name.toStdString();
    }
    // What a tool printed, or a key this build does not know, is shown as it was stored.
    for (const QString& raw : {QStringLiteral("Conversion failed: exit code 1"), QStringLiteral("converter.errors.notAKeyWeKnow")})
        EXPECT_EQ(conversion_error_text::shown(raw), raw);
}

} // namespace
} // namespace tarvo::test
