/*
 * Puts on disk what a test of the speech engine's service needs: a shell script that acts as the
 * engine, steered by marker files in its own folder, and a model file of the required size.
 */
#include "support/fake_whisper_cli.h"

#include "features/converter/data/services/whisper_service.h"
#include "support/test_scripts.h"

namespace tarvo::test {

QString writeFakeWhisperCli(const QString& path)
{
    // In the "slow" case exec keeps the process id already written to "pid", so stopping that id
    // ends the sleep itself.
    static const QByteArray script = R"(dir=$(dirname "$0")
echo $$ > "$dir/pid"
echo "$@" > "$dir/args"
if [ -f "$dir/slow" ]; then exec sleep 20; fi
while [ -f "$dir/hold" ]; do sleep 0.05; done
while [ $# -gt 0 ]; do
  case "$1" in -of) out="$2"; shift;; esac; shift
done
echo "whisper_print_progress_callback: progress = 50%" >&2
if [ -f "$dir/silent" ]; then printf '' > "$out.srt"; exit 0; fi
printf '1\n00:00:00,500 --> 00:00:01,500\nHello there\n\n2\n00:00:01,500 --> 00:00:02,000\nagain\n' > "$out.srt"
)";
    return writeTestScript(path, script);
}

bool writeFakeWhisperModel(const QString& path)
{
    // QFile::open() does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(WhisperService::kModelFloorBytes);
}

} // namespace tarvo::test
