// The vault's records and the scrubbing of its errors.
#include "core/errors/general_errors.h"
#include "core/utils/file_system_exception.h"
#include "features/vault/domain/vault_exceptions.h"
#include "features/vault/domain/vault_records.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

namespace {

using namespace tarvo;

// Checks that scrubVaultError reduces exceptions of many types to a VaultException with a short
// code, and that the vault's records keep their text, JSON, equality and hash rules. errorOf()
// wraps an exception under its concrete type, so one table can hold unrelated kinds and still have
// them told apart when rethrown. sampleMetadata() builds an equal record on every call; the record
// tests compare such copies, or change one field and expect a difference.
template <class E>
std::exception_ptr errorOf(E e)
{
    return std::make_exception_ptr(std::move(e));
}

TEST(VaultErrors, ScrubbingKeepsTheKindAndDropsEverythingElse)
{
    // File errors keep no more than their number: a missing file becomes not_found, another error
    // its errno, as in io_error_28 for ENOSPC, and an error without a number plain io_error.
    // ArgumentError, StateError and FormatException become internal_error even when their message
    // looks like a code. The authentication, setup and throttle exceptions are not passed through
    // either and end as unknown_error, as does a null pointer.
    const QList<std::pair<std::exception_ptr, QString>> cases = {
        {errorOf(VaultException(QStringLiteral("vault_reservation_invalid"))), QStringLiteral("vault_reservation_invalid")},
        {errorOf(VaultCryptoException(QStringLiteral("wrong_key"))), QStringLiteral("wrong_key")},
        {errorOf(FileSystemException(QStringLiteral("Cannot open"), QStringLiteral("/home/me/secret.mp4"),
                                     QStringLiteral("No such file"), ENOENT)),
         QStringLiteral("not_found")},
        {errorOf(FileSystemException(QStringLiteral("Cannot write"), QStringLiteral("/home/me/secret.mp4"),
                                     QStringLiteral("No space"), ENOSPC)),
         QStringLiteral("io_error_28")},
        {errorOf(FileSystemException(QStringLiteral("encrypted object size mismatch"), QString())), QStringLiteral("io_error")},
        {errorOf(std::filesystem::filesystem_error("rename", std::make_error_code(std::errc::permission_denied))),
         QStringLiteral("io_error_13")},
        {errorOf(ArgumentError(QStringLiteral("id"), QStringLiteral("bad /home/me"))), QStringLiteral("internal_error")},
        {errorOf(StateError(QStringLiteral("vault_reservation_bind_rejected"))), QStringLiteral("internal_error")},
        {errorOf(FormatException(QStringLiteral("invalid_vault_object_id"))), QStringLiteral("internal_error")},
        {errorOf(VaultAuthException(QStringLiteral("wrong_secret"))), QStringLiteral("unknown_error")},
        {errorOf(VaultSetupException(QStringLiteral("already_configured"))), QStringLiteral("unknown_error")},
        {errorOf(VaultThrottledException(3)), QStringLiteral("unknown_error")},
        {errorOf(Exception(QStringLiteral("/home/me/secret.mp4"))), QStringLiteral("unknown_error")},
        {errorOf(std::runtime_error("/home/me")), QStringLiteral("unknown_error")},
        {std::exception_ptr(), QStringLiteral("unknown_error")},
    };
    for (const auto& [error, code] : cases) {
        const VaultException scrubbed = scrubVaultError(error);
        EXPECT_EQ(scrubbed.code(), code);
        // The whole text is compared, so a path or message carried along from the original error
        // would fail the test.
        EXPECT_EQ(scrubbed.toString(), QStringLiteral("VaultException(%1)").arg(code));
    }
}

TEST(VaultErrors, TextForms)
{
    EXPECT_EQ(VaultThrottledException(8).toString(), QStringLiteral("VaultThrottledException(8s)"));
    EXPECT_EQ(VaultAuthException(QStringLiteral("wrong_secret")).toString(), QStringLiteral("VaultAuthException(wrong_secret)"));
    EXPECT_EQ(VaultSetupException(QStringLiteral("secret_too_short")).toString(),
              QStringLiteral("VaultSetupException(secret_too_short)"));
    EXPECT_EQ(VaultCryptoException(QStringLiteral("bad_format")).toString(), QStringLiteral("VaultCryptoException(bad_format)"));
    EXPECT_EQ(toString(VaultUnlockMode::pin), QStringLiteral("VaultUnlockMode.pin"));
    EXPECT_EQ(vaultItemStatusFromName(u"publicCopyDeleteFailed"), VaultItemStatus::publicCopyDeleteFailed);
    // Names are matched with their case, and an unknown one gives an empty optional instead of an
    // exception.
    EXPECT_EQ(vaultUnlockModeFromName(u"PIN"), std::nullopt);
}

VaultMetadata sampleMetadata()
{
    // The values are picked to expose mistakes: the tags are out of alphabetical order, so sorting
    // would show; the MIME type and title are unset, so the handling of missing values shows; and
    // the object's 5,000,000,000 bytes do not fit in 32 bits.
    VaultMetadata m;
    m.displayName = QStringLiteral("clip.mp4");
    m.extension = QStringLiteral(".mp4");
    m.originalDirectory = QStringLiteral("/home/me/Vault/inbox/r1");
    m.url = QStringLiteral("https://example.com/v/1");
    m.platform = QStringLiteral("unknown");
    m.tags = {QStringLiteral("b"), QStringLiteral("a")};
    m.duration = 12;
    m.sha256Primary = QString(64, QLatin1Char('a'));
    m.objects = {{QStringLiteral("o1"), QStringLiteral("primary"), QStringLiteral("clip.mp4"), std::nullopt, 5'000'000'000LL,
                  QString(64, QLatin1Char('a'))}};
    return m;
}

TEST(VaultRecords, MetadataJsonKeepsItsOrderAndItsNulls)
{
    // The order is checked on the text because QJsonObject sorts its keys, so the object form
    // cannot show it. The fragments also pin down that a missing value is written as null, an
    // empty list as [], and the large size in plain digits.
    const QByteArray text = sampleMetadata().toJsonText();
    EXPECT_TRUE(text.startsWith("{\"displayName\":\"clip.mp4\",\"extension\":\".mp4\",\"mimeType\":null,\"originalDirectory\":"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(",\"title\":null,\"description\":null,")) << text.toStdString();
    EXPECT_TRUE(text.contains(",\"tags\":[\"b\",\"a\"],\"playlistId\":null,")) << text.toStdString();
    EXPECT_TRUE(text.contains(",\"duration\":12,\"viewCount\":null,")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(",\"userPlaylistIds\":[],\"sha256Primary\":\"" + QByteArray(64, 'a')
                              + "\",\"objects\":[{\"objectId\":\"o1\",\"role\":\"primary\",\"restoreName\":\"clip.mp4\","
                                "\"mimeType\":null,\"plainSizeBytes\":5000000000,\"sha256\":\""
                              + QByteArray(64, 'a') + "\"}]}"))
        << text.toStdString();
    const QJsonObject json = sampleMetadata().toJson();
    // Unset fields count as well, since they are present with a null value.
    EXPECT_EQ(json.size(), 27);
    // A missing key would yield an undefined value, for which isNull() is false, so this also
    // proves that the key is there.
    EXPECT_TRUE(json.value(QStringLiteral("sourceKind")).isNull());
}

TEST(VaultRecords, EqualityComparesEveryFieldInOrder)
{
    VaultMetadata reordered = sampleMetadata();
    // The same two tags in the other order: lists are compared by position, not as sets.
    reordered.tags = {QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_NE(reordered, sampleMetadata());
    EXPECT_EQ(sampleMetadata(), sampleMetadata());
    EXPECT_TRUE(sampleMetadata().toString().startsWith(QStringLiteral("VaultMetadata(displayName: clip.mp4, extension: .mp4, mimeType: null")));
    EXPECT_EQ(sampleMetadata().objects[0].toString(),
              QStringLiteral("VaultObjectManifestEntry(objectId: o1, role: primary, restoreName: clip.mp4, mimeType: null, "
                             "plainSizeBytes: 5000000000, sha256: %1)")
                  .arg(QString(64, QLatin1Char('a'))));
}

// Equal records hash alike, so they serve as keys of hashed sets and maps; a change in any one
// field, the order of a list included, makes another key.
TEST(VaultRecords, EqualRecordsHashAlikeAndEachFieldMakesAnotherKey)
{
    const VaultMetadata base = sampleMetadata();
    struct Case {
        const char* name;
        std::function<void(VaultMetadata&)> change;
    };
    // Each change touches one field. The second sets the title to an empty string, which must stay
    // distinct from having no title at all.
    const Case cases[] = {
        {"tags in another order", [](VaultMetadata& m) { m.tags = {QStringLiteral("a"), QStringLiteral("b")}; }},
        {"an empty title instead of none", [](VaultMetadata& m) { m.title = QString(); }},
        {"another object size", [](VaultMetadata& m) { m.objects[0].plainSizeBytes += 1; }},
        {"a second object", [](VaultMetadata& m) { m.objects << m.objects[0]; }},
        {"a duration of none", [](VaultMetadata& m) { m.duration.reset(); }},
    };
    QSet<VaultMetadata> keys{base};
    // Both records are built separately, so the equal hashes come from their contents and not from
    // a shared object.
    EXPECT_EQ(qHash(sampleMetadata()), qHash(base));
    EXPECT_TRUE(keys.contains(sampleMetadata()));
    for (const Case& c : cases) {
        VaultMetadata changed = base;
        c.change(changed);
        // Inequality is settled first; if the change had no effect, a lookup in the set would tell
        // nothing about hashing.
        ASSERT_NE(changed, base) << c.name;
        EXPECT_FALSE(keys.contains(changed)) << c.name;
        // Adding the changed record makes later cases compare against it too. The final size of
        // six, the base and five changes, shows that they also differ from one another.
        keys.insert(changed);
    }
    EXPECT_EQ(keys.size(), 1 + static_cast<qsizetype>(std::size(cases)));

    VaultItemEntity item{QStringLiteral("i1"), 7, 10, 1, VaultItemStatus::active, QDateTime::fromMSecsSinceEpoch(1000),
                         QDateTime::fromMSecsSinceEpoch(2000), std::nullopt, base};
    VaultItemEntity same = item;
    VaultItemEntity other = item;
    // Status alone sets this item apart. Three items go into the set and two come out, because the
    // first and its copy count as one key.
    other.status = VaultItemStatus::restoreInterrupted;
    const QSet<VaultItemEntity> items{item, same, other};
    EXPECT_EQ(qHash(item), qHash(same));
    EXPECT_EQ(items.size(), 2);
}

} // namespace
