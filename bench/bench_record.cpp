// Figures for bench/README.md: how long the installation record reader takes
// over large texts of the shapes that cost it most, from a real record's size
// to four times the largest file it accepts.
#include "installation.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace qndt;

namespace {

double bestSecondsOf(const std::function<void()>& work, int rounds)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Entries, one a line, until the text has about size bytes.
QByteArray record(const char* bus, qsizetype size, const std::function<QByteArray(int)>& entry)
{
    QByteArray text = QByteArray("{\n  \"bus\": \"") + bus + "\",\n  \"devices\": [\n";
    for (int i = 0; text.size() < size; ++i)
        text += (i ? ",\n    " : "    ") + entry(i);
    return text + "\n  ]\n}\n";
}

QByteArray hex(int n)
{
    return QByteArray::number(n, 16).rightJustified(2, '0').toUpper();
}

struct Shape {
    const char* name;
    std::function<QByteArray(qsizetype)> text;
};

} // namespace

int main()
{
    const Shape shapes[] = {
        // Every address of the network scan, with labels long enough to fill the size.
        {"every network address, long labels",
         [](qsizetype size) {
             const qsizetype labelBytes = std::max<qsizetype>(8, size / 508 - 60);
             QByteArray text = "{\n  \"bus\": \"network\",\n  \"devices\": [\n";
             for (int i = 0; i < 508; ++i)
                 text += QByteArray(i ? ",\n" : "") + "    {\"address\": \"" + hex(i % 254 + 1) +
                         "\", \"kind\": \"" + (i < 254 ? "panel" : "network-station") + "\", \"label\": \"" +
                         QByteArray(labelBytes, 'x') + "\"}";
             return text + "\n  ]\n}\n";
         }},
        // One device over and over: every entry after the first is a problem.
        {"one device listed over and over",
         [](qsizetype size) {
             return record("local", size,
                           [](int) { return QByteArray("{\"address\": \"05\", \"kind\": \"station\"}"); });
         }},
        // A misspelt member in every entry.
        {"a misspelt member in every device",
         [](qsizetype size) {
             return record("local", size, [](int i) {
                 return "{\"address\": \"" + hex(i % 64 + 1) + "\", \"kind\": \"station\", \"lable\": \"\"}";
             });
         }},
        // One object of many members, each sorting before the one before it.
        {"an object of many unknown members",
         [](qsizetype size) {
             QByteArray text = "{\"bus\": \"local\", \"devices\": []";
             for (int i = 9999999; text.size() < size; --i)
                 text += ",\n\"m" + QByteArray::number(i) + "\": 0";
             return text + "}\n";
         }},
    };

    std::printf("installation record reader, best of 3 (the file reader refuses more than 1 MiB):\n");
    for (const Shape& shape : shapes) {
        for (const qsizetype size : {100 * 1024, 400 * 1024, 1024 * 1024, 4 * 1024 * 1024}) {
            const QByteArray text = shape.text(size);
            RecordRead read;
            const double s = bestSecondsOf([&] { read = ReadInstallationRecord(text); }, 3);
            std::printf("  %-36s %5lld kB: %8.1f ms (%s)\n", shape.name, static_cast<long long>(text.size() / 1024),
                        1000 * s, read.record ? "a record" : "refused");
        }
    }

    // A file over the limit is refused without being read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.qndt.json"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(shapes[1].text(4 * 1024 * 1024)) < 0)
        return 1;
    f.close();
    RecordRead read;
    const double s = bestSecondsOf([&] { read = ReadInstallationFile(path); }, 3);
    std::printf("  a 4 MB file: %.3f ms (%s)\n", 1000 * s, qPrintable(read.error.section(QLatin1Char(' '), 1)));
    return 0;
}
