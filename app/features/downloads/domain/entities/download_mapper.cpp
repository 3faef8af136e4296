#include "features/downloads/domain/entities/download_mapper.h"

#include <type_traits>

namespace tarvo {

namespace {
// A column's value as the record's field type: the status by its stored name, whole numbers
// narrowed where the record keeps an int.
template <class To, class From> To fromColumn(const From& value)
{
    if constexpr (std::is_same_v<To, DownloadStatus>)
        return downloadStatusFromDbString(value);
    else if constexpr (std::is_same_v<To, std::optional<int>>)
        return value ? std::optional<int>(int(*value)) : std::nullopt;
    else if constexpr (std::is_same_v<To, int>)
        return int(value);
    else
        return value;
}
} // namespace

DownloadEntity DownloadMapper::toDomain(const db::Download& row)
{
    // Each field of the record from the column of the same name; a record field without its
    // column does not compile.
    DownloadEntity e;
#define TARVO_MAP_FIELD(type, member, init) e.member = fromColumn<type>(row.member);
    TARVO_DOWNLOAD_ENTITY_FIELDS(TARVO_MAP_FIELD)
#undef TARVO_MAP_FIELD
    return e;
}

QList<DownloadEntity> DownloadMapper::toDomainList(const std::vector<db::Download>& rows)
{
    QList<DownloadEntity> out;
    out.reserve(qsizetype(rows.size()));
    for (const db::Download& row : rows)
        out << toDomain(row);
    return out;
}

} // namespace tarvo
