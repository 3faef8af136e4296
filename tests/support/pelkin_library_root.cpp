/*
 * Prepares a home in a fixed order: the root folder, the preference that names it, a first run
 * that makes the database, then the row that confirms the root.
 */
#include "support/pelkin_library_root.h"

#include "core/storage/preferences_store.h"
#include "support/program_database.h"
#include "support/program_sql.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tarvo::test {

void confirmPelkinLibraryRoot(const QString& home, const QString& program, const QString& root)
{
    ASSERT_TRUE(QDir().mkpath(root));
    {
        PreferencesStore preferences(home + QStringLiteral("/.local/share/Pelkin/preferences.json"));
        preferences.setString(QStringLiteral("settings_download_path"), root);
    }
    const QString database = firstRunDatabase(home, program);
    ASSERT_FALSE(database.isEmpty());
    // A quote inside an SQL literal is doubled, so a root such as /tmp/it's becomes /tmp/it''s in
    // the statement.
    QString quoted = root;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    programSql(database, QStringLiteral("INSERT INTO app_settings (key, value) VALUES "
                                        "('pelkin_library_confirmed_root_v1', '%1')")
                             .arg(quoted));
}

} // namespace tarvo::test
