#include <gtest/gtest.h>
#include "downloads_repository/repository_fixture.h"

#include "core/database/schema_tables.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

using RecordMappingTest = RepositoryTest;

// The code maps a download by three field lists (the table's columns, the record's fields and
// the fields a request carries). These tests walk the same lists, so a field added to one of
// them is checked here without a new line of test.

#define TARVO_TEST_COLUMN_NAME(member, sql, kind, nullability, initial, constraint) QStringLiteral(#member),
#define TARVO_TEST_RECORD_NAME(type, member, init) QStringLiteral(#member),
#define TARVO_TEST_REQUEST_NAME(type, member) QStringLiteral(#member),

TEST(RecordFieldLists, TheRecordHasEveryColumnButTheLibrarySideOnesAndTheRequestOnlyRecordFields)
{
    QStringList columns{TARVO_DB_DOWNLOADS(TARVO_TEST_COLUMN_NAME)};
    const QStringList record{TARVO_DOWNLOAD_ENTITY_FIELDS(TARVO_TEST_RECORD_NAME)};
    const QStringList request{TARVO_NEW_DOWNLOAD_FIELDS(TARVO_TEST_REQUEST_NAME)};

    // The library owns these columns; the download record leaves them behind.
    for (const char* librarySide : {"isVaulted", "mediaItemId", "historyVisible"})
        EXPECT_TRUE(columns.removeOne(QLatin1String(librarySide))) << librarySide;
    EXPECT_EQ(record, columns) << "a column without its record field (or the reverse) is lost on the way";
    for (const QString& field : request)
        EXPECT_TRUE(record.contains(field)) << field.toStdString() << " would be stored but never read back";
}

// A distinct value for the n-th field, of the field's own type.
template <class T> T sample(int n)
{
    if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, std::optional<QString>>)
        return QStringLiteral("value %1").arg(n);
    else
        return qint64(1000 + n);
}

// A field's value as text whatever its type on either side (an int record field holds what a
// request's qint64 carried; an empty optional reads "none").
QString textOf(const QString& v) { return v; }
QString textOf(qint64 v) { return QString::number(v); }
QString textOf(int v) { return QString::number(v); }
template <class T> QString textOf(const std::optional<T>& v) { return v ? textOf(*v) : QStringLiteral("none"); }

TEST_F(RecordMappingTest, EveryRequestFieldReachesTheRowAndComesBackInTheRecord)
{
    CreateDownloadRequest request;
    int n = 0;
#define TARVO_TEST_FILL(type, member) request.member = sample<type>(++n);
    TARVO_NEW_DOWNLOAD_FIELDS(TARVO_TEST_FILL)
#undef TARVO_TEST_FILL
    request.savePath = env.path("videos");
    request.sourceIdentity = DownloadSourceIdentityScope{"tiktok_post", "55", "selection 1", "https://collection.test/55"};

    const DownloadEntity created = ok(repository->createDownload(request));
    const DownloadEntity reread = read(created.id);
    EXPECT_EQ(reread, created);
#define TARVO_TEST_CHECK(type, member)                                                                  \
    EXPECT_EQ(textOf(created.member), textOf(request.member)) << #member;
    TARVO_NEW_DOWNLOAD_FIELDS(TARVO_TEST_CHECK)
#undef TARVO_TEST_CHECK
    EXPECT_EQ(created.sourceKind, "tiktok_post");
    EXPECT_EQ(created.sourceId, "55");
    EXPECT_EQ(created.sourceSelectionId, "selection 1");
    EXPECT_EQ(created.sourceCollectionUrl, "https://collection.test/55");
}

} // namespace
