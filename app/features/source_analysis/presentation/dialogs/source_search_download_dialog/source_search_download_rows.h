#pragma once

#include "features/source_analysis/domain/entities/source_browse_contract.h"

#include <QString>

#include <functional>

class QWidget;

namespace tarvo {

// What one result row shows; a row whose content is unchanged keeps its widget.
struct SourcePickerRowContent {
    SourceBrowseEntry entry;
    bool selectable = false;
    bool openable = false;
    bool selected = false;
    bool busy = false;
    bool singleDownload = false;
    bool streamsTab = false;
    QString title;
    QString second;
    QString side;
    QString sideIcon;
    bool operator==(const SourcePickerRowContent&) const = default;
};

// What one row of the review list shows.
struct SourcePickerReviewContent {
    SourceSelectedEntry entry;
    bool busy = false;
    bool operator==(const SourcePickerReviewContent&) const = default;
};

// The width of the results' side column: a stream's status says more than a date or a type.
inline constexpr int kPickerSideWidth = 190;
inline constexpr int kPickerStreamSideWidth = 340;
inline constexpr int kPickerActionWidth = 40;

// What a row's presses ask of the dialog: open a playlist's or channel's row, pick or drop a row,
// download one row alone, take a pick out of the review.
struct SourcePickerRowActions {
    std::function<void(const SourceBrowseEntry& entry)> open;
    std::function<void(const SourceBrowseEntry& entry, bool selected)> select;
    std::function<void(const SourceBrowseEntry& entry)> download;
    std::function<void(const SourceSelectionKey& key)> remove;
};

// One row of the results: its check box, picture, texts, side column and its open or download
// button; made anew only when its content changes.
QWidget* makeSourcePickerResultRow(const SourcePickerRowContent& content, const SourcePickerRowActions& actions, QWidget* parent);
// One pick in the review list, with its remove button.
QWidget* makeSourcePickerReviewRow(const SourcePickerReviewContent& content, const SourcePickerRowActions& actions, QWidget* parent);
// The side column of a row (and its icon): a stream's status on the streams tab, the published
// day at a channel or author root, else the row's kind or publisher.
QString sourcePickerSideText(const SourceBrowseEntry& entry, bool streamsTab, bool profileRoot, QString* icon);

} // namespace tarvo
