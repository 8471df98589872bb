/*
 * Writes a run's report as one JSON object per line. open appends to the file and records the host
 * and shard, write turns each Entry into a compact line and flushes it at once, and close returns
 * the first failure seen. fail keeps only the first reason, and once a reason is kept write does
 * nothing more, so close is where the caller learns the report is short.
 */
#include "cli/RunReport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talwyn::cli {
namespace {

// Names are bytes; the report is UTF-8, as the system's file names are meant to be.
QString text(const std::string& bytes) {
    // Decoded as Qt decodes file names. Bytes that do not decode cleanly will not come back the
    // same, and insertFileName checks for that.
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// Negative (-1 in Entry) marks a value as unknown and becomes null, while 0 stays a number.
QJsonValue known(double value) {
    return value >= 0 ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

}  // namespace

void insertFileName(QJsonObject& object, const QString& key, const std::string& bytes) {
    if (bytes.empty()) {
        object.insert(key, QJsonValue(QJsonValue::Null));
        return;
    }
    const QString shown = text(bytes);
    object.insert(key, shown);
    const QByteArray raw = QByteArray::fromStdString(bytes);
    // The text is re-encoded and compared with the raw bytes. For example, a name holding the byte
    // 0xff decodes to U+FFFD, whose UTF-8 is ef bf bd, so the bytes differ and the base64 copy is
    // added.
    if (shown.toUtf8() != raw) {
        object.insert(key + QStringLiteral("_base64"), QString::fromLatin1(raw.toBase64()));
    }
}

RunReport::~RunReport() {
    if (file_) {
        std::fclose(file_);
    }
}

// Only the first reason is kept, since later failures on the same file usually follow from it.
void RunReport::fail(const std::string& reason) {
    if (failure_.empty()) {
        failure_ = "无法写入报告 " + path_ + ": " + reason;
    }
}

bool RunReport::close(std::string& error) {
    if (file_) {
        // Cleared first so that a stale errno is not reported for a close that failed without
        // setting one.
        errno = 0;
        if (std::fclose(file_) != 0) {
            fail(errno ? std::strerror(errno) : "无法关闭文件");
        }
        // Cleared so the destructor does not close the file a second time.
        file_ = nullptr;
    }
    error = failure_;
    return failure_.empty();
}

bool RunReport::open(const std::string& path, const std::string& shard, std::string& error) {
    // Mode "a" creates a missing file and adds to an existing one, so several runs can fill one
    // report.
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) {
        error = "无法写入报告 " + path + ": " + std::strerror(errno);
        return false;
    }
    // The buffer is zeroed and the size given is one less, so the name ends with a NUL even when
    // gethostname cuts it short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    host_ = host;
    shard_ = shard;
    path_ = path;
    return true;
}

void RunReport::write(const Entry& entry) {
    // Nothing is written before open succeeds, or after any failure.
    if (!file_ || !failure_.empty()) {
        return;
    }
    QJsonObject line;
    insertFileName(line, QStringLiteral("input"), entry.input);
    insertFileName(line, QStringLiteral("output"), entry.output);
    // track and the three loudness keys appear only when set, so lines differ in their keys.
    if (entry.track >= 0) {
        line.insert(QStringLiteral("track"), entry.track);
    }
    if (!entry.loudness.empty()) {
        line.insert(QStringLiteral("loudness"), QString::fromStdString(entry.loudness));
        line.insert(QStringLiteral("gain_db"), entry.gainDb);
        line.insert(QStringLiteral("ceiling_held"), entry.ceilingHeld);
    }
    line.insert(QStringLiteral("status"), QString::fromStdString(entry.status));
    line.insert(QStringLiteral("error"), QString::fromStdString(entry.error));
    line.insert(QStringLiteral("input_duration"), known(entry.inputDuration));
    line.insert(QStringLiteral("output_duration"), known(entry.outputDuration));
    line.insert(QStringLiteral("bytes"),
                entry.bytes >= 0 ? QJsonValue(qint64(entry.bytes)) : QJsonValue(QJsonValue::Null));
    line.insert(QStringLiteral("seconds"), entry.seconds);
    line.insert(QStringLiteral("host"), QString::fromStdString(host_));
    line.insert(QStringLiteral("shard"), shard_.empty()
                                             ? QJsonValue(QJsonValue::Null)
                                             : QJsonValue(QString::fromStdString(shard_)));
    // The compact form has no newlines inside, so the added '\n' makes exactly one line per
    // record.
    const QByteArray json = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    errno = 0;
    // A short write and a failed flush both mark the report as failed. Flushing after each line
    // puts each record in the file as soon as its input ends.
    if (std::fwrite(json.constData(), 1, size_t(json.size()), file_) != size_t(json.size())) {
        fail(errno ? std::strerror(errno) : "写入不完整");
    } else if (std::fflush(file_) != 0) {
        fail(errno ? std::strerror(errno) : "写入不完整");
    }
}

}  // namespace talwyn::cli
