// option.ini as any bytes: reading keys never fails, a written value is read back by a reader
// that comes later, and every line the write does not touch is kept byte for byte, in order.

#include "FuzzInput.h"
#include "settings/IniFile.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const talwyn::fuzz::Property check("option file");

QList<QByteArray> linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().split('\n');
}

// Whether after is before with the one key's line replaced, or with that line added to its
// section, or with the section and the line added at the end: nothing else may change.
bool onlyTheKeyChanged(const QList<QByteArray>& before, const QList<QByteArray>& after) {
    const qsizetype n = before.size();
    qsizetype same = 0;
    while (same < n && same < after.size() && before[same] == after[same]) {
        ++same;
    }
    const auto tailsMatch = [&](qsizetype skipBefore, qsizetype skipAfter) {
        return n - skipBefore == after.size() - skipAfter &&
               std::equal(before.begin() + skipBefore, before.end(), after.begin() + skipAfter);
    };
    if (same == n) {
        // unchanged, the line added to the last section, or a new section
        return after.size() >= n && after.size() <= n + 2;
    }
    return tailsMatch(same + 1, same + 1) || tailsMatch(same, same + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using talwyn::settings::IniFile;
    const QString path = QString::fromStdString(talwyn::fuzz::scratchFolder() + "/option.ini");
    talwyn::fuzz::writeFile(path.toStdString(), data, size);
    QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    while (text.startsWith("\xEF\xBB\xBF")) {
        text.remove(0, 3);  // byte-order marks are not written back
    }
    QList<QByteArray> before = text.split('\n');
    if (before.back().isEmpty()) {
        before.removeLast();
    }

    IniFile ini(path);
    (void)ini.read("Option", "Thread_Count", IniFile::kMissing);
    (void)ini.value("Skin", "Name");
    check(ini.write("Option", "Output_Path", "/home/user/输出"), "the file can be written");

    const IniFile later(path);
    check(later.read("Option", "Output_Path", IniFile::kMissing) == "/home/user/输出",
          "a written value is read back");
    QList<QByteArray> after = linesOf(path);
    if (!after.isEmpty() && after.back().isEmpty()) {
        after.removeLast();
    }
    check(onlyTheKeyChanged(before, after), "untouched lines are kept");
    return 0;
}
