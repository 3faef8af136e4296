#pragma once

#include <QString>
#include <QVariant>

namespace tarvo {

// The page scripts of find in page: highlight every case-insensitive occurrence of a literal text
// in the page's visible text (script and style text left out), move the active match, clear.
// Each answers a number as text: the match count, or the index of the active match.
class FindInPageService {
public:
    // brandWord names the page's marks ("<brand>-find-highlight", "<brand>-find-active").
    explicit FindInPageService(QString brandWord);

    QString markClass() const { return m_brand + QStringLiteral("-find-highlight"); }
    QString activeClass() const { return m_brand + QStringLiteral("-find-active"); }

    // An empty query gives the clear script.
    QString generateFindScript(const QString& query) const;
    QString generateNavigateScript(int currentIndex, bool forward, int totalMatches) const;
    QString generateClearScript() const;

    // Safe inside a single-quoted script string.
    static QString escapeJs(const QString& text);
    // A page answer as a number: quotes dropped, 0 when it does not parse.
    static int readCount(const QVariant& answer);

private:
    QString m_brand;
};

} // namespace tarvo
