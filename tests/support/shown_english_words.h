#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tarvo::test {

// Words of English letters in a text, leaving out what is no word of a language: tool and key
// names and what the test itself named (a file, a folder).
inline QStringList englishWordsIn(const QString& text, const QStringList& kept = {})
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    static const QStringList names{QStringLiteral("FFmpeg"), QStringLiteral("Esc"), QStringLiteral("YouTube"),
                                   QStringLiteral("TikTok"), QStringLiteral("Instagram"), QStringLiteral("MP4")};
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (!names.contains(w, Qt::CaseInsensitive) && !kept.contains(w, Qt::CaseInsensitive))
            words << w;
    }
    return words;
}

// Every English word the widget and its children shown with it put on the screen or give as a
// tooltip, placeholder or window title, each as "<object name>: <word>".
inline QStringList shownEnglishWords(QWidget* root, const QStringList& kept = {})
{
    QStringList found;
    const auto look = [&](QWidget* widget, const QString& text) {
        for (const QString& w : englishWordsIn(text, kept))
            found << widget->objectName() + QStringLiteral(": ") + w;
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (widget != root && !widget->isVisibleTo(root))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            look(widget, label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            look(widget, button->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            look(widget, edit->placeholderText());
        look(widget, widget->toolTip());
        if (widget->isWindow())
            look(widget, widget->windowTitle());
    }
    return found;
}

} // namespace tarvo::test
