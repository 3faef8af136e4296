// Text pasted, typed or dropped into the batch editors and the home field: splitting into links,
// the paste formatter and the classification of the whole. The counts always add up, every kept
// link is downloadable and kept once, and the formatter's caret stays inside its text.
#include "core/utils/batch_import_service.h"
#include "core/utils/url_classifier_service.h"
#include "core/utils/validators.h"
#include "fuzz_support.h"

#include <QSet>

#include <cstdlib>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    const QByteArray input = fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(input);

    const BatchImportResult parsed = BatchImportService::parseUrls(text);
    if (parsed.totalLines() != parsed.validUrls.size() + parsed.invalidLines.size() + parsed.duplicateCount)
        std::abort();
    QSet<QString> identities;
    for (const QString& link : parsed.validUrls) {
        if (!Validators::isDownloadableUrl(link))
            std::abort();
        const QString identity = BatchImportService::urlIdentity(link);
        if (identities.contains(identity))
            std::abort();
        identities.insert(identity);
    }
    for (const QString& line : parsed.invalidLines)
        if (line.isEmpty() || line != line.trimmed())
            std::abort();

    const SourceInputHint hint = UrlClassifierService::classifySource(text);
    if ((hint.inputKind == SourceInputKind::empty) != text.trimmed().isEmpty())
        std::abort();
    UrlClassifierService::classify(text);

    // The first byte chooses where the old text ends and the new text begins.
    const int cut = input.isEmpty() ? 0 : static_cast<unsigned char>(input.at(0)) % (input.size());
    const QString oldText = QString::fromUtf8(input.mid(1, cut));
    const QString newText = QString::fromUtf8(input.mid(1));
    const TextEditingValue proposed{newText, static_cast<int>(newText.size()), static_cast<int>(newText.size()), -1, -1};
    const TextEditingValue out = BatchUrlPasteFormatter::formatEditUpdate(TextEditingValue{oldText, 0, 0, -1, -1}, proposed);
    if (out.selectionExtent < 0 || out.selectionExtent > out.text.size() || out.selectionBase != out.selectionExtent)
        std::abort();
    return 0;
}
