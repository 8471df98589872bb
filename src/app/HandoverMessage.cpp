/*
 * Builds and reads the message one start of the program hands to the window already open. encode
 * puts the magic first, then the payload size as a big-endian 4-byte field, then each name's
 * file-name bytes with a NUL after it. feed adds each arriving chunk to buffer_ and checks it in
 * order: the magic as soon as any byte is in, then the length field, then a running count of NULs.
 * Only when the whole payload is in does it split the payload into names_. refuse empties the
 * buffer and fixes the state, so every later feed returns at once.
 */
#include "app/HandoverMessage.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace talwyn::app {
namespace {

// Compared byte for byte with the start of the buffer; its size fixes where the length field
// begins.
constexpr QByteArrayView kMagic("TWAVOPN1");
constexpr qsizetype kHeader = HandoverMessage::kHeaderBytes;

}  // namespace

QByteArray HandoverMessage::encode(const QStringList& names) {
    QByteArray payload;
    for (const QString& name : names) {
        payload += QFile::encodeName(name);
        payload += '\0';
    }
    QByteArray length(4, '\0');
    // Big-endian, as feed reads it back with qFromBigEndian: a 10-byte payload gives the bytes 00
    // 00 00 0A.
    qToBigEndian<quint32>(quint32(payload.size()), length.data());
    return kMagic.toByteArray() + length + payload;
}

HandoverMessage::State HandoverMessage::feed(QByteArrayView bytes) {
    if (state_ != State::Incomplete) {
        return state_;
    }
    buffer_ += bytes;
    // Only as many bytes as have arrived are compared, so a 3-byte chunk matching the magic's
    // first 3 bytes waits for more, while a wrong first byte is refused at once.
    if (!kMagic.startsWith(
            QByteArrayView(buffer_).first(std::min(buffer_.size(), kMagic.size())))) {
        return refuse(QStringLiteral("it is not a start of this program"), false);
    }
    if (buffer_.size() < kHeader) {
        return state_;
    }
    // The length field sits right after the magic, in bytes 8 to 11.
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + kMagic.size());
    if (length > kMaxBytes) {
        return refuse(QStringLiteral("it announced %1 bytes, more than the %2 taken")
                          .arg(length)
                          .arg(kMaxBytes),
                      true);
    }
    // Counted as the names arrive, so that a flood of them is refused before it is all read.
    const qsizetype end = std::min(buffer_.size(), kHeader + qsizetype(length));
    // On the first count this skips the header; after that counted_ resumes where the last chunk
    // stopped, so no NUL is counted twice.
    counted_ = std::max(counted_, kHeader);
    // Only NULs inside the announced payload are counted; bytes past kHeader + length are never
    // looked at.
    ended_ += int(std::count(buffer_.cbegin() + counted_, buffer_.cbegin() + end, '\0'));
    counted_ = end;
    if (ended_ > kMaxNames) {
        return refuse(QStringLiteral("it sent more than the %1 names taken").arg(kMaxNames), true);
    }
    if (buffer_.size() < kHeader + qsizetype(length)) {
        return state_;
    }
    QByteArray payload = buffer_.mid(kHeader, length);
    buffer_.clear();
    // An empty payload (length 0) needs no ending NUL and yields no names.
    if (!payload.isEmpty() && !payload.endsWith('\0')) {
        return refuse(QStringLiteral("its last argument is not ended"), false);
    }
    // Drops the final NUL so split gives one entry per name: "a\0b\0" becomes "a\0b", then "a" and
    // "b".
    payload.chop(1);
    // A zero length leaves names_ empty, because splitting an empty payload would give one empty
    // name.
    if (length > 0) {
        for (const QByteArray& name : payload.split('\0')) {
            names_ << QFile::decodeName(name);
        }
    }
    state_ = State::Complete;
    return state_;
}

HandoverMessage::State HandoverMessage::refuse(QString reason, bool tooLarge) {
    buffer_.clear();
    reason_ = std::move(reason);
    tooLarge_ = tooLarge;
    state_ = State::Refused;
    return state_;
}

}  // namespace talwyn::app
