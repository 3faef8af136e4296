/*
 * Stores the chosen collection and emits changed() only when the id really differs.
 */
#include "features/library/presentation/providers/library_download_collection_choice.h"

namespace tarvo {

void LibraryDownloadCollectionChoice::setCollectionId(std::optional<QString> id)
{
    if (id == m_collectionId)
        return;
    m_collectionId = std::move(id);
    Q_EMIT changed();
}

} // namespace tarvo
