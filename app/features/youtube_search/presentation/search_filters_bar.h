#pragma once

#include "features/youtube_search/domain/youtube_search_filters.h"

#include <QWidget>

#include <functional>

class QDialog;
class QPushButton;

namespace tarvo {

// The sort, length and upload-date chips over the results, each opening its choices, and a
// clear button while any of them is not at its default.
class SearchFiltersBar : public QWidget {
    Q_OBJECT
public:
    SearchFiltersBar(std::function<void(YouTubeSearchFilters)> onFiltersChanged, QWidget* parent = nullptr);

    void setFilters(const YouTubeSearchFilters& filters);
    const YouTubeSearchFilters& filters() const { return m_filters; }
    QPushButton* chip(int index) const;
    // The open choice dialog, if any.
    QDialog* choiceDialog() const { return m_dialog; }

private:
    void choose(int chipIndex);

    std::function<void(YouTubeSearchFilters)> m_onFiltersChanged;
    YouTubeSearchFilters m_filters;
    QList<QPushButton*> m_chips;
    QPushButton* m_clear = nullptr;
    QDialog* m_dialog = nullptr;
};

} // namespace tarvo
