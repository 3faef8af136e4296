#pragma once

#include <QString>

namespace tarvo {

// The popup's own texts in its fifteen languages (the popup reads no translation files). A
// language or key without a text falls back to English, then to the key; "{appName}" becomes the
// brand's display name.
class PopupStrings {
public:
    explicit PopupStrings(QString localeCode = QStringLiteral("en"));

    const QString& localeCode() const { return m_localeCode; }
    QString lookup(const QString& key) const;
    QString queuePosition(int position, int total) const;

    // Right to left for Arabic, Hebrew, Persian and Urdu, in any case.
    static bool isRtlLocale(const QString& code);
    // The window's title: the brand's name and " Floating Capture".
    static QString windowTitle();

private:
    QString m_localeCode;
};

} // namespace tarvo
