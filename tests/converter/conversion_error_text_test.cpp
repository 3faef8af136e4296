// The studio's own failure messages are stored as text keys with their values and read in the
// language shown at the time, in every language; what a tool printed stays as it was.
#include "core/l10n/localization.h"
#include "features/converter/domain/entities/conversion_error_text.h"
#include "features/converter/domain/services/conversion_disk_full.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"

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

// A failure the queue stores in English (its readable version of what a tool printed, or a row
// stored before the queue's own failures became keys) is shown in the language shown too, a file
// name in it kept; the queue's own failures are keys, which no readable version rewrites.
TEST_F(ConversionErrorTextTest, EnglishRowsAndTheQueuesOwnFailuresReadInTheLanguageShown)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    const QString gone =
        conversion_error_text::stored(QStringLiteral("inputGone"), {{QStringLiteral("name"), QStringLiteral("killed take.mp4")}});
    EXPECT_EQ(ConversionQueueNotifier::sanitizeError(gone), gone) << "a file name is no tool's words";
    const struct {
        QString stored;
        QString german;
    } cases[] = {
        {ConversionQueueNotifier::sanitizeError(QStringLiteral("out.mp4: Permission denied")),
         QStringLiteral("Zugriff verweigert – prüfen Sie, ob in den Ausgabeordner geschrieben werden kann")},
        {ConversionQueueNotifier::sanitizeError(QStringLiteral("No space left on device")),
         QStringLiteral("Datenträger voll. Geben Sie auf dem Ausgabe- oder temporären Laufwerk Speicher frei und versuchen Sie "
                        "es erneut. Die Konvertierung beginnt dann neu mit der Originaldatei.")},
        {QStringLiteral("Input file no longer exists: old row.mp4"),
         QStringLiteral("Die Eingabedatei existiert nicht mehr: old row.mp4")},
        {QStringLiteral("Conversion finished, but its status could not be saved. The output file was kept."),
         QStringLiteral("Die Konvertierung ist fertig, aber ihr Status konnte nicht gespeichert werden. Die Ausgabedatei "
                        "wurde behalten.")},
        {gone, QStringLiteral("Die Eingabedatei existiert nicht mehr: killed take.mp4")},
        {conversion_error_text::stored(QStringLiteral("noSafeName")),
         QStringLiteral("Es konnte kein sicherer Name für die Ausgabedatei reserviert werden. Wiederholen Sie die Konvertierung.")},
        {QStringLiteral("moov atom not found"), QStringLiteral("moov atom not found")},
    };
    EXPECT_EQ(cases[1].stored, ConversionDiskFull::message());
    EXPECT_EQ(conversion_error_text::shown(gone), QStringLiteral("Input file no longer exists: killed take.mp4"));
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("de")));
    for (const auto& c : cases)
        EXPECT_EQ(conversion_error_text::shown(c.stored), c.german) << c.stored.toStdString();
}

} // namespace
} // namespace tarvo::test
