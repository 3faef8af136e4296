#pragma once

#include "features/browser/presentation/widgets/browser_sheet.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tarvo {

class BrowserBookmarkService;

// Where the bookmark files are chosen; the file dialogs unless a test sets its own.
struct BookmarkFilePicker {
    // The path to write, none when cancelled.
    std::function<std::optional<QString>(QWidget* parent, QString title, QString suggestedName, QString extension)> saveFile;
    std::function<std::optional<QString>(QWidget* parent, QString title)> openFile;

    static BookmarkFilePicker dialogs();
};

// The bookmarks in a sheet: search, open, remove, import and export.
class BrowserBookmarksPanel : public BrowserSheet {
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& url)>;

    BrowserBookmarksPanel(BrowserBookmarkService& bookmarks, Navigate onNavigate, BookmarkFilePicker files, QWidget* parent);

    // Opens the panel over the parent's window; it deletes itself when closed.
    static BrowserBookmarksPanel* showOver(QWidget* parent, BrowserBookmarkService& bookmarks, Navigate onNavigate,
                                       BookmarkFilePicker files = BookmarkFilePicker::dialogs());

    void exportHtml();
    void exportJson();
    void importFile();

private:
    void rebuild();
    void exportText(const QString& text, const QString& extension);

    BrowserBookmarkService& m_bookmarks;
    Navigate m_onNavigate;
    BookmarkFilePicker m_files;
    QLabel* m_count = nullptr;
    QLineEdit* m_search = nullptr;
};

} // namespace tarvo
