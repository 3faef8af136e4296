#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// The links found in pasted, typed or dropped text: each web URL once, in the order of its first
// appearance, and the entries that are not links.
struct BatchImportResult {
    QStringList validUrls;
    QStringList invalidLines;
    int duplicateCount = 0;

    bool operator==(const BatchImportResult&) const = default;

    bool hasValidUrls() const { return !validUrls.isEmpty(); }
    int totalLines() const { return static_cast<int>(validUrls.size() + invalidLines.size()) + duplicateCount; }
    bool isCleanSingle() const { return validUrls.size() == 1 && invalidLines.isEmpty() && duplicateCount == 0; }
};

class BatchImportService {
public:
    // Never fails: text without a link gives its pieces as invalid lines.
    static BatchImportResult parseUrls(const QString& text);
    // The pieces of the text: lines, split again at a comma followed by white space; a piece
    // holding links gives each link, any other piece itself (trimmed).
    static QStringList entries(const QString& text);
    // Whether the text holds at least one link and nothing else: what parseUrls would answer with
    // links and no invalid lines, without normalising each link (a pasted list is checked on
    // the UI thread).
    static bool isLinkBlock(const QString& text);
    // Two spellings of one link differing only in the case of scheme or host are one link.
    static QString urlIdentity(const QString& normalizedUrl);
};

// A text field's value as an input formatter sees it: the text, the selection and the range an
// input method is still composing (-1 when none).
struct TextEditingValue {
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingStart = -1;
    int composingEnd = -1;

    bool operator==(const TextEditingValue&) const = default;
    bool isComposing() const { return composingStart >= 0 && composingEnd >= 0 && composingStart != composingEnd; }
};

// Puts a block of links pasted or dropped into existing text on lines of its own; typing and
// anything that is not purely links stay as the field proposed them.
class BatchUrlPasteFormatter {
public:
    static TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue);
};

} // namespace tarvo
