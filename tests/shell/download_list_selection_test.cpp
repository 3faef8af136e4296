#include "core/providers/provider_container.h"
#include "features/downloads/presentation/providers/download_list_state_providers.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/providers/home_download_list_composition.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

DownloadListItem single(qint64 id)
{
    DownloadEntity d;
    d.id = id;
    d.url = QStringLiteral("https://media.test/%1").arg(id);
    return DownloadListItem{SingleItem{d}};
}

// The list's selection and focus are the shared ones: the cards, the batch bar and other screens
// read and set them through the providers.
TEST(DownloadListSelectionTest, TheListAndTheSharedSelectionAndFocusFollowEachOther)
{
    ProviderContainer container;
    DownloadsListModel model;
    model.setItems({single(1), single(2), single(3)});
    model.setSelectedIds({1});
    bindDownloadListSelection(container, model);
    DownloadBatchSelection& selection = container.read(batchSelectionProvider);
    EXPECT_EQ(selection.value(), QSet<qint64>{1}) << "a selection made before the binding is shared";

    QSignalSpy announced(&selection, &ValueHolderBase::changed);
    model.setSelectedIds({1, 2});
    EXPECT_EQ(selection.value(), (QSet<qint64>{1, 2}));
    selection.set({3});
    EXPECT_EQ(model.selectedIds(), QSet<qint64>{3});
    selection.set({3});
    EXPECT_EQ(announced.count(), 2) << "an equal selection is not announced again";

    FocusedDownloadItem& item = container.read(focusedDownloadItemProvider);
    FocusedDownloadIndex& index = container.read(focusedDownloadIndexProvider);
    const QString third = model.identityAt(2);
    model.setFocusedIdentity(third);
    EXPECT_EQ(item.value(), third);
    EXPECT_EQ(index.value(), 2);
    // The list is rebuilt in another order: the focus stays on its row, wherever it now is.
    model.setItems({single(3), single(1), single(2)});
    EXPECT_EQ(index.value(), 0);
    item.set(model.identityAt(2));
    EXPECT_EQ(model.focusedIdentity(), model.identityAt(2));
    EXPECT_EQ(index.value(), 2);
    item.set(std::nullopt);
    EXPECT_FALSE(model.focusedIdentity().has_value());
    EXPECT_FALSE(index.value().has_value());
}

} // namespace
