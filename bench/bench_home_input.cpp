// Key handling in the home input, offscreen: one key typed and taken back in the URL field of the
// home header holding 2 KiB of text, beside a bare QLineEdit with the same text; and the batch
// import editor taking a paste of 10,000 links and then one key, beside a bare QPlainTextEdit fed
// the same. The header and the editor do their work (classification, labels, counts) on each
// change; the ratio to the bare widget is what they add.
#include "core/l10n/localization.h"
#include "features/home/presentation/header/batch_url_import_dialog.h"
#include "features/home/presentation/header/glassmorphism_header.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextCursor>

#include <benchmark/benchmark.h>

namespace {

QString fieldText()
{
    QString text = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=");
    while (text.size() < 2048)
        text += QStringLiteral("PLx0sYbCqOb8TBPRdmBHs5Iftvv9TPboYG");
    return text.left(2048);
}

QString pastedLinks()
{
    QStringList lines;
    lines.reserve(10000);
    for (int i = 0; i < 10000; ++i)
        lines << QStringLiteral("https://media.example.org/watch/%1?t=%2").arg(i).arg(i % 60);
    return lines.join(QLatin1Char('\n'));
}

void typeAndTakeBack(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QKeyEvent backRelease(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
    QCoreApplication::sendEvent(target, &back);
    QCoreApplication::sendEvent(target, &backRelease);
    QCoreApplication::processEvents();
}

void BM_HeaderFieldKey(benchmark::State& state)
{
    auto* field = new QLineEdit;
    tarvo::GlassmorphismHeader header(field, tarvo::Brand::tarvo, {});
    header.resize(1040, 240);
    header.show();
    field->setText(fieldText());
    field->end(false);
    QCoreApplication::processEvents();
    for (auto _ : state)
        typeAndTakeBack(field);
}
BENCHMARK(BM_HeaderFieldKey)->Unit(benchmark::kMicrosecond);

void BM_BareLineEditKey(benchmark::State& state)
{
    QLineEdit field;
    field.resize(700, 40);
    field.show();
    field.setText(fieldText());
    field.end(false);
    QCoreApplication::processEvents();
    for (auto _ : state)
        typeAndTakeBack(&field);
}
BENCHMARK(BM_BareLineEditKey)->Unit(benchmark::kMicrosecond);

template<typename Editor>
void paste(Editor* editor, const QString& text)
{
    editor->clear();
    QTextCursor cursor = editor->textCursor();
    cursor.insertText(text);
    editor->setTextCursor(cursor);
    QCoreApplication::processEvents();
}

void BM_BatchEditorPaste10k(benchmark::State& state)
{
    const QString links = pastedLinks();
    tarvo::BatchUrlImportDialog dialog(QString(), {}, {});
    dialog.show();
    for (auto _ : state)
        paste(dialog.editor(), links);
}
BENCHMARK(BM_BatchEditorPaste10k)->Unit(benchmark::kMillisecond);

void BM_BarePlainTextPaste10k(benchmark::State& state)
{
    const QString links = pastedLinks();
    QPlainTextEdit editor;
    editor.resize(700, 400);
    editor.show();
    for (auto _ : state)
        paste(&editor, links);
}
BENCHMARK(BM_BarePlainTextPaste10k)->Unit(benchmark::kMillisecond);

void BM_BatchEditorKeyAfter10k(benchmark::State& state)
{
    tarvo::BatchUrlImportDialog dialog(QString(), {}, {});
    dialog.show();
    paste(dialog.editor(), pastedLinks());
    for (auto _ : state)
        typeAndTakeBack(dialog.editor());
}
BENCHMARK(BM_BatchEditorKeyAfter10k)->Unit(benchmark::kMillisecond);

void BM_BarePlainTextKeyAfter10k(benchmark::State& state)
{
    QPlainTextEdit editor;
    editor.resize(700, 400);
    editor.show();
    paste(&editor, pastedLinks());
    for (auto _ : state)
        typeAndTakeBack(&editor);
}
BENCHMARK(BM_BarePlainTextKeyAfter10k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tarvo::Localization::instance().load(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
