#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace talwyn::app {

// The message a later start of the window program sends to the window already open: the 8 bytes
// "TWAVOPN1", the length of what follows as 4 bytes (big-endian), then every name as its file-name
// bytes followed by a NUL byte (no path holds one).
//
// The reading side takes the bytes as they arrive. A message longer than kMaxBytes or with more
// than kMaxNames names is refused as too large, before it is all read: a folder stands for its
// whole tree, so a real start never needs that many, and reading them would keep the window busy
// while other starts wait. Anything else that is not such a message is refused as foreign.
// Bytes only, no socket: whatever a client may send can be tried on it alone.
class HandoverMessage {
  public:
    enum class State {
        Incomplete,  // more bytes are needed
        Complete,    // names() holds what was sent
        Refused,     // reason() says why; nothing of the message is taken
    };

    static constexpr qsizetype kHeaderBytes = 8 + 4;
    // Of the names part, after the header.
    static constexpr quint32 kMaxBytes = 1u << 20;
    static constexpr int kMaxNames = 10000;

    // The message for these names, as they are (the sender makes them absolute).
    static QByteArray encode(const QStringList& names);

    // Takes the next bytes of the message. Once it is complete or refused, more bytes change
    // nothing.
    State feed(QByteArrayView bytes);

    State state() const { return state_; }
    const QStringList& names() const { return names_; }
    const QString& reason() const { return reason_; }
    // Refused for its size rather than for not being a start's message: the sender is owed an
    // answer saying so.
    bool tooLarge() const { return tooLarge_; }

  private:
    State refuse(QString reason, bool tooLarge);

    State state_ = State::Incomplete;
    QByteArray buffer_;
    qsizetype counted_ = 0;  // how much of the buffer's names part has been counted
    int ended_ = 0;          // the names ended so far
    QStringList names_;
    QString reason_;
    bool tooLarge_ = false;
};

}  // namespace talwyn::app
